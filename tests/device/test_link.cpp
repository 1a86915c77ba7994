// The report level of the link: framing, reply reassembly, the discard rules,
// the receive rings, time budgets, loss of the box and paced reopening.

#include "device/box_protocol.h"
#include "device/hidapi_transport.h"
#include "device_fixture.h"

#include <deque>

namespace {

// ---------------------------------------------------------------- framing

class LinkTest : public DeviceTest {};

// Sends a message of exactly `length` bytes through a real command: "t" for
// one byte, a box-memory write ("w", address, count, data) otherwise.
QByteArray sendMessageOfLength(int length) {
    if (length == 1) {
        EXPECT_TRUE(Comms_Ping());
        return "t";
    }
    const QByteArray data = Pattern(length - 5);
    EXPECT_TRUE(Comms_WriteEmulatorMemory(0x0100, data));
    return Bytes({'w', 0x01, 0x00, (length - 5) >> 8, (length - 5) & 0xFF}) + data;
}

TEST_F(LinkTest, MessagesAreCutIntoReportsWithContinuationMarks) {
    struct Case {
        int length;
        int reports;
    };
    for (const Case c : {Case{1, 1}, Case{31, 1}, Case{32, 1}, Case{33, 2}, Case{63, 2}, Case{64, 3}, Case{260, 9}}) {
        SCOPED_TRACE(c.length);
        box.ClearJournal();
        const QByteArray message = sendMessageOfLength(c.length);
        ASSERT_EQ(message.size(), c.length);
        const auto& reports = box.ReportsWritten();
        ASSERT_EQ(static_cast<int>(reports.size()), c.reports);
        // Rebuild the wire image: first report bytes 1..32, then bytes 2..32
        // of each continuation, which is marked 0xFF; everything after the
        // message is zero.
        QByteArray wire;
        for (size_t r = 0; r < reports.size(); ++r) {
            EXPECT_EQ(reports[r][0], 0);
            if (r > 0) {
                EXPECT_EQ(reports[r][1], 0xFF);
            }
            wire.append(reinterpret_cast<const char*>(reports[r].data()) + (r == 0 ? 1 : 2), r == 0 ? 32 : 31);
        }
        EXPECT_EQ(wire.left(c.length), message);
        EXPECT_EQ(wire.mid(c.length), QByteArray(wire.size() - c.length, '\0'));
        // The box put the message back together.
        EXPECT_EQ(box.LastRequest(), message);
    }
}

TEST_F(LinkTest, ThirtyThreeByteMessageEndsInMarkerLastByteAndZeros) {
    box.ClearJournal();
    const QByteArray message = sendMessageOfLength(33);
    const HidReport& second = box.ReportsWritten().at(1);
    EXPECT_EQ(second[1], 0xFF);
    EXPECT_EQ(second[2], static_cast<uint8_t>(message.at(32)));
    for (int i = 3; i < HID_REPORT_SIZE; ++i) EXPECT_EQ(second[i], 0) << i;
}

// ---------------------------------------------------------------- replies

TEST_F(LinkTest, RepliesAreReassembledAcrossReports) {
    const QByteArray content = Pattern(400, 3);
    box.Memory().replace(0x2000, content.size(), content);
    // Reply lengths (count + status byte) of one report exactly, one byte
    // more, and many reports.
    for (const int count : {0, 30, 31, 61, 62, 399}) {
        SCOPED_TRACE(count);
        EXPECT_EQ(Comms_ReadEmulatorMemory(0x2000, count), content.left(count));
    }
}

TEST_F(LinkTest, EveryReportOfAReplyHasItsOwnTimeout) {
    box.Memory().replace(0, 100, Pattern(100));
    box.InjectFault("r", BoxFault::LateContinuation, 1, 0.15);
    EXPECT_EQ(Comms_ReadEmulatorMemory(0, 100), Pattern(100));
    box.InjectFault("r", BoxFault::LateContinuation, 1, 0.25);
    EXPECT_EQ(Comms_ReadEmulatorMemory(0, 100), QByteArray());
}

TEST_F(LinkTest, TwoByteReplyUsesOnlyItsFirstTwoPayloadBytes) {
    box.SetAnalog(2, 0xBEEF);
    EXPECT_EQ(Comms_ReadAnalog(2), 0xBEEF);  // the rest of the report is padding the link never reads
}

// Raw reports handed to a receiver that is already waiting (so no flush
// takes them first).
std::optional<QByteArray> receiveAfter(SimulatedBox& box, std::initializer_list<std::pair<uint8_t, QByteArray>> reports,
                                       int32_t type, int32_t n) {
    for (const auto& [t, payload] : reports) box.PushReport(t, payload);
    Comms_SetReceiver(type);
    std::optional<QByteArray> r = Comms_ReceiveBytes(n);
    Comms_ResetReceiver();
    return r;
}

TEST_F(LinkTest, DiscardRules) {
    const QByteArray a(31, 'a'), b(31, 'b'), c(31, 'c');
    // A continuation while the first report is awaited is discarded.
    EXPECT_EQ(receiveAfter(box, {{0x11, "XY"}, {0x10, "AB"}}, 0x10, 2), QByteArray("AB"));
    // A new first report while continuations are awaited shows that the
    // report before it was another reply's: the reply begins anew there.
    EXPECT_EQ(receiveAfter(box, {{0x10, a}, {0x10, b}, {0x11, c}}, 0x10, 40), b + c.left(9));
    // Reports of unknown types are dropped; live-data reports wait in their ring.
    EXPECT_EQ(receiveAfter(box, {{0x42, "??"}, {0x20, "live"}, {0x10, "OK"}}, 0x10, 2), QByteArray("OK"));
    EXPECT_EQ(Comms_RingCount(1), HID_REPORT_SIZE);
    EXPECT_EQ(receiveAfter(box, {}, 0x20, 4), QByteArray("live"));
    EXPECT_EQ(Comms_RingCount(1), 0);
}

TEST_F(LinkTest, AFailedReceiveLosesTheBytesTakenSoFar) {
    EXPECT_EQ(receiveAfter(box, {{0x10, QByteArray(31, 'a')}}, 0x10, 40), std::nullopt);
}

// ---------------------------------------------------------------- time budgets

TEST_F(LinkTest, SilentBoxFailsAfterOneReadTimeout) {
    box.InjectFault(Bytes({0x81}), BoxFault::NoReply);
    const double start = clock.Elapsed();
    EXPECT_FALSE(Comms_IsIgnitionOn());
    EXPECT_NEAR(clock.Elapsed() - start, 0.2, 0.01);
}

TEST_F(LinkTest, StreamedReportsDoNotSpendAReplysBudget) {
    ASSERT_TRUE(DataLog_Configure(Bytes({0x11}), Bytes({1})));
    ASSERT_TRUE(DataLog_SetRate(50));
    ASSERT_TRUE(DataLog_StartStreaming());
    // A reply 0.35 s late still arrives: the reports that streamed in
    // meanwhile did not count against its 0.2 s.
    box.InjectFault(Bytes({0x81}), BoxFault::LateReply, 1, 0.35);
    EXPECT_TRUE(Comms_IsIgnitionOn());
    EXPECT_GT(Comms_RingCount(1), 0);

    ASSERT_TRUE(DataLog_StopStreaming());
    box.InjectFault(Bytes({0x81}), BoxFault::LateReply, 1, 0.35);
    EXPECT_FALSE(Comms_IsIgnitionOn());
}

TEST_F(LinkTest, ReplyWaitEndsWhileTheOtherChannelStreamsWithoutPause) {
    box.SetKeepAliveTimeout(0);
    ASSERT_TRUE(DataLog_Configure(Bytes({0x11}), Bytes({1})));
    ASSERT_TRUE(DataLog_SetRate(4));
    ASSERT_TRUE(DataLog_StartStreaming());
    box.InjectFault(Bytes({'l', 'k'}), BoxFault::NoReply);
    const double start = clock.Elapsed();
    EXPECT_FALSE(DataLog_KeepAlive());
    EXPECT_LT(clock.Elapsed() - start, 0.6);
}

// A report of neither channel (cut before its type byte) is no silence: a
// collection of streamed records reads on past it to the records waiting
// behind it, however many such reports come first.
TEST_F(LinkTest, AReportOfNoChannelDoesNotEndACollection) {
    for (const int garbage : {1, 3}) {
        SCOPED_TRACE(garbage);
        ASSERT_TRUE(DataLog_Configure(Bytes({0x11}), Bytes({1})));
        ASSERT_TRUE(DataLog_SetRate(50));
        ASSERT_TRUE(DataLog_StartStreaming());
        for (int g = 0; g < garbage; ++g) box.PushReportLater(0, BOX_DATALOG_FIRST, Bytes({1, 2, 3}), 1);
        // Four records at 20 a second, behind them, with no request between
        // that would have read them in.
        clock.Advance(0.22);
        const DataLogDownload d = DataLog_DownloadRecords();
        EXPECT_EQ(d.records.size() / (1 + DATALOG_TRAILER_SIZE), 4);
        ASSERT_TRUE(DataLog_StopStreaming());
        (void)DataLog_DownloadRecords();
    }
}

// The data-log ring holds what a recording streams while a long box
// operation holds its ticks up; what still finds it full is dropped, and
// every record that lost its first report so is counted.
TEST_F(LinkTest, AFullDataLogRingDropsFurtherReportsAndCountsTheirRecords) {
    EXPECT_EQ(Comms_RingCapacity(0), COMMS_RING_SIZE);
    EXPECT_EQ(Comms_RingCapacity(1), COMMS_DATALOG_RING_SIZE);
    // Above 30 s of 20 three-report records a second.
    EXPECT_GE(COMMS_DATALOG_RING_REPORTS, 30 * 20 * 3);
    box.SetKeepAliveTimeout(0);
    ASSERT_TRUE(DataLog_Configure(Bytes({0x11}), Bytes({1})));
    ASSERT_TRUE(DataLog_SetRate(4));
    ASSERT_TRUE(DataLog_StartStreaming());
    // The link waits for replies while records stream in, 250 a second.
    Comms_DrainChannel(BOX_REPLY_FIRST, 10.0);
    EXPECT_EQ(Comms_RingCount(1), COMMS_DATALOG_RING_SIZE);
    ASSERT_TRUE(DataLog_StopStreaming());
    const int32_t streamed = static_cast<int32_t>(box.SampleCounter());
    ASSERT_GT(streamed, COMMS_DATALOG_RING_REPORTS + 100);

    QByteArray kept;
    int32_t dropped = 0;
    for (DataLogDownload d = DataLog_DownloadRecords(); !d.records.isEmpty() || d.broken > 0; d = DataLog_DownloadRecords()) {
        kept += d.records;
        dropped += d.broken;
    }
    ASSERT_EQ(kept.size(), COMMS_DATALOG_RING_REPORTS * 5);
    auto counterAt = [](const QByteArray& records, int k) { return LowFirstAt(records, k * 5 + 2, 3); };
    for (int k = 1; k < COMMS_DATALOG_RING_REPORTS; ++k) ASSERT_EQ(counterAt(kept, k), counterAt(kept, k - 1) + 1);
    EXPECT_EQ(dropped, streamed - COMMS_DATALOG_RING_REPORTS);
    EXPECT_EQ(Comms_TakeDroppedStreamRecords(), 0);
}

// A box stuck in a send loop: whatever it streams, every command ends within
// the deadline of its flush and its reply and returns its failure value.
TEST(LinkStuckStreams, EveryShapeEndsWithinItsDeadline) {
    struct Case {
        const char* name;
        std::function<void(SimulatedBox&)> setup;
        std::function<QString()> command;
        QString failure;
        double deadline;  // seconds: the flushes' and the reply's budgets, each capped at twice plus 0.1 s
    };
    // A flush may take 2 x 0.067 + 0.1 s; a reply of k reports 2 x k x its read timeout + 0.1 s.
    constexpr double kFlush = 0.234;
    auto stuck = [](QByteArray request, uint8_t type) {
        return [request, type](SimulatedBox& b) {
            b.InjectFault(request, BoxFault::NoReply);
            b.StartStuckStream(type);
        };
    };
    const Case cases[] = {
        {"endless reply continuations", stuck(Bytes({0x81}), 0x11), [] { return Show(Comms_IsIgnitionOn()); }, "false",
         kFlush + 0.5},
        {"endless first reports while the continuations are awaited", stuck("r", 0x10),
         [] { return Show(Comms_ReadEmulatorMemory(0, 100)); }, "nothing", kFlush + 4 * 0.4 + 0.1},
        {"endless continuations of a reply read in parts", stuck(Bytes({0x92}), 0x11),
         [] { return Show(Comms_ReadPEMBlock(0)); }, "nothing", kFlush + 3 * 0.4 + 0.1},
        {"a first report, then reports of no channel without end",
         [](SimulatedBox& b) {
             b.InjectFault("r", BoxFault::NoReply);
             b.PushReportLater(0.01, 0x10, Pattern(31));
             b.StartStuckStream(0x42);
         },
         [] { return Show(Comms_ReadEmulatorMemory(0, 100)); }, "nothing", kFlush + 4 * 0.4 + 0.1},
        {"endless data-log continuations while a sample is awaited", stuck("lo", 0x21),
         [] { return Show(DataLog_ReadSample()); }, "nothing", 2 * kFlush + 2.1},
        {"endless data-log continuations while records are collected", [](SimulatedBox& b) { b.StartStuckStream(0x21); },
         [] { return Show(DataLog_Download()); }, "nothing", 0.11},
        {"endless data-log first reports while a reply is awaited", stuck(Bytes({0x81}), 0x20),
         [] { return Show(Comms_IsIgnitionOn()); }, "false", kFlush + 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceBench bench;
        ASSERT_TRUE(DataLog_Configure(Bytes({0x11}), Bytes({1})));
        c.setup(bench.box);
        const double start = bench.clock.Elapsed();
        EXPECT_EQ(c.command(), c.failure);
        EXPECT_LT(bench.clock.Elapsed() - start, c.deadline);
        // Once the box is quiet again, the next command gets its answer.
        bench.box.StopStuckStream();
        bench.clock.Advance(0.01);
        EXPECT_TRUE(Comms_Ping());
    }
}

// A status byte carries no request identity: a late "1" for a request given
// up on would confirm the next request, whose own message was lost. The
// link waits for the late answer before the next request, whether or not a
// caller drains the channel first.
TEST_F(LinkTest, DrainingTakesTheLateAnswerBeforeTheNextRequest) {
    for (const bool drain : {false, true}) {
        SCOPED_TRACE(drain ? "drained" : "not drained");
        box.InjectFault("m", BoxFault::LateReply, 1, 0.3);
        EXPECT_FALSE(Comms_SetModeL());
        if (drain) Comms_DrainReplies();
        box.InjectFault("f", BoxFault::LostRequest);
        EXPECT_FALSE(Comms_SetChannelFilter(2, 3));
        EXPECT_EQ(box.ChannelFilter(2), 0) << "the box never saw the filter";
        clock.Advance(1.0);
    }
    // The drain leaves the data-log channel alone and waits one reply timeout.
    box.PushReport(0x20, "live");
    box.PushReport(0x10, "late");
    const double start = clock.Elapsed();
    Comms_DrainReplies();
    EXPECT_NEAR(clock.Elapsed() - start, 0.2, 0.005);
    EXPECT_EQ(Comms_RingCount(0), 0);
    EXPECT_EQ(Comms_RingCount(1), HID_REPORT_SIZE);
}

// A running-PEM answer given up on may still come: the next running-PEM
// request waits for it first, so that a write whose request was lost is not
// confirmed by the late "1", nor a read whose request was lost given the data
// of the read before. The wait ends when the late answer is in, and after the
// time the answer was given at most when it never comes.
TEST_F(LinkTest, ARunningPEMAnswerGivenUpOnIsNotTakenForTheNextRequest) {
    const QByteArray write(1, static_cast<char>(BOX_CMD_WRITE_RUNNING_PEM));
    const QByteArray read(1, static_cast<char>(BOX_CMD_READ_RUNNING_PEM));
    const double blockWait = 16 * 0.003 * 30 + 0.2;  // what a 16-byte write is given

    box.InjectFault(write, BoxFault::LateReply, 1, 2.5);
    double start = clock.Elapsed();
    EXPECT_FALSE(Comms_WriteRunningPEM(1, 0x1000, Pattern(16, 1)));
    EXPECT_NEAR(clock.Elapsed() - start, blockWait, 0.005);
    box.InjectFault(write, BoxFault::LostRequest);
    start = clock.Elapsed();
    EXPECT_FALSE(Comms_WriteRunningPEM(1, 0x1010, Pattern(16, 2)));
    EXPECT_NE(box.PEM(1).content.mid(0x1010, 16), Pattern(16, 2));
    // Waited for the late answer (2.5 s and 48 ms of writing after the first
    // request, so 0.908 s after it was given up on), then the lost request's
    // own wait.
    EXPECT_NEAR(clock.Elapsed() - start, 0.908 + blockWait, 0.01);
    start = clock.Elapsed();
    EXPECT_TRUE(Comms_WriteRunningPEM(1, 0x1010, Pattern(16, 2)));
    EXPECT_EQ(box.PEM(1).content.mid(0x1010, 16), Pattern(16, 2));
    EXPECT_LT(clock.Elapsed() - start, COMMS_LATE_REPLY_SECONDS + 0.06)
        << "no answer came: waited for it as long as an answer can be late";

    box.PEM(1).content.replace(0x2000, 2, Bytes({0x11, 0x22}));
    box.InjectFault(read, BoxFault::LateReply, 1, 0.5);
    EXPECT_EQ(Comms_ReadRunningPEM(1, 0x2000, 1), QByteArray());
    box.InjectFault(read, BoxFault::LostRequest);
    EXPECT_EQ(Comms_ReadRunningPEM(1, 0x2001, 1), QByteArray());
    EXPECT_EQ(Comms_ReadRunningPEM(1, 0x2001, 1), Bytes({0x22}));

    // The same box opened again still sends the answer it owes: the next
    // request waits for it as before, so that a lost request is not
    // confirmed by it.
    box.InjectFault(write, BoxFault::LateReply, 1, 2.5);
    EXPECT_FALSE(Comms_WriteRunningPEM(1, 0x1000, Pattern(16, 1)));
    Comms_ShutDown();
    ASSERT_TRUE(Comms_Init());
    EXPECT_TRUE(Comms_LateReplyAwaited());
    box.InjectFault(write, BoxFault::LostRequest);
    EXPECT_FALSE(Comms_WriteRunningPEM(1, 0x1020, Pattern(16, 3)));
    EXPECT_NE(box.PEM(1).content.mid(0x1020, 16), Pattern(16, 3));

    // A box that went away took its answers with it: nothing is waited for.
    clock.Advance(COMMS_LATE_REPLY_SECONDS + 1.0);
    box.InjectFault(write, BoxFault::LateReply, 1, 2.5);
    EXPECT_FALSE(Comms_WriteRunningPEM(1, 0x1000, Pattern(16, 1)));
    box.Unplug();
    box.Replug();
    EXPECT_FALSE(Comms_Ping()) << "the link finds the box gone";
    clock.Advance(1.0);
    ASSERT_TRUE(Comms_Init());
    EXPECT_FALSE(Comms_LateReplyAwaited());
    start = clock.Elapsed();
    EXPECT_TRUE(Comms_WriteRunningPEM(1, 0x1000, Pattern(16, 1)));
    EXPECT_LT(clock.Elapsed() - start, 0.1);
}

// Reopening flushes both channels; a box that streams on both without end
// still gets its first command answered.
TEST_F(LinkTest, ReconnectFlushEndsWhileTheBoxStreamsOnBothChannels) {
    box.Unplug();
    Comms_ShutDown();
    box.Replug();
    box.StartStuckStream(0x11);
    box.StartStuckStream(0x21);
    clock.Advance(1.0);
    const double start = clock.Elapsed();
    EXPECT_TRUE(Comms_Ping());
    EXPECT_TRUE(Comms_IsConnected());
    EXPECT_LT(clock.Elapsed() - start, 3 * 0.234 + 0.5);
}

TEST(LinkMidnight, ElapsedTimeAcrossMidnightIsNotNegative) {
    FakeServices services;
    services.clock = FakeClock(86399.9);
    SimulatedBox box(services.clock);
    Services().hid = &box;
    Comms_ResetState();
    ASSERT_TRUE(Comms_Init());
    box.InjectFault(Bytes({0x81}), BoxFault::NoReply);
    EXPECT_FALSE(Comms_IsIgnitionOn());
    EXPECT_LT(services.clock.SecondsSinceMidnight(), 1.0);  // the wait crossed midnight
    EXPECT_NEAR(services.clock.Elapsed(), 0.2, 0.01);
    Comms_ResetState();
}

// A reply wait is timed on the steady clock: a time sync or a change to
// summer time while it runs neither ends it early nor stretches it. The box
// streams meanwhile, so the wait is made of many short polls.
TEST_F(LinkTest, AWallClockStepDuringAReplyWaitLeavesItsDeadlineAlone) {
    ASSERT_TRUE(DataLog_Configure(Bytes({0x11}), Bytes({1})));
    ASSERT_TRUE(DataLog_SetRate(50));
    ASSERT_TRUE(DataLog_StartStreaming());
    // The time of day steps once, while the link waits for the answer.
    double step = 0;
    bool armed = false;
    box.OnRequest(Bytes({0x81}), [&armed] { armed = true; });
    clock.OnTimeChanged([this, &step, &armed](double) {
        if (armed) clock.StepWallClock(step);
        armed = false;
    });
    for (const double s : {-3600.0, -5.0, 3600.0}) {
        SCOPED_TRACE(s);
        step = s;
        box.InjectFault(Bytes({0x81}), BoxFault::LateReply, 1, 0.15);
        EXPECT_TRUE(Comms_IsIgnitionOn()) << "a reply within its time is taken";
        box.InjectFault(Bytes({0x81}), BoxFault::NoReply);
        const double start = clock.Elapsed();
        EXPECT_FALSE(Comms_IsIgnitionOn());
        EXPECT_GE(clock.Elapsed() - start, 0.2) << "a silent box fails after its time, no sooner";
        EXPECT_LT(clock.Elapsed() - start, 1.0) << "nor much later";
    }
}

// ---------------------------------------------------------------- loss of the box

TEST_F(LinkTest, UnpluggedBoxIsReopenedAtMostOncePerSecond) {
    box.Unplug();
    EXPECT_FALSE(Comms_Ping());
    EXPECT_FALSE(Comms_IsConnected());
    const int attempts = box.OpenAttempts();

    EXPECT_FALSE(Comms_Ping());  // first command after the loss tries at once
    EXPECT_EQ(box.OpenAttempts(), attempts + 1);
    clock.Advance(0.5);
    EXPECT_FALSE(Comms_Ping());  // 0.5 s later: fails fast without trying
    EXPECT_EQ(box.OpenAttempts(), attempts + 1);

    box.Replug();
    clock.Advance(0.49);
    EXPECT_FALSE(Comms_IsIgnitionOn());
    EXPECT_EQ(box.OpenAttempts(), attempts + 1);
    clock.Advance(0.02);
    EXPECT_TRUE(Comms_Ping());
    EXPECT_EQ(box.OpenAttempts(), attempts + 2);
    EXPECT_TRUE(Comms_IsConnected());
}

TEST_F(LinkTest, MessageCutOffByALostBoxStopsAtTheReport) {
    box.InjectFault(Bytes({'w'}), BoxFault::Unplug);
    EXPECT_FALSE(Comms_WriteEmulatorMemory(0, Pattern(255)));
    EXPECT_FALSE(Comms_IsConnected());
    EXPECT_EQ(box.ReportsWritten().size(), 1u);
    EXPECT_EQ(box.CountRequests("w"), 0);
    // A later message starts clean.
    box.Replug();
    clock.Advance(1.0);
    EXPECT_TRUE(Comms_WriteEmulatorMemory(0, Pattern(40)));
    EXPECT_EQ(box.Memory().left(40), Pattern(40));
}

TEST_F(LinkTest, SendingWhileClosedNeverOverrunsTheReport) {
    Comms_ShutDown();
    Comms_BeginSend();
    Comms_SendBytes(Pattern(300));
    Comms_EndSend();
    EXPECT_TRUE(box.ReportsWritten().empty());
}

TEST_F(LinkTest, ShutDownAndInit) {
    EXPECT_TRUE(Comms_IsConnected());
    Comms_ShutDown();
    EXPECT_FALSE(Comms_IsConnected());
    EXPECT_FALSE(box.HostOpen());
    Comms_SetReadTimeout(0.7);
    EXPECT_TRUE(Comms_Init());
    EXPECT_DOUBLE_EQ(Comms_GetReadTimeout(), 0.2);
    EXPECT_TRUE(Comms_Init());  // already open
}

TEST(LinkWithoutBox, NoTransportMeansNoBox) {
    FakeServices services;
    Comms_ResetState();
    EXPECT_FALSE(Comms_Init());
    EXPECT_FALSE(Comms_Ping());
    EXPECT_EQ(Comms_ReadPeriod(), 0xFFFFFF);
    Comms_ResetState();
}

// ---------------------------------------------------------------- short reports

// A transport that answers every write with one prepared report that is
// shorter than 33 bytes and leaves garbage behind its end.
class ShortReportTransport : public HidTransport {
public:
    HidStatus Open(uint16_t, uint16_t) override { return HidStatus::Ok; }
    void Close() override {}
    HidStatus Write(const HidReport&, int32_t) override {
        pending_.push_back(answer);
        return HidStatus::Ok;
    }
    HidReadResult Read(HidReport& report, int32_t) override {
        report.fill(0xEE);
        if (pending_.empty()) return {HidStatus::Timeout, 0};
        const QByteArray a = pending_.front();
        pending_.pop_front();
        report[0] = 0;
        std::copy(a.begin(), a.end(), report.begin() + 1);
        return {HidStatus::Ok, static_cast<int32_t>(a.size()) + 1};
    }
    int32_t InputBufferReports() const override { return 64; }
    QByteArray answer;

private:
    std::deque<QByteArray> pending_;
};

// The bytes behind a short report's end are not the device's: a reply that
// needs them is no answer, never garbage nor zeros taken for an answer. A
// reply that ends within the report is read as usual.
TEST(LinkShortReports, AReplyThatNeedsBytesBehindAShortReportsEndIsNoAnswer) {
    FakeServices services;
    ShortReportTransport transport;
    Services().hid = &transport;
    Comms_ResetState();
    ASSERT_TRUE(Comms_Init());
    transport.answer = QByteArray("\x10" "6.004X", 7);
    EXPECT_EQ(Comms_TryGetFirmwareVersion(), std::nullopt);
    transport.answer = QByteArray("\x10" "\x34\x12", 3);
    EXPECT_EQ(Comms_TryReadAnalog(2), 0x1234);
    transport.answer = QByteArray("\x10" "\x34", 2);
    EXPECT_EQ(Comms_TryReadAnalog(2), std::nullopt);
    transport.answer = QByteArray("\x10", 1);
    EXPECT_EQ(Comms_TryIsIgnitionOn(), std::nullopt);
    EXPECT_EQ(Comms_GetPEMScanResult(), -1);
    transport.answer = QByteArray("\x10" "1", 2);
    EXPECT_EQ(Comms_TryIsIgnitionOn(), true);
    Comms_ResetState();
}

}  // namespace

namespace {

TEST(HidapiTransport, WithoutABoxNothingOpens) {
    HidapiTransport transport;
    EXPECT_NE(transport.Open(BOX_VENDOR_ID, BOX_PRODUCT_ID), HidStatus::Ok);
    HidReport report{};
    EXPECT_EQ(transport.Write(report, 10), HidStatus::DeviceGone);
    EXPECT_EQ(transport.Read(report, 10).status, HidStatus::DeviceGone);
    transport.Close();
}

}  // namespace
