/*
 * Decides which loggable quantities are offered as check boxes, from the loaded images and the aux
 * settings, and keeps the user's ticks across image changes. A group code fills or blanks captions
 * first, the layout then derives the offered state from those captions, and the stored keys bring
 * the ticks back last, before listeners hear of the change. Boxes and selection live in one shared
 * object but change separately: a click has to set the box's tick first and be reported second,
 * because the report reads that tick to add or remove the key.
 */
#include "datalog/datalog_catalogue.h"

#include "device/aux_inputs.h"
#include "image/eprom.h"
#include "image/eprom_static.h"

namespace {

// The condition under which a catalogue entry is offered; offered() tests it against the MAF type
// text or the ignition revision.
enum class Offer { Always, Never, MafMap, MafTps, MafTpsOrMap, Revision2 };

struct Entry {
    const char16_t* key;
    const char16_t* caption;
    Offer offer;
};

// Numbers 0..46; the aux boxes 47..50 follow their inputs' settings.
// "Throttle  position" of the ignition groups has two blanks.
constexpr std::array<Entry, DATALOG_AUX_FIRST> kCatalogue{{
    {u"LH_RPM", u"RPM", Offer::Always},
    {u"LH_MAF", u"MAF signal (absolute)", Offer::Always},
    {u"LH_MAFPERCENT", u"MAF signal (%)", Offer::Always},
    {u"LH_MAFVOLTAGE", u"MAF voltage", Offer::Always},
    {u"LH_MAP", u"MAP (kPa)", Offer::MafMap},
    {u"LH_AFR", u"A/F ratio", Offer::Always},
    {u"LH_INJPW", u"Injection pulse width", Offer::Always},
    {u"LH_INJDC", u"Injector duty cycle", Offer::Always},
    {u"LH_COOLANTC", u"Coolant temp (\u00B0 C)", Offer::Always},
    {u"LH_COOLANTF", u"Coolant temp (\u00B0 F)", Offer::Always},
    {u"LH_THROTTLE", u"Throttle position", Offer::Always},
    {u"LH_BATTVOLT", u"Battery voltage", Offer::Always},
    {u"LH_FLAPPY", u"Flappy position", Offer::Always},
    {u"LH_O2", u"O2 sensor adj", Offer::Always},
    {u"LH_O2_SENSOR", u"O2 sensor signal", Offer::Always},
    {u"LH_MUX_AIRTEMP", u"Air temp (\u00B0 C)", Offer::MafTpsOrMap},
    {u"LH_MUX_BARO", u"Baro pressure (kPa)", Offer::MafTps},
    {u"LH_ISV", u"ISV %", Offer::Always},
    {u"", u"", Offer::Never},
    {u"LH22_RPM", u"RPM", Offer::Always},
    {u"LH22_MAF", u"MAF signal (absolute)", Offer::Always},
    {u"LH22_MAFPERCENT", u"MAF signal (%)", Offer::Always},
    {u"LH22_MAFVOLTAGE", u"MAF voltage", Offer::Always},
    {u"LH22_AFR", u"A/F ratio", Offer::Always},
    {u"LH22_INJPW", u"Injection pulse width", Offer::Always},
    {u"LH22_INJDC", u"Injector duty cycle", Offer::Always},
    {u"LH22_COOLANTC", u"Coolant temp (\u00B0 C)", Offer::Always},
    {u"LH22_COOLANTF", u"Coolant temp (\u00B0 F)", Offer::Always},
    {u"LH22_THROTTLE", u"Throttle position", Offer::Always},
    {u"EZK_RPM", u"RPM", Offer::Always},
    {u"EZK_IGNADV", u"Ignition advance", Offer::Always},
    {u"EZK_LOAD", u"Load", Offer::Always},
    {u"EZK_KNOCK", u"Knock count", Offer::Always},
    {u"EZK_AFR", u"A/F ratio", Offer::Always},
    {u"EZK_COOLANTC", u"Coolant temp (\u00B0 C)", Offer::Always},
    {u"EZK_COOLANTF", u"Coolant temp (\u00B0 F)", Offer::Always},
    {u"EZK_THROTTLE", u"Throttle  position", Offer::Always},
    {u"EZK_KNOCKRETARD", u"Knock retard", Offer::Revision2},
    {u"EZF_RPM", u"RPM", Offer::Always},
    {u"EZF_IGNADV", u"Ignition advance", Offer::Always},
    {u"EZF_VACUUM", u"Vacuum", Offer::Always},
    {u"EZF_AFR", u"A/F ratio", Offer::Always},
    {u"EZF_COOLANTC", u"Coolant temp (\u00B0 C)", Offer::Always},
    {u"EZF_COOLANTF", u"Coolant temp (\u00B0 F)", Offer::Always},
    {u"EZF_AIRTEMPC", u"Air temp (\u00B0 C)", Offer::Always},
    {u"EZF_AIRTEMPF", u"Air temp (\u00B0 F)", Offer::Always},
    {u"EZF_THROTTLE", u"Throttle  position", Offer::Always},
}};

// The MAF type is compared as a whole, case-sensitive text: "MAP" offers MafMap and MafTpsOrMap
// entries but not MafTps ones, and an empty type offers none of the three.
bool offered(Offer offer, const CatalogueInputs& in) {
    switch (offer) {
    case Offer::Always: return true;
    case Offer::Never: return false;
    case Offer::MafMap: return in.mafType == QLatin1String("MAP");
    case Offer::MafTps: return in.mafType == QLatin1String("TPS");
    case Offer::MafTpsOrMap: return in.mafType == QLatin1String("TPS") || in.mafType == QLatin1String("MAP");
    case Offer::Revision2: return in.ignitionRevision >= 2;
    }
    return false;
}

// Tests from the highest range down, so each test needs only a lower bound: 47 is Aux, 46 and 29
// are Ignition, 28 is Fuel. The EZK and EZF groups thus share one frame, as do LH and LH22.
DataLogFrame frameOf(int16_t index) {
    if (index >= DATALOG_AUX_FIRST) return DataLogFrame::Aux;
    if (index >= DATALOG_EZK_FIRST) return DataLogFrame::Ignition;
    return DataLogFrame::Fuel;
}

struct Group {
    const char* code;
    int16_t first, last;
};
// These codes are matched whole, with or without a leading "!", so "LH22" never touches the "LH"
// group although it begins with the same letters.
constexpr std::array<Group, 4> kGroups{{{"LH", DATALOG_LH_FIRST, DATALOG_LH_LAST},
                                        {"LH22", DATALOG_LH22_FIRST, DATALOG_LH22_LAST},
                                        {"EZK", DATALOG_EZK_FIRST, DATALOG_EZK_LAST},
                                        {"EZF", DATALOG_EZF_FIRST, DATALOG_EZF_LAST}}};

}  // namespace

// Without a fuel image the MAF type stays empty, and without an ignition image the revision stays
// 0, so the entries that depend on them are not offered. Aux inputs count from 1, their array
// places from 0.
CatalogueInputs DataLog_CatalogueInputs() {
    CatalogueInputs in;
    if (Module1_FuelEPROM) in.mafType = Module1_FuelEPROM->LH23EZK_GetMAFType();
    if (Module1_IgnitionEPROM) in.ignitionRevision = Module1_IgnitionEPROM->GetRevision();
    for (int16_t n = 1; n <= 4; ++n) {
        in.auxEnabled[static_cast<size_t>(n - 1)] = AuxInputs_IsEnabled(n);
        in.auxName[static_cast<size_t>(n - 1)] = AuxInputs_GetName(n);
    }
    return in;
}

// ---------------------------------------------------------------- selection

void DataLogSelection::Load(const QString& stored) {
    for (QString& s : slots_) s.clear();
    if (stored.isEmpty()) return;
    constexpr int32_t MAX_PIECES = DATALOG_KEY_SLOTS - 1;
    int32_t slot = 0;
    qsizetype from = 0;
    // Cuts off at most 98 pieces and leaves the rest, commas included, to the slot after them. An
    // empty piece still uses up its slot: "A,,B" fills slots 0 and 2 and leaves slot 1 free for
    // the next tick.
    while (slot < MAX_PIECES - 1) {
        const qsizetype comma = stored.indexOf(u',', from);
        if (comma < 0) break;
        slots_[static_cast<size_t>(slot++)] = stored.mid(from, comma - from);
        from = comma + 1;
    }
    slots_[static_cast<size_t>(slot)] = stored.mid(from);
}

// Free slots leave no trace in the text, so gaps close on the next load: slots A, empty, B are
// stored as "A,B".
QString DataLogSelection::Stored() const {
    QString out;
    for (const QString& s : slots_) {
        if (s.isEmpty()) continue;
        if (!out.isEmpty()) out += u',';
        out += s;
    }
    return out;
}

// Goes through all slots without stopping at the first match, because Load does not filter out
// duplicate keys.
void DataLogSelection::Untick(const QString& key) {
    for (QString& s : slots_)
        if (s == key) s.clear();
}

// Removing the key first keeps it from being listed twice and may free a lower slot for it. The
// argument must not refer to one of the slots themselves, since Untick would empty it before it is
// stored.
void DataLogSelection::Tick(const QString& key) {
    Untick(key);
    for (QString& s : slots_) {
        if (s.isEmpty()) {
            s = key;
            return;
        }
    }
}

bool DataLogSelection::Contains(const QString& key) const {
    for (const QString& s : slots_)
        if (s == key) return true;
    return false;
}

// ---------------------------------------------------------------- the boxes

DataLogVariables& DataLog_Variables() {
    static DataLogVariables variables;
    return variables;
}

// Emits nothing and ignores an index out of range. DataLog_VariableClicked reads the tick set
// here, so this call has to come first.
void DataLogVariables::SetTicked(int16_t index, bool ticked) {
    if (index < 0 || index >= DATALOG_VARIABLE_COUNT) return;
    vars_[static_cast<size_t>(index)].ticked = ticked;
}

// Unlike DataLog_Init, this also empties the selection, so no tick can return afterwards from keys
// listed earlier.
void DataLogVariables::Reset() {
    vars_ = {};
    selection_ = {};
    knockCounterShown_ = false;
    emit changed(false);
}

// Leaves selection_ alone: keys loaded before this call still bring their ticks back at the next
// DataLog_InitVariableList.
void DataLog_Init() {
    DataLogVariables& v = DataLog_Variables();
    for (int16_t i = 0; i < DATALOG_VARIABLE_COUNT; ++i) {
        LoggedVariable& box = v.vars_[static_cast<size_t>(i)];
        box = LoggedVariable{};
        box.frame = frameOf(i);
    }
    v.knockCounterShown_ = false;
    emit v.changed(false);
}

void DataLog_InitVariableList(const QString& code) { DataLog_InitVariableListWith(code, DataLog_CatalogueInputs()); }

// The steps depend on each other: captions decide what is offered, the layout packs what is
// offered, and ticks are restored only to boxes with a caption. The signal comes last, so that
// listeners read the finished state.
void DataLog_InitVariableListWith(const QString& code, const CatalogueInputs& inputs) {
    DataLogVariables& v = DataLog_Variables();
    auto box = [&v](int16_t i) -> LoggedVariable& { return v.vars_[static_cast<size_t>(i)]; };
    bool knockReset = false;

    // The group step. A fill sets or clears every box of its group, so that
    // a box offered by an earlier image of the same kind never lingers.
    if (code.isEmpty()) {
        // Only captions go; the keys stay in the boxes. An empty code matches no group below, so
        // nothing is refilled except the aux boxes.
        for (int16_t i = 0; i < DATALOG_VARIABLE_COUNT; ++i) box(i).caption.clear();
        v.knockCounterShown_ = false;
    }
    for (const Group& g : kGroups) {
        const QLatin1String name(g.code);
        const bool ezk = g.first == DATALOG_EZK_FIRST;
        if (code == name) {
            for (int16_t i = g.first; i <= g.last; ++i) {
                const Entry& e = kCatalogue[static_cast<size_t>(i)];
                // The offer is judged afresh at each fill: after a "MAP" image, an "LH" fill with
                // type "TPS" blanks box 4 and offers box 16.
                if (offered(e.offer, inputs)) {
                    box(i).caption = QString::fromUtf16(e.caption);
                    box(i).key = QString::fromUtf16(e.key);
                } else {
                    box(i).caption.clear();
                }
            }
            if (ezk) {
                v.knockCounterShown_ = true;
                knockReset = true;
            }
        } else if (code.size() == name.size() + 1 && code.startsWith(u'!') && QStringView(code).mid(1) == name) {
            // The length test and the comparison after "!" together demand an exact code, so
            // "!LH22" blanks 19..28 and leaves 0..18 as they are.
            for (int16_t i = g.first; i <= g.last; ++i) box(i).caption.clear();
            if (ezk) v.knockCounterShown_ = false;
        }
    }

    // The aux boxes follow their inputs' settings on every call.
    for (int16_t n = 1; n <= 4; ++n) {
        // Input 1 is box 47 and input 4 is box 50. The key is set even for a disabled input; the
        // empty caption alone keeps the box from being offered.
        LoggedVariable& b = box(static_cast<int16_t>(DATALOG_AUX_FIRST + n - 1));
        const size_t k = static_cast<size_t>(n - 1);
        QString s = inputs.auxName[k];
        if (s.isEmpty()) s = QStringLiteral("(aux %1)").arg(n);
        b.caption = inputs.auxEnabled[k] ? s : QString();
        b.key = QStringLiteral("AUX%1").arg(n);
    }

    // The layout: the offered boxes of each frame packed in number order,
    // nine to a column; the others hidden and unticked. Hiding a box keeps
    // its key in the selection, so that its tick returns with its group.
    int16_t row = 0, column = 0;
    DataLogFrame frame = DataLogFrame::Fuel;
    for (int16_t i = 0; i < DATALOG_VARIABLE_COUNT; ++i) {
        LoggedVariable& b = box(i);
        b.frame = frameOf(i);
        // The numbers of one frame are contiguous, so a change of frame happens once per frame and
        // is enough to restart the packing at the top left.
        if (b.frame != frame) {
            frame = b.frame;
            row = 0;
            column = 0;
        }
        b.offered = !b.caption.isEmpty();
        if (!b.offered) {
            b.ticked = false;
            continue;
        }
        b.row = row;
        b.column = column;
        // Nine boxes fill rows 0..8. With a MAF type other than "MAP", box 4 is left out, so box
        // 10 is the tenth offered and goes to column 1, row 0, that is Left 2280 and Top 240.
        if (++row >= DATALOG_ROWS_PER_COLUMN) {
            ++column;
            row = 0;
        }
    }

    // Must follow the layout, which clears the ticks of boxes no longer offered.
    DataLog_RestoreTicks();
    emit v.changed(knockReset);
}

void DataLog_RestoreTicks() {
    DataLogVariables& v = DataLog_Variables();
    for (const QString& key : v.selection_.Slots()) {
        if (key.isEmpty()) continue;
        // The caption test matters because a blanked group keeps its keys: without it, a listed
        // key would tick a hidden box. The search runs through all boxes and does not stop at the
        // first match.
        for (LoggedVariable& b : v.vars_)
            if (b.key == key && !b.caption.isEmpty()) b.ticked = true;
    }
}

// Reports a tick that is already in the box: a ticked box has its key listed, an unticked one has
// it removed. An index out of range is ignored.
void DataLog_VariableClicked(int16_t index) {
    DataLogVariables& v = DataLog_Variables();
    if (index < 0 || index >= DATALOG_VARIABLE_COUNT) return;
    const LoggedVariable& b = v.Variable(index);
    if (b.ticked) v.Selection().Tick(b.key);
    else v.Selection().Untick(b.key);
}
