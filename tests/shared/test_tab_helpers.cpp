#include "shared/controls_gray_out_helper.h"
#include "shared/ign_on_off_watcher.h"
#include "shared/knock_counter.h"
#include "shared/knock_counter_display.h"
#include "support/fakes.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>
#include <memory>

namespace {

// ---- ControlsGrayOutHelper ----

struct GrayCase {
    const char* ops;            // G = GrayOut, U = UngrayOut, E / D = enable B / disable A beneath the gray-out
    bool pageDisabledAtGrayOut;  // the page (main window) is disabled while graying out
    bool aOwn, bOwn;            // own enabled flags afterwards (A starts enabled, B disabled)
    bool grayedOut;
};

TEST(ControlsGrayOutHelper, ReenablesExactlyWhatItDisabled) {
    const GrayCase cases[] = {
        {"", false, true, false, false},
        {"G", false, false, false, true},
        {"GU", false, true, false, false},
        {"GGU", false, true, false, false},  // the second GrayOut must not forget A
        {"GUU", false, true, false, false},
        {"U", false, true, false, false},
        {"UG", false, false, false, true},
        {"G", true, false, false, true},
        {"GU", true, true, false, false},  // recorded although only the page was disabled
        {"E", false, true, true, false},
        {"GE", false, false, false, true},   // nothing usable while grayed out
        {"GEU", false, true, true, false},   // the change beneath comes back with the ungray-out
        {"GDU", false, false, false, false},
        {"GDEU", false, false, true, false},
    };
    for (const GrayCase& c : cases) {
        SCOPED_TRACE(std::string(c.ops) + (c.pageDisabledAtGrayOut ? " page disabled" : ""));
        QWidget page;
        auto* a = new QPushButton("A", &page);
        auto* b = new QPushButton("B", &page);
        b->setEnabled(false);
        ControlsGrayOutHelper helper;
        helper.Controls({a, nullptr, b});
        for (const char* op = c.ops; *op; ++op) {
            if (*op == 'G') {
                page.setEnabled(!c.pageDisabledAtGrayOut);
                helper.GrayOut();
                page.setEnabled(true);
            } else if (*op == 'E') {
                helper.ChangeBeneath([b] { b->setEnabled(true); });
            } else if (*op == 'D') {
                helper.ChangeBeneath([a] { a->setEnabled(false); });
            } else {
                helper.UngrayOut();
            }
        }
        EXPECT_EQ(a->isEnabled(), c.aOwn);
        EXPECT_EQ(b->isEnabled(), c.bOwn);
        EXPECT_EQ(helper.IsGrayedOut(), c.grayedOut);
    }
}

TEST(ControlsGrayOutHelper, DoesNothingWithoutAListAndSurvivesDeletedControls) {
    ControlsGrayOutHelper helper;
    helper.GrayOut();
    EXPECT_FALSE(helper.IsGrayedOut());
    EXPECT_FALSE(helper.Initialised());

    QWidget page;
    auto* a = new QPushButton("A", &page);
    auto* gone = new QPushButton("B", &page);
    helper.Controls({a, gone});
    helper.GrayOut();
    delete gone;
    helper.UngrayOut();
    EXPECT_TRUE(a->isEnabled());
}

// ---- IgnOnOffWatcher ----

class Ignition : public ::testing::Test {
protected:
    IgnitionQuery query() {
        return [this] {
            ++questions;
            return on;
        };
    }
    FakeServices fakes;
    bool on = false;
    int questions = 0;
};

struct WatchStep {
    double advance;  // seconds before the call
    bool on;         // what the box answers from now on
    int32_t state;   // expected IgnOnOffWatcher::State
    int questions;   // questions asked so far, the one at creation included
};

TEST_F(Ignition, WatcherFollowsTheBoxAtMostTenTimesASecond) {
    // Times are binary fractions: the clock is read in single precision.
    const WatchStep steps[] = {
        {0.0, false, IGNITION_OFF, 1},
        {0.0625, true, IGNITION_OFF, 1},  // within 0.1 s: the last answer stands
        {0.0625, true, IGNITION_ON, 2},
        {0.0, true, IGNITION_ON, 2},
        {0.25, true, IGNITION_ON, 3},
        {0.125, true, IGNITION_ON, 4},          // 0.375 s on
        {0.0625, true, IGNITION_ON, 4},         // 0.4375 s on
        {0.0625, true, IGNITION_ON_SETTLED, 5},  // 0.5 s on
        {1.0, true, IGNITION_ON_SETTLED, 6},
        {0.125, false, IGNITION_OFF, 7},  // off at once from state 2
        {0.125, true, IGNITION_ON, 8},
        {0.125, false, IGNITION_OFF, 9},  // and from state 1
    };
    IgnOnOffWatcher watcher(query());
    std::string events;
    watcher.IgnitionOff = [&] { events += "off "; };
    watcher.IgnitionOn = [&] { events += "on "; };
    watcher.IgnitionOnDelayed = [&] { events += "settled "; };
    int i = 0;
    for (const WatchStep& s : steps) {
        SCOPED_TRACE(i++);
        fakes.clock.Advance(s.advance);
        on = s.on;
        EXPECT_EQ(watcher.State(), s.state);
        EXPECT_EQ(questions, s.questions);
    }
    EXPECT_EQ(events, "on settled off on off ");
}

TEST_F(Ignition, WatcherMadeWithTheIgnitionOnStartsSettled) {
    on = true;
    IgnOnOffWatcher watcher(query());
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(watcher.State(), IGNITION_ON_SETTLED);
    fakes.clock.Advance(0.125);
    watcher.Check();
    EXPECT_EQ(questions, 2);
    EXPECT_EQ(IgnOnOffWatcher(IgnitionQuery()).State(), IGNITION_OFF);  // no box: off
}

// Asked now, the watcher asks the box whenever it asked last: an ignition-off
// within the pace shows at once, and the next question keeps the pace from
// this one.
TEST_F(Ignition, AQuestionAskedNowGoesToTheBoxWithinThePace) {
    on = true;
    IgnOnOffWatcher watcher(query());
    fakes.clock.Advance(0.0625);
    on = false;
    EXPECT_EQ(watcher.State(), IGNITION_ON_SETTLED);  // the last answer stands
    EXPECT_EQ(watcher.StateNow(), IGNITION_OFF);
    EXPECT_EQ(questions, 2);
    on = true;
    fakes.clock.Advance(0.0625);
    EXPECT_EQ(watcher.State(), IGNITION_OFF);
    EXPECT_EQ(questions, 2);
    EXPECT_EQ(watcher.StateNow(), IGNITION_ON);  // on again, not yet for long enough
    EXPECT_EQ(questions, 3);
}

// The pace of the questions and the settling time are intervals of the
// steady clock: the time of day set back (a time sync, summer time) while
// the ignition settles neither holds them up nor hurries them.
TEST_F(Ignition, TheTimeOfDaySetBackHoldsNeitherThePaceNorTheSettlingUp) {
    IgnOnOffWatcher watcher(query());
    on = true;
    fakes.clock.Advance(0.125);
    EXPECT_EQ(watcher.State(), IGNITION_ON);
    fakes.clock.Advance(0.125);
    fakes.clock.StepWallClock(-0.5);
    EXPECT_EQ(watcher.State(), IGNITION_ON);
    EXPECT_EQ(questions, 3);
    fakes.clock.Advance(0.0625);
    fakes.clock.StepWallClock(-0.25);
    EXPECT_EQ(watcher.State(), IGNITION_ON);
    EXPECT_EQ(questions, 3);  // within 0.1 s of the last question
    fakes.clock.Advance(0.1875);
    EXPECT_EQ(watcher.State(), IGNITION_ON);  // 0.375 s on
    EXPECT_EQ(questions, 4);
    fakes.clock.Advance(0.125);
    EXPECT_EQ(watcher.State(), IGNITION_ON_SETTLED);  // 0.5 s on
    EXPECT_EQ(questions, 5);
}

// Midnight is no jump of the steady clock: the watcher settles half a second
// after the ignition came on, as on any other time of day.
TEST(IgnitionAtMidnight, TheWatcherSettlesHalfASecondAfterTheIgnitionOn) {
    FakeServices fakes;
    fakes.clock = FakeClock(86399.625);
    bool on = false;
    int questions = 0;
    IgnOnOffWatcher watcher([&] {
        ++questions;
        return on;
    });
    on = true;
    fakes.clock.Advance(0.125);
    EXPECT_EQ(watcher.State(), IGNITION_ON);
    fakes.clock.Advance(0.25);  // midnight
    EXPECT_EQ(watcher.State(), IGNITION_ON);  // on for 0.25 s
    fakes.clock.Advance(0.25);
    EXPECT_EQ(watcher.State(), IGNITION_ON_SETTLED);
    EXPECT_EQ(questions, 4);
}

// ---- KnockCounter and its display ----

// Counts n knocks on a counter, in steps the 8-bit counter can show.
void knock(KnockCounter& k, int32_t n) {
    while (n > 0) {
        const int32_t step = std::min(n, 200);
        k.Update((k.LastRaw() + step) % 256);
        n -= step;
    }
}

TEST(KnockCounter, CountsTheEightBitCounter) {
    struct Case {
        int32_t last, raw, counted;
    };
    const Case cases[] = {
        {250, 3, 9},    // wrapped
        {10, 9, 0},     // one step back (255) is no knock
        {10, -1, 0},    // missing value
        {10, 256, 0},   // no 8-bit value
        {10, 10, 0},
        {0, 254, 254},
        {255, 0, 1},
        {0, 255, 0},    // 255 forward reads as one step back
    };
    FakeServices fakes;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.last) + " -> " + std::to_string(c.raw));
        KnockCounter k;
        k.Sync(c.last);
        const int plays = fakes.sound.Plays();
        const KnockCounter::Change change = k.Update(c.raw);
        EXPECT_EQ(k.Total(), c.counted);
        EXPECT_EQ(k.LastRaw(), c.counted ? c.raw : c.last);
        EXPECT_EQ(change, c.counted ? KnockCounter::Change::Knocked : KnockCounter::Change::None);
        EXPECT_EQ(fakes.sound.Plays() - plays, c.counted ? 1 : 0);
    }
}

TEST(KnockCounter, TotalStopsAt9999AndTheHighlightLastsTenQuietUpdates) {
    FakeServices fakes;
    KnockCounter k;
    knock(k, 9995);
    EXPECT_EQ(k.Total(), 9995);
    knock(k, 10);
    EXPECT_EQ(k.Total(), 9999);
    EXPECT_EQ(k.HighlightTicks(), 10);
    const int32_t raw = k.LastRaw();
    for (int i = 1; i <= 9; ++i) EXPECT_EQ(k.Update(raw), KnockCounter::Change::None) << i;
    EXPECT_EQ(k.Update(raw), KnockCounter::Change::HighlightEnded);
    EXPECT_EQ(k.Update(raw), KnockCounter::Change::None);
    EXPECT_EQ(k.HighlightTicks(), 0);

    k.Reset();
    EXPECT_EQ(k.Total(), 0);
    EXPECT_EQ(k.LastRaw(), raw);  // the base stays
    k.Sync(-1);                   // a missing value is no base
    EXPECT_EQ(k.LastRaw(), raw);
}

TEST(KnockCounter, ASyncOnTheNextValueCountsNoPhantomKnocks) {
    // The counter's present value could not be read (a failed read gives 0):
    // the first value that comes is the base, whatever it is.
    FakeServices fakes;
    KnockCounter k;
    k.Sync(0);
    k.SyncOnNextValue();
    EXPECT_TRUE(k.SyncPending());
    EXPECT_EQ(k.Update(-1), KnockCounter::Change::None);  // still no value
    EXPECT_TRUE(k.SyncPending());
    EXPECT_EQ(k.Update(200), KnockCounter::Change::None);
    EXPECT_FALSE(k.SyncPending());
    EXPECT_EQ(k.Total(), 0);
    EXPECT_EQ(fakes.sound.Plays(), 0);
    EXPECT_EQ(k.Update(203), KnockCounter::Change::Knocked);
    EXPECT_EQ(k.Total(), 3);

    // A plain Sync settles it as well.
    k.SyncOnNextValue();
    k.Sync(10);
    EXPECT_FALSE(k.SyncPending());
    EXPECT_EQ(k.Update(12), KnockCounter::Change::Knocked);
    EXPECT_EQ(k.Total(), 5);
}

TEST(KnockCounterDisplay, LabelShowsTheTotalRedWhileHighlighted) {
    FakeServices fakes;
    QLabel label("design");
    KnockCounterDisplay display;
    const auto colour = [&] { return label.palette().color(QPalette::WindowText); };
    display.Sync(100);
    display.SetLabel(&label);
    EXPECT_EQ(display.Label(), &label);
    EXPECT_EQ(label.text(), QString("0"));
    EXPECT_EQ(colour(), QColor(0, 0, 0));

    display.Update(103);
    EXPECT_EQ(label.text(), QString("3"));
    EXPECT_EQ(colour(), QColor(255, 0, 0));
    for (int i = 0; i < 9; ++i) display.Update(103);
    EXPECT_EQ(colour(), QColor(255, 0, 0));
    display.Update(-1);  // a missing value counts as a quiet update
    EXPECT_EQ(colour(), QColor(0, 0, 0));
    EXPECT_EQ(label.text(), QString("3"));

    display.Update(110);
    display.Reset();
    EXPECT_EQ(label.text(), QString("0"));
    EXPECT_EQ(colour(), QColor(0, 0, 0));
}

}  // namespace
