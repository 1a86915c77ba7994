#pragma once
// The MAF signal filtering patch of LH 2.3 images: 8051 code (the built-in
// resource "MAF-FILTER-CODE", 96 bytes) that smooths the air-flow signal
// inside the ECU with a filter value chosen per engine-speed band. The code
// goes into the erased area MAFFILTER_AREA..+95; a long jump at
// MAFFILTER_HOOK takes the ECU past its own filter into it, and the code
// jumps back to 0x08A9. Five bytes of the code are its parameters: two
// engine-speed thresholds (LH 2.3 speed codes; a higher code is a lower
// speed) and three filter values (0 = no filtering).
//
// Applying is a code change of a possibly running ECU, all or nothing: the
// block goes in first (with the parameters to start with in it), then the jump,
// its operand bytes before its opcode, so the ECU never jumps into code that
// is not complete. A write the running PEM does not confirm ends the change
// and puts every changed byte back.
//
// The patch is there only when its whole area matches the code (outside the
// five parameter bytes) and the jump is in place. A version upgrade copies
// the stock program over the hook and keeps the area: the patch is then not
// in use, and applying it again puts only the jump back, keeping the
// parameters. An area holding anything else is never written to.

#include <QByteArray>
#include <array>
#include <cstdint>

class EPROM;

inline constexpr int32_t MAFFILTER_AREA = 0x3A80;
inline constexpr int32_t MAFFILTER_SIZE = 96;
inline constexpr int32_t MAFFILTER_HOOK = 0x088B;
// LJMP 3A80h ; NOP
inline constexpr uint8_t MAFFILTER_JUMP[4] = {0x02, MAFFILTER_AREA >> 8, MAFFILTER_AREA & 0xFF, 0x00};
// The parameters: filter values of the bands above RPM #1, between RPM #2
// and RPM #1, below RPM #2; the speed codes of RPM #1 and RPM #2.
inline constexpr int32_t MAFFILTER_FILTERS = 3;
inline constexpr int32_t MAFFILTER_THRESHOLDS = 2;
inline constexpr int32_t MAFFILTER_FILTER_ADDR[MAFFILTER_FILTERS] = {0x3A88, 0x3A91, 0x3A95};
inline constexpr int32_t MAFFILTER_RPM_ADDR[MAFFILTER_THRESHOLDS] = {0x3A83, 0x3A8C};
// The thresholds a newly applied patch starts with.
inline constexpr uint8_t MAFFILTER_DEFAULT_RPM[MAFFILTER_THRESHOLDS] = {48, 80};
inline constexpr int32_t MAFFILTER_FILTER_MAX = 10;

enum class MafFilterState {
    NoLH23Image,  // no image, or not a whole LH 2.3 image
    CodeMissing,  // the patch code given is not 96 bytes long
    Absent,       // the area is erased: the patch can go in
    Present,      // the area holds the patch and the jump to it is in place
    NotInUse,     // the area holds the patch, the hook does not jump to it
    AreaInUse,    // the area holds other code or data
};

// The five parameters: filter values (bands above RPM #1, between, below
// RPM #2) and speed codes (RPM #1, RPM #2).
struct MafFilterParams {
    std::array<uint8_t, MAFFILTER_FILTERS> filters{};
    std::array<uint8_t, MAFFILTER_THRESHOLDS> rpmCodes{};
    bool operator==(const MafFilterParams&) const = default;
};

// The bytes of "MAF-FILTER-CODE" as built in; empty when there is none.
QByteArray MafFilter_LoadCode();

// What image (null: none loaded) holds of the patch `code`.
MafFilterState MafFilter_Check(const EPROM* image, const QByteArray& code);

// The parameters a newly added patch starts with: the code's filter values
// and the default thresholds (a code not 96 bytes long gives 0 filters).
MafFilterParams MafFilter_DefaultParams(const QByteArray& code);
// The parameters as the image holds them.
MafFilterParams MafFilter_GetParams(const EPROM& image);

// Puts the patch into an Absent image (the block with `params` in it, then
// the jump) or back into use in a NotInUse one (the parameters that differ
// from `params`, then the jump). True when every write went through;
// otherwise the image (and, as far as it still answers, the PEM) is as
// before and the result is False. Any other state, or a filter value above
// MAFFILTER_FILTER_MAX, writes nothing and gives False.
bool MafFilter_Apply(EPROM& image, const QByteArray& code, const MafFilterParams& params);
// The same with the default parameters (Absent) or those the image holds (NotInUse).
bool MafFilter_Apply(EPROM& image, const QByteArray& code);

// The parameter bytes as the image holds them (index 0..2 and 0..1).
uint8_t MafFilter_GetFilter(const EPROM& image, int32_t index);
uint8_t MafFilter_GetRpmCode(const EPROM& image, int32_t index);

// Writes a parameter byte, only while the patch is Present (anything else
// writes nothing and gives False, as does an index or value out of range:
// filters 0..10, codes 0..255). True when the byte was written and the
// running PEM confirmed it; a write the PEM does not confirm is undone, so
// the image keeps the value the ECU has.
bool MafFilter_SetFilter(EPROM& image, const QByteArray& code, int32_t index, int32_t value);
bool MafFilter_SetRpmCode(EPROM& image, const QByteArray& code, int32_t index, int32_t value);
