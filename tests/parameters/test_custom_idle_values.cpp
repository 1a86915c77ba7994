// The enhanced idle controller as values: the breakpoint speeds and the texts
// of its parameters, the decoding of one record of its live monitor, and the
// feed-forward fit of a calibration sweep, one table each.

#include "custom_idle_fixture.h"
#include "device/aux_inputs.h"
#include "image/eprom.h"
#include "image/eprom_static.h"
#include "parameters/custom_idle_parameters.h"
#include "parameters/feed_forward_calibration.h"
#include "parameters/idle_monitor.h"
#include "shared/misc_resources.h"
#include "support/fakes.h"
#include "support/image_builder.h"
#include "support/image_test_support.h"
#include "support/monitor_engine.h"
#include "support/qt_print.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using P = CustomIdleParameters;

// The optional change edits the raw image bytes, which is how the rows below plant their step
// bytes. Keep the returned pointer in a named variable while a P built on it is in use: P works on
// that image itself, as the SetByte test shows by reading its write back through the image.
std::shared_ptr<EPROM> Enhanced(int version, const std::function<void(QByteArray&)>& change = {}) {
    return CustomIdle_Image(version, change);
}

// The speeds are worked out from the top breakpoint down: the highest is 6400 less 25 times step
// 6, and each lower one is its upper neighbour less 25 times its own step. With the steps ending
// 20, 24, 136 that gives 6400 - 3400 = 3000, then 3000 - 600 = 2400, then 2400 - 500 = 1900.
TEST(CustomIdleValues, BreakpointSpeedsStackDownFromTheTopInPlain32BitArithmetic) {
    struct Case {
        std::vector<int> steps;  // step bytes 0..6
        std::array<int32_t, 7> rpm;
    };
    const Case cases[] = {
        {{0, 0, 0, 0, 0, 0, 0}, {6400, 6400, 6400, 6400, 6400, 6400, 6400}},
        {{16, 16, 16, 16, 16, 16, 16}, {3600, 4000, 4400, 4800, 5200, 5600, 6000}},
        {{4, 8, 12, 16, 20, 24, 136}, {900, 1000, 1200, 1500, 1900, 2400, 3000}},
        // Steps adding up beyond 256 give speeds below 0, not wrapped bytes.
        {{128, 128, 128, 128, 128, 128, 128}, {-16000, -12800, -9600, -6400, -3200, 0, 3200}},
    };
    for (const Case& c : cases) {
        const auto image = Enhanced(7, [&](QByteArray& b) {
            // Steps such as 136 do not fit a signed char, so the cast stores their bit pattern.
            // The expected 3000 rpm comes out only if the byte is read back as unsigned.
            for (int j = 0; j < 7; ++j) b[CUSTOMIDLE_FF_RPM_STEPS + j] = static_cast<char>(c.steps[static_cast<size_t>(j)]);
        });
        const P p(*image);
        EXPECT_EQ(p.FeedForwardRPMs(), c.rpm) << c.steps[6];
        // An index just outside 0..6 on either side answers 0 instead of reading past the seven
        // speeds.
        EXPECT_EQ(p.GetFeedForwardRPM(-1), 0);
        EXPECT_EQ(p.GetFeedForwardRPM(7), 0);
    }
}

// An erased byte, 0xFF, counts as version 1, and a version above 7 is kept as it is. Version 1
// alone has its hysteresis at 0x1247. The features do not simply grow with the number: version 0
// has the gear increase and version 1 has not, while proportional control is there from 4 and its
// limit from 5.
TEST(CustomIdleValues, TheVersionByteDecidesWhereTheHysteresisLivesAndWhatExists) {
    struct Case {
        int byte;
        int32_t version, hysteresis;
        bool gear, proportional, limit, upgrade;
    };
    const Case cases[] = {
        {0xFF, 1, 0x1247, false, false, false, true}, {1, 1, 0x1247, false, false, false, true},
        {0, 0, 0x175A, true, false, false, true},     {4, 4, 0x175A, true, true, false, true},
        {5, 5, 0x175A, true, true, true, true},       {7, 7, 0x175A, true, true, true, false},
        {9, 9, 0x175A, true, true, true, false},
    };
    for (const Case& c : cases) {
        const auto image = Enhanced(c.byte);
        const P p(*image);
        // The raw byte labels a failure because 0xFF and 1 both decode to version 1 and could not
        // be told apart by the version.
        EXPECT_EQ(p.Version(), c.version) << c.byte;
        EXPECT_EQ(p.HysteresisAddress(), c.hysteresis) << c.byte;
        EXPECT_EQ(P::HasGearIncrease(c.version), c.gear) << c.byte;
        EXPECT_EQ(P::HasProportional(c.version), c.proportional) << c.byte;
        EXPECT_EQ(P::HasProportionalLimit(c.version), c.limit) << c.byte;
        EXPECT_EQ(P::CanUpgrade(c.version), c.upgrade) << c.byte;
    }
    EXPECT_EQ(P::VersionText(5), "v5");
    EXPECT_EQ(P::UpgradeCaption(), "Upgrade to v7");
}

// Speeds are 25 rpm a count, but the derivative threshold counts from one: 0 shows (0 + 1) x 25 =
// 25. Percentages are shares of 3840 with four units a count: an increase of 255 is 1020 / 3840 =
// 26.56, and the feed-forward adds a base of 1536, so 0 shows 1536 / 3840 = 40.00. The integrator
// limits are centred on 128, hence 0 shows -512 / 3840 = -13.3 %.
TEST(CustomIdleValues, ParameterTextsShowTheByteInItsUnit) {
    struct Case {
        QString (*text)(int32_t);
        int32_t value;
        const char* shown;
    };
    const Case cases[] = {
        {P::RpmText, 34, "850"},
        {P::RpmText, 0, "0"},
        {P::DerivativeThresholdText, 0, "25"},
        {P::DerivativeThresholdText, 255, "6400"},
        {P::PlainText, 255, "255"},
        {P::ProportionalLimitText, 127, "13.2 %"},
        {P::ProportionalLimitText, 0, ".0 %"},  // "#.0": no leading zero
        {P::IntegratorLimitText, 128, "0.0 %"},
        {P::IntegratorLimitText, 0, "-13.3 %"},
        {P::IntegratorLimitText, 255, "13.2 %"},
        {P::FeedForwardText, 0, "40.00"},
        {P::FeedForwardText, 255, "66.56"},
        {P::IncreaseText, 255, "26.56"},
        {P::IncreaseText, 3, ".31"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text(c.value), QString::fromLatin1(c.shown)) << c.value;
}

// A write has to pass two checks, the layout of the image and the range of a byte, and a refused
// write must leave the stored byte as it was.
TEST(CustomIdleValues, ParameterWritesNeedAnImageInTheStockLayout) {
    FakeServices services;
    EPROM_static_ResetLiveUpdate();
    auto image = Enhanced(7);
    P p(*image);
    EXPECT_TRUE(p.Editable());
    EXPECT_TRUE(p.SetByte(0x1774, 99));
    EXPECT_EQ(image->ReadByte(0x1774), 99);
    // 256 and -1 are refused rather than cut down to a byte, which would have stored 0 and 255.
    // The 99 read back afterwards shows that neither got through.
    EXPECT_FALSE(p.SetByte(0x1774, 256));
    EXPECT_FALSE(p.SetByte(0x1774, -1));
    EXPECT_EQ(image->ReadByte(0x1774), 99);

    // An image in the maker's layout that happens to hold a run of erased
    // bytes where the controller would be: nothing is written.
    const auto maker = TestImage_Built(ImageBuilder().DebugMark());
    // This premise has to hold for the rest to mean anything: the controller is reported as
    // present, so the refusals below come from the layout and not from a missing controller.
    ASSERT_TRUE(maker->LH23_HasCustomIdleController());
    P q(*maker);
    EXPECT_FALSE(q.Editable());
    EXPECT_FALSE(q.SetByte(0x1774, 1));
    EXPECT_EQ(maker->ReadByte(0x1774), 0xFF);
}

// ---------------------------------------------------------------- the live monitor

class IdleMonitorDecoding : public ::testing::Test {
protected:
    // The auxiliary input settings live outside the fixture. They are cleared before the scale is
    // set and again in the destructor, so no test depends on which one ran before it.
    IdleMonitorDecoding() {
        AuxInputs_ResetState();
        Monitor_WidebandLaw();  // the A/F ratio is the raw reading / 1000
    }
    ~IdleMonitorDecoding() override { AuxInputs_ResetState(); }

    // A record of the monitor's list with every value in place, ECU words in
    // the stock image's order (low byte first).
    static QByteArray Record() {
        // By offset: 0 tells whether there is data, 1 is the speed (0x22 = 34, 850 rpm), 2-3 the
        // valve width (0x0780 = 1920), 4-5 the target, 6 the proportional term, 7-8 the
        // integrator, 9 the feed-forward, 10 the derivative, 11 the air temperature term, 12-13
        // the wide-band input (0x3998 = 14744) and 14-15 the O2 word. The offsets passed to With
        // count in this layout.
        return QByteArray::fromHex("01 22 80 07 00 22 05 00 81 40 02 0A 98 39 00 82");
    }
    // The record comes in by value, so the caller's copy stays whole. The bytes replace those from
    // offset at onwards, and that stretch must lie inside the record.
    static QByteArray With(QByteArray record, int at, std::initializer_list<int> bytes) {
        for (int b : bytes) record[at++] = static_cast<char>(b);
        return record;
    }
    FakeServices services;
};

TEST_F(IdleMonitorDecoding, TheListAsksForElevenValuesOfSixteenBytes) {
    const auto image = Enhanced(7);
    // The order of this list fixes the offsets in the record: six single bytes and five words make
    // 6 + 10 = 16. A value added or moved here moves the ones behind it, and the decoding has to
    // follow.
    const LiveVariableList list = IdleMonitor_List(*image);
    EXPECT_EQ(list.addresses.toHex(' '), "11 43 34 87 3f 3d 39 36 40 0b 4d");
    EXPECT_EQ(list.sizes.toHex(' '), "01 01 02 02 01 02 01 01 01 02 02");
    EXPECT_EQ(list.RecordSize(), IDLEMONITOR_RECORD_SIZE);
}

TEST_F(IdleMonitorDecoding, EachValueInItsUnitAndFormat) {
    const auto v7 = Enhanced(7);
    // Worked from the record: the integrator is 0x8100 - 0x8000 = 256, of which 256 are one count
    // of four units, so 4 / 3840 = +0.10. The feed-forward is (1536 + 4 x 64) / 3840 = 46.67, the
    // derivative 8 / 3840 = +0.21, and the O2 term 0x0200 / 65536 = +0.8 %.
    const IdleMonitorView all = IdleMonitor_Decode(*v7, Record());
    EXPECT_EQ(all, (IdleMonitorView{"850", "50.00", "850", "+0.5", "+0.10", "46.67", "+0.21", "1.04", "14.74",
                                    "+0.8 %"}));

    struct Case {
        int version;
        QByteArray record;
        // A pointer to member lets a row name the one field it checks, so a row can change a few
        // bytes without spelling out the other nine texts.
        QString IdleMonitorView::*field;
        const char* shown;
    };
    // The version changes how the same byte reads. A derivative of 0xFF is signed from version 5
    // on, -4 / 3840 = -0.10, but unsigned in version 4, 1020 / 3840 = +26.56. A term the version
    // does not have shows a dash even though the record carries its byte: proportional in version
    // 3, air temperature in version 5. Zero terms carry no plus sign.
    const Case cases[] = {
        {7, With(Record(), 1, {0}), &IdleMonitorView::rpm, "0"},
        {7, With(Record(), 1, {255}), &IdleMonitorView::rpm, "6375"},
        {7, With(Record(), 2, {0x00, 0x0F}), &IdleMonitorView::isvPW, "100.00"},
        // Only the target's high byte counts.
        {7, With(Record(), 4, {0xFF, 34}), &IdleMonitorView::targetRpm, "850"},
        {7, With(Record(), 4, {0x00, 0}), &IdleMonitorView::targetRpm, "0"},
        {4, With(Record(), 6, {0x80}), &IdleMonitorView::proportional, "-13.3"},
        {4, With(Record(), 6, {0x00}), &IdleMonitorView::proportional, "0.0"},
        {3, With(Record(), 6, {0x80}), &IdleMonitorView::proportional, "-"},
        {7, With(Record(), 7, {0x00, 0x80}), &IdleMonitorView::integrator, "0.00"},
        {7, With(Record(), 7, {0x00, 0x7F}), &IdleMonitorView::integrator, "-0.10"},
        {7, With(Record(), 7, {0x00, 0x00}), &IdleMonitorView::integrator, "-13.33"},
        {7, With(Record(), 9, {0}), &IdleMonitorView::feedForward, "40.00"},
        {7, With(Record(), 9, {255}), &IdleMonitorView::feedForward, "66.56"},
        {5, With(Record(), 10, {0xFF}), &IdleMonitorView::derivative, "-0.10"},
        {4, With(Record(), 10, {0xFF}), &IdleMonitorView::derivative, "+26.56"},
        {6, With(Record(), 11, {0x0A}), &IdleMonitorView::airTemp, "1.04"},
        {5, With(Record(), 11, {0x0A}), &IdleMonitorView::airTemp, "-"},
        // The wide-band input is the box's own value, low byte first.
        {7, With(Record(), 12, {0x34, 0x12}), &IdleMonitorView::afr, "4.66"},
        {7, With(Record(), 14, {0x00, 0x80}), &IdleMonitorView::o2, "0.0 %"},
    };
    for (const Case& c : cases) {
        const auto image = Enhanced(c.version);
        EXPECT_EQ(IdleMonitor_Decode(*image, c.record).*(c.field), QString::fromLatin1(c.shown))
            << c.record.toHex(' ').toStdString() << " v" << c.version;
    }
}

TEST_F(IdleMonitorDecoding, ECUWordsFollowTheImagesByteOrderAndTheWidebandInputDoesNot) {
    // The maker's layout stores words low byte first, so its live words arrive high byte first.
    const auto maker = TestImage_Built(ImageBuilder().DebugMark().Byte(0x175B, 7));
    ASSERT_FALSE(maker->GetByteOrder());
    // The same record with its four ECU words turned round, while the wide-band pair 98 39 keeps
    // its order. A decoder that swapped that pair too would read 0x9839 and show a different
    // ratio.
    const QByteArray swapped = QByteArray::fromHex("01 22 07 80 22 00 05 81 00 40 02 0A 98 39 82 00");
    // The temporary image lives to the end of this statement, which is long enough because the
    // view holds its own strings.
    const IdleMonitorView stock = IdleMonitor_Decode(*Enhanced(7), IdleMonitorDecoding::Record());
    IdleMonitorView other = IdleMonitor_Decode(*maker, swapped);
    EXPECT_EQ(other.isvPW, stock.isvPW);
    EXPECT_EQ(other.targetRpm, stock.targetRpm);
    EXPECT_EQ(other.integrator, stock.integrator);
    EXPECT_EQ(other.afr, stock.afr);
}

TEST_F(IdleMonitorDecoding, NoDataShowsADashEverywhereAndAShortRecordForWhatItLacks) {
    const auto image = Enhanced(7);
    const IdleMonitorView none{"-", "-", "-", "-", "-", "-", "-", "-", "-", "-"};
    EXPECT_EQ(IdleMonitor_Decode(*image, QByteArray()), none);
    // A first byte of 0: nothing, however much the other bytes say.
    EXPECT_EQ(IdleMonitor_Decode(*image, With(Record(), 0, {0})), none);
    // An empty optional means no reading, while 0 is a real reading of an engine standing still. A
    // caller can therefore tell lost data from a stall.
    EXPECT_EQ(IdleMonitor_Rpm(With(Record(), 0, {0})), std::nullopt);
    EXPECT_EQ(IdleMonitor_Rpm(QByteArray()), std::nullopt);
    EXPECT_EQ(IdleMonitor_Rpm(Record()), 850);
    EXPECT_EQ(IdleMonitor_Rpm(With(Record(), 1, {0})), 0);

    // Nine bytes end just after the integrator word at 7-8, so that is the last value shown. The
    // feed-forward at offset 9 is the first one missing.
    const IdleMonitorView cut = IdleMonitor_Decode(*image, Record().left(9));
    EXPECT_EQ(cut.rpm, "850");
    EXPECT_EQ(cut.integrator, "+0.10");
    EXPECT_EQ(cut.feedForward, "-");
    EXPECT_EQ(cut.o2, "-");
}

// ---------------------------------------------------------------- the feed-forward fit

TEST(FeedForwardFit, CalculateFeedForwardAsATable) {
    const std::array<int32_t, 7> steps = {1000, 1100, 1200, 1300, 1400, 1500, 1600};
    // Three points of one width around each breakpoint: the smoothing leaves
    // the middle one as it is.
    auto around = [&](std::initializer_list<int> values, std::vector<int32_t>& pw, std::vector<int32_t>& rpm) {
        // Each value v becomes the width 1536 + 4v, the reverse of what the fit does, so 10 goes
        // in as 1576. The counter i pairs it with a breakpoint, so no more than seven values fit.
        size_t i = 0;
        for (int v : values) {
            for (int d : {-1, 0, 1}) {
                pw.push_back(1536 + 4 * v);
                rpm.push_back(steps[i] + d);
            }
            ++i;
        }
    };
    struct Case {
        const char* what;
        // The two lists are paired by index: pw[k] is the width at which rpm[k] was measured.
        std::vector<int32_t> pw, rpm;
        std::array<int32_t, 7> breakpoints;
        std::array<uint8_t, 7> values;
    };
    // The fit sorts the points by speed, smooths them, interpolates the width at each breakpoint
    // and turns it into (width - 1536) / 4, rounded and limited to 0..255. In the third row 1250
    // rpm lies midway between 1800 at 1000 and 2000 at 1500, so the width is 1900 and the value
    // 91.
    std::vector<Case> cases = {
        {"one point at the first width: every value 256, limited to 255", {2560}, {550}, steps,
         {255, 255, 255, 255, 255, 255, 255}},
        {"values made non-decreasing", {}, {}, steps, {10, 12, 12, 15, 15, 20, 20}},
        // Sorted: 800 (1600), 1000 (1800), 1500 (2000); smoothed 1600, 1800, 2000.
        {"held at the end values outside the measured range", {2000, 1800, 1600}, {1500, 1000, 800},
         {500, 600, 1000, 1250, 1500, 1700, 3000}, {16, 16, 66, 91, 116, 116, 116}},
        // A width of 1534 gives 0; 1538 gives 0.5, made 0; 1542 gives 1.5, made 2; 1546 gives 2.5, made 2.
        {"1534", {1534}, {900}, steps, {0, 0, 0, 0, 0, 0, 0}},
        {"1538", {1538}, {900}, steps, {0, 0, 0, 0, 0, 0, 0}},
        {"1542", {1542}, {900}, steps, {2, 2, 2, 2, 2, 2, 2}},
        {"1546", {1546}, {900}, steps, {2, 2, 2, 2, 2, 2, 2}},
        // Without the point of 0 rpm the lowest breakpoint takes 1700: with
        // it, it would take 1683 (the way to a stalled engine's width).
        {"a stalled reading is no point", {2000, 1700, 1600}, {1500, 1000, 0}, {500, 500, 500, 500, 500, 500, 500},
         {41, 41, 41, 41, 41, 41, 41}},
        // Points of equal speed keep their order: the first one's width holds.
        {"equal speeds", {2000, 1900, 1800}, {1000, 1000, 1000}, {900, 900, 900, 900, 900, 900, 900},
         {116, 116, 116, 116, 116, 116, 116}},
    };
    // This fills the second row, which is why the table is not const; a row inserted ahead of it
    // would shift the index. The dips 11, 14 and 19 come out as 12, 15 and 20, the highest value
    // so far.
    around({10, 12, 11, 15, 14, 20, 19}, cases[1].pw, cases[1].rpm);
    for (const Case& c : cases) {
        const auto values = CalculateFeedForward(c.pw, c.rpm, c.breakpoints);
        ASSERT_TRUE(values.has_value()) << c.what;
        EXPECT_EQ(*values, c.values) << c.what;
    }
}

TEST(FeedForwardFit, NoMeasuredPointGivesNoValues) {
    const std::array<int32_t, 7> steps = {1000, 1100, 1200, 1300, 1400, 1500, 1600};
    EXPECT_EQ(CalculateFeedForward({}, {}, steps), std::nullopt);
    // Readings exist here, but at 0 rpm they do not count as points. The result is empty, as for
    // no readings at all, so a caller cannot mistake it for seven usable values.
    const std::vector<int32_t> pw = {2560, 2556}, rpm = {0, 0};
    EXPECT_EQ(CalculateFeedForward(pw, rpm, steps), std::nullopt);
}

}  // namespace
