#pragma once
// One fault of a box that keeps its protocol, as the tables of what waiting
// for the box costs the user give it to one request: its reply lost, the
// request lost, or the reply late by 1 or 2.5 s (later than the link waits
// for it, earlier than it stops waiting for it to come at all).

#include "support/simulated_box.h"

#include <QByteArray>
#include <QString>
#include <gtest/gtest.h>
#include <memory>

struct OneFault {
    const char* name;
    BoxFault fault;
    double delay;  // of a late reply
};

inline constexpr OneFault kOneFaults[] = {
    {"reply lost", BoxFault::NoReply, 0},
    {"request lost", BoxFault::LostRequest, 0},
    {"reply late by 1 s", BoxFault::LateReply, 1.0},
    {"reply late by 2.5 s", BoxFault::LateReply, 2.5},
};

// The round trips of a real box the tables of the filters run at: the usual
// one, and one behind a hub or on a busy host.
inline constexpr double kRealBoxRoundTrips[] = {SimulatedBox::kDefaultRoundTrip, 0.020};

// Every row of a table of one fault: each fault at each of an action's
// `requests` requests in turn, `row(k, fault)` with k from 1, traced with
// `what` (the action, the round trip). The first failing row ends the
// table: one tells, and the rows after it would only repeat it.
template <class Row>
void EachOneFault(const QString& what, int requests, Row row) {
    for (int k = 1; k <= requests; ++k) {
        for (const OneFault& f : kOneFaults) {
            SCOPED_TRACE(QStringLiteral("%1, %2 at request %3 of %4").arg(what).arg(f.name).arg(k).arg(requests).toStdString());
            row(k, f);
            if (::testing::Test::HasFailure()) return;
        }
    }
}

// Gives one fault to the k-th request, counted from its arming, of those
// that begin with `prefix` (every request with an empty prefix).
class OneFaultArming {
public:
    OneFaultArming(SimulatedBox& box, const QByteArray& prefix = QByteArray()) {
        // The box keeps its request actions: the state outlives the arming.
        box.OnRequest(prefix, [armed = armed_, &box, prefix] {
            if (++armed->count == armed->k) box.InjectFault(prefix, armed->fault.fault, 1, armed->fault.delay);
        });
    }
    // The fault goes to the k-th such request from now on (0: none); the
    // number of such requests the box got since the last arming.
    int Arm(int k, const OneFault& fault = {}) {
        const int count = armed_->count;
        *armed_ = Armed{k, 0, fault};
        return count;
    }

private:
    struct Armed {
        int k = 0;
        int count = 0;
        OneFault fault{};
    };
    std::shared_ptr<Armed> armed_ = std::make_shared<Armed>();
};
