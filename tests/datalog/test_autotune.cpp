// Live auto-tune's logic: the corrections of the worked examples, the
// settling between corrections, the samples it ignores, the O2 loop
// suspended and put back byte for byte on every way out, the targets brought
// into range at the start, the window's settings and its number texts.

#include "autotune_fixture.h"

#include "image/eprom_code_change.h"
#include "image/eprom_static.h"
#include "shared/numbers.h"
#include "support/image_builder.h"
#include "support/running_pem_writes.h"

#include <cmath>
#include <limits>

namespace {

// ---------------------------------------------------------------- corrections

// The live auto-tune opens for the base map of every layout, and for no
// other entry of the catalogue, however close its name.
TEST(AutotuneBaseMap, TheBaseMapsOfEveryLayoutAndNoOtherEntry) {
    // The match is on the exact text, case included. One trailing blank after the plain name
    // belongs to a catalogue entry and is accepted, while two blanks, or one after "(cat)", are
    // not, so trimming the name before the comparison would break this test.
    const struct {
        const char* entry;
        bool base;
    } cases[] = {
        {"Base fuel map (cat)", true},      {"Base fuel map (non-cat)", true}, {"Base fuel map ", true},
        {"Base fuel map", true},            {"Base fuel map  ", false},        {"Base fuel map (cat) ", false},
        {"WOT enrichment map (cat)", false}, {"base fuel map", false},         {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Autotune_IsBaseMap(QString::fromLatin1(c.entry)), c.base) << c.entry;
}

TEST_F(AutotuneTest, TheWorkedExamplesCorrectTheCellUnderTheSample) {
    struct Case {
        const char* what;
        int16_t region;
        const char* target;
        const char* error;
        float afr;
        int32_t before, after;
        int32_t colour;
    };
    const Case cases[] = {
        {"lean by 5 %: step 7.68", AUTOTUNE_CRUISE, "14.7", "0.1", 15.435F, 10, 18, AUTOTUNE_COLOR_LEAN},
        {"rich by 5 %: step 5.12", AUTOTUNE_CRUISE, "14.7", "0.1", 13.965F, 10, 5, AUTOTUNE_COLOR_RICH},
        {"a step below 1 moves by 1", AUTOTUNE_IDLE, "14.7", "0.05", 14.76F, 10, 11, AUTOTUNE_COLOR_LEAN},
        {"full throttle: step 12.8", AUTOTUNE_WOT, "12.0", "0.1", 12.6F, 100, 113, AUTOTUNE_COLOR_LEAN},
        {"limited to 127, not 133", AUTOTUNE_WOT, "12.0", "0.1", 12.6F, 120, 127, AUTOTUNE_COLOR_LEAN},
        {"limited to -128, not -129", AUTOTUNE_IDLE, "14.7", "0.1", 12.0F, -120, -128, AUTOTUNE_COLOR_RICH},
        {"at 127 a lean sample writes 127 again", AUTOTUNE_CRUISE, "14.7", "0.1", 16.0F, 127, 127, AUTOTUNE_COLOR_LEAN},
        {"on the band's lower end: tuned", AUTOTUNE_CRUISE, "14.7", "0.1", 14.6F, 10, 10, AUTOTUNE_COLOR_TUNED},
        {"on the band's upper end: tuned", AUTOTUNE_CRUISE, "14.7", "0.1", 14.8F, 10, 10, AUTOTUNE_COLOR_TUNED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case's target and error go to the row of its own region and the other two keep usual
        // values, so a correction that took the band of another region would show as a wrong step.
        QStringList targets{"14.7", "14.7", "12.0"}, errors{"0.1", "0.1", "0.1"};
        targets[c.region] = QString::fromLatin1(c.target);
        errors[c.region] = QString::fromLatin1(c.error);
        Start(targets, errors);
        ASSERT_TRUE(Editor().SetCellValue(4, 6, c.before));
        // The cell must be made not visited again for each case: a sample in the band leaves it
        // tuned, and a tuned cell ignores later samples.
        Editor().SetCellColor(4, 6, AUTOTUNE_COLOR_NOT_VISITED);
        Sample(4, 6, c.afr, c.region);
        EXPECT_EQ(Editor().GetCellValue(4, 6), c.after);
        EXPECT_EQ(Editor().GetCellColor(4, 6), c.colour);
        // The image holds what the grid shows (shown = raw - 128).
        int16_t x = 0, y = 0;
        // GridToMap counts the header row and column, while the editor's cell positions count data
        // cells from 0, hence the + 1 on both. Reading the image back through the map position
        // catches a correction that changed just the grid.
        Editor().GridToMap(4 + 1, 6 + 1, x, y);
        EXPECT_EQ(Module1_FuelEPROM->ReadMapCell(1, x, y) - 128, c.after);
        // A correction leaves one sample to be skipped before the next one. That holds at the
        // limit too, where 127 is written over 127, whereas a sample inside the band leaves the
        // counter at 0.
        EXPECT_EQ(Autotune_Module().SettleCounter(), c.colour == AUTOTUNE_COLOR_TUNED ? 0 : 1);
        // The same call starts and stops, so it has to be made here to end the run; without it the
        // next case's start would act as a stop.
        Autotune_StartStop();
    }
}

// An LH 2.2 cell runs from -512 to 511 and not from -128 to 127. Starting at 505 and at -505, both
// corrections would pass the end of the range, so the result shows the limit and not the size of
// the step.
TEST_F(AutotuneTest, AnLH22CellIsLimitedToItsOwnRange) {
    std::shared_ptr<EPROM> lh22 = TestImage_Forced(IMAGEVARIANT_LH22_EURO, ImageBuilder(4096));
    ASSERT_EQ(lh22->GetECUType(), ECUTYPE_LH22);
    Module1_FuelEPROM = lh22;
    site.Select(QStringLiteral("Base fuel map"));
    ASSERT_TRUE(Editor().IsWritable());
    Start();
    // The erased axes put every sample on one cell.
    const int16_t row = Num_ToInt16(Editor().FindYCoord(0)), col = Num_ToInt16(Editor().FindXCoord(0));
    ASSERT_TRUE(Editor().SetCellValue(row, col, 505));
    Autotune_Update(0, 0, 16.0F, AUTOTUNE_CRUISE, false);
    EXPECT_EQ(Editor().GetCellValue(row, col), 511);
    // Setting the value by hand does not touch the settling counter, which stands at 1 after the
    // correction above. The next sample uses that up, and just the one after it may move the cell.
    ASSERT_TRUE(Editor().SetCellValue(row, col, -505));
    Autotune_Update(0, 0, 12.0F, AUTOTUNE_CRUISE, false);  // settling: only coloured
    EXPECT_EQ(Editor().GetCellValue(row, col), -505);
    Autotune_Update(0, 0, 12.0F, AUTOTUNE_CRUISE, false);
    EXPECT_EQ(Editor().GetCellValue(row, col), -512);
}

// The three samples are lean, rich and in the band, so the lock holds in each direction and a
// forbidden cell does not turn tuned when the mixture happens to be right. To be worked on again,
// a cell must first be given another colour.
TEST_F(AutotuneTest, TunedAndForbiddenCellsAreLeftAlone) {
    Start();
    for (const int32_t colour : {AUTOTUNE_COLOR_TUNED, AUTOTUNE_COLOR_FORBIDDEN}) {
        Editor().SetCellColor(2, 2, colour);
        const int32_t before = Editor().GetCellValue(2, 2);
        for (const float afr : {16.0F, 13.0F, 14.7F}) {
            Sample(2, 2, afr);
            EXPECT_EQ(Editor().GetCellColor(2, 2), colour);
            EXPECT_EQ(Editor().GetCellValue(2, 2), before);
        }
    }
    // Any other colour counts as not visited.
    Editor().SetCellColor(2, 2, Grid_RGB(1, 2, 3));
    // The ignored samples of the loop leave nothing behind that would hold this one back: the cell
    // takes the lean colour at once.
    Sample(2, 2, 16.0F);
    EXPECT_EQ(Editor().GetCellColor(2, 2), AUTOTUNE_COLOR_LEAN);
}

// A half goes to the even neighbour, so 2.5 gives row 2 and 3.5 gives row 4. Rounding halves up
// would put the first sample on row 3, and cutting off the fraction would put the second one
// there, which is why row 3 is checked after both.
TEST_F(AutotuneTest, APositionHalfwayRoundsToTheEvenCell) {
    Start();
    // A load halfway between rows 2 and 3 goes to row 2, between 3 and 4 to row 4.
    const int32_t load25 = (LoadAt(2) + LoadAt(3)) / 2, load35 = (LoadAt(3) + LoadAt(4)) / 2;
    // The loads are halved as integers, so it is confirmed first that they really lie on the half;
    // a load one unit off would round by ordinary rules and prove nothing.
    ASSERT_FLOAT_EQ(Editor().FindYCoord(load25), 2.5F);
    ASSERT_FLOAT_EQ(Editor().FindYCoord(load35), 3.5F);
    Autotune_Update(SpeedAt(5), load25, 16.0F, AUTOTUNE_CRUISE, false);
    EXPECT_EQ(Editor().GetCellColor(2, 5), AUTOTUNE_COLOR_LEAN);
    EXPECT_EQ(Editor().GetCellColor(3, 5), AUTOTUNE_COLOR_NOT_VISITED);
    // This sample falls into the settling after the first correction and just colours its cell.
    // The colour is enough to tell which row was chosen.
    Autotune_Update(SpeedAt(5), load35, 16.0F, AUTOTUNE_CRUISE, false);
    EXPECT_EQ(Editor().GetCellColor(4, 5), AUTOTUNE_COLOR_LEAN);
    EXPECT_EQ(Editor().GetCellColor(3, 5), AUTOTUNE_COLOR_NOT_VISITED);
}

// The unstable sample matters here as well: during a run it would set the settling counter to 10,
// and that must not leak into a later run.
TEST_F(AutotuneTest, NothingHappensWhileNoRunIsOn) {
    const int32_t before = Editor().GetCellValue(1, 1);
    Sample(1, 1, 16.0F);
    Sample(1, 1, 16.0F, AUTOTUNE_CRUISE, true);
    EXPECT_EQ(Editor().GetCellValue(1, 1), before);
    EXPECT_EQ(Editor().GetCellColor(1, 1), AUTOTUNE_COLOR_NOT_VISITED);
    EXPECT_EQ(Autotune_Module().SettleCounter(), 0);
}

// ---------------------------------------------------------------- settling

TEST_F(AutotuneTest, SettleSequences) {
    // One sample with what must be true right after it; the counter is the value after the sample,
    // not before.
    struct Step {
        float afr;
        int16_t region;
        bool unstable;
        bool corrects;  // the cell's value moves
        int16_t counter;
    };
    struct Sequence {
        const char* what;
        bool cruiseTicked;
        std::vector<Step> steps;
    };
    constexpr float LEAN = 15.4F, OK = 14.7F, RICH = 14.0F;
    constexpr int16_t C = AUTOTUNE_CRUISE, I = AUTOTUNE_IDLE;
    const std::vector<Step> tenSettling(10, Step{LEAN, C, false, false, 0});
    // The unstable sample sets the counter to 10 and is not itself one of the ten. The loop then
    // expects 9 down to 0 without a correction, and the eleventh stable sample finds 0, corrects
    // and leaves 1.
    std::vector<Step> afterUnstable{{LEAN, C, true, false, 10}};
    for (int16_t k = 9; k >= 0; --k) afterUnstable.push_back({LEAN, C, false, false, k});
    afterUnstable.push_back({LEAN, C, false, true, 1});
    // In the third sequence the last sample is of IDLE while those before it are of CRUISE, and
    // the count goes on from 8 to 7. In the fourth the sample in the band makes the cell tuned, so
    // the lean sample after it changes neither the value nor the counter.
    const Sequence sequences[] = {
        {"the first usable sample corrects at once, the next only colours",
         true,
         {{LEAN, C, false, true, 1}, {LEAN, C, false, false, 0}, {LEAN, C, false, true, 1}, {RICH, C, false, false, 0},
          {RICH, C, false, true, 1}}},
        {"after an unstable sample ten are skipped, the eleventh corrects", true, afterUnstable},
        {"samples of a region not ticked count down too",
         false,
         {{LEAN, C, true, false, 10}, {LEAN, C, false, false, 9}, {LEAN, C, false, false, 8}, {LEAN, I, false, false, 7}}},
        {"a sample in the band colours tuned and corrects nothing", true, {{OK, C, false, false, 0}, {LEAN, C, false, false, 0}}},
        {"an unstable sample counts nothing down and corrects nothing",
         true,
         {{LEAN, C, false, true, 1}, {LEAN, C, true, false, 10}, {LEAN, C, true, false, 10}}},
    };
    for (const Sequence& s : sequences) {
        SCOPED_TRACE(s.what);
        Start();
        // The region is ticked or unticked after the start because the ticks are looked up for
        // each sample, not fixed when the run begins.
        Autotune_Module().SetEnabled(AUTOTUNE_CRUISE, s.cruiseTicked);
        Editor().SetCellColor(6, 6, AUTOTUNE_COLOR_NOT_VISITED);
        for (size_t k = 0; k < s.steps.size(); ++k) {
            const Step& step = s.steps[k];
            SCOPED_TRACE(k);
            const int32_t before = Editor().GetCellValue(6, 6);
            Sample(6, 6, step.afr, step.region, step.unstable);
            EXPECT_EQ(Editor().GetCellValue(6, 6) != before, step.corrects);
            EXPECT_EQ(Autotune_Module().SettleCounter(), step.counter);
        }
        // Ending the run matters for the counter: the third sequence leaves it at 7, yet the
        // fourth expects 0 after its first sample, so a new run must begin with the counter
        // cleared.
        Autotune_StartStop();
        Autotune_Module().SetEnabled(AUTOTUNE_CRUISE, true);
    }
}

// Instability is judged before the region's tick: an unstable IDLE sample sets the counter to 10
// although IDLE is unticked, because the engine is just as unsettled for the regions that are
// tuned.
TEST_F(AutotuneTest, AnUnstableSampleColoursNothingEvenInARegionNotTicked) {
    Start();
    Autotune_Module().SetEnabled(AUTOTUNE_IDLE, false);
    Sample(3, 3, 16.0F, AUTOTUNE_IDLE, true);
    EXPECT_EQ(Editor().GetCellColor(3, 3), AUTOTUNE_COLOR_NOT_VISITED);
    EXPECT_EQ(Autotune_Module().SettleCounter(), 10);
    // A region not ticked is neither coloured nor corrected, and unticking
    // takes effect during the run.
    Autotune_Module().SetEnabled(AUTOTUNE_CRUISE, false);
    Sample(3, 3, 16.0F, AUTOTUNE_CRUISE);
    EXPECT_EQ(Editor().GetCellColor(3, 3), AUTOTUNE_COLOR_NOT_VISITED);
}

// ---------------------------------------------------------------- samples ignored

TEST_F(AutotuneTest, ARatioTheSensorCannotGiveIsNoSample) {
    // The law without settings: 9 at 0 V, 19 at 5 V; the converter reads at
    // most 65535 (a hair below 5 V).
    const float top = Misc_AFRFromWideband(65535);
    // Both ends of the window are excluded, since a sensor resting at either end may be at its
    // limit: 9.0 is refused and 9.01 accepted, and at the top the converter's highest reading is
    // refused while the next smaller float is accepted. NaN must fail as well, though it compares
    // false with every number.
    struct Case {
        float afr;
        bool plausible;
    };
    const Case cases[] = {
        {0.0F, false},   {-14.7F, false}, {std::numeric_limits<float>::quiet_NaN(), false},
        {std::numeric_limits<float>::infinity(), false}, {9.0F, false}, {top, false}, {19.0F, false},
        {25.0F, false},  {8.5F, false},   {9.01F, true}, {14.7F, true}, {std::nextafter(top, 0.0F), true},
    };
    for (const Case& c : cases) EXPECT_EQ(Autotune_PlausibleAFR(c.afr), c.plausible) << c.afr;

    Start();
    // With the counter at 10, a sample that was wrongly counted would show as 9 even if it neither
    // coloured nor corrected the cell. From 0 such a count would go unseen.
    Sample(5, 5, 16.0F, AUTOTUNE_CRUISE, true);  // the counter at 10
    const int32_t before = Editor().GetCellValue(5, 5);
    for (const Case& c : cases) {
        if (c.plausible) continue;
        Sample(5, 5, c.afr);
        EXPECT_EQ(Editor().GetCellColor(5, 5), AUTOTUNE_COLOR_NOT_VISITED) << c.afr;
        EXPECT_EQ(Autotune_Module().SettleCounter(), 10) << "not counted: " << c.afr;
    }
    EXPECT_EQ(Editor().GetCellValue(5, 5), before);

    // A law with a point inside the converter's range: its outputs bound the window too.
    AuxInputs_InsertLawRow(AUX_INPUT_WIDEBAND, 2.5, 30.0);
    // The largest output now lies in the middle of the law, at 2.5 V, and not at its 5 V end. The
    // window must therefore come from the highest point of the curve: 25 is inside, and 30 is the
    // new excluded end.
    EXPECT_TRUE(Autotune_PlausibleAFR(25.0F));
    EXPECT_FALSE(Autotune_PlausibleAFR(30.0F));
    // An undefined law gives nothing to tune by.
    AuxInputs_ResetState();
    // The rows are deleted from the last to the first, so the index of each row still to be
    // deleted stays valid.
    for (int i = AuxInputs_GetLawSize(AUX_INPUT_WIDEBAND); i-- > 0;) AuxInputs_DeleteLawRow(AUX_INPUT_WIDEBAND, i);
    EXPECT_FALSE(Autotune_PlausibleAFR(14.7F));
}

// The region selects one of three rows, so a value on either side of 0..2 must be turned away
// before it is used as an index. Those tried are the nearest on each side and the smallest an
// int16_t can hold.
TEST_F(AutotuneTest, ARegionOutsideTheThreeIsIgnored) {
    Start();
    for (const int16_t region : {int16_t{-1}, int16_t{3}, int16_t{-32768}}) {
        Sample(2, 2, 16.0F, region);
        EXPECT_EQ(Editor().GetCellColor(2, 2), AUTOTUNE_COLOR_NOT_VISITED) << region;
    }
}

// ---------------------------------------------------------------- the start

TEST_F(AutotuneTest, TheStartBringsTargetsAndErrorsIntoRangeAndShowsThem) {
    struct Case {
        const char* target;
        const char* error;
        const char* shownTarget;
        const char* shownError;
    };
    const Case cases[] = {
        {"20", "0", "17.0", "0.1"},   {"0", "", "9.0", "0.1"},     {"8.5", "0.01", "9.0", "0.05"},
        {"14.7", "3", "14.7", "1.0"}, {"12", "0.3", "12.0", "0.3"}, {"13.55xyz", "0.2", "13.55", "0.2"},
        // Numbers too large for a single are the largest allowed, not 0.
        {"1234567890123456789012345678901234567890", "1e400", "17.0", "1.0"},
        {"1e40", "99999999999999999999999999999999999999999", "17.0", "1.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        Start({c.target, "14.7", "12.0"}, {c.error, "0.1", "0.1"});
        EXPECT_EQ(Autotune_Module().Row(AUTOTUNE_IDLE).target, QString::fromLatin1(c.shownTarget));
        EXPECT_EQ(Autotune_Module().Row(AUTOTUNE_IDLE).error, QString::fromLatin1(c.shownError));
        // The band is compared with the texts now shown, not with those typed in, so the user sees
        // what the run works with: "20" with "0" is shown as 17.0 and 0.1 and gives the band 16.9
        // to 17.1.
        const float target = Autotune_ParseValue(QString::fromLatin1(c.shownTarget));
        const float error = Autotune_ParseValue(QString::fromLatin1(c.shownError));
        EXPECT_FLOAT_EQ(Autotune_Module().BandMin(AUTOTUNE_IDLE), target - error);
        EXPECT_FLOAT_EQ(Autotune_Module().BandMax(AUTOTUNE_IDLE), target + error);
        Autotune_StartStop();
    }
}

// A target that is no number would become the richest one: no start.
TEST_F(AutotuneTest, ATargetThatIsNoNumberStartsNothing) {
    const QByteArray before = Module1_FuelEPROM->GetImage();
    for (const char* text : {"", ".", "abc", " "}) {
        SCOPED_TRACE(text);
        // The prompter keeps its texts from one pass to the next; clearing it lets the comparison
        // below demand exactly one message per start.
        services.prompter.Clear();
        Autotune_Module().SetTargetText(AUTOTUNE_WOT, QString::fromLatin1(text));
        Autotune_StartStop();
        EXPECT_FALSE(Autotune_Module().Running());
        EXPECT_EQ(services.prompter.Texts(), QStringList{"The target A/F ratio for WOT is not a number."});
        EXPECT_EQ(Autotune_Module().Row(AUTOTUNE_WOT).target, QString::fromLatin1(text)) << "left for the user to mend";
        EXPECT_EQ(Module1_FuelEPROM->GetImage(), before);
        EXPECT_TRUE(host.calls.isEmpty());
    }
}

// The tab is checked before the O2 loop is suspended and before the menus are locked. In the other
// order a refused start would leave a changed image or a locked program behind.
TEST_F(AutotuneTest, AStartAwayFromTheFuelMapTabOnlySaysWhereToGo) {
    host.tab = QStringLiteral("DataLogging");
    const QByteArray before = Module1_FuelEPROM->GetImage();
    Autotune_StartStop();
    EXPECT_FALSE(Autotune_Module().Running());
    EXPECT_EQ(services.prompter.Texts(), QStringList{AUTOTUNE_MSG_GO_TO_FUEL_MAP});
    EXPECT_EQ(Module1_FuelEPROM->GetImage(), before);
    EXPECT_TRUE(host.calls.isEmpty());
}

// Follows the locks through a whole run: the menus, the target and error fields and the window's
// closing are locked at the start and released at the stop. Leaving the window open matters
// because it holds the button that ends the run and puts the O2 loop back.
TEST_F(AutotuneTest, ARunLocksAndUnlocksTheWindowAndTheMenus) {
    Start();
    EXPECT_EQ(host.calls, QStringList{"DisableMainMenus"});
    EXPECT_EQ(site.bound, 1) << "the markers follow the point on the map under tuning";
    const AutotuneModule& m = Autotune_Module();
    EXPECT_EQ(m.Status(), QStringLiteral("Auto-tune running"));
    EXPECT_EQ(m.StartStopCaption(), QStringLiteral("&Stop auto-tune"));
    EXPECT_FALSE(m.CloseEnabled());
    for (int16_t i = 0; i < AUTOTUNE_REGIONS; ++i) {
        EXPECT_FALSE(m.Row(i).targetEnabled);
        EXPECT_FALSE(m.Row(i).errorEnabled);
    }
    EXPECT_FALSE(Autotune_Close()) << "the window stays while a run is on";
    Autotune_StartStop();
    EXPECT_EQ(host.calls, (QStringList{"DisableMainMenus", "EnableMainMenus"}));
    EXPECT_EQ(m.Status(), QString());
    EXPECT_EQ(m.StartStopCaption(), QStringLiteral("&Start auto-tune"));
    EXPECT_TRUE(m.CloseEnabled());
    // The cat base map keeps its IDLE and CRUISE targets fixed after the run.
    for (int16_t i = 0; i < AUTOTUNE_REGIONS; ++i) {
        EXPECT_EQ(m.Row(i).targetEnabled, i == AUTOTUNE_WOT) << i;
        EXPECT_TRUE(m.Row(i).errorEnabled) << i;
    }
    // The same stop frees different fields here: with the non-cat map the IDLE and CRUISE targets
    // can be edited again, so the fields must be set from the selected map and not just switched
    // back on.
    site.Select(QStringLiteral("Base fuel map (non-cat)"));
    Start();
    Autotune_StartStop();
    for (int16_t i = 0; i < AUTOTUNE_REGIONS; ++i) EXPECT_TRUE(m.Row(i).targetEnabled && m.Row(i).errorEnabled) << i;
}

// ---------------------------------------------------------------- the O2 loop

TEST_F(AutotuneTest, TheO2LoopIsSuspendedAndPutBackByteForByte) {
    const int32_t p9 = Module1_FuelEPROM->GetEPROMAddress(9);
    const int32_t e16 = Module1_FuelEPROM->GetEPROMAddress(16);
    // An address of 0 means that the image does not have the parameter. The start would then have
    // nothing to suspend and the comparisons below would read an unrelated byte.
    ASSERT_NE(p9, 0);
    ASSERT_NE(e16, 0);
    const int32_t map1 = Module1_FuelEPROM->GetMapAddr(1), map2 = Module1_FuelEPROM->GetMapAddr(2);
    struct Case {
        const char* map;
        uint8_t param9, suspended;
        int32_t word, wordSuspended;
    };
    const Case cases[] = {
        // Force non-cat (option 1); for the cat map the CO pot off and the
        // non-cat mode on the cat map.
        {"Base fuel map (cat)", 0x03, 0x01, map2, map1},
        {"Base fuel map (cat)", 0x07, 0x01, map2, map1},
        {"Base fuel map (cat)", 0xFE, 0xF9, map2, map1},
        {"Base fuel map (cat)", 0x02, 0x01, 0x1234, map1},
        // Other base maps keep the CO pot and the word.
        {"Base fuel map (non-cat)", 0x07, 0x05, map2, map2},
        {"Base fuel map (non-cat)", 0xF8, 0xF9, 0x1234, 0x1234},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.map << " " << int(c.param9) << " " << c.word);
        // The case's bytes are written before the copy of the image is taken, so the copy is what
        // the stop must bring back. The word 0x1234 is the address of neither map: a stop that
        // worked out a sensible value instead of keeping the old one would fail.
        ASSERT_TRUE(Module1_FuelEPROM->WriteByte(p9, c.param9));
        ASSERT_TRUE(Module1_FuelEPROM->WriteWord(e16, c.word));
        site.Select(QString::fromLatin1(c.map));
        const QByteArray before = Module1_FuelEPROM->GetImage();
        Autotune_StartStop();
        ASSERT_TRUE(Autotune_Module().Running());
        EXPECT_EQ(Module1_FuelEPROM->ReadByte(p9), c.suspended);
        EXPECT_EQ(Module1_FuelEPROM->ReadWord(e16), c.wordSuspended);
        Autotune_StartStop();
        EXPECT_EQ(Module1_FuelEPROM->GetImage(), before) << "every byte as it was";
    }
}

// Here the switch is two bytes at parameter 54, replaced as a whole. The second original already
// equals the suspended value and the third is neither of the two others, so the stop must write
// back what it saved and may not simply turn the loop on.
TEST_F(AutotuneTest, AnLH22O2LoopSwitchIsSuspendedAndPutBackExactly) {
    std::shared_ptr<EPROM> lh22 = TestImage_Forced(IMAGEVARIANT_LH22_EURO, ImageBuilder(4096));
    Module1_FuelEPROM = lh22;
    site.Select(QStringLiteral("Base fuel map"));
    const int32_t a = lh22->GetEPROMAddress(54);
    ASSERT_NE(a, 0);
    for (const QByteArray& original : {QByteArray("\xF6\x74", 2), QByteArray("\x04\x7D", 2), QByteArray("\x12\x34", 2)}) {
        SCOPED_TRACE(original.toHex().toStdString());
        ASSERT_TRUE(lh22->WriteBlock(a, original));
        Autotune_StartStop();
        EXPECT_EQ(lh22->GetImage().mid(a, 2), QByteArray("\x04\x7D", 2)) << "the loop off";
        EXPECT_FALSE(lh22->LH22_IsO2LoopEnabled());
        Autotune_StartStop();
        EXPECT_EQ(lh22->GetImage().mid(a, 2), original);
    }
}

// With both addresses at 0 the run still starts and changes no byte. A write that ignored the 0
// would land at the beginning of the image, which the comparison of the whole image would reveal.
TEST_F(AutotuneTest, AnImageWithoutTheParameterHasNothingSuspended) {
    EPROMTestAccess::SetEPROMAddress(*Module1_FuelEPROM, 9, 0);
    EPROMTestAccess::SetEPROMAddress(*Module1_FuelEPROM, 16, 0);
    const QByteArray before = Module1_FuelEPROM->GetImage();
    Start();
    EXPECT_EQ(Module1_FuelEPROM->GetImage(), before);
    Autotune_StartStop();
    EXPECT_EQ(Module1_FuelEPROM->GetImage(), before);
}

// The start writes parameter 9 first and parameter 16 second, and the stop goes the other way
// round. The faults are counted over these writes: number 2 is the second write of the start, and
// number 3 the first write of the stop.
TEST_F(AutotuneTest, AWriteTheRunningEcuRefusesLeavesTheO2LoopAsItWas) {
    const int32_t p9 = Module1_FuelEPROM->GetEPROMAddress(9);
    const int32_t e16 = Module1_FuelEPROM->GetEPROMAddress(16);
    RunOnPEM();
    const QByteArray before = Module1_FuelEPROM->GetImage();
    const int32_t offset = Module1_FuelEPROM->GetPEMOffset();

    // The suspension: its second write refused, the first is put back and
    // read back, and the run does not start.
    RunningPemWrites_InjectFault(box, {2, BoxFault::WrongStatus});
    // The journal is emptied so that the writes read from it further down belong to this start
    // alone: parameter 9, the refused parameter 16 and at least one more that puts parameter 9
    // back.
    box.ClearJournal();
    Autotune_StartStop();
    EXPECT_FALSE(Autotune_Module().Running());
    EXPECT_EQ(services.prompter.Texts().last(),
              "Auto-tune could not switch the O2 loop off in the running ECU and has not started. The EPROM image "
              "and the PEM of the LH (fuel) ECU are as they were before the change. Check the connection to the "
              "Brightmoor device.");
    EXPECT_EQ(Module1_FuelEPROM->GetImage(), before);
    EXPECT_TRUE(PEMFollowsImage());
    EXPECT_FALSE(Module1_FuelEPROM->PEMHoldsPartialChange());
    const std::vector<RunningPemWrite> writes = RunningPemWrites(box, BOX_TARGET_FUEL, offset);
    ASSERT_GE(writes.size(), 3u);
    EXPECT_EQ(writes.back().address, p9) << "the parameter went back to the ECU too";
    EXPECT_TRUE(host.calls.isEmpty());

    // The way back refused once: tried again, it goes through.
    RunningPemWrites_InjectFault(box, {3, BoxFault::WrongStatus});
    Start();
    // The number of messages is taken after the start, so an equal number later shows that the
    // stop itself told the user nothing, the second attempt having gone through.
    const int promptsBeforeStop = static_cast<int>(services.prompter.Texts().size());
    Autotune_StartStop();
    EXPECT_FALSE(Autotune_Module().Running());
    EXPECT_EQ(static_cast<int>(services.prompter.Texts().size()), promptsBeforeStop) << "nothing to tell";
    EXPECT_EQ(Module1_FuelEPROM->GetImage(), before);
    EXPECT_TRUE(PEMFollowsImage());
    EXPECT_FALSE(Module1_FuelEPROM->PEMHoldsPartialChange());

    // The way back refused by a box that stays: the image holds the bytes as
    // they were, and the user is told that the PEM may not.
    RunningPemWrites_InjectFault(box, {3, BoxFault::WrongStatus, 0, -1, -1});
    // The two writes of the start pass, and from the third write on the box refuses each one, with
    // no address named and no end set. The stop can then neither finish nor undo its change in the
    // PEM.
    Start();
    Autotune_StartStop();
    EXPECT_FALSE(Autotune_Module().Running());
    EXPECT_EQ(services.prompter.Texts().last(),
              CodeChange_FailureText(QString::fromLatin1(AUTOTUNE_MSG_RESTORE_FAILED), QString(),
                                     Module1_FuelEPROM.get()));
    EXPECT_TRUE(services.prompter.Texts().last().contains("may hold part of the change"));
    // Just the three bytes of the two parameters are compared. The image gets its O2 loop back
    // even though the PEM did not, which is why the image and the PEM differ afterwards and the
    // partial-change mark is set.
    EXPECT_EQ(Module1_FuelEPROM->GetImage().mid(p9, 1), before.mid(p9, 1));
    EXPECT_EQ(Module1_FuelEPROM->GetImage().mid(e16, 2), before.mid(e16, 2));
    EXPECT_FALSE(PEMFollowsImage());
    EXPECT_TRUE(Module1_FuelEPROM->PEMHoldsPartialChange());
}

// A box that drops off the link at one of the O2 loop's writes, when the run
// starts or when it stops: unplugged for good, or back half a second later.
// The undo waits for it, reads the PEM back, and only a PEM that reads as the
// image goes unmentioned; otherwise the message names the fuel PEM and what
// to do before starting the engine.
struct LostBoxCase {
    const char* what;
    bool atStop;
    int16_t entry;  // the parameter whose write unplugs the box
    int nth;        // its write that does (the start writes each once)
    double back;    // seconds until the box is back; 0: for good
    const char* message;  // nullptr: none after the stop
};

// GoogleTest finds this function by the argument's type and uses it to print the parameter.
// Without it a failing case would be listed as the raw bytes of the struct.
void PrintTo(const LostBoxCase& c, std::ostream* os) { *os << c.what; }

// The messages are written out in full instead of being put together by the program's own helper,
// so a change of wording there is noticed here. This one is for a PEM whose content could not be
// confirmed, and it tells the user what to do before starting the engine.
constexpr char kStartFailedPartial[] =
    "Auto-tune could not switch the O2 loop off in the running ECU and has not started. The PEM of the LH (fuel) "
    "ECU may hold part of the change: the Brightmoor device could not confirm that it was put back as it was. The "
    "EPROM image is as it was before the change.\r\n\r\nBefore starting the engine, load the LH (fuel) image into "
    "its PEM again: save it with File > Save LH (fuel) EPROM, then open the saved file with File > Open.";
// For an undo that was confirmed by reading the PEM back. It must not ask for a reload, as the
// image and the PEM agree again.
constexpr char kStartFailedPutBack[] =
    "Auto-tune could not switch the O2 loop off in the running ECU and has not started. The EPROM image and the PEM "
    "of the LH (fuel) ECU are as they were before the change. Check the connection to the Brightmoor device.";
// For a stop whose write could not be confirmed. There is no milder form for a stop, because once
// the box is back the restore succeeds and nothing is shown.
constexpr char kStopFailedPartial[] =
    "Auto-tune could not switch the O2 loop back on in the running ECU. The PEM of the LH (fuel) ECU may hold part "
    "of the change: the Brightmoor device could not confirm that it was put back as it was. The EPROM image is as "
    "it was before the change.\r\n\r\nBefore starting the engine, load the LH (fuel) image into its PEM again: "
    "save it with File > Save LH (fuel) EPROM, then open the saved file with File > Open.";

// The start writes parameter 9 and then 16, so losing the box at 16 leaves one of the two changes
// done. The stop writes 16 first and 9 last. Its writes are the second ones to their addresses, as
// the start has already written each once.
const LostBoxCase kLostBoxCases[] = {
    {"StartBetweenTheTwoWritesForGood", false, 16, 1, 0, kStartFailedPartial},
    {"StartBetweenTheTwoWritesBackSoon", false, 16, 1, 0.5, kStartFailedPutBack},
    {"StopAtItsFirstWriteForGood", true, 16, 2, 0, kStopFailedPartial},
    {"StopAtItsLastWriteForGood", true, 9, 2, 0, kStopFailedPartial},
    {"StopAtItsFirstWriteBackSoon", true, 16, 2, 0.5, nullptr},
    {"StopAtItsLastWriteBackSoon", true, 9, 2, 0.5, nullptr},
};

class AutotuneLostBox : public AutotuneTest, public ::testing::WithParamInterface<LostBoxCase> {};

TEST_P(AutotuneLostBox, TheUndoWaitsReadsBackAndNamesThePEMThatMayHoldPartOfIt) {
    const LostBoxCase& c = GetParam();
    EPROM& fuel = *Module1_FuelEPROM;
    // Cat mode from the coding plug, CO pot on: the suspension changes both parameters.
    ASSERT_TRUE(fuel.WriteByte(fuel.GetEPROMAddress(9), 0x04));
    ASSERT_NE(fuel.ReadWord(fuel.GetEPROMAddress(16)), fuel.GetMapAddr(1));
    RunOnPEM();
    const QByteArray before = fuel.GetImage();
    // The fault is tied to the parameter's address inside the PEM, so it counts just the writes to
    // that parameter. That keeps the case at its intended step whatever else is written in
    // between.
    RunningPemWrites_InjectFault(
        box, {c.nth, BoxFault::Unplug, c.back, fuel.GetPEMOffset() + fuel.GetEPROMAddress(c.entry)});
    const QByteArray readRequest(1, static_cast<char>(BOX_CMD_READ_RUNNING_PEM));
    const int messagesBefore = static_cast<int>(services.prompter.Texts().size());
    // For a stop case the run starts here, before the time is noted and the journal cleared, so
    // its write to the parameter counts as the first one while its requests and time stay out of
    // the checks below.
    if (c.atStop) Start();
    const double started = services.clock.Elapsed();
    box.ClearJournal();
    Autotune_StartStop();

    EXPECT_FALSE(Autotune_Module().Running());
    EXPECT_EQ(fuel.GetImage(), before) << "the O2 loop as it was in the image";
    // Just the messages of the call under test are looked at; anything told while the run was
    // being set up is cut off.
    const QStringList shown = services.prompter.Texts().mid(messagesBefore);
    if (c.message) {
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown.last(), QString::fromLatin1(c.message));
    } else {
        EXPECT_TRUE(shown.isEmpty()) << shown.join('|').toStdString();
    }
    if (c.back > 0) {
        // Silence, or a message that all is as before, is justified only by a read-back. A box
        // that returned but was not asked would satisfy the other checks by luck, so the read
        // request itself is looked for.
        EXPECT_GE(box.CountRequests(readRequest), 1) << "the PEM was read back";
        EXPECT_TRUE(PEMFollowsImage());
        EXPECT_FALSE(fuel.PEMHoldsPartialChange());
        EXPECT_LE(services.clock.Elapsed() - started, 3.0);
    } else {
        // Nothing could be read back (the box may even have taken the write
        // whose answer was lost): the message names the PEM.
        EXPECT_TRUE(fuel.PEMHoldsPartialChange());
        for (const QString& text : shown) EXPECT_FALSE(text.contains("as they were before")) << text.toStdString();
        // The time is that of the simulated clock. A box that stays away may hold the program for
        // the set waiting time plus a few seconds, but not without end.
        EXPECT_LE(services.clock.Elapsed() - started, CODECHANGE_BOX_WAIT_SECONDS + 3.0) << "a bounded wait";
    }
    EXPECT_FALSE(services.progress.Active());
}

INSTANTIATE_TEST_SUITE_P(EveryWay, AutotuneLostBox, ::testing::ValuesIn(kLostBoxCases),
                         [](const ::testing::TestParamInfo<LostBoxCase>& info) { return info.param.what; });

// With the ignition off the running ECU takes no O2-loop change: a start
// says so, and a stop waits for the ignition; a stop the program forces
// puts the image back and says what the ECU keeps.
TEST_F(AutotuneTest, WithTheIgnitionOffTheO2LoopWaitsForIt) {
    RecordingPEMPort port;
    EPROM_static_SetLiveUpdate(true);
    const QByteArray before = Module1_FuelEPROM->GetImage();
    // The running ECU takes writes only while the ignition is on.
    const auto ignition = [&](bool on) {
        box.SetIgnition(on);
        port.SetResult(on);
    };
    ignition(false);
    Autotune_StartStop();
    EXPECT_FALSE(Autotune_Module().Running());
    EXPECT_EQ(services.prompter.Texts().last(), QString::fromLatin1(AUTOTUNE_MSG_IGNITION_OFF_START));
    EXPECT_EQ(Module1_FuelEPROM->GetImage(), before);

    ignition(true);
    Start();
    // The image in its suspended state is kept to show that the refused stop left it so. Restoring
    // the image while the ECU still ran without its O2 loop would make the two differ.
    const QByteArray suspended = Module1_FuelEPROM->GetImage();
    ignition(false);
    Autotune_StartStop();
    EXPECT_TRUE(Autotune_Module().Running());
    EXPECT_EQ(services.prompter.Texts().last(), QString::fromLatin1(AUTOTUNE_MSG_IGNITION_OFF_STOP));
    EXPECT_EQ(Module1_FuelEPROM->GetImage(), suspended);
    ignition(true);
    // The writes of the start are dropped from the port's record, so the ones found after the stop
    // can only be those that give the loop back.
    port.Clear();
    Autotune_StartStop();
    EXPECT_FALSE(Autotune_Module().Running());
    EXPECT_EQ(Module1_FuelEPROM->GetImage(), before);
    EXPECT_FALSE(port.Writes().empty()) << "the running ECU got its O2 loop back";

    // The program's end does not wait.
    Start();
    ignition(false);
    Autotune_StopRun();
    EXPECT_FALSE(Autotune_Module().Running());
    // The expected text is built after the stop because it depends on the image's partial-change
    // state, which the stop has just set.
    EXPECT_EQ(services.prompter.Texts().last(),
              CodeChange_FailureText(QString::fromLatin1(AUTOTUNE_MSG_RESTORE_FAILED), QString(),
                                     Module1_FuelEPROM.get()));
    EXPECT_TRUE(Module1_FuelEPROM->PEMHoldsPartialChange()) << "the ECU could not take its O2 loop back";
    EXPECT_EQ(Module1_FuelEPROM->GetImage(), before);
    // Live update is a program-wide setting that outlives this test's objects, so it is switched
    // off again here.
    EPROM_static_SetLiveUpdate(false);
}

TEST_F(AutotuneTest, ACorrectionTheRunningEcuRefusesEndsTheRunWithTheO2LoopBack) {
    RecordingPEMPort port;
    EPROM_static_SetLiveUpdate(true);
    const int32_t p9 = Module1_FuelEPROM->GetEPROMAddress(9);
    const QByteArray before = Module1_FuelEPROM->GetImage();
    Start();
    // Refused at every attempt: its first write and the two after the read-back.
    port.FailWrites(1, CODECHANGE_ATTEMPTS);
    // This is the first sample of the run, so it corrects at once and its write is the one the
    // port refuses.
    Sample(4, 4, 16.0F);
    EXPECT_FALSE(Autotune_Module().Running());
    EXPECT_EQ(services.prompter.Texts().last(), QString::fromLatin1(AUTOTUNE_MSG_CELL_FAILED));
    // The run ends by the ordinary way back: parameter 9 has its old byte, and the last write sent
    // to the ECU is the one to its address. Ending the run without this would leave the engine
    // without its O2 loop.
    EXPECT_EQ(Module1_FuelEPROM->ReadByte(p9), static_cast<uint8_t>(before.at(p9)));
    EXPECT_EQ(port.Writes().back().address, Module1_FuelEPROM->GetEPROMAddress(9));
    // No more corrections pile up on the cell.
    const int32_t held = Editor().GetCellValue(4, 4);
    // Two samples are given because a single one could be explained by settling. That neither
    // moves the cell shows that the run is really over.
    Sample(4, 4, 16.0F);
    Sample(4, 4, 16.0F);
    EXPECT_EQ(Editor().GetCellValue(4, 4), held);
    EPROM_static_SetLiveUpdate(false);
}

// A live correction is read back like every edit of the grid: one the PEM
// did not keep, or did not get, is written again and the run goes on; one
// the PEM never keeps ends the run, is told, and marks the PEM.
TEST_F(AutotuneTest, ALiveCorrectionIsReadBackAndOneThePEMDidNotTakeIsToldAndMarked) {
    struct Case {
        const char* what;
        BoxFault fault;
        int times;  // running-PEM writes from the correction's on that get it
        bool goesOn;
    };
    // The first four faults hit one write and leave the PEM either without the value or with it
    // but unconfirmed; reading back settles both. The last one hits as many writes as there are
    // attempts, so the correction fails for good.
    const Case cases[] = {
        {"not kept", BoxFault::NotStored, 1, true},
        {"request lost", BoxFault::LostRequest, 1, true},
        {"reply lost", BoxFault::NoReply, 1, true},
        {"reply late", BoxFault::LateReply, 1, true},
        {"never kept", BoxFault::NotStored, CODECHANGE_ATTEMPTS, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunOnPEM();
        Start();
        const int32_t before = Editor().GetCellValue(4, 4);
        const auto told = services.prompter.Texts().size();
        // The fault is set after the start, so its count begins with the correction and not with
        // the writes that suspend the O2 loop. The half second is the time used by the faults that
        // have a delay.
        RunningPemWrites_InjectFault(box, {1, c.fault, 0.5, -1, c.times});
        Sample(4, 4, 16.0F);
        EXPECT_GT(Editor().GetCellValue(4, 4), before) << "corrected in the image";
        if (c.goesOn) {
            EXPECT_TRUE(Autotune_Module().Running());
            EXPECT_TRUE(PEMFollowsImage());
            EXPECT_EQ(services.prompter.Texts().size(), told);
            EXPECT_FALSE(Module1_FuelEPROM->PEMHoldsPartialChange());
            Autotune_StartStop();
        } else {
            EXPECT_FALSE(Autotune_Module().Running());
            // Exactly one message is expected. The fault is used up by the attempts at the cell,
            // so the O2 loop's way back goes through and adds no second message, and what still
            // differs in the PEM is the cell.
            ASSERT_EQ(services.prompter.Texts().size(), told + 1);
            EXPECT_EQ(services.prompter.Texts().last(), QString::fromLatin1(AUTOTUNE_MSG_CELL_FAILED));
            EXPECT_FALSE(PEMFollowsImage()) << "the corrected cell";
            EXPECT_TRUE(Module1_FuelEPROM->PEMHoldsPartialChange());
        }
    }
}

TEST_F(AutotuneTest, StoppingForTheProgramsEndPutsTheO2LoopBack) {
    const QByteArray before = Module1_FuelEPROM->GetImage();
    Start();
    Sample(4, 4, 16.0F);
    Autotune_StopRun();
    EXPECT_FALSE(Autotune_Module().Running());
    // The expected image is the old one with just the 256 bytes of the tuned map taken from the
    // present one. The correction is thus allowed to stay, while a byte changed elsewhere, such as
    // one of the O2 loop's, would fail.
    QByteArray expected = before;
    const int32_t map = Module1_FuelEPROM->GetMapAddr(1);
    expected.replace(map, 256, Module1_FuelEPROM->GetImage().mid(map, 256));
    EXPECT_EQ(Module1_FuelEPROM->GetImage(), expected) << "only the corrected cell differs";
    // A second stop must do nothing: the menus may be unlocked once, and old O2 bytes must not be
    // written over an image that is no longer suspended.
    Autotune_StopRun();  // nothing more to stop
    EXPECT_EQ(host.calls.count(QStringLiteral("EnableMainMenus")), 1);
}

// ---------------------------------------------------------------- the window's state

TEST_F(AutotuneTest, OpeningLoadsTheSettingsAndFixesTheCatMapsIdleAndCruiseTargets) {
    MemorySettingsStore& s = services.settings;
    s.SaveSetting("Autotune", "TargetAFR_0", "13,9");
    s.SaveSetting("Autotune", "TargetAFRError_0", "0.2");
    s.SaveSetting("Autotune", "TargetAFR_2", "11.5 ");
    s.SaveSetting("Autotune", "TargetAFRError_2", "0.15");
    s.SaveSetting("Autotune", "Enable_1", "0");
    s.SaveSetting("Autotune", "Enable_2", "yes");
    struct Case {
        const char* map;
        QStringList targets, errors;
        bool idleAndCruiseTargetsEnabled;
    };
    const Case cases[] = {
        {"Base fuel map (cat)", {"14.7", "14.7", "11.5"}, {"0.1", "0.1", "0.15"}, false},
        {"Base fuel map (non-cat)", {"139", "14.7", "11.5"}, {"0.2", "0.1", "0.15"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map);
        site.Select(QString::fromLatin1(c.map));
        // Puts the window's state back to its beginning, so what is seen after opening comes from
        // the settings and the selected map and not from the pass before.
        Autotune_Module().SetDesignState();
        Autotune_WindowOpened();
        const AutotuneModule& m = Autotune_Module();
        for (int16_t i = 0; i < AUTOTUNE_REGIONS; ++i) {
            // The 139 is shown as it is although it lies far outside 9..17: the range is applied
            // when a run starts, not when the window opens.
            EXPECT_EQ(m.Row(i).target, c.targets.at(i)) << i;
            EXPECT_EQ(m.Row(i).error, c.errors.at(i)) << i;
            EXPECT_TRUE(m.Row(i).errorEnabled);
            EXPECT_EQ(m.Row(i).targetEnabled, i == AUTOTUNE_WOT || c.idleAndCruiseTargetsEnabled) << i;
        }
        EXPECT_TRUE(m.Row(AUTOTUNE_IDLE).enabled) << "a missing key ticks";
        EXPECT_FALSE(m.Row(AUTOTUNE_CRUISE).enabled);
        EXPECT_TRUE(m.Row(AUTOTUNE_WOT).enabled) << "no whole number: ticked";
        EXPECT_FALSE(site.mapSelEnabled);
        // Closing keeps the stored IDLE and CRUISE values of the cat map.
        ASSERT_TRUE(Autotune_Close());
        EXPECT_TRUE(site.mapSelEnabled);
        // With the cat map the shown 14.7 is fixed by the program, and saving it would overwrite
        // what the user chose for the other maps. With the non-cat map the shown text is the
        // user's own and is saved.
        EXPECT_EQ(s.GetSetting("Autotune", "TargetAFR_0", ""), c.idleAndCruiseTargetsEnabled ? "139" : "13,9");
        EXPECT_EQ(s.GetSetting("Autotune", "TargetAFR_2", ""), "11.5");
        EXPECT_EQ(s.GetSetting("Autotune", "Enable_1", ""), "0");
        // The ticks are saved for both maps and in one form, so the "yes" that was read as ticked
        // comes back as "1".
        EXPECT_EQ(s.GetSetting("Autotune", "Enable_2", ""), "1");
        // The non-cat pass has just stored "139". The text with the comma is put back because the
        // last part of the test has to find it unchanged.
        s.SaveSetting("Autotune", "TargetAFR_0", "13,9");
    }
    // A run on the cat map leaves its IDLE and CRUISE targets fixed, so
    // closing still keeps the stored ones.
    site.Select(QStringLiteral("Base fuel map (cat)"));
    Autotune_WindowOpened();
    Autotune_StartStop();
    Autotune_StartStop();
    ASSERT_TRUE(Autotune_Close());
    EXPECT_EQ(s.GetSetting("Autotune", "TargetAFR_0", ""), "13,9");
}

// The stored values differ from those of the run on purpose: 13 against 11.8 for the WOT target,
// and IDLE stored as unticked but ticked by hand. Loading the settings again would show in both,
// and the window would then no longer show what the run tunes by.
TEST_F(AutotuneTest, ReopeningTheWindowDuringARunShowsTheTargetsInForce) {
    services.settings.SaveSetting("Autotune", "TargetAFR_2", "13");
    services.settings.SaveSetting("Autotune", "Enable_0", "0");
    site.Select(QStringLiteral("Base fuel map (non-cat)"));
    Autotune_WindowOpened();
    Autotune_Module().SetEnabled(AUTOTUNE_IDLE, true);
    Start({"14.5", "14.6", "11.8"}, {"0.2", "0.1", "0.3"});
    Autotune_WindowOpened();
    const AutotuneModule& m = Autotune_Module();
    EXPECT_EQ(m.Row(AUTOTUNE_IDLE).target, QStringLiteral("14.5"));
    EXPECT_EQ(m.Row(AUTOTUNE_WOT).target, QStringLiteral("11.8"));
    EXPECT_EQ(m.Row(AUTOTUNE_WOT).error, QStringLiteral("0.3"));
    EXPECT_TRUE(m.Row(AUTOTUNE_IDLE).enabled) << "the boxes ticked during the run stay";
    for (int16_t i = 0; i < AUTOTUNE_REGIONS; ++i) EXPECT_FALSE(m.Row(i).targetEnabled || m.Row(i).errorEnabled);
    // The band belongs to the run and must survive the reopening as well: 11.8 + 0.3 = 12.1, where
    // the stored target of 13 would give a higher end.
    EXPECT_FLOAT_EQ(m.BandMax(AUTOTUNE_WOT), 12.1F);
    Autotune_StartStop();
}

// The header cells are painted in the odd colour too, so the test can tell that closing whitens
// the data cells and leaves the headers alone.
TEST_F(AutotuneTest, ClosingTurnsEveryDataCellWhiteAndKeepsTheSelection) {
    CellGrid& g = site.grid;
    for (int32_t r = 0; r < g.Rows(); ++r)
        for (int32_t c = 0; c < g.Cols(); ++c) g.SetCellBackColor(r, c, Grid_RGB(9, 9, 9));
    // The selection runs from column 4 back to column 2, so its direction has to be kept too;
    // putting back just the smaller and larger edge would swap Col and ColSel.
    g.SetRow(3);
    g.SetCol(4);
    g.SetRowSel(6);
    g.SetColSel(2);
    ASSERT_TRUE(Autotune_Close());
    for (int32_t r = 0; r < g.Rows(); ++r) {
        for (int32_t c = 0; c < g.Cols(); ++c) {
            const bool data = r >= g.FixedRows() && c >= g.FixedCols();
            EXPECT_EQ(g.CellBackColor(r, c), data ? AUTOTUNE_COLOR_NOT_VISITED : Grid_RGB(9, 9, 9)) << r << "," << c;
        }
    }
    EXPECT_EQ(g.Row(), 3);
    EXPECT_EQ(g.Col(), 4);
    EXPECT_EQ(g.RowSel(), 6);
    EXPECT_EQ(g.ColSel(), 2);
}

// The selection counts grid positions with the headers and covers rows 2..3 and columns 3..5, both
// ends included. The cells around it are checked after each mark, as colouring a neighbour would
// keep it from being tuned, or open it to tuning.
TEST_F(AutotuneTest, TheMarksColourTheSelectedCells) {
    CellGrid& g = site.grid;
    g.SetRow(2);
    g.SetCol(3);
    g.SetRowSel(3);
    g.SetColSel(5);
    // The not-visited mark comes last because it has to take back the forbidden colour just given;
    // on cells that were still white it would show nothing.
    const std::pair<void (*)(), int32_t> marks[] = {{Autotune_MarkSelectedTuned, AUTOTUNE_COLOR_TUNED},
                                                    {Autotune_MarkSelectedForbidden, AUTOTUNE_COLOR_FORBIDDEN},
                                                    {Autotune_MarkSelectedNotVisited, AUTOTUNE_COLOR_NOT_VISITED}};
    for (const auto& [mark, colour] : marks) {
        mark();
        for (int32_t r = g.FixedRows(); r < g.Rows(); ++r) {
            for (int32_t c = g.FixedCols(); c < g.Cols(); ++c) {
                const bool selected = r >= 2 && r <= 3 && c >= 3 && c <= 5;
                if (selected) EXPECT_EQ(g.CellBackColor(r, c), colour) << r << "," << c;
                else EXPECT_EQ(g.CellBackColor(r, c), AUTOTUNE_COLOR_NOT_VISITED) << r << "," << c;
            }
        }
    }
}

// ---------------------------------------------------------------- number texts

TEST(AutotuneNumbers, ParseTakesTheNumberAtTheStart) {
    struct Case {
        const char* text;
        float value;
    };
    // An exponent without digits is ignored, so "1e" is 1. A number beyond the range of a float
    // gives 0 here, which is why the start of a run has to treat such a text separately to reach
    // the largest allowed value.
    const Case cases[] = {
        {"12.5", 12.5F},      {"12.5abc", 12.5F}, {"", 0},           {"abc", 0},         {" 1 4 . 7 ", 14.7F},
        {"\t14\n.7", 14.7F},  {"14,7", 14},       {".5", 0.5F},      {"5.", 5},          {"-3.25", -3.25F},
        {"+2", 2},            {"1E1", 10},        {"1d1", 10},       {"2.5e-1", 0.25F},  {"1e", 1},
        {"1e+", 1},           {"&H10", 16},       {"&hff", 255},     {"&HFFFF", -1},     {"&H10000", 65536},
        {"&O17", 15},         {"&o8", 0},         {"&H", 0},         {"&", 0},           {"&X1", 0},
        {"1e39", 0},          {"1e400", 0},       {"-", 0},          {"..5", 0},         {"1.2.3", 1.2F},
        {"&H1FFFFFFFF", 0},   {"3.4e38", 3.4e38F},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(Autotune_ParseValue(QString::fromLatin1(c.text)), c.value) << c.text;
}

// Whole numbers get ".0", and others just the digits needed for a float: 0.1F is shown as "0.1"
// and not with the digits of its nearest binary value. The text is also what the window shows
// after the start and what is parsed again.
TEST(AutotuneNumbers, FormatAlwaysShowsAPoint) {
    const std::pair<float, const char*> cases[] = {{14.7F, "14.7"}, {9, "9.0"},      {17, "17.0"},   {0.05F, "0.05"},
                                                   {0.1F, "0.1"},   {12, "12.0"},    {1, "1.0"},     {0, "0.0"},
                                                   {13.55F, "13.55"}, {11.75F, "11.75"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(Autotune_FormatValue(value), QString::fromLatin1(text)) << value;
}

// The filter drops characters and does not translate them, so a comma is lost and "14,7" becomes
// "147", and a minus sign goes too. Key 8 is the backspace, which must pass or a typed digit could
// not be deleted.
TEST(AutotuneNumbers, TheFilterAndTheKeyFilterKeepDigitsAndPoints) {
    EXPECT_EQ(Autotune_FilterNumeric(QStringLiteral("14,7")), QStringLiteral("147"));
    EXPECT_EQ(Autotune_FilterNumeric(QStringLiteral(" a1.2b-3 ")), QStringLiteral("1.23"));
    EXPECT_EQ(Autotune_FilterNumeric(QString()), QString());
    for (int32_t key = 0; key < 256; ++key) {
        const bool allowed = key == 8 || key == '.' || (key >= '0' && key <= '9');
        EXPECT_EQ(Autotune_KeyAllowed(key), allowed) << key;
    }
}

}  // namespace
