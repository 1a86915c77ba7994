/*
 * Classifies an image by comparing the patch area byte by byte with the patch code, and installs,
 * revives or tunes the patch on that verdict. Every path that writes runs MafFilter_Check first
 * and then makes its writes through one EPROMCodeChange, whose Finish gives the result. Apply
 * takes the Absent and NotInUse states and ends with the jump; the setters take only Present and
 * change one byte. The getters do not check the state, so their values have meaning only while the
 * area holds the patch.
 */
#include "image/eprom_maf_filter.h"

#include "image/eprom.h"
#include "image/eprom_code_change.h"
#include "shared/misc_resources.h"

#include <algorithm>

namespace {

// These addresses are left out of the comparison in MafFilter_Check, so a patch whose filters or
// thresholds were changed still counts as the patch.
bool IsParameter(int32_t addr) {
    return std::find(std::begin(MAFFILTER_FILTER_ADDR), std::end(MAFFILTER_FILTER_ADDR), addr) !=
               std::end(MAFFILTER_FILTER_ADDR) ||
           std::find(std::begin(MAFFILTER_RPM_ADDR), std::end(MAFFILTER_RPM_ADDR), addr) !=
               std::end(MAFFILTER_RPM_ADDR);
}

// All four bytes count, the trailing NOP included, so a hook holding only part of the jump is not
// taken for a patch in use.
bool JumpInPlace(const EPROM& image) {
    for (int32_t i = 0; i < 4; ++i) {
        if (image.ReadByte(MAFFILTER_HOOK + i) != MAFFILTER_JUMP[i]) return false;
    }
    return true;
}

// The jump, its operands before its opcode: until the opcode goes in, the
// ECU runs its own code over operand bytes it passes as whole instructions.
bool WriteJump(EPROMCodeChange& change) {
    // Goes 0x088E, 0x088D, 0x088C and last 0x088B; a refused write stops the loop before the
    // opcode can follow.
    for (int32_t i = 3; i >= 0; --i) {
        if (!change.Byte(MAFFILTER_HOOK + i, MAFFILTER_JUMP[i])) return false;
    }
    return true;
}

// addr has to be one of the parameter addresses: a changed byte elsewhere in the area would make
// the next check answer AreaInUse.
bool SetParameter(EPROM& image, const QByteArray& code, int32_t addr, int32_t value) {
    if (MafFilter_Check(&image, code) != MafFilterState::Present) return false;
    EPROMCodeChange change(image);
    change.Byte(addr, static_cast<uint8_t>(value));
    return change.Finish();
}

// The parameter bytes as (address, value) pairs.
template <class F>
void ForEachParameter(const MafFilterParams& params, F&& f) {
    for (int32_t i = 0; i < MAFFILTER_FILTERS; ++i) f(MAFFILTER_FILTER_ADDR[i], params.filters[static_cast<size_t>(i)]);
    for (int32_t i = 0; i < MAFFILTER_THRESHOLDS; ++i)
        f(MAFFILTER_RPM_ADDR[i], params.rpmCodes[static_cast<size_t>(i)]);
}

}  // namespace

QByteArray MafFilter_LoadCode() {
    return Misc_LoadCustomResource(QStringLiteral("MAF-FILTER-CODE")).value_or(QByteArray());
}

MafFilterState MafFilter_Check(const EPROM* image, const QByteArray& code) {
    // The hook and the area are places of the stock program's layout.
    if (!image || image->GetECUType() != ECUTYPE_LH23 || image->GetCreator() != IMAGECREATOR_STOCK ||
        image->GetImage().size() < MAFFILTER_AREA + MAFFILTER_SIZE)
        return MafFilterState::NoLH23Image;
    if (code.size() != MAFFILTER_SIZE) return MafFilterState::CodeMissing;
    // One pass tests both, and an area that is neither ends as AreaInUse. A 5 at 0x3A88 still
    // matches, whatever filter value the code has there.
    bool erased = true, patch = true;
    for (int32_t i = 0; i < MAFFILTER_SIZE; ++i) {
        const int32_t addr = MAFFILTER_AREA + i;
        const uint8_t b = image->ReadByte(addr);
        erased = erased && b == 0xFF;
        patch = patch && (IsParameter(addr) || b == static_cast<uint8_t>(code.at(i)));
    }
    if (erased) return MafFilterState::Absent;
    if (!patch) return MafFilterState::AreaInUse;
    return JumpInPlace(*image) ? MafFilterState::Present : MafFilterState::NotInUse;
}

MafFilterParams MafFilter_DefaultParams(const QByteArray& code) {
    MafFilterParams params;
    if (code.size() == MAFFILTER_SIZE) {
        for (size_t i = 0; i < MAFFILTER_FILTERS; ++i)
            params.filters[i] = static_cast<uint8_t>(code.at(MAFFILTER_FILTER_ADDR[i] - MAFFILTER_AREA));
    }
    for (size_t i = 0; i < MAFFILTER_THRESHOLDS; ++i) params.rpmCodes[i] = MAFFILTER_DEFAULT_RPM[i];
    return params;
}

MafFilterParams MafFilter_GetParams(const EPROM& image) {
    MafFilterParams params;
    for (size_t i = 0; i < MAFFILTER_FILTERS; ++i) params.filters[i] = image.ReadByte(MAFFILTER_FILTER_ADDR[i]);
    for (size_t i = 0; i < MAFFILTER_THRESHOLDS; ++i) params.rpmCodes[i] = image.ReadByte(MAFFILTER_RPM_ADDR[i]);
    return params;
}

bool MafFilter_Apply(EPROM& image, const QByteArray& code, const MafFilterParams& params) {
    const MafFilterState state = MafFilter_Check(&image, code);
    if (state != MafFilterState::Absent && state != MafFilterState::NotInUse) return false;
    if (std::any_of(params.filters.begin(), params.filters.end(), [](uint8_t f) { return f > MAFFILTER_FILTER_MAX; }))
        return false;
    EPROMCodeChange change(image);
    // The code with its parameters is complete before the jump leads into it.
    if (state == MafFilterState::Absent) {
        // The parameters go into a copy of the code, so the area is written once, already with the
        // chosen values.
        QByteArray block = code;
        ForEachParameter(params, [&](int32_t addr, uint8_t value) {
            block[addr - MAFFILTER_AREA] = static_cast<char>(value);
        });
        change.Block(MAFFILTER_AREA, block);
    } else {
        ForEachParameter(params, [&](int32_t addr, uint8_t value) {
            if (image.ReadByte(addr) != value) change.Byte(addr, value);
        });
    }
    WriteJump(change);
    return change.Finish();
}

bool MafFilter_Apply(EPROM& image, const QByteArray& code) {
    const MafFilterState state = MafFilter_Check(&image, code);
    // In NotInUse the parameters come from the image itself, so none differs and only the jump is
    // written. For other states the called overload refuses all but Absent.
    return MafFilter_Apply(image, code,
                           state == MafFilterState::NotInUse ? MafFilter_GetParams(image) : MafFilter_DefaultParams(code));
}

uint8_t MafFilter_GetFilter(const EPROM& image, int32_t index) {
    if (index < 0 || index >= MAFFILTER_FILTERS) return 0xFF;
    return image.ReadByte(MAFFILTER_FILTER_ADDR[index]);
}

uint8_t MafFilter_GetRpmCode(const EPROM& image, int32_t index) {
    // 0xFF is a valid speed code too, unlike for filters, so a caller has to check the index and
    // not the result.
    if (index < 0 || index >= MAFFILTER_THRESHOLDS) return 0xFF;
    return image.ReadByte(MAFFILTER_RPM_ADDR[index]);
}

bool MafFilter_SetFilter(EPROM& image, const QByteArray& code, int32_t index, int32_t value) {
    if (index < 0 || index >= MAFFILTER_FILTERS || value < 0 || value > MAFFILTER_FILTER_MAX) return false;
    return SetParameter(image, code, MAFFILTER_FILTER_ADDR[index], value);
}

bool MafFilter_SetRpmCode(EPROM& image, const QByteArray& code, int32_t index, int32_t value) {
    // Tested before SetParameter narrows the value to a byte, where 256 would become 0.
    if (index < 0 || index >= MAFFILTER_THRESHOLDS || value < 0 || value > 0xFF) return false;
    return SetParameter(image, code, MAFFILTER_RPM_ADDR[index], value);
}
