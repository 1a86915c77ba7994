#pragma once
// How long an action held the user-interface thread without showing that it
// waits, measured on the fake clock: in these tests time moves only while
// the program works (its waits for the box, its sleeps), so every stretch
// of time during the action is a stretch the thread was held. A stretch
// ends whenever the progress display is up (the wait shows) and begins
// afresh once it has gone.

#include "support/fakes.h"
#include "support/simulated_box.h"

#include <QStringList>

#include <algorithm>
#include <functional>
#include <memory>

class UiHoldMeter {
public:
    explicit UiHoldMeter(FakeServices& services) : services_(services), state_(std::make_shared<State>()) {
        // The clock keeps its listeners: the state outlives the meter.
        services.clock.OnTimeChanged([state = std::weak_ptr<State>(state_), &progress = services.progress](double now) {
            const auto s = state.lock();
            if (!s || !s->measuring) return;
            if (progress.Active()) {
                s->unshown = 0;
                s->shownOnce = true;
            } else {
                s->unshown += now - s->last;
                s->longest = std::max(s->longest, s->unshown);
            }
            s->last = now;
        });
    }

    // Runs `action` (a click, a menu command, a tick) and returns the
    // longest stretch it held the thread with nothing shown.
    double Measure(const std::function<void()>& action) {
        *state_ = State{};
        state_->measuring = true;
        state_->last = services_.clock.Elapsed();
        const double start = state_->last;
        action();
        state_->measuring = false;
        held_ = services_.clock.Elapsed() - start;
        return state_->longest;
    }
    // Of the last Measure: how long the action took in all, and whether the
    // progress display was up at some moment time moved.
    double Held() const { return held_; }
    bool Shown() const { return state_->shownOnce; }

private:
    struct State {
        bool measuring = false;
        double last = 0;
        double unshown = 0;
        double longest = 0;
        bool shownOnce = false;
    };
    FakeServices& services_;
    std::shared_ptr<State> state_;
    double held_ = 0;
};

// The captions a test expects of an operation's own displays, without the
// link's notices of a wait for the box that came between them.
inline QStringList WithoutWaitNotices(const QStringList& captions) {
    QStringList own;
    for (const QString& c : captions)
        if (!c.startsWith("Waiting for the Brightmoor device to answer") &&
            !c.startsWith("The Brightmoor device did not answer in time"))
            own << c;
    return own;
}
