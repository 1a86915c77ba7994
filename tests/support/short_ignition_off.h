#pragma once
// Ignition-offs too short for a page's ignition watcher to see, on the
// simulated box: the watcher asks the box at most every 0.1 s, so an off
// that starts after one of its questions and ends before the next one passes
// unseen, while the ECUs power down, start afresh and boot. The page's timer
// ticks on the fake clock meanwhile, as the event loop would fire it.
//
//   ShortIgnitionOff offs(services.box);
//   offs.Arm(services.clock.Elapsed(), 0, 0.02, 0.05);  // 0.02 s after the next question
//   ShortOff_RunTimer(services.clock, *page->tmrTrace, 2.0);
//   EXPECT_EQ(offs.QuestionsDuringOff(), 0);

#include "device/box_protocol.h"
#include "support/simulated_box.h"

#include <QColor>
#include <QLabel>
#include <QPalette>

#include <QMetaObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <gtest/gtest.h>
#include <vector>

// Lets a page's running timer tick on the fake clock for `seconds`: each
// time its interval has passed, it fires, as the event loop would fire it;
// `afterTick` runs after every tick.
inline void ShortOff_RunTimer(FakeClock& clock, QTimer& timer, double seconds,
                              const std::function<void()>& afterTick = {}) {
    const double end = clock.Elapsed() + seconds;
    while (clock.Elapsed() + timer.interval() / 1000.0 <= end + 1e-9) {
        ASSERT_TRUE(timer.isActive()) << timer.objectName().toStdString() << " stopped";
        clock.Advance(timer.interval() / 1000.0);
        QMetaObject::invokeMethod(&timer, "timeout", Qt::DirectConnection);
        if (afterTick) afterTick();
    }
}

// Switches the ignition off between two of the watcher's questions: the box
// notes every question whether the ignition is on, and an armed off starts a
// set time after one of them. What the box notes outlives this object (the
// box keeps its request actions).
class ShortIgnitionOff {
public:
    explicit ShortIgnitionOff(SimulatedBox& box) : state_(std::make_shared<State>()) {
        box.OnRequest(QByteArray(1, static_cast<char>(BOX_CMD_IGNITION)), [state = state_, &box] {
            const double at = box.Journal().back().time;
            state->questions.push_back(at);
            if (!state->armed) return;
            if (state->first < 0) {
                if (at < state->from) return;
                state->first = at;
            }
            if (at < state->first + state->settle) return;
            state->armed = false;
            state->off = at + state->after;
            box.ScheduleIgnition(state->off, false);
            box.ScheduleIgnition(state->off + state->length, true);
        });
    }

    // The next off: `after` seconds after a question of the watcher, for
    // `length` seconds. The question is the first one at least `settle`
    // seconds after the first one at or after `from` (box time).
    void Arm(double from, double settle, double after, double length) {
        *state_ = State{std::move(state_->questions), true, from, settle, after, length, -1, -1};
    }
    // Whether the armed off has been placed on the box's timeline, and when.
    bool Placed() const { return state_->off >= 0; }
    double OffAt() const { return state_->off; }
    // The questions the box got while the off lasted (each one saw it).
    int QuestionsDuringOff() const {
        int n = 0;
        for (double t : state_->questions)
            if (Placed() && t >= state_->off && t < state_->off + state_->length) ++n;
        return n;
    }

private:
    struct State {
        std::vector<double> questions;  // when the box was asked whether the ignition is on
        bool armed = false;
        double from = 0;
        double settle = 0;
        double after = 0;
        double length = 0;
        double first = -1;  // the first question at or after `from`
        double off = -1;
    };
    std::shared_ptr<State> state_;
};

// The offs every page must take as they come: 0.05 s at every phase between
// two questions of the watcher, which it never sees, and one that a question
// sees.
struct ShortOffRow {
    const char* name;
    double after;   // seconds after a question of the watcher
    double length;  // seconds
    bool seen;      // a question of the watcher falls within it
};
inline std::vector<ShortOffRow> ShortOff_Rows() {
    return {{"0.05 s off at once after a question", 0.001, 0.05, false},
            {"0.05 s off 0.01 s after a question", 0.01, 0.05, false},
            {"0.05 s off 0.02 s after a question", 0.02, 0.05, false},
            {"0.05 s off 0.03 s after a question", 0.03, 0.05, false},
            {"0.05 s off 0.04 s after a question", 0.04, 0.05, false},
            {"an off a question sees", 0.02, 0.3, true}};
}

// A page that counts the EZK's knocks (its counter at RAM `counterAddress`)
// takes every row as it comes while its timer ticks on: the ECU starts again
// with its counter at 0, as a real ECU's RAM starts afresh, and boots for
// 0.7 s. The count never takes the restart for knocks: it shows what it
// showed (or "0", on a page that starts its count again when no data come),
// and counts the knocks that come after the restart.
inline void ShortOff_ExpectNoKnocksFromARestart(SimulatedBoxServices& s, QTimer& timer, const QLabel& count,
                                                uint8_t counterAddress, bool keepsCountWithoutData,
                                                const std::function<void()>& open, const std::function<void()>& close) {
    s.box.PEM(2).scanDelay = 0.7;
    s.box.SetRamAtPowerUp(2, counterAddress, QByteArray(1, '\0'));
    const auto counter = [&](int value) { s.box.SetRam(2, counterAddress, QByteArray(1, static_cast<char>(value))); };
    ShortIgnitionOff offs(s.box);
    for (const ShortOffRow& row : ShortOff_Rows()) {
        SCOPED_TRACE(row.name);
        counter(200);
        open();
        counter(203);
        ShortOff_RunTimer(s.clock, timer, 1.2);
        ASSERT_EQ(count.text(), QStringLiteral("3"));
        const int sounds = s.sound.Plays();
        offs.Arm(s.clock.Elapsed(), 0, row.after, row.length);
        ShortOff_RunTimer(s.clock, timer, 2.0);
        ASSERT_TRUE(offs.Placed());
        ASSERT_EQ(offs.QuestionsDuringOff() > 0, row.seen);
        EXPECT_EQ(count.text(), keepsCountWithoutData ? QStringLiteral("3") : QStringLiteral("0"));
        EXPECT_EQ(count.palette().color(QPalette::WindowText), QColor(0, 0, 0)) << "no knock highlighted";
        EXPECT_EQ(s.sound.Plays(), sounds) << "no knock sound";
        counter(1);
        ShortOff_RunTimer(s.clock, timer, 0.1);
        EXPECT_EQ(count.text(), keepsCountWithoutData ? QStringLiteral("4") : QStringLiteral("1"));
        close();
    }
}
