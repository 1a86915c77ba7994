// What waiting for the box costs the user. A request given up on holds the
// next one until its late answer came or can no longer come; a periodic
// tick never waits for that (it asks nothing more and leaves the rest to a
// later tick), a click that waits shows that it does, and no wait outlasts
// what the box can still take by its own timing for what was given up on.

#include "device/comms_long_operation.h"
#include "device/live_stream.h"
#include "device_fixture.h"
#include "support/one_fault.h"
#include "support/ui_hold_meter.h"

#include <memory>

namespace {

constexpr uint8_t kChannel = 3;

struct Bench {
    explicit Bench(double roundTrip) {
        box.SetRoundTrip(roundTrip);
        box.SetAnalog(kChannel, 0x2211);
        box.ClearJournal();
    }
    DeviceBench device;
    SimulatedBox& box = device.box;
    FakeClock& clock = device.clock;
    UiHoldMeter meter{device.services};
};

const double kRoundTrips[] = {0.0, 0.003, 0.015};

// Within a tick, the request after one that went unanswered is never sent
// and costs no time, and so is every request of a tick while the late
// answer may still come; a tick after that time asks as usual.
TEST(BoxWaits, ATickNeverWaitsForALateAnswer) {
    for (const double roundTrip : kRoundTrips) {
        for (const OneFault& f : kOneFaults) {
            SCOPED_TRACE(QString("%1, round trip %2 s").arg(f.name).arg(roundTrip).toStdString());
            Bench b(roundTrip);
            b.box.InjectFault(Bytes({0x81}), f.fault, 1, f.delay);
            const double held = b.meter.Measure([&] {
                CommsTick tick;
                ASSERT_FALSE(tick.LeavesBoxAlone());
                EXPECT_EQ(Comms_TryIsIgnitionOn(), std::nullopt);
                EXPECT_TRUE(tick.Stopped());
                const int sent = b.box.CountRequests("a");
                EXPECT_EQ(Comms_TryReadAnalog(kChannel), std::nullopt);
                EXPECT_EQ(b.box.CountRequests("a"), sent) << "refused, never sent";
            });
            EXPECT_LT(b.meter.Held(), 0.25 + roundTrip);
            EXPECT_FALSE(b.meter.Shown()) << "a tick shows no wait";
            EXPECT_LT(held, 0.25 + roundTrip);
            {
                // The next tick: the late answer may still come.
                b.clock.Advance(0.1);
                CommsTick tick;
                EXPECT_TRUE(tick.LeavesBoxAlone());
                const double before = b.clock.Elapsed();
                EXPECT_EQ(Comms_TryReadAnalog(kChannel), std::nullopt);
                EXPECT_EQ(b.clock.Elapsed(), before);
            }
            b.clock.Advance(COMMS_LATE_REPLY_SECONDS);
            CommsTick tick;
            EXPECT_FALSE(tick.LeavesBoxAlone());
            EXPECT_EQ(Comms_TryReadAnalog(kChannel), 0x2211);
            EXPECT_EQ(Comms_TryIsIgnitionOn(), true);
            EXPECT_FALSE(tick.Stopped());
        }
    }
    // Nothing unanswered: the tick asks everything it has to.
    Bench b(0.002);
    CommsTick tick;
    EXPECT_EQ(Comms_TryIsIgnitionOn(), true);
    EXPECT_EQ(Comms_TryReadAnalog(kChannel), 0x2211);
    EXPECT_FALSE(tick.Stopped());
}

// Outside a tick the next request waits for the late answer as before, but
// within COMMS_WAIT_SHOWN_AFTER_SECONDS (and a poll) of waiting the progress
// display says so, and it goes once the wait is over; the answer is the
// request's own.
TEST(BoxWaits, AClickThatWaitsShowsIt) {
    for (const double roundTrip : kRoundTrips) {
        for (const OneFault& f : kOneFaults) {
            SCOPED_TRACE(QString("%1, round trip %2 s").arg(f.name).arg(roundTrip).toStdString());
            Bench b(roundTrip);
            b.box.InjectFault(Bytes({0x81}), f.fault, 1, f.delay);
            std::optional<int32_t> reading;
            const double unshown = b.meter.Measure([&] {
                EXPECT_EQ(Comms_TryIsIgnitionOn(), std::nullopt);
                reading = Comms_TryReadAnalog(kChannel);
            });
            EXPECT_EQ(reading, 0x2211);
            EXPECT_TRUE(b.meter.Shown());
            EXPECT_GT(b.meter.Held(), 0.9);
            EXPECT_LT(unshown, 0.5);
            EXPECT_FALSE(b.device.services.progress.Active()) << "gone with the wait";
            EXPECT_FALSE(Comms_LongOperationActive());
            const QStringList captions = b.device.services.progress.Captions();
            ASSERT_FALSE(captions.isEmpty());
            EXPECT_TRUE(captions.last().contains("did not answer in time")) << captions.last().toStdString();
        }
    }
    // Answers as usual: nothing shown, no wait.
    Bench b(0.015);
    b.meter.Measure([&] {
        EXPECT_EQ(Comms_TryIsIgnitionOn(), true);
        EXPECT_EQ(Comms_TryReadAnalog(kChannel), 0x2211);
    });
    EXPECT_FALSE(b.meter.Shown());
    EXPECT_LT(b.meter.Held(), 0.1);
}

// The display of a wait lets the page timers tick (its updates run pending
// events); none of them puts a request between the click's.
TEST(BoxWaits, TicksDuringAShownWaitLeaveTheBoxAlone) {
    Bench b(0.002);
    int ticks = 0;
    b.device.services.progress.OnUpdate([&] {
        CommsTick tick;
        EXPECT_TRUE(tick.LeavesBoxAlone());
        const int sent = static_cast<int>(b.box.Journal().size());
        EXPECT_EQ(Comms_TryIsIgnitionOn(), std::nullopt);
        EXPECT_EQ(static_cast<int>(b.box.Journal().size()), sent);
        ++ticks;
    });
    // A late answer awaited, and a reply the box works on for long (a
    // running-PEM read of 255 bytes, 2 or 3 ms a byte).
    b.box.InjectFault(Bytes({0x81}), BoxFault::NoReply);
    EXPECT_EQ(Comms_TryIsIgnitionOn(), std::nullopt);
    EXPECT_EQ(Comms_TryReadAnalog(kChannel), 0x2211);
    EXPECT_GT(ticks, 0);
    ticks = 0;
    b.box.PEM(1).content.replace(0x0100, 255, Pattern(255, 3));
    EXPECT_EQ(Comms_ReadRunningPEM(PEM_TARGET_FUEL, 0x0100, 255), Pattern(255, 3));
    EXPECT_GT(ticks, 0);
}

// A live sample (the one reply that comes on the data-log channel) given up
// on may still come: within a tick, nothing more is asked, and the ticks
// after it leave the box alone until it came or can no longer come; the next
// sample never takes it for its own answer. A sample is given up on as soon
// as any answer is, so that the tick holds the window no longer either.
TEST(BoxWaits, ALiveSampleGivenUpOnIsNeverTheNextOnes) {
    for (const double roundTrip : kRoundTrips) {
        for (const OneFault& f : kOneFaults) {
            SCOPED_TRACE(QString("%1, round trip %2 s").arg(f.name).arg(roundTrip).toStdString());
            Bench b(roundTrip);
            ASSERT_TRUE(DataLog_Configure(Bytes({0x11, 0x40}), Bytes({1, 1})));
            b.box.SetRam(1, 0x40, Bytes({7}));
            b.box.InjectFault("lo", f.fault, 1, f.delay);
            b.meter.Measure([&] {
                CommsTick tick;
                EXPECT_EQ(DataLog_ReadSample(), QByteArray());
                EXPECT_TRUE(tick.Stopped());
                const int sent = b.box.CountRequests("a");
                EXPECT_EQ(Comms_TryReadAnalog(kChannel), std::nullopt);
                EXPECT_EQ(b.box.CountRequests("a"), sent) << "refused, never sent";
            });
            EXPECT_LT(b.meter.Held(), 0.25 + roundTrip);
            EXPECT_FALSE(b.meter.Shown());
            {
                b.clock.Advance(0.1);
                CommsTick tick;
                EXPECT_TRUE(tick.LeavesBoxAlone());
            }
            // A sample outside a tick waits for the late one, showing it,
            // and gets its own.
            b.box.SetRam(1, 0x40, Bytes({8}));
            QByteArray sample;
            const double unshown = b.meter.Measure([&] { sample = DataLog_ReadSample(); });
            EXPECT_EQ(sample, Bytes({1, 8}));
            EXPECT_LT(unshown, 0.5);
            EXPECT_FALSE(Comms_LateReplyAwaited());
        }
    }
}

// A long operation's own display stands: the link's wait does not put its
// own in its place.
TEST(BoxWaits, ALongOperationKeepsItsDisplay) {
    Bench b(0.002);
    Misc_ProgressStart("Loading image to Brightmoor device", 10);
    b.box.InjectFault(Bytes({0x81}), BoxFault::NoReply);
    EXPECT_EQ(Comms_TryIsIgnitionOn(), std::nullopt);
    EXPECT_EQ(Comms_TryReadAnalog(kChannel), 0x2211);
    EXPECT_EQ(b.device.services.progress.Captions(), QStringList{"Loading image to Brightmoor device"});
    EXPECT_TRUE(b.device.services.progress.Active());
    Misc_ProgressEnd();
}

// The link waits for a reply as long as the box can take for it; after
// that, an answer can be only COMMS_LATE_REPLY_SECONDS late: a running-PEM
// write of 255 bytes, waited for 23 s, holds the next request no longer
// than a quick question given up on does.
TEST(BoxWaits, NoWaitOutlastsWhatTheBoxCanStillTake) {
    Bench b(0.002);
    b.box.InjectFault(Bytes({0x86}), BoxFault::NoReply);
    EXPECT_FALSE(Comms_WriteRunningPEM(PEM_TARGET_FUEL, 0x0100, Pattern(255)));
    const double gaveUp = b.clock.Elapsed();
    EXPECT_EQ(Comms_TryReadAnalog(kChannel), 0x2211);
    EXPECT_NEAR(b.clock.Elapsed() - gaveUp, COMMS_LATE_REPLY_SECONDS, 0.05);
}

// While a late answer is awaited, the keep-alive still reaches the box, and
// its answer is taken by nobody: the request after the wait gets its own.
// An answered keep-alive leaves the wait as long as it was; one whose answer
// is lost too makes it as long as that answer may take.
TEST(BoxWaits, AKeepAliveGoesOutWhileALateAnswerIsAwaited) {
    struct Case {
        const char* name;
        BoxFault fault;
        double delay;
        bool keepAliveLost;
        double freeAfter;  // from the first request given up on
    };
    const Case cases[] = {
        {"reply lost", BoxFault::NoReply, 0, false, 0.2 + COMMS_LATE_REPLY_SECONDS},
        {"reply late by 2.5 s", BoxFault::LateReply, 2.5, false, 2.5},
        {"reply lost, the keep-alive's too", BoxFault::NoReply, 0, true, 1.0 + COMMS_ROUND_TRIP_SECONDS + COMMS_LATE_REPLY_SECONDS},
    };
    for (const double roundTrip : kRoundTrips) {
        for (const Case& c : cases) {
            SCOPED_TRACE(QString("%1, round trip %2 s").arg(c.name).arg(roundTrip).toStdString());
            Bench b(roundTrip);
            b.box.InjectFault(Bytes({0x81}), c.fault, 1, c.delay);
            if (c.keepAliveLost) b.box.InjectFault("lk", BoxFault::NoReply);
            const double asked = b.clock.Elapsed();
            EXPECT_EQ(Comms_TryIsIgnitionOn(), std::nullopt);
            b.clock.Advance(asked + 1.0 - b.clock.Elapsed());
            ASSERT_TRUE(Comms_LateReplyAwaited());
            EXPECT_TRUE(DataLog_SendKeepAliveUnanswered());
            EXPECT_EQ(b.box.CountRequests("lk"), 1);
            EXPECT_LT(b.clock.Elapsed() - asked, 1.0 + COMMS_ROUND_TRIP_SECONDS + 0.002);
            b.clock.Advance(c.freeAfter - 0.05 - (b.clock.Elapsed() - asked));
            (void)DataLog_DownloadRecords();
            EXPECT_TRUE(Comms_LateReplyAwaited()) << "not before";
            b.clock.Advance(0.1 + roundTrip);
            (void)DataLog_DownloadRecords();
            EXPECT_FALSE(Comms_LateReplyAwaited()) << "not after";
            const int64_t strays = Comms_StrayReplyReports();
            EXPECT_EQ(Comms_TryReadAnalog(kChannel), 0x2211);
            EXPECT_EQ(Comms_StrayReplyReports(), strays);
        }
    }
}


// The answers of the box carry nothing to tell whose they are. A late answer
// that lands within the round trip of a keep-alive sent without waiting is
// not the keep-alive's: the keep-alive's own comes just after it, and the
// next request must not take it. The late answer is swept across the end
// of the time it may take, in 10 ms steps, around a keep-alive sent near
// that end; each row's next question gets the box's own answer, and the
// link waits no longer than the late answer or the keep-alive's may take.
TEST(BoxWaits, AKeepAliveSentWithoutWaitingOwesItsOwnAnswerWhateverLandsMeanwhile) {
    for (const double roundTrip : {0.002, 0.020}) {
        // Where the question goes and when the link gives up on it (the box
        // and the clock are the same in every row).
        double sent = 0, gaveUp = 0;
        {
            Bench b(roundTrip);
            b.box.InjectFault(Bytes({0x81}), BoxFault::NoReply);
            EXPECT_EQ(Comms_TryIsIgnitionOn(), std::nullopt);
            gaveUp = b.clock.Elapsed();
            sent = b.box.Journal().back().time;
        }
        const double end = gaveUp + COMMS_LATE_REPLY_SECONDS;
        for (const double keepAliveBeforeEnd : {0.005, 0.03}) {
            for (int step = -8; step <= 0; ++step) {
                const double lands = end + 0.01 * step;
                SCOPED_TRACE(testing::Message() << "round trip " << roundTrip * 1000 << " ms, keep-alive "
                                                << keepAliveBeforeEnd << " s before the end, late answer "
                                                << lands - gaveUp << " s after the give-up");
                Bench b(roundTrip);
                b.box.InjectFault(Bytes({0x81}), BoxFault::LateReply, 1, lands - sent - roundTrip);
                EXPECT_EQ(Comms_TryIsIgnitionOn(), std::nullopt);
                ASSERT_NEAR(b.clock.Elapsed(), gaveUp, 1e-9);
                b.clock.Advance(end - keepAliveBeforeEnd - b.clock.Elapsed());
                EXPECT_TRUE(DataLog_SendKeepAliveUnanswered());
                const int64_t strays = Comms_StrayReplyReports();
                EXPECT_EQ(Comms_TryReadAnalog(kChannel), 0x2211) << "the next question took another's answer";
                EXPECT_EQ(Comms_StrayReplyReports(), strays);
                EXPECT_EQ(b.box.CountRequests("lk"), 1);
                EXPECT_LE(b.clock.Elapsed(), end + COMMS_ROUND_TRIP_SECONDS + roundTrip + 0.01);
            }
        }
    }
}

}  // namespace
