#pragma once
// The logged-variable catalogue: the 51 quantities the user can tick for
// logging, numbered 0..50 (the check boxes chkDataLog(i) of the data-logging
// page), which of them the loaded images and the aux-input settings offer,
// where each offered box sits in its frame, and which are ticked.
//
// The numbers are the contract with recording, which derives the acquired
// quantities and the run's columns from the ticks of each number; the keys
// are the contract with the stored selection, a list of up to 100 keys that
// outlives the images: a key stays listed while its box is not offered, so
// the tick comes back when an image of that kind is loaded again.
//
// The state is the module's, one for the program (DataLog_Variables()); the
// data-logging page shows it and hears of every change through `changed`.

#include <QObject>
#include <QString>
#include <array>
#include <cstdint>

inline constexpr int16_t DATALOG_VARIABLE_COUNT = 51;
// First and last number of each group.
inline constexpr int16_t DATALOG_LH_FIRST = 0, DATALOG_LH_LAST = 18;
inline constexpr int16_t DATALOG_LH22_FIRST = 19, DATALOG_LH22_LAST = 28;
inline constexpr int16_t DATALOG_EZK_FIRST = 29, DATALOG_EZK_LAST = 37;
inline constexpr int16_t DATALOG_EZF_FIRST = 38, DATALOG_EZF_LAST = 46;
inline constexpr int16_t DATALOG_AUX_FIRST = 47, DATALOG_AUX_LAST = 50;
// Offered boxes per column of a frame.
inline constexpr int16_t DATALOG_ROWS_PER_COLUMN = 9;
// Size of the stored selection.
inline constexpr int32_t DATALOG_KEY_SLOTS = 100;

// The frames that hold the boxes: fuel (0..28), ignition (29..46), aux (47..50).
enum class DataLogFrame { Fuel = 0, Ignition = 1, Aux = 2 };

// What decides which boxes are offered.
struct CatalogueInputs {
    QString mafType;               // the fuel image's MAF type text
    int16_t ignitionRevision = 0;  // the ignition image's revision
    std::array<bool, 4> auxEnabled{};
    std::array<QString, 4> auxName{};
};
// From Module1_FuelEPROM, Module1_IgnitionEPROM and the aux-input settings.
CatalogueInputs DataLog_CatalogueInputs();

struct LoggedVariable {
    QString caption;  // empty: not offered
    QString key;      // kept when a group is blanked
    bool ticked = false;
    bool offered = false;  // shown and enabled in its frame
    DataLogFrame frame = DataLogFrame::Fuel;
    int16_t row = 0;     // place in the frame, when offered
    int16_t column = 0;
    // The place in twips within the frame.
    int32_t Left() const { return 240 + 2040 * column; }
    int32_t Top() const { return 240 + 240 * row; }
};

// The stored selection: 100 slots, each empty or one key, in the order of
// the stored text; a newly ticked key takes the lowest free slot.
class DataLogSelection {
public:
    // The stored text: keys joined by ","; at most 99 pieces, the 99th
    // keeping the rest of the text; empty pieces leave their slot free.
    void Load(const QString& stored);
    // The non-empty slots in order, joined by ",".
    QString Stored() const;
    // Every copy of the key leaves; then it takes the lowest free slot (when
    // all slots hold keys it is not recorded).
    void Tick(const QString& key);
    void Untick(const QString& key);
    bool Contains(const QString& key) const;
    const std::array<QString, DATALOG_KEY_SLOTS>& Slots() const { return slots_; }

private:
    std::array<QString, DATALOG_KEY_SLOTS> slots_;
};

class DataLogVariables : public QObject {
    Q_OBJECT
public:
    const LoggedVariable& Variable(int16_t index) const { return vars_.at(static_cast<size_t>(index)); }
    bool Ticked(int16_t index) const { return index >= 0 && index < DATALOG_VARIABLE_COUNT && Variable(index).ticked; }
    bool KnockCounterShown() const { return knockCounterShown_; }
    DataLogSelection& Selection() { return selection_; }
    const DataLogSelection& Selection() const { return selection_; }

    // The box's tick as the user left it; the selection is not touched.
    void SetTicked(int16_t index, bool ticked);

    // Everything back to the state before DataLog_Init (test fixtures).
    void Reset();

signals:
    // Captions, ticks or places changed; `knockCounterReset` when the EZK
    // group was filled (its knock counter shows "-", disabled).
    void changed(bool knockCounterReset);

private:
    friend void DataLog_Init();
    friend void DataLog_InitVariableListWith(const QString& code, const CatalogueInputs& inputs);
    friend void DataLog_RestoreTicks();
    std::array<LoggedVariable, DATALOG_VARIABLE_COUNT> vars_{};
    DataLogSelection selection_;
    bool knockCounterShown_ = false;
};

DataLogVariables& DataLog_Variables();

// Start-up: every box blank, hidden and unticked.
void DataLog_Init();
// A change of the images (group codes "LH", "!LH", "EZK", "!EZK", "LH22",
// "!LH22", "EZF", "!EZF"; "" blanks every group) or of the aux settings
// (any other text, "Refresh"): the group is filled or blanked, the aux boxes
// follow their settings, the frames are laid out again and the stored ticks
// restored. Boxes that are no longer offered end unticked, but their keys
// stay in the selection.
void DataLog_InitVariableList(const QString& code);
void DataLog_InitVariableListWith(const QString& code, const CatalogueInputs& inputs);
// Ticks every offered box whose key is listed; never unticks.
void DataLog_RestoreTicks();
// The user ticked or unticked box `index`: its key enters or leaves the selection.
void DataLog_VariableClicked(int16_t index);
