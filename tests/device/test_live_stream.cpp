// The live-data commands: record sizes, samples, the streamed records and
// what happens to them around other commands.

#include "device/live_record.h"
#include "device_fixture.h"

#include <vector>

namespace {

class LiveStreamTest : public DeviceTest {
protected:
    // The 24-bit counters of downloaded records.
    std::vector<uint32_t> counters(const QByteArray& records) const {
        const int length = DataLog_GetRecordSize() + DATALOG_TRAILER_SIZE;
        EXPECT_EQ(records.size() % length, 0);
        std::vector<uint32_t> out;
        for (qsizetype at = 0; at + length <= records.size(); at += length) {
            out.push_back(LowFirstAt(records, at + length - 3, 3));
        }
        return out;
    }

    // A list of 20 entries whose sizes add up to 31 bytes: one report per
    // sample, two per streamed record (35 bytes).
    void configureTwentyEntries() {
        QByteArray addresses = Bytes({0x11}), sizes = Bytes({1});
        for (int i = 0; i < 11; ++i) addresses += char(0x40 + 2 * i), sizes += char(2);
        for (int i = 0; i < 8; ++i) addresses += char(0x80 + i), sizes += char(1);
        ASSERT_EQ(addresses.size(), 20);
        ASSERT_TRUE(DataLog_Configure(addresses, sizes));
        ASSERT_EQ(DataLog_GetRecordSize(), 31);
        for (int a = 0x40; a < 0x88; ++a) box.SetRam(1, static_cast<uint8_t>(a), Bytes({a ^ 0x5C}));
    }
};

TEST_F(LiveStreamTest, ConfigureSetsTheRecordSizeEvenWhenTheBoxIsGone) {
    box.Unplug();
    Comms_ShutDown();
    EXPECT_FALSE(DataLog_Configure(Bytes({0x11, 0x48, 0x05}), Bytes({1, 2, 9})));
    EXPECT_EQ(DataLog_GetRecordSize(), 12);
}

TEST_F(LiveStreamTest, AListBuiltEntryByEntryGoesOutAsItsTwoArrays) {
    LiveVariableList list;
    list.Add(0x11, 1);
    list.Add(0x1F748, 2);  // only the address byte the box takes
    list.Add(0x0B, 2);
    EXPECT_EQ(list.addresses, Bytes({0x11, 0x48, 0x0B}));
    EXPECT_EQ(list.sizes, Bytes({1, 2, 2}));
    EXPECT_EQ(list.RecordSize(), 5);
    ASSERT_TRUE(DataLog_Configure(list));
    EXPECT_EQ(box.LiveAddresses(), list.addresses);
    EXPECT_EQ(box.LiveSizes(), list.sizes);
    EXPECT_EQ(DataLog_GetRecordSize(), 5);
    // A list whose halves disagree is refused before anything is sent.
    list.sizes.chop(1);
    const size_t sent = box.Journal().size();
    EXPECT_FALSE(DataLog_Configure(list));
    EXPECT_EQ(box.Journal().size(), sent);
}

TEST_F(LiveStreamTest, SampleAndStreamedRecordsOfTwentyEntries) {
    configureTwentyEntries();
    const QByteArray sample = DataLog_ReadSample();
    EXPECT_EQ(sample, box.SampleNow());
    ASSERT_EQ(sample.size(), 31);
    EXPECT_EQ(sample.at(0), 1);  // the fuel ECU runs

    ASSERT_TRUE(DataLog_SetRate(50));
    ASSERT_TRUE(DataLog_StartStreaming());
    clock.Advance(0.2);
    const QByteArray records = DataLog_Download();
    ASSERT_EQ(records.size(), 4 * 35);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(records.mid(k * 35, 31), sample) << k;
    EXPECT_EQ(records.at(31), 1);  // the first record carries the start offset
    EXPECT_EQ(counters(records), (std::vector<uint32_t>{0, 1, 2, 3}));
}

TEST_F(LiveStreamTest, OneDownloadStopsAfter2049Bytes) {
    configureTwentyEntries();
    box.SetInputBufferReports(1000);
    box.SetKeepAliveTimeout(0);
    ASSERT_TRUE(DataLog_SetRate(10));
    ASSERT_TRUE(DataLog_StartStreaming());
    clock.Advance(1.0);
    const DataLogDownload first = DataLog_DownloadRecords();
    EXPECT_EQ(first.records.size(), 59 * 35);
    EXPECT_TRUE(first.full);
    const DataLogDownload rest = DataLog_DownloadRecords();
    EXPECT_EQ(rest.records.size(), 41 * 35);
    EXPECT_FALSE(rest.full);
    EXPECT_EQ(DataLog_Download(), QByteArray());
}

TEST_F(LiveStreamTest, CounterWrapsAt24Bits) {
    ASSERT_TRUE(DataLog_Configure(Bytes({0x11}), Bytes({1})));
    box.SetSampleCounter(0xFFFFFE);
    ASSERT_TRUE(DataLog_StartStreaming());
    clock.Advance(0.3);
    EXPECT_EQ(counters(DataLog_Download()), (std::vector<uint32_t>{0xFFFFFE, 0xFFFFFF, 0}));
}

TEST_F(LiveStreamTest, RecordsStreamedDuringAReplyWaitStayForTheDownload) {
    ASSERT_TRUE(DataLog_Configure(Bytes({0x11}), Bytes({1})));
    ASSERT_TRUE(DataLog_SetRate(50));
    ASSERT_TRUE(DataLog_StartStreaming());
    box.InjectFault("lc", BoxFault::LateReply, 1, 0.18);
    ASSERT_TRUE(DataLog_Configure(Bytes({0x11}), Bytes({1})));
    EXPECT_EQ(Comms_RingCount(1), 3 * HID_REPORT_SIZE);
    EXPECT_EQ(counters(DataLog_Download()), (std::vector<uint32_t>{0, 1, 2}));
}

TEST_F(LiveStreamTest, SampleAndStartDiscardPendingRecords) {
    ASSERT_TRUE(DataLog_Configure(Bytes({0x11}), Bytes({1})));
    ASSERT_TRUE(DataLog_SetRate(50));
    ASSERT_TRUE(DataLog_StartStreaming());
    clock.Advance(0.2);
    EXPECT_EQ(DataLog_ReadSample(), Bytes({1}));
    EXPECT_EQ(Comms_RingCount(1), 0);
    EXPECT_EQ(DataLog_Download(), QByteArray());

    clock.Advance(0.2);
    ASSERT_TRUE(DataLog_StartStreaming());
    clock.Advance(0.06);
    const std::vector<uint32_t> after = counters(DataLog_Download());
    ASSERT_EQ(after.size(), 1u);  // only the record of the new start
}

TEST_F(LiveStreamTest, StopEndsTheStream) {
    ASSERT_TRUE(DataLog_Configure(Bytes({0x11}), Bytes({1})));
    ASSERT_TRUE(DataLog_StartStreaming());
    clock.Advance(0.15);
    ASSERT_TRUE(DataLog_StopStreaming());
    EXPECT_EQ(counters(DataLog_Download()).size(), 1u);
    clock.Advance(0.5);
    EXPECT_EQ(DataLog_Download(), QByteArray());
}

TEST_F(LiveStreamTest, RecordWithALateContinuationIsKeptForTheNextDownload) {
    configureTwentyEntries();
    ASSERT_TRUE(DataLog_SetRate(100));
    box.InjectStreamFault(BoxFault::LateContinuation, 1, 0.02);
    ASSERT_TRUE(DataLog_StartStreaming());
    clock.Advance(0.105);  // the first report of record 0 is in, its continuation is not
    EXPECT_EQ(DataLog_Download(), QByteArray());
    EXPECT_EQ(Comms_RingCount(1), HID_REPORT_SIZE);
    clock.Advance(0.1);
    EXPECT_EQ(counters(DataLog_Download()), (std::vector<uint32_t>{0, 1}));
}

// Reports of the box's own making: a record of 35 bytes travels as a first
// report with 31 of them and a continuation with the other 4. Only a record
// whose two reports came whole and in order is collected; whatever else came
// is counted once per record given up (by its first report, however many of
// its continuations come late or twice), never kept in part.
TEST_F(LiveStreamTest, OnlyRecordsWhoseReportsCameWholeAndInOrderAreCollected) {
    configureTwentyEntries();
    const auto record = [](uint8_t counter) { return Pattern(31, counter) + Bytes({0, counter, 0, 0}); };
    struct Report {
        uint8_t type;
        QByteArray payload;
        int32_t length = HID_REPORT_SIZE;
    };
    const auto first = [&](uint8_t counter, int32_t length = HID_REPORT_SIZE) {
        return Report{BOX_DATALOG_FIRST, record(counter).left(31), length};
    };
    const auto next = [&](uint8_t counter, int32_t length = HID_REPORT_SIZE) {
        return Report{BOX_DATALOG_NEXT, record(counter).mid(31), length};
    };
    struct Case {
        const char* name;
        std::vector<Report> reports;
        std::vector<uint32_t> counters;
        int32_t broken;
        // The records given up before each one collected.
        std::vector<int32_t> givenUpBefore;
    };
    const Case cases[] = {
        {"two whole records", {first(1), next(1), first(2), next(2)}, {1, 2}, 0, {0, 0}},
        {"a first report cut short", {first(1, 20), next(1), first(2), next(2)}, {2}, 1, {1}},
        {"a continuation cut short", {first(1), next(1, 6), first(2), next(2)}, {2}, 1, {1}},
        {"a first report cut off by the next one", {first(1), first(2), next(2)}, {2}, 1, {1}},
        {"continuations without their first report", {next(1), next(1), next(1), first(2), next(2)}, {2}, 0, {0}},
        {"a late sample reply", {{BOX_DATALOG_FIRST, Pattern(31, 7)}, first(2), next(2)}, {2}, 1, {1}},
        {"a continuation twice", {first(1), next(1), next(1), first(2), next(2)}, {1, 2}, 0, {0, 0}},
        {"a continuation after the next record", {first(1), first(2), next(2), next(1), next(1)}, {2}, 1, {1}},
        {"a continuation before its first report", {next(1), first(1), first(2), next(2)}, {2}, 1, {1}},
        {"a record given up after the last whole one", {first(1), next(1), first(2, 9), next(2)}, {1}, 1, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Report& r : c.reports) box.PushReportLater(0, r.type, r.payload, r.length);
        const DataLogDownload download = DataLog_DownloadRecords();
        EXPECT_EQ(counters(download.records), c.counters);
        EXPECT_EQ(download.broken, c.broken);
        EXPECT_EQ(download.givenUpBefore, c.givenUpBefore);
        EXPECT_FALSE(download.full);
        EXPECT_EQ(Comms_RingCount(1), 0);
    }

    // A first report whose continuation is still on its way waits for it.
    box.PushReportLater(0, BOX_DATALOG_FIRST, record(3).left(31));
    DataLogDownload download = DataLog_DownloadRecords();
    EXPECT_TRUE(download.records.isEmpty());
    EXPECT_EQ(download.broken, 0);
    EXPECT_EQ(Comms_RingCount(1), HID_REPORT_SIZE);
    box.PushReportLater(0, BOX_DATALOG_NEXT, record(3).mid(31));
    download = DataLog_DownloadRecords();
    EXPECT_EQ(counters(download.records), std::vector<uint32_t>{3});
    EXPECT_EQ(download.broken, 0);
}

// Records of two reports while the link's ring runs over twice: no record
// is ever put together from the reports of two, and every record streamed
// is either collected or counted once.
TEST_F(LiveStreamTest, ARingThatRunsOverLosesNoRecordWithoutACount) {
    configureTwentyEntries();
    box.SetKeepAliveTimeout(0);
    ASSERT_TRUE(DataLog_SetRate(4));
    ASSERT_TRUE(DataLog_StartStreaming());
    QByteArray kept;
    int32_t dropped = 0;
    bool unfinished = false;
    const auto collect = [&](bool once) {
        for (;;) {
            const DataLogDownload d = DataLog_DownloadRecords();
            kept += d.records;
            dropped += d.broken;
            unfinished = d.unfinished;
            if (once || (d.records.isEmpty() && d.broken == 0)) return;
        }
    };
    Comms_DrainChannel(BOX_REPLY_FIRST, 6.0);  // 1500 records: the ring runs over
    collect(true);                             // room for some more
    Comms_DrainChannel(BOX_REPLY_FIRST, 1.0);  // which runs over again
    ASSERT_TRUE(DataLog_StopStreaming());
    collect(false);

    const std::vector<uint32_t> got = counters(kept);
    for (size_t k = 1; k < got.size(); ++k) ASSERT_GT(got[k], got[k - 1]);
    EXPECT_GT(dropped, 0);
    // What is left in the link is a record cut off by the stop.
    EXPECT_EQ(static_cast<int32_t>(got.size()) + dropped + (unfinished ? 1 : 0), static_cast<int32_t>(box.SampleCounter()));
}

// The ring runs over between a record's first report and its continuation:
// a continuation that comes after the drop is never taken for it.
TEST_F(LiveStreamTest, AContinuationAfterADropNeverFinishesAnOlderRecord) {
    configureTwentyEntries();
    const auto record = [](int counter) { return Pattern(31, counter) + Bytes({0, counter & 0xFF, counter >> 8, 0}); };
    int32_t pending = 0;
    // The link files what came into its ring as it waits for replies.
    const auto file = [&] {
        Comms_DrainChannel(BOX_REPLY_FIRST, 0.05);
        pending = 0;
    };
    const auto push = [&](uint8_t type, int counter) {
        box.PushReport(type, type == BOX_DATALOG_FIRST ? record(counter).left(31) : record(counter).mid(31));
        if (++pending == 32) file();
    };
    push(BOX_DATALOG_NEXT, 0);  // a lone continuation first
    for (int k = 1; k <= COMMS_DATALOG_RING_REPORTS / 2 - 1; ++k) {
        push(BOX_DATALOG_FIRST, k);
        push(BOX_DATALOG_NEXT, k);
    }
    push(BOX_DATALOG_FIRST, 5000);  // fills the ring
    push(BOX_DATALOG_NEXT, 5000);   // dropped
    push(BOX_DATALOG_FIRST, 6000);  // dropped: a record lost
    file();
    EXPECT_EQ(Comms_RingCount(1), COMMS_DATALOG_RING_SIZE);

    DataLogDownload d = DataLog_DownloadRecords();  // room again
    std::vector<uint32_t> got = counters(d.records);
    int32_t broken = d.broken;
    push(BOX_DATALOG_NEXT, 6000);  // the continuation of the record lost
    push(BOX_DATALOG_FIRST, 7000);
    push(BOX_DATALOG_NEXT, 7000);
    file();
    for (d = DataLog_DownloadRecords(); !d.records.isEmpty() || d.broken > 0; d = DataLog_DownloadRecords()) {
        const std::vector<uint32_t> more = counters(d.records);
        got.insert(got.end(), more.begin(), more.end());
        broken += d.broken;
    }
    ASSERT_EQ(got.size(), static_cast<size_t>(COMMS_DATALOG_RING_REPORTS / 2));
    EXPECT_EQ(got.back(), 7000u);
    EXPECT_EQ(got[got.size() - 2], static_cast<uint32_t>(COMMS_DATALOG_RING_REPORTS / 2 - 1));
    // The record cut off by the drop and the one lost whole.
    EXPECT_EQ(broken, 2);
}

// The box drops off while records wait in the link's ring (filed there by
// another operation's requests), and the link is opened again once it is
// back: the records stay for the recording. The record whose continuation
// went with the old handle is given up and counted, never finished by a
// report of the new one.
TEST_F(LiveStreamTest, AReopenedLinkKeepsTheRecordsItsRingHolds) {
    configureTwentyEntries();
    const auto record = [](uint8_t counter) { return Pattern(31, counter) + Bytes({0, counter, 0, 0}); };
    for (const uint8_t k : {1, 2}) {
        box.PushReportLater(0, BOX_DATALOG_FIRST, record(k).left(31));
        box.PushReportLater(0, BOX_DATALOG_NEXT, record(k).mid(31));
    }
    box.PushReportLater(0, BOX_DATALOG_FIRST, record(3).left(31));
    ASSERT_TRUE(Comms_Ping());
    ASSERT_EQ(Comms_RingCount(1), 5 * HID_REPORT_SIZE);

    box.Unplug();
    EXPECT_FALSE(Comms_Ping());
    EXPECT_FALSE(Comms_IsConnected());
    box.Replug();
    clock.Advance(1.0);
    ASSERT_TRUE(Comms_Reopen());
    // The new handle brings the continuation of a record whose first report
    // was lost, then a whole record.
    box.PushReportLater(0, BOX_DATALOG_NEXT, record(5).mid(31));
    box.PushReportLater(0, BOX_DATALOG_FIRST, record(6).left(31));
    box.PushReportLater(0, BOX_DATALOG_NEXT, record(6).mid(31));
    const DataLogDownload download = DataLog_DownloadRecords();
    EXPECT_EQ(counters(download.records), (std::vector<uint32_t>{1, 2, 6}));
    EXPECT_EQ(download.broken, 1);
    EXPECT_EQ(download.givenUpBefore, (std::vector<int32_t>{0, 0, 1}));
    EXPECT_EQ(Comms_RingCount(1), 0);

    // A start of the stream still begins with an empty ring.
    box.PushReportLater(0, BOX_DATALOG_FIRST, record(7).left(31));
    ASSERT_TRUE(Comms_Ping());
    ASSERT_TRUE(DataLog_StartStreaming());
    EXPECT_EQ(Comms_RingCount(1), 0);
}

TEST_F(LiveStreamTest, SkippedRecordsShowAsACounterGap) {
    ASSERT_TRUE(DataLog_Configure(Bytes({0x11}), Bytes({1})));
    box.InjectStreamFault(BoxFault::NoReply, 2);
    ASSERT_TRUE(DataLog_StartStreaming());
    clock.Advance(0.45);
    const QByteArray records = DataLog_Download();
    EXPECT_EQ(counters(records), (std::vector<uint32_t>{2, 3}));
    ASSERT_GE(records.size(), 2);
    EXPECT_EQ(records.at(1), 3);  // the first record seen still tells its distance from the start
}

// Where the link read as many reports in a row as the system's input buffer
// holds that were all waiting, the buffer may have run over: what came after
// the last of them may follow a loss, and says so. Fewer, or reports the link
// had to wait for, cannot.
TEST_F(LiveStreamTest, AFullInputBufferMarksWhatMayFollowALoss) {
    ASSERT_TRUE(DataLog_Configure(Bytes({0x11}), Bytes({1})));
    box.SetKeepAliveTimeout(0);
    box.SetInputBufferReports(8);
    ASSERT_TRUE(DataLog_SetRate(100));
    ASSERT_TRUE(DataLog_StartStreaming());
    // Read as they come, never more than one waiting.
    for (int i = 0; i < 12; ++i) {
        clock.Advance(0.1);
        const DataLogDownload d = DataLog_DownloadRecords();
        ASSERT_EQ(d.records.size(), 5);
        EXPECT_EQ(d.afterPossibleLoss, std::vector<bool>{false});
        EXPECT_FALSE(d.possibleLossAfter);
    }
    // Seven waiting: no loss.
    clock.Advance(0.7);
    DataLogDownload d = DataLog_DownloadRecords();
    EXPECT_EQ(d.records.size(), 7 * 5);
    EXPECT_FALSE(d.possibleLossAfter);
    EXPECT_EQ(d.afterPossibleLoss, std::vector<bool>(7, false));
    // Twelve sampled while the buffer takes eight: the eight are whole, and
    // what comes next may follow a loss.
    clock.Advance(1.2);
    const double resumed = clock.SteadySeconds();
    d = DataLog_DownloadRecords();
    EXPECT_EQ(counters(d.records), (std::vector<uint32_t>{19, 20, 21, 22, 23, 24, 25, 26}));
    EXPECT_EQ(d.afterPossibleLoss, std::vector<bool>(8, false));
    EXPECT_TRUE(d.possibleLossAfter);
    EXPECT_DOUBLE_EQ(d.lossResumedAt, resumed);
    clock.Advance(0.2);
    d = DataLog_DownloadRecords();
    EXPECT_EQ(counters(d.records), (std::vector<uint32_t>{31, 32}));
    EXPECT_EQ(d.afterPossibleLoss, (std::vector<bool>{true, false}));
    EXPECT_FALSE(d.possibleLossAfter);
    // A start of the stream begins afresh.
    clock.Advance(1.2);
    ASSERT_TRUE(DataLog_StartStreaming());
    clock.Advance(0.15);
    d = DataLog_DownloadRecords();
    EXPECT_EQ(d.afterPossibleLoss, std::vector<bool>{false});
    EXPECT_FALSE(d.possibleLossAfter);
}

// Records of two reports, 2 ms apart: the buffer ends with the first report
// of a record whose continuation it had no room for, and reading resumes
// between the reports of a later record, so that the first continuation to
// come is that later one's. The record they make is marked as one a loss may
// lie within.
TEST_F(LiveStreamTest, ARecordALossMayLieWithinSaysSo) {
    configureTwentyEntries();
    box.SetKeepAliveTimeout(0);
    box.SetStreamFrameGap(0.002);
    box.SetInputBufferReports(7);
    ASSERT_TRUE(DataLog_SetRate(100));
    ASSERT_TRUE(DataLog_StartStreaming());
    // Records 0..9 sampled, three and the first report of the fourth kept;
    // then the first report of record 10, lost too (it goes a round trip
    // after its sample).
    while (box.SampleCounter() < 11) clock.Advance(0.0005);
    clock.Advance(box.RoundTrip());
    DataLogDownload d = DataLog_DownloadRecords();
    EXPECT_EQ(counters(d.records), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(d.possibleLossWithin, (std::vector<bool>{false, false, false}));
    EXPECT_TRUE(d.unfinished);
    // The first report of record 3 and a continuation of record 10.
    clock.Advance(0.1);
    d = DataLog_DownloadRecords();
    EXPECT_EQ(counters(d.records), (std::vector<uint32_t>{10, 11}));
    EXPECT_EQ(d.afterPossibleLoss, (std::vector<bool>{true, false}));
    EXPECT_EQ(d.possibleLossWithin, (std::vector<bool>{true, false}));
}

// The box takes a sample as quickly as it answers any question: a sample is
// waited for as long as any answer. One that comes later still is no later
// sample's answer: the next sample waits for it first, and takes its own.
TEST_F(LiveStreamTest, ASampleIsWaitedForAsLongAsAnyAnswerAndALateOneIsNeverTheNextOnes) {
    ASSERT_TRUE(DataLog_Configure(Bytes({0x11, 0x40}), Bytes({1, 1})));
    box.SetRam(1, 0x40, Bytes({7}));
    box.InjectFault("lo", BoxFault::LateReply, 1, 0.15);
    EXPECT_EQ(DataLog_ReadSample(), Bytes({1, 7}));
    EXPECT_DOUBLE_EQ(Comms_GetReadTimeout(), 0.2);
    EXPECT_FALSE(Comms_LateReplyAwaited());
    for (const double late : {0.3, 1.2, 2.9}) {
        SCOPED_TRACE(late);
        box.SetRam(1, 0x40, Bytes({8}));
        box.InjectFault("lo", BoxFault::LateReply, 1, late);
        const double asked = clock.Elapsed();
        EXPECT_EQ(DataLog_ReadSample(), QByteArray());
        EXPECT_LT(clock.Elapsed() - asked, 0.25);
        EXPECT_DOUBLE_EQ(Comms_GetReadTimeout(), 0.2);
        EXPECT_TRUE(Comms_LateReplyAwaited());
        box.SetRam(1, 0x40, Bytes({9}));
        EXPECT_EQ(DataLog_ReadSample(), Bytes({1, 9}));
        EXPECT_NEAR(clock.Elapsed() - asked, late, 0.01) << "once the late one came";
    }
    // One that never comes holds the next no longer than any answer given up on.
    box.InjectFault("lo", BoxFault::NoReply);
    const double asked = clock.Elapsed();
    EXPECT_EQ(DataLog_ReadSample(), QByteArray());
    EXPECT_EQ(DataLog_ReadSample(), Bytes({1, 9}));
    EXPECT_NEAR(clock.Elapsed() - asked, 0.2 + COMMS_LATE_REPLY_SECONDS, 0.01);
}

TEST_F(LiveStreamTest, DownloadKeepsTheCallersReadTimeout) {
    Comms_SetReadTimeout(0.5);
    EXPECT_EQ(DataLog_Download(), QByteArray());
    EXPECT_DOUBLE_EQ(Comms_GetReadTimeout(), 0.5);
}

}  // namespace

TEST(LiveVariableList, EntriesAndRecordSize) {
    LiveVariableList list;
    list.Add(0x1F711, 1);  // only the low byte of an address goes to the box
    list.Add(0x0B, 2);
    list.Add(0x02, 9);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.addresses, Bytes({0x11, 0x0B, 0x02}));
    EXPECT_EQ(list.sizes, Bytes({1, 2, 9}));
    EXPECT_EQ(list.RecordSize(), 12);
}

TEST(LiveRecordReader, FieldsInListOrderNeverPastTheEnd) {
    const QByteArray record = Bytes({1, 0x34, 0x12, 0x56, 0x34, 0x12, 0x80});
    LiveRecordReader r(record);
    ASSERT_TRUE(r.Valid());
    const auto word = r.Next(2);
    ASSERT_TRUE(word);
    EXPECT_EQ(word->BoxValue(), 0x1234);
    EXPECT_EQ(word->EcuWord(true), 0x1234);   // low byte first
    EXPECT_EQ(word->EcuWord(false), 0x3412);  // high byte first
    const auto value = r.Next(3);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->BoxValue(), 0x123456);
    EXPECT_EQ(value->Ecu24(false), 0x563412);
    EXPECT_EQ(value->Byte(3), 0);  // beyond the field
    EXPECT_TRUE(r.Complete());
    // Two bytes asked, one left: missing, and the reader moves on all the same.
    EXPECT_FALSE(r.Next(2));
    EXPECT_FALSE(r.Complete());
    EXPECT_FALSE(r.Next(1));

    // No data: an empty record, or a first byte of 0.
    const QByteArray none = Bytes({0, 1, 2});
    LiveRecordReader invalid(none);
    EXPECT_FALSE(invalid.Valid());
    EXPECT_FALSE(invalid.Next(1));
    LiveRecordReader empty{QByteArray()};
    EXPECT_FALSE(empty.Valid());
    EXPECT_FALSE(empty.Next(0));
    // A status byte's bit.
    LiveRecordReader bits(Bytes({1, 0x24}));
    const auto status = bits.Next(1);
    EXPECT_TRUE(status->Has(0x04));
    EXPECT_FALSE(status->Has(0x08));
}
