// Answers that come after the link gave up on them. The box's replies carry
// no command byte, so such an answer must never be taken for a later
// request's: each question the program acts on or stores gets its own
// answer or none, whatever comes late and whatever is asked next.

#include "device_fixture.h"

#include <functional>
#include <memory>

namespace {

constexpr uint8_t kAnalogChannel = 3;
constexpr int32_t kRunningAt = 0x0100;
constexpr int32_t kRunningCount = 64;
constexpr int32_t kMemoryAt = 0x0200;
constexpr int32_t kMemoryCount = 100;
constexpr uint8_t kVariableAt = 0x40;

// A bench whose answers all differ from each other: the ignition is on and
// the fuel ECU runs, while the ignition ECU has no PEM ("0" to its check).
std::unique_ptr<DeviceBench> DistinctAnswers(double roundTrip) {
    auto bench = std::make_unique<DeviceBench>();
    SimulatedBox& box = bench->box;
    box.SetIgnition(false);
    bench->clock.Advance(0.5);
    box.PEM(2).present = false;
    box.SetIgnition(true);
    bench->clock.Advance(0.5);
    box.SetAnalog(kAnalogChannel, 0x2211);
    box.SetPeriod(0x554433);
    box.SetRam(1, kVariableAt, Bytes({0x66, 0x77, 0x88}));
    box.PEM(1).content.replace(kRunningAt, kRunningCount, Pattern(kRunningCount, 5));
    box.Memory().replace(kMemoryAt, kMemoryCount, Pattern(kMemoryCount, 9));
    box.SetRoundTrip(roundTrip);
    box.ClearJournal();
    return bench;
}

struct Question {
    const char* name;
    QByteArray prefix;
    std::function<QString()> ask;  // one request; its answer, or "nothing"
    QString own;                   // the answer of the bench above
};

const std::vector<Question>& Questions() {
    static const std::vector<Question> questions = {
        {"running check", Bytes({0x88}), [] { return Show(Comms_TryCheckECU(PEM_TARGET_IGNITION)); }, "false"},
        {"version", "v", [] { return Show(Comms_TryGetFirmwareVersion()); }, "\"6.004\""},
        {"ignition", Bytes({0x81}), [] { return Show(Comms_TryIsIgnitionOn()); }, "true"},
        {"analog reading", "a", [] { return Show(Comms_TryReadAnalog(kAnalogChannel)); }, Show(0x2211)},
        {"period", "p",
         [] {
             const int32_t period = Comms_ReadPeriod();
             return period == 0xFFFFFF ? QString("nothing") : Show(period);
         },
         Show(0x554433)},
        {"scan result", Bytes({0x8B}),
         [] {
             const int16_t mask = Comms_GetPEMScanResult();
             return mask < 0 ? QString("nothing") : Show(mask);
         },
         Show(int16_t{0})},
        {"running-PEM read", Bytes({0x85}),
         [] { return Show(Comms_ReadRunningPEM(PEM_TARGET_FUEL, kRunningAt, kRunningCount)); },
         Show(Pattern(kRunningCount, 5))},
        {"box-memory read", "r", [] { return Show(Comms_ReadEmulatorMemory(kMemoryAt, kMemoryCount)); },
         Show(Pattern(kMemoryCount, 9))},
        {"ECU variable", Bytes({0x84}), [] { return Show(Comms_TryReadECUVariable(PEM_TARGET_FUEL, kVariableAt, 3, true)); },
         Show(0x887766)},
    };
    return questions;
}

// Every question answered late by each delay, then every question asked
// next, sent so that the late answer comes while it waits for its own (when
// the box answers a millisecond or two after each request; at once, it comes
// as the next request is sent), and asked again. Within the link's bound on
// lateness the late answer is never taken: the late question has its own
// answer or none, the next ones their own.
TEST(LateReplies, AnAnswerGivenUpOnIsNeverTakenForALaterRequest) {
    for (const double roundTrip : {0.0, 0.002}) {
        for (const Question& late : Questions()) {
            for (const double delay : {0.0, 0.25, 0.6, 1.5, 3.0}) {  // 0: the control row, nothing late
                for (const Question& next : Questions()) {
                    SCOPED_TRACE(QString("%1 late by %2 s, then %3, round trip %4 s")
                                     .arg(late.name)
                                     .arg(delay)
                                     .arg(next.name)
                                     .arg(roundTrip)
                                     .toStdString());
                    const auto bench = DistinctAnswers(roundTrip);
                    if (delay > 0) bench->box.InjectFault(late.prefix, BoxFault::LateReply, 1, delay);
                    const QString first = late.ask();
                    ASSERT_FALSE(bench->box.Journal().empty());
                    const double lateAnswerAt = bench->box.Journal().back().time + delay + roundTrip;
                    if (lateAnswerAt - 0.002 > bench->clock.Elapsed())
                        bench->clock.Advance(lateAnswerAt - 0.002 - bench->clock.Elapsed());
                    if (delay == 0)
                        EXPECT_EQ(first, late.own);
                    else
                        EXPECT_TRUE(first == late.own || first == "nothing") << first.toStdString();
                    EXPECT_EQ(next.ask(), next.own);
                    EXPECT_EQ(next.ask(), next.own);
                    // The late answer came and went within the bound.
                    bench->clock.Advance(COMMS_LATE_REPLY_SECONDS + 1.0);
                    EXPECT_EQ(late.ask(), late.own);
                }
            }
        }
    }
}

// Waiting for a late answer costs only the time until it comes, and the
// bound at most when it never does; a lost request's reply never comes.
TEST(LateReplies, TheNextRequestWaitsOnlyAsLongAsTheLateAnswerTakes) {
    struct Case {
        const char* name;
        BoxFault fault;
        double delay;
        double wait;  // from the request given up on to the next one's answer
    };
    const Case cases[] = {
        {"late by 0.6 s", BoxFault::LateReply, 0.6, 0.6},
        {"late by 2.5 s", BoxFault::LateReply, 2.5, 2.5},
        {"reply lost", BoxFault::NoReply, 0, 0.2 + COMMS_LATE_REPLY_SECONDS},
        {"request lost", BoxFault::LostRequest, 0, 0.2 + COMMS_LATE_REPLY_SECONDS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bench = DistinctAnswers(0);
        bench->box.InjectFault(Bytes({0x81}), c.fault, 1, c.delay);
        const double start = bench->clock.Elapsed();
        EXPECT_EQ(Comms_TryIsIgnitionOn(), std::nullopt);
        EXPECT_EQ(Comms_TryReadAnalog(kAnalogChannel), 0x2211);
        EXPECT_NEAR(bench->clock.Elapsed() - start, c.wait, 0.01);
    }
    // Nothing given up on: no wait at all.
    const auto bench = DistinctAnswers(0);
    const double start = bench->clock.Elapsed();
    EXPECT_EQ(Comms_TryIsIgnitionOn(), true);
    EXPECT_EQ(Comms_TryReadAnalog(kAnalogChannel), 0x2211);
    EXPECT_LT(bench->clock.Elapsed() - start, 0.01);
}

// The link awaits a late answer only until it came: a reader of the
// data-log channel that meets it on its way ends the wait as well, so that
// a tick that asks nothing while an answer is awaited (the recording's)
// asks again as soon as it came, not only once its time is up.
TEST(LateReplies, AnAnswerThatCameIsAwaitedNoLonger) {
    for (const double delay : {0.25, 0.6, 1.5}) {
        SCOPED_TRACE(delay);
        const auto bench = DistinctAnswers(0);
        bench->box.InjectFault(Bytes({0x81}), BoxFault::LateReply, 1, delay);
        EXPECT_EQ(Comms_TryIsIgnitionOn(), std::nullopt);
        EXPECT_TRUE(Comms_LateReplyAwaited());
        bench->clock.Advance(delay - 0.2 - 0.01);
        (void)DataLog_DownloadRecords();
        EXPECT_TRUE(Comms_LateReplyAwaited()) << "not come yet";
        bench->clock.Advance(0.02);
        (void)DataLog_DownloadRecords();
        EXPECT_FALSE(Comms_LateReplyAwaited());
        // The next question takes no wait, and its own answer.
        const double asked = bench->clock.Elapsed();
        EXPECT_EQ(Comms_TryReadAnalog(kAnalogChannel), 0x2211);
        EXPECT_LT(bench->clock.Elapsed() - asked, 0.01);
    }
    // An answer that never comes is awaited until its time is up.
    const auto bench = DistinctAnswers(0);
    bench->box.InjectFault(Bytes({0x81}), BoxFault::NoReply);
    EXPECT_EQ(Comms_TryIsIgnitionOn(), std::nullopt);
    bench->clock.Advance(COMMS_LATE_REPLY_SECONDS - 0.01);
    (void)DataLog_DownloadRecords();
    EXPECT_TRUE(Comms_LateReplyAwaited());
    bench->clock.Advance(0.02);
    EXPECT_FALSE(Comms_LateReplyAwaited());
}

// Past the bound a reply of several reports still never takes a report of
// another reply: the reports of an answer come too late for anything are
// strays, counted, and the reply begins at its own first report, whether
// the stray answer is shorter or longer than it.
TEST(LateReplies, AReplyOfSeveralReportsBeginsAtItsOwnFirstReport) {
    struct Case {
        const char* name;
        std::function<void(SimulatedBox&)> stray;  // an answer that comes now, long after its request
        int64_t strays;
    };
    const Case cases[] = {
        {"a status byte", [](SimulatedBox& box) { box.PushReport(0x10, "1"); }, 1},
        {"the end of a longer reply", [](SimulatedBox& box) { box.PushReport(0x11, QByteArray(31, 'x')); }, 1},
        {"a reply of two reports",
         [](SimulatedBox& box) {
             box.PushReport(0x10, QByteArray(31, 'y'));
             box.PushReport(0x11, QByteArray(31, 'y'));
         },
         2},
        {"a reply of five reports",
         [](SimulatedBox& box) {
             box.PushReport(0x10, QByteArray(31, 'z'));
             for (int r = 0; r < 4; ++r) box.PushReport(0x11, QByteArray(31, 'z'));
         },
         5},
    };
    for (const double roundTrip : {0.0, 0.002}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(QString("%1, round trip %2 s").arg(c.name).arg(roundTrip).toStdString());
            const auto bench = DistinctAnswers(roundTrip);
            const int64_t before = Comms_StrayReplyReports();
            // The stray answer lands after the flush, before the reply.
            bench->box.OnRequest("r", [&] { c.stray(bench->box); });
            EXPECT_EQ(Comms_ReadEmulatorMemory(kMemoryAt, kMemoryCount), Pattern(kMemoryCount, 9));
            EXPECT_EQ(Comms_StrayReplyReports() - before, c.strays);
        }
    }
}

}  // namespace
