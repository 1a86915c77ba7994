/*
 * Turns a set of ticked boxes into what a recording needs. The ticks, the trigger and the ignition
 * ECU's type become acquisition flags; the flags are then checked against the EPROM images'
 * variable tables and turned into the list of addresses and sizes to stream. The columns are built
 * from the ticks alone, so a flag raised for a trigger adds bytes to a record but no column. Flag
 * numbers index kEntries and box numbers stand in kColumns, so a change to either numbering has to
 * be carried through the tables, the flag rules and the decoder together.
 */
#include "datalog/datalog_acquisition.h"

#include "datalog/datalog_settings.h"
#include "device/aux_inputs.h"
#include "image/eprom.h"
#include "shared/misc_byteorder.h"

#include <initializer_list>

namespace {

// Where a flag's list entry comes from.
enum class Source { Fixed, FuelRam, FuelBit, IgnRam, IgnBit, CoolantRam };

// One row of kEntries, found by flag number. The meaning of code depends on source: an address
// code as it stands for Fixed, an id to look up in an image for the RAM and bit sources, and
// unused for CoolantRam, whose id is chosen at run time. The size is the number of bytes the
// quantity takes up in a record.
struct Entry {
    Source source;
    int32_t code;  // the fixed code, or the RAM / bit variable number
    int32_t size;
};

// Flags 0..42 (the aux entries of flags 40..43 are added apart).
constexpr std::array<Entry, 43> kEntries{{
    {Source::Fixed, 0x11, 1},   {Source::FuelRam, 1, 3},   {Source::FuelRam, 2, 2},  {Source::Fixed, 0x0B, 2},
    {Source::FuelRam, 6, 1},    {Source::FuelRam, 3, 2},   {Source::CoolantRam, 0, 1}, {Source::FuelRam, 7, 1},
    {Source::FuelRam, 8, 1},    {Source::FuelBit, 4, 1},   {Source::FuelBit, 1, 1},  {Source::FuelBit, 2, 1},
    {Source::FuelBit, 3, 1},    {Source::FuelRam, 12, 2},  {Source::Fixed, 0xF746, 1}, {Source::FuelRam, 17, 1},
    {Source::FuelRam, 18, 1},   {Source::FuelRam, 13, 2},  {Source::FuelRam, 20, 2}, {Source::Fixed, 0x12, 1},
    {Source::IgnRam, 1, 2},     {Source::IgnRam, 2, 1},    {Source::IgnRam, 3, 1},   {Source::IgnRam, 7, 1},
    {Source::Fixed, 0x0B, 2},   {Source::IgnRam, 6, 1},    {Source::IgnBit, 1, 1},   {Source::IgnBit, 2, 1},
    {Source::Fixed, 0x02, 9},   {Source::Fixed, 0x03, 3},  {Source::Fixed, 0x04, 2}, {Source::Fixed, 0x0B, 2},
    {Source::Fixed, 0x0C, 3},   {Source::Fixed, 0x05, 2},  {Source::Fixed, 0x06, 2}, {Source::Fixed, 0x07, 2},
    {Source::Fixed, 0x0F, 5},   {Source::Fixed, 0x09, 2},  {Source::Fixed, 0x0B, 2}, {Source::Fixed, 0x05, 2},
    {Source::Fixed, 0x08, 2},   {Source::Fixed, 0x06, 2},  {Source::Fixed, 0x07, 2},
}};

// The fuel group's list order: flag 4 before flag 3, flags 10..12 between 5 and 6.
constexpr std::array<int16_t, 19> kFuelOrder{0, 1, 2, 4, 3, 5, 10, 11, 12, 6, 7, 8, 9, 13, 14, 15, 16, 17, 18};

// A null caption marks the row whose captions are composed in DataLog_RunColumns; a row with any
// other box needs a real one.
struct Column {
    int16_t box;
    const char16_t* caption;
    int32_t width;
};

// The value columns in the order they follow "Time [s]"; box 37 (knock
// retard) and the aux boxes are composed apart.
constexpr Column kColumns[] = {
    {0, u"RPM", 600},
    {1, u"MAF signal", 600},
    {2, u"MAF signal [%]", 600},
    {3, u"MAF voltage [V]", 600},
    {4, u"MAP [kPa]", 600},
    {5, u"A/F ratio", 900},
    {6, u"Inj PW [ms]", 1200},
    {7, u"Inj duty cycle [%]", 1500},
    {8, u"Coolant temp [\u00B0C]", 1500},
    {9, u"Coolant temp [\u00B0F]", 1500},
    {10, u"Throttle pos (1=idle, 2=cruise, 3=WOT)", 1200},
    {11, u"Battery [V]", 1200},
    {12, u"Flappy (1=open, 0=closed)", 1200},
    {13, u"O2 sensor adj [%]", 1200},
    {14, u"O2 sensor signal (1=rich, -1=lean, 0=undefined)", 1200},
    {15, u"Air temp [\u00B0C]", 1200},
    {16, u"Barometric pressure [kPa]", 1200},
    {17, u"Idle stabilizer valve [%]", 1200},
    {18, u"ISV compensation", 1200},
    {29, u"RPM", 600},
    {30, u"Ign adv [\u00B0]", 600},
    {31, u"Load [%]", 600},
    {32, u"Knock count", 600},
    {33, u"A/F ratio", 900},
    {34, u"Coolant temp [\u00B0C]", 600},
    {35, u"Coolant temp [\u00B0F]", 600},
    {36, u"Throttle pos (1=idle, 2=cruise, 3=WOT)", 1200},
    {37, nullptr, 450},
    {19, u"RPM", 600},
    {20, u"MAF signal", 600},
    {21, u"MAF signal [%]", 600},
    {22, u"MAF voltage [V]", 600},
    {23, u"A/F ratio", 900},
    {24, u"Inj PW [ms]", 1200},
    {25, u"Inj duty cycle [%]", 1500},
    {26, u"Coolant temp [\u00B0C]", 1500},
    {27, u"Coolant temp [\u00B0F]", 1500},
    {28, u"Throttle pos (1=idle, 2=cruise, 3=WOT)", 1200},
    {38, u"RPM", 600},
    {39, u"Ign adv [\u00B0]", 600},
    {40, u"Vacuum [inHg]", 600},
    {41, u"A/F ratio", 900},
    {42, u"Coolant temp [\u00B0C]", 600},
    {43, u"Coolant temp [\u00B0F]", 600},
    {44, u"Air temp [\u00B0C]", 600},
    {45, u"Air temp [\u00B0F]", 600},
    {46, u"Throttle pos (1=idle, 2=cruise, 3=WOT)", 1200},
};
constexpr int16_t BOX_KNOCK_RETARD = 37;
constexpr int32_t AUX_WIDTH = 1200;

bool MapOrTps(const QString& mafType) { return mafType == QLatin1String("MAP") || mafType == QLatin1String("TPS"); }

// Resolves a row to its address code, before Misc_LHRamAddress is applied. The images are
// consulted at each call, so the same flag can give different addresses with different EPROMs.
int32_t entryCode(const Entry& e, const EPROM& fuel, const EPROM& ignition) {
    uint8_t byte = 0, mask = 0;
    switch (e.source) {
    case Source::Fixed: return e.code;
    case Source::FuelRam: return fuel.GetVariableAddress(static_cast<int16_t>(e.code));
    // The row's own code is ignored here: variable 19 is taken for a MAP or TPS image, variable 5
    // otherwise.
    case Source::CoolantRam: return fuel.GetVariableAddress(MapOrTps(fuel.LH23EZK_GetMAFType()) ? 19 : 5);
    case Source::IgnRam: return ignition.GetVariableAddress(static_cast<int16_t>(e.code));
    // Only the byte's address is returned and the mask is dropped, so the record carries the whole
    // byte and the bit still has to be picked out of it when decoding.
    case Source::FuelBit: fuel.GetBitVariableAddress(static_cast<int16_t>(e.code), byte, mask); return byte;
    case Source::IgnBit: ignition.GetBitVariableAddress(static_cast<int16_t>(e.code), byte, mask); return byte;
    }
    return 0;
}

// One non-zero address is enough to count as a table. Ids start at 1, and a true result does not
// promise that each id has an address.
bool hasVariableTable(const EPROM& image) {
    for (int16_t id = 1; id <= EPROM_VARIABLE_IDS; ++id)
        if (image.GetVariableAddress(id) != 0) return true;
    return false;
}

// Windows-1252's characters of 0x80..0x9F (the five unused codes left out).
constexpr char16_t kCp1252High[] = u"\u20AC\u201A\u0192\u201E\u2026\u2020\u2021\u02C6\u2030\u0160\u2039\u0152\u017D"
                                   u"\u2018\u2019\u201C\u201D\u2022\u2013\u2014\u02DC\u2122\u0161\u203A\u0153\u017E\u0178";

// Below 0x80 and from 0xA0 to 0xFF the code page and Unicode agree; anything else must be in the
// table. U+20AC is found there and accepted, while U+0081 is refused.
bool inCp1252(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return true;
    // The loop also visits the literal's terminating zero, which the test for h != 0 skips.
    for (const char16_t h : kCp1252High)
        if (h != 0 && h == c) return true;
    return false;
}

}  // namespace

DataLogTicks DataLog_CurrentTicks() {
    DataLogTicks ticks{};
    for (int16_t i = 0; i < DATALOG_VARIABLE_COUNT; ++i) ticks[static_cast<size_t>(i)] = DataLog_Variables().Ticked(i);
    return ticks;
}

// Flags are only ever set, not cleared, so the tick rules may overlap and stand in any order. The
// two head loops are the exception: they read flags already set and must follow their ECU's ticks
// and trigger.
DataLogFlags DataLog_AcquisitionFlags(const DataLogTicks& ticks, int16_t trigger, int32_t triggerSource,
                                      int16_t ignitionEcuType) {
    DataLogFlags f{};
    const auto chk = [&ticks](int k) { return ticks[static_cast<size_t>(k)]; };
    const auto set = [&f](std::initializer_list<int> flags) {
        for (const int k : flags) f[static_cast<size_t>(k)] = true;
    };
    const bool wot = trigger == DATALOG_TRIGGER_WOT;
    const bool rpm = trigger == DATALOG_TRIGGER_RPM;

    // LH 2.3.
    if (chk(0)) set({1});
    if (chk(1)) set({2});
    if (chk(2)) set({2, 1});
    if (chk(3)) set({4});
    if (chk(4)) set({2, 4});
    if (chk(5)) set({3});
    if (chk(6)) set({5, 10, 11, 12});
    // The duty cycle takes the same flags as the pulse width plus the engine period, flag 1.
    if (chk(7)) set({1, 5, 10, 11, 12});
    if (chk(8) || chk(9)) set({6});
    if (chk(10)) set({7});
    if (chk(11)) set({8});
    if (chk(12)) set({9});
    // For boxes 13 to 18 the box and flag numbers are the same.
    for (int k = 13; k <= 18; ++k)
        if (chk(k)) set({k});
    // The trigger's quantity is recorded even when its box is not ticked.
    if (triggerSource == DATALOG_SOURCE_LH23) {
        if (wot) set({7});
        if (rpm) set({1});
    }
    // Any LH 2.3 quantity brings in the head flag. With nothing ticked and an RPM trigger on this
    // source, flag 1 is set above and flag 0 follows here; run before the trigger lines, this loop
    // would miss it.
    for (int k = 0; k <= 18; ++k)
        if (f[static_cast<size_t>(k)]) set({DATALOG_FLAG_LH_HEAD});

    // EZK: its knock counter is followed whatever is ticked.
    if (ignitionEcuType == ECUTYPE_EZK) set({DATALOG_FLAG_EZK_KNOCK});
    if (chk(29)) set({20});
    if (chk(30)) set({21, 20});
    if (chk(31)) set({22});
    if (chk(32)) set({23});
    if (chk(33)) set({24});
    if (chk(34) || chk(35)) set({25});
    if (chk(36)) set({26, 27});
    if (chk(37)) set({28});
    if (triggerSource == DATALOG_SOURCE_EZK) {
        if (wot) set({27});
        if (rpm) set({20});
    }
    // As an EZK image sets flag 23 regardless of ticks, this loop then sets flag 19 as well.
    for (int k = 19; k <= 28; ++k)
        if (f[static_cast<size_t>(k)]) set({DATALOG_FLAG_EZK_HEAD});

    // LH 2.2.
    if (chk(19)) set({29});
    // Unlike on the LH 2.3, the plain MAF signal also brings in the engine period here.
    if (chk(20) || chk(21)) set({30, 29});
    if (chk(22)) set({30});
    if (chk(23)) set({31});
    if (chk(24)) set({32});
    if (chk(25)) set({29, 32});
    if (chk(26) || chk(27)) set({33});
    if (chk(28)) set({34, 35});
    if (triggerSource == DATALOG_SOURCE_LH22) {
        if (wot) set({35});
        if (rpm) set({29});
    }

    // EZF.
    if (chk(38) || chk(39)) set({36});
    if (chk(40)) set({37});
    if (chk(41)) set({38});
    if (chk(42) || chk(43)) set({39});
    if (chk(44) || chk(45)) set({40});
    if (chk(46)) set({41, 42});
    if (triggerSource == DATALOG_SOURCE_EZF) {
        if (wot) set({42});
        if (rpm) set({36});
    }

    // Aux inputs.
    for (int i = 1; i <= 4; ++i)
        if (chk(DATALOG_AUX_FIRST - 1 + i)) set({DATALOG_FLAG_AUX_BASE + i});
    return f;
}

// The order of the Add calls is the record layout, so it may only change together with the
// decoder. With just box 7 ticked, flags 0, 1, 5, 10, 11 and 12 are set and give sizes 1, 3, 2, 1,
// 1 and 1: nine bytes per record.
LiveVariableList DataLog_AcquisitionList(const DataLogFlags& flags, const EPROM& fuel, const EPROM& ignition) {
    LiveVariableList list;
    const auto add = [&list](int32_t code, int32_t size) { list.Add(Misc_LHRamAddress(code) & 0xFF, size); };
    const auto addFlag = [&](int16_t k) {
        if (!flags[static_cast<size_t>(k)]) return;
        const Entry& e = kEntries[static_cast<size_t>(k)];
        add(entryCode(e, fuel, ignition), e.size);
    };
    for (const int16_t k : kFuelOrder) addFlag(k);
    // Stops at 42 because flag 43 has no row in kEntries; it is handled by the aux loop below.
    for (int16_t k = 19; k <= 42; ++k) addFlag(k);
    for (int16_t i = 1; i <= 4; ++i)
        if (flags[static_cast<size_t>(DATALOG_FLAG_AUX_BASE + i)]) add(AuxInputs_GetLogSource(i), 2);
    return list;
}

// Meant to run before the list is built. Fixed entries need no table, so an image is examined only
// if a set flag reads an address from it. An EZK recording sets flag 23, an IgnRam entry, and so
// needs the ignition table even with nothing ticked. If both tables are absent, the fuel message
// is the one returned.
QString DataLog_CheckVariableTables(const DataLogFlags& flags, const EPROM& fuel, const EPROM& ignition) {
    bool needsFuel = false, needsIgnition = false;
    for (size_t k = 0; k < kEntries.size(); ++k) {
        if (!flags[k]) continue;
        const Source s = kEntries[k].source;
        needsFuel = needsFuel || s == Source::FuelRam || s == Source::FuelBit || s == Source::CoolantRam;
        needsIgnition = needsIgnition || s == Source::IgnRam || s == Source::IgnBit;
    }
    if (needsFuel && !hasVariableTable(fuel))
        return QStringLiteral("The fuel EPROM does not say where its ECU keeps the variables to be logged, so they cannot be logged.");
    if (needsIgnition && !hasVariableTable(ignition))
        return QStringLiteral(
            "The ignition EPROM does not say where its ECU keeps the variables to be logged, so they cannot be logged.");
    return QString();
}

// Knock retard yields eight columns, KR1 to KR8, with the same box number, so a box does not
// identify a single column.
std::vector<DataLogColumn> DataLog_RunColumns(const DataLogTicks& ticks) {
    std::vector<DataLogColumn> out;
    out.push_back({QString::fromUtf16(DATALOG_TIME_CAPTION), 0, -1});
    for (const Column& c : kColumns) {
        if (!ticks[static_cast<size_t>(c.box)]) continue;
        if (c.box == BOX_KNOCK_RETARD) {
            for (int i = 1; i <= 8; ++i) out.push_back({QStringLiteral("KR%1").arg(i), c.width, c.box});
        } else {
            out.push_back({QString::fromUtf16(c.caption), c.width, c.box});
        }
    }
    for (int16_t i = 1; i <= 4; ++i) {
        const int16_t box = static_cast<int16_t>(DATALOG_AUX_FIRST - 1 + i);
        if (!ticks[static_cast<size_t>(box)]) continue;
        QString caption = AuxInputs_GetCaption(i);
        const QString unit = AuxInputs_GetUnit(i);
        if (!unit.isEmpty()) caption += QStringLiteral(" [") + unit + u']';
        // Only aux captions need cleaning, since they come from settings; the fixed ones hold
        // nothing outside Windows-1252.
        out.push_back({DataLog_CaptionText(caption), AUX_WIDTH, box});
    }
    return out;
}

// Keeps the order of the columns, as does DataLog_ColumnWidths, so the same index in both lists
// means the same column.
QStringList DataLog_ColumnCaptions(const std::vector<DataLogColumn>& columns) {
    QStringList out;
    for (const DataLogColumn& c : columns) out << c.caption;
    return out;
}

QList<int32_t> DataLog_ColumnWidths(const std::vector<DataLogColumn>& columns) {
    QList<int32_t> out;
    for (const DataLogColumn& c : columns) out << c.width;
    return out;
}

// The result is never longer than the input: each code unit gives one character and a surrogate
// pair gives one in total. "A", TAB and an emoji come out as "A ?".
QString DataLog_CaptionText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        // Has to come before the code page test, which would accept these three as plain ASCII and
        // let them split the header line.
        if (u == u'\t' || u == u'\r' || u == u'\n') {
            out += u' ';
        } else if (inCp1252(u)) {
            out += QChar(u);
        } else {
            // One "?" for a character, also one written as a surrogate pair.
            if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ++i;
            out += u'?';
        }
    }
    return out;
}
