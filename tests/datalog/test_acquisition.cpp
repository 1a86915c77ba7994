// What a recording asks of the box and which columns its run gets: the
// acquisition flags, the list of (address byte, size) entries and the
// header row, for the examples a user meets; captions made safe for the
// file a run is saved to.

#include "recording_fixture.h"

#include <utility>
#include <vector>

namespace {

using Entries = std::vector<std::pair<int, int>>;

// Each byte goes through uint8_t before it becomes an int, so an address byte such as 0xBC
// compares as 188 and never as a negative number, whatever the signedness of the stored element.
// The order of the entries is kept because the comparison is made on whole vectors.
Entries EntriesOf(const LiveVariableList& list) {
    Entries out;
    for (int32_t k = 0; k < list.Count(); ++k)
        out.emplace_back(static_cast<uint8_t>(list.addresses.at(k)), static_cast<uint8_t>(list.sizes.at(k)));
    return out;
}

// One recording as a user would set it up, with the request list and header row it must give. The
// order in both results matters. An address above 0xFF shows up in the list as its changed low
// byte: 0xF73C has the low byte 0x3C, and with bit 7 flipped it is the 0xBC of the pulse width
// rows.
struct ListCase {
    const char* name;
    std::vector<int> ticked;
    int16_t trigger;
    int32_t source;
    const char* fuel;      // base image, or nullptr for none loaded
    const char* ignition;  // base image, or nullptr
    Entries list;
    QStringList captions;
};

// The built-in LH 2.3 images keep RAM variables 1, 2, 3, 5, 6, 7, 8, 12, 13,
// 17, 18, 19, 20 at 0x1D, 0x48, 0xF73C, 0xF747, 0xF745, 0x29, 0x59, 0x4D,
// 0x34, 0xF77E, 0xF77D, 0xF77C, 0xF781 (0xF7xx sent with bit 7 of the low
// byte flipped) and bit variables 1..4 in bytes 0x25, 0x2D, 0x2D, 0x2C; the
// EZK images RAM variables 1, 2, 3, 6, 7 at 0x6A, 0x54, 0x7B, 0x39, 0x86 and
// bit variables 1, 2 in byte 0x22.
const ListCase kListCases[] = {
    {"OnlyFuelRpm", {0}, DATALOG_TRIGGER_NONE, 0, "QVL_D", nullptr, {{0x11, 1}, {0x1D, 3}}, {"Time [s]", "RPM"}},
    {"EzkImageAlwaysFollowsItsKnockCounter",
     {0},
     DATALOG_TRIGGER_NONE,
     0,
     "QVL_D",
     "EZK_D-S4",
     {{0x11, 1}, {0x1D, 3}, {0x12, 1}, {0x86, 1}},
     {"Time [s]", "RPM"}},
    {"PulseWidthNeedsThreeBitVariables",
     {6},
     DATALOG_TRIGGER_NONE,
     0,
     "QVL_D",
     nullptr,
     {{0x11, 1}, {0xBC, 2}, {0x25, 1}, {0x2D, 1}, {0x2D, 1}},
     {"Time [s]", "Inj PW [ms]"}},
    {"RpmTriggerBringsThePeriodWithoutAColumn",
     {11},
     DATALOG_TRIGGER_RPM,
     DATALOG_SOURCE_LH23,
     "QVL_D",
     nullptr,
     {{0x11, 1}, {0x1D, 3}, {0x59, 1}},
     {"Time [s]", "Battery [V]"}},
    {"WotTriggerOnTheEzkBringsItsHeadAndBit",
     {31},
     DATALOG_TRIGGER_WOT,
     DATALOG_SOURCE_EZK,
     nullptr,
     "EZK_D-S4",
     {{0x12, 1}, {0x7B, 1}, {0x86, 1}, {0x22, 1}},
     {"Time [s]", "Load [%]"}},
    {"AuxInputOneCarriesTheEzfEntryToo", {47}, DATALOG_TRIGGER_NONE, 0, nullptr, nullptr, {{0x08, 2}, {5, 2}}, {"Time [s]", "Boost (aux 1) [kPa]"}},
    {"AuxInputFourAlone", {50}, DATALOG_TRIGGER_NONE, 0, nullptr, nullptr, {{8, 2}}, {"Time [s]", "(aux 4)"}},
    {"AuxInputsOneAndFour",
     {47, 50},
     DATALOG_TRIGGER_NONE,
     0,
     nullptr,
     nullptr,
     {{0x08, 2}, {5, 2}, {8, 2}},
     {"Time [s]", "Boost (aux 1) [kPa]", "(aux 4)"}},
    {"BlankAuxNameWithAUnit", {48}, DATALOG_TRIGGER_NONE, 0, nullptr, nullptr, {{0x06, 2}, {6, 2}}, {"Time [s]", "(aux 2) [V]"}},
    {"CoolantOfAStandardMafImage", {8, 9}, DATALOG_TRIGGER_NONE, 0, "QVL_D", nullptr, {{0x11, 1}, {0xC7, 1}}, {"Time [s]", "Coolant temp [°C]", "Coolant temp [°F]"}},
    {"CoolantOfAMapImage", {8}, DATALOG_TRIGGER_NONE, 0, "QVL_D-MAP", nullptr, {{0x11, 1}, {0xFC, 1}}, {"Time [s]", "Coolant temp [°C]"}},
    {"CoolantOfATpsImage", {9}, DATALOG_TRIGGER_NONE, 0, "QVL_D-TPS-GT", nullptr, {{0x11, 1}, {0xFC, 1}}, {"Time [s]", "Coolant temp [°F]"}},
    {"CoolantWithoutAFuelImage", {8}, DATALOG_TRIGGER_NONE, 0, nullptr, nullptr, {{0x11, 1}, {0x00, 1}}, {"Time [s]", "Coolant temp [°C]"}},
    {"KnockRetardIsOneBlockAndEightColumns",
     {37},
     DATALOG_TRIGGER_NONE,
     0,
     nullptr,
     "EZK_D-S4",
     {{0x12, 1}, {0x86, 1}, {0x02, 9}},
     {"Time [s]", "KR1", "KR2", "KR3", "KR4", "KR5", "KR6", "KR7", "KR8"}},
    {"ColumnsGoLh23ThenEzkThenAux",
     {50, 32, 29, 5, 0},
     DATALOG_TRIGGER_NONE,
     0,
     "QVL_D",
     "EZK_D-S4",
     {{0x11, 1}, {0x1D, 3}, {0x0B, 2}, {0x12, 1}, {0x6A, 2}, {0x86, 1}, {8, 2}},
     {"Time [s]", "RPM", "A/F ratio", "RPM", "Knock count", "(aux 4)"}},
    {"FuelFlagsFourBeforeThreeAndBitsBeforeCoolant",
     {3, 5, 6, 8},
     DATALOG_TRIGGER_NONE,
     0,
     "QVL_D",
     nullptr,
     {{0x11, 1}, {0xC5, 1}, {0x0B, 2}, {0xBC, 2}, {0x25, 1}, {0x2D, 1}, {0x2D, 1}, {0xC7, 1}},
     {"Time [s]", "MAF voltage [V]", "A/F ratio", "Inj PW [ms]", "Coolant temp [°C]"}},
};

class AcquisitionListTest : public RecordingTest, public ::testing::WithParamInterface<ListCase> {};

// The ticks are set by hand and the images assigned directly, so the variable list and its offered
// boxes play no part here. The three aux inputs used by the table are prepared alike for each
// case: input 1 has a name and a unit, input 2 a name of blanks, which counts as no name, and
// input 4 stays as without settings.
TEST_P(AcquisitionListTest, EntriesAndColumns) {
    const ListCase& c = GetParam();
    AuxInputs_SetEnabled(1, true);
    AuxInputs_SetName(1, QStringLiteral("Boost"));
    AuxInputs_SetUnit(1, QStringLiteral("kPa"));
    AuxInputs_SetEnabled(2, true);
    AuxInputs_SetName(2, QStringLiteral("  "));
    AuxInputs_SetUnit(2, QStringLiteral("V"));
    // A case with nullptr keeps the image object that the rig's set-up left in place. Fuel() and
    // Ignition() dereference these pointers, so they must hold an object even when no base image
    // is loaded.
    if (c.fuel) Module1_FuelEPROM = TestImage_Base(c.fuel);
    if (c.ignition) Module1_IgnitionEPROM = TestImage_Base(c.ignition);
    DataLogTicks ticks{};
    for (const int b : c.ticked) ticks[static_cast<size_t>(b)] = true;

    // The ignition image's type is an input of its own: with an EZK image the entries 0x12 and
    // 0x86 are requested even when just the fuel RPM is ticked, and without one the same tick
    // gives two entries instead of four.
    const DataLogFlags flags = DataLog_AcquisitionFlags(ticks, c.trigger, c.source, Ignition().GetECUType());
    EXPECT_EQ(EntriesOf(DataLog_AcquisitionList(flags, Fuel(), Ignition())), c.list);
    // The columns are worked out from the ticks alone. What the trigger or the ignition type adds
    // to the request list therefore gets no column, as in the RPM trigger case, where 0x1D is
    // requested but the header holds just the time and the battery voltage.
    EXPECT_EQ(DataLog_ColumnCaptions(DataLog_RunColumns(ticks)), c.captions);
}

// GoogleTest builds the test's name from this text, so a case name must be unique in the table and
// consist of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Examples, AcquisitionListTest, ::testing::ValuesIn(kListCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecordingTest, EveryOfferedBoxOfAMapAndAnEzkImageWithFourAuxInputs) {
    LoadFuel("QVL_D-MAP");
    LoadIgnition("EZK_D-MAP");
    DataLogTicks ticks{};
    int offered = 0;
    // The loop stops before the aux boxes, which are ticked by hand below. Both images must be
    // loaded first, since it is their loading that decides which boxes are offered.
    for (int16_t i = 0; i < DATALOG_AUX_FIRST; ++i) {
        ticks[static_cast<size_t>(i)] = DataLog_Variables().Variable(i).offered;
        offered += ticks[static_cast<size_t>(i)] ? 1 : 0;
    }
    EXPECT_EQ(offered, 17 + 9);  // fuel boxes 0..15 and 17, ignition boxes 29..37
    for (int i = 47; i <= 50; ++i) ticks[static_cast<size_t>(i)] = true;

    const DataLogFlags flags = DataLog_AcquisitionFlags(ticks, DATALOG_TRIGGER_NONE, 0, Ignition().GetECUType());
    const LiveVariableList list = DataLog_AcquisitionList(flags, Fuel(), Ignition());
    EXPECT_EQ(list.Count(), 34);  // 17 fuel, 10 ignition, 3 EZF (flags 40..42), 4 aux
    // The record is longer than its 34 entries because an entry can span several bytes: the RPM
    // period takes 3 and the knock retard block 9.
    EXPECT_EQ(list.RecordSize(), 58);

    const std::vector<DataLogColumn> columns = DataLog_RunColumns(ticks);
    // Time, 17 fuel columns, 8 from ignition boxes 29..36, 8 from box 37 alone, since the knock
    // retard block is split into one column per cylinder value, and 4 aux columns: 38 in all.
    ASSERT_EQ(columns.size(), 1u + 17 + 8 + 8 + 4);
    EXPECT_EQ(columns[0].width, 0);  // "Time [s]" keeps the grid's default width
    const QList<int32_t> widths = DataLog_ColumnWidths(columns);
    EXPECT_EQ(widths.mid(1, 8), (QList<int32_t>{600, 600, 600, 600, 600, 900, 1200, 1500}));
    // Index 0 is the time, 1..17 the fuel columns and 18..25 the single ignition columns, so KR1
    // stands at 17 + 9 = 26.
    EXPECT_EQ(widths.mid(17 + 9, 8), QList<int32_t>(8, 450));  // KR1..KR8
    EXPECT_EQ(widths.last(), 1200);
}

// Each expected list is the union of what the boxes, the trigger and the ignition type ask for.
// For box 0 with a WOT trigger on the EZK and an EZK image, the box gives 0 and 1, the trigger 27
// with its head 19, and the image type 23. A flag wanted twice appears once, and a trigger of one
// ECU adds nothing to another's group.
TEST_F(RecordingTest, FlagsOfTheTriggerBringTheirGroupsHeadByte) {
    struct Case {
        std::vector<int> ticked;
        int16_t trigger;
        int32_t source;
        int16_t ignitionType;
        std::vector<int> flags;
    };
    const Case cases[] = {
        {{0}, DATALOG_TRIGGER_NONE, DATALOG_SOURCE_LH23, ECUTYPE_NONE, {0, 1}},
        {{10}, DATALOG_TRIGGER_WOT, DATALOG_SOURCE_LH23, ECUTYPE_NONE, {0, 7}},
        {{47}, DATALOG_TRIGGER_RPM, DATALOG_SOURCE_LH23, ECUTYPE_NONE, {0, 1, 40}},
        {{31}, DATALOG_TRIGGER_RPM, DATALOG_SOURCE_EZK, ECUTYPE_NONE, {19, 20, 22}},
        {{0}, DATALOG_TRIGGER_WOT, DATALOG_SOURCE_EZK, ECUTYPE_EZK, {0, 1, 19, 23, 27}},
        {{7}, DATALOG_TRIGGER_NONE, 0, ECUTYPE_NONE, {0, 1, 5, 10, 11, 12}},
        {{30, 36}, DATALOG_TRIGGER_NONE, 0, ECUTYPE_EZK, {19, 20, 21, 23, 26, 27}},
        {{21, 25, 28}, DATALOG_TRIGGER_WOT, DATALOG_SOURCE_LH22, ECUTYPE_NONE, {29, 30, 32, 34, 35}},
        {{19}, DATALOG_TRIGGER_RPM, DATALOG_SOURCE_LH22, ECUTYPE_NONE, {29}},
        {{40, 44, 46}, DATALOG_TRIGGER_RPM, DATALOG_SOURCE_EZF, ECUTYPE_NONE, {36, 37, 40, 41, 42}},
        {{43}, DATALOG_TRIGGER_WOT, DATALOG_SOURCE_EZF, ECUTYPE_NONE, {39, 42}},
        {{49}, DATALOG_TRIGGER_NONE, 0, ECUTYPE_NONE, {42}},
    };
    for (const Case& c : cases) {
        DataLogTicks ticks{};
        for (const int b : c.ticked) ticks[static_cast<size_t>(b)] = true;
        const DataLogFlags flags = DataLog_AcquisitionFlags(ticks, c.trigger, c.source, c.ignitionType);
        std::vector<int> set;
        // Walking the flags upwards gives an ascending list, so the expected lists must be written
        // in ascending order too.
        for (int k = 0; k < DATALOG_FLAG_COUNT; ++k)
            if (flags[static_cast<size_t>(k)]) set.push_back(k);
        EXPECT_EQ(set, c.flags) << "box " << c.ticked.front() << ", trigger " << c.trigger << ", source " << c.source;
    }
}

// Control characters become one blank each, so "\r\n" leaves two. A character that Windows-1252
// can hold, such as the euro sign, stays, and others become a question mark: the Greek delta, but
// also U+0081, which that code page leaves unassigned. The car is two UTF-16 units and must still
// give a single mark.
TEST_F(RecordingTest, CaptionsHoldNothingThatBreaksTheFileTheyAreSavedTo) {
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("Boost [kPa]"), QStringLiteral("Boost [kPa]")},
        {QStringLiteral("Oil\ttemp\r\nC"), QStringLiteral("Oil temp  C")},
        {QString::fromUtf16(u"Temp [\u00B0C] \u20AC \u0152 \u2122"), QString::fromUtf16(u"Temp [\u00B0C] \u20AC \u0152 \u2122")},
        {QString::fromUtf16(u"\u0394p [\u2030]"), QString::fromUtf16(u"?p [\u2030]")},
        {QString::fromUtf16(u"\u0081x\u00FFy"), QString::fromUtf16(u"?x\u00FFy")},
        {QString::fromUtf16(u"gauge \U0001F697"), QStringLiteral("gauge ?")},
    };
    for (const auto& [text, caption] : cases) EXPECT_EQ(DataLog_CaptionText(text), caption) << text.toStdString();

    // An aux input's name and unit as the header of its column.
    AuxInputs_SetEnabled(3, true);
    // The tab sits in the name and the delta in the unit, so the result shows that both parts of
    // the caption are made fit for the file. Box 49 is aux input 3, as box 47 is input 1.
    AuxInputs_SetName(3, QStringLiteral("Fuel\tpressure"));
    AuxInputs_SetUnit(3, QString::fromUtf16(u"\u0394bar"));
    DataLogTicks ticks{};
    ticks[49] = true;
    EXPECT_EQ(DataLog_RunColumns(ticks).back().caption, QStringLiteral("Fuel pressure (aux 3) [?bar]"));
}

TEST_F(RecordingTest, ImagesWithoutVariableTablesAreRefused) {
    DataLogTicks ticks{};
    ticks[0] = true;  // RPM of the fuel ECU
    // The flags are computed once and checked against two fuel images in turn, so the change from
    // the message to an empty text, which means accepted, comes from the image alone.
    const DataLogFlags fuelFlags = DataLog_AcquisitionFlags(ticks, DATALOG_TRIGGER_NONE, 0, ECUTYPE_NONE);
    EXPECT_EQ(DataLog_CheckVariableTables(fuelFlags, Fuel(), Ignition()),
              "The fuel EPROM does not say where its ECU keeps the variables to be logged, so they cannot be logged.");
    Module1_FuelEPROM = TestImage_Base("QVL_D");
    EXPECT_EQ(DataLog_CheckVariableTables(fuelFlags, Fuel(), Ignition()), "");

    // The fuel tick is cleared so that the ignition group is checked by itself. The fuel image
    // loaded above has its tables by now, which shows that one ECU's tables do not stand in for
    // the other's.
    ticks = {};
    ticks[36] = true;  // the EZK throttle bits
    const DataLogFlags ignFlags = DataLog_AcquisitionFlags(ticks, DATALOG_TRIGGER_NONE, 0, ECUTYPE_NONE);
    EXPECT_EQ(DataLog_CheckVariableTables(ignFlags, Fuel(), Ignition()),
              "The ignition EPROM does not say where its ECU keeps the variables to be logged, so they cannot be logged.");

    // Fixed codes and box sources need no table.
    ticks = {};
    for (const int b : {14, 47, 19, 38}) ticks[static_cast<size_t>(b)] = true;
    // An empty image takes the place of the one loaded above; otherwise its tables could be the
    // reason why nothing is refused.
    Module1_FuelEPROM = std::make_shared<EPROM>();
    const DataLogFlags fixed = DataLog_AcquisitionFlags(ticks, DATALOG_TRIGGER_NONE, 0, ECUTYPE_NONE);
    EXPECT_EQ(DataLog_CheckVariableTables(fixed, Fuel(), Ignition()), "");
}

}  // namespace
