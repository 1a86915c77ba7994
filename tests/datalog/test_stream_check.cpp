// Which streamed records become rows and how far apart in time: counters in
// line, gaps the elapsed time holds (samples the box left out, or, after the
// input buffer may have run over, records lost there and counted), the
// 24-bit wrap, strays found by the records after them, restarts of the box's
// stream, records held back to the next collection, records of several
// reports a loss may lie within, and losses no record after them tells.

#include "datalog/datalog_stream_check.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

constexpr double T = 0.1;  // ten records a second

struct Rec {
    int value;  // tells the rows apart
    int32_t counter;
    int b0 = 0;
};
struct Batch {
    double at;
    std::vector<Rec> records;
    bool full = false;
    // The system's input buffer may have run over before the batch's first
    // record.
    bool afterPossibleLoss = false;
};
struct Row {
    int value;
    double step;
};

QByteArray Records(const std::vector<Rec>& records) {
    QByteArray out;
    for (const Rec& r : records) {
        out.append(static_cast<char>(r.value));
        out.append('\0');
        out.append(static_cast<char>(r.b0));
        out.append(static_cast<char>(r.counter & 0xFF));
        out.append(static_cast<char>((r.counter >> 8) & 0xFF));
        out.append(static_cast<char>((r.counter >> 16) & 0xFF));
    }
    return out;
}

// One collection of whole records, none of them given up before.
DataLogDownload Collected(const std::vector<Rec>& records, bool full = false, bool afterPossibleLoss = false) {
    DataLogDownload download;
    download.records = Records(records);
    download.full = full;
    download.afterPossibleLoss.assign(records.size(), false);
    if (!records.empty()) download.afterPossibleLoss[0] = afterPossibleLoss;
    return download;
}

std::string Show(const std::vector<Row>& rows) {
    std::string out;
    for (const Row& r : rows) out += std::to_string(r.value) + "@" + std::to_string(r.step).substr(0, 5) + " ";
    return out;
}

void ExpectRows(const std::vector<Row>& rows, const std::vector<Row>& expected) {
    ASSERT_EQ(rows.size(), expected.size()) << Show(rows);
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].value, expected[i].value) << Show(rows);
        EXPECT_NEAR(rows[i].step, expected[i].step, 1e-9) << Show(rows);
    }
}

// The stream started at 0; each batch collected at its time, `late` later.
std::vector<Row> Judge(DataLogStreamCheck& check, const std::vector<Batch>& batches, int32_t& dropped, double late = 0) {
    check.Begin(T, 6);
    check.Started(0);
    std::vector<Row> rows;
    for (const Batch& b : batches)
        for (const DataLogStreamCheck::Row& r :
             check.Judge(Collected(b.records, b.full, b.afterPossibleLoss), b.at + late, dropped))
            rows.push_back({static_cast<uint8_t>(r.record.at(0)), r.step});
    return rows;
}

// The tables' collections as they come at a box's round trip of 0, 3 and
// 15 ms: a tick's keep-alive and ignition question, each its round trip and
// the millisecond the link waits for a stale answer before it, put them
// this much later.
constexpr double kCollectionsLate[] = {0.0, 2 * (0.003 + 0.001), 2 * (0.015 + 0.001)};

TEST(StreamCheck, RowsAndTheirStepsForEveryShapeOfCounter) {
    struct Case {
        const char* name;
        std::vector<Batch> batches;
        std::vector<Row> rows;
        int32_t dropped;
    };
    const Case cases[] = {
        {"in line, the first taking its start offset",
         {{0.35, {{1, 100, 2}, {2, 101}, {3, 102}}}},
         {{1, 0.2}, {2, 0.1}, {3, 0.1}},
         0},
        {"a gap the elapsed time holds: samples the box left out, nothing counted",
         {{0.15, {{1, 100, 1}}}, {1.0, {{2, 107}}}},
         {{1, 0.1}, {2, 0.7}},
         0},
        {"the same gap after the input buffer may have run over: the records lost in it counted",
         {{0.15, {{1, 100, 1}}}, {1.0, {{2, 107}}, false, true}},
         {{1, 0.1}, {2, 0.7}},
         6},
        {"a gap after rows that waited long to be collected: they were sampled after the collection before",
         {{0.1, {{1, 100, 1}}}, {1.9, {{2, 101}, {3, 110}}}, {2.0, {{4, 118}}, false, true}},
         {{1, 0.1}, {2, 0.1}, {3, 0.9}, {4, 0.8}},
         7},
        {"a genuine wrap of the 24-bit counter",
         {{0.5, {{1, 0xFFFFFE, 1}, {2, 0xFFFFFF}, {3, 0}, {4, 1}}}},
         {{1, 0.1}, {2, 0.1}, {3, 0.1}, {4, 0.1}},
         0},
        {"a stray far ahead, the old counter going on",
         {{0.5, {{1, 100, 1}, {2, 101}, {9, 5000}, {3, 102}}}},
         {{1, 0.1}, {2, 0.1}, {3, 0.1}},
         1},
        {"a stray behind", {{0.5, {{1, 100, 1}, {2, 101}, {9, 3}, {3, 102}}}}, {{1, 0.1}, {2, 0.1}, {3, 0.1}}, 1},
        {"the same counter twice", {{0.5, {{1, 100, 1}, {2, 101}, {9, 101}, {3, 102}}}}, {{1, 0.1}, {2, 0.1}, {3, 0.1}}, 1},
        {"strays one after another",
         {{0.5, {{1, 100, 1}, {8, 7000}, {9, 8000}, {2, 101}}}},
         {{1, 0.1}, {2, 0.1}},
         2},
        {"a counter back by 5 that goes on: the stream restarted",
         {{0.6, {{1, 100, 1}, {2, 101}, {3, 102}, {4, 97}, {5, 98}}}},
         {{1, 0.1}, {2, 0.1}, {3, 0.1}, {4, 0.1}, {5, 0.1}},
         0},
        {"back to 0 at the end of a collection, judged by the next",
         {{0.5, {{1, 100, 1}, {2, 101}, {3, 102}, {4, 103}, {5, 104}}}, {0.6, {{6, 0}}}, {0.7, {{7, 1}, {8, 2}}}},
         {{1, 0.1}, {2, 0.1}, {3, 0.1}, {4, 0.1}, {5, 0.1}, {6, 0.1}, {7, 0.1}, {8, 0.1}},
         0},
        {"a restart after a quiet second: the gap up to the last collection without it",
         {{0.2, {{1, 100, 1}, {2, 101}}}, {0.8, {}}, {1.2, {}}, {1.3, {{3, 40}}}, {1.4, {{4, 41}}}},
         {{1, 0.1}, {2, 0.1}, {3, 1.0}, {4, 0.1}},
         0},
        {"a restart found in a collection the ticks held up: no more than it shows",
         {{0.2, {{1, 100, 1}, {2, 101}}}, {4.5, {{3, 102}, {4, 5}, {5, 6}, {6, 7}}}},
         {{1, 0.1}, {2, 0.1}, {3, 0.1}, {4, 0.1}, {5, 0.1}, {6, 0.1}},
         0},
        {"a stray at the end of a collection, the old counter going on in the next",
         {{0.3, {{1, 100, 1}, {2, 101}, {9, 60000}}}, {0.4, {{3, 102}}}},
         {{1, 0.1}, {2, 0.1}, {3, 0.1}},
         1},
        {"a first record whose start offset the time since the start cannot hold: a stray before the stream",
         {{0.35, {{9, 5000, 90}, {1, 100, 1}, {2, 101}}}},
         {{1, 0.1}, {2, 0.1}},
         1},
        {"a first record whose start offset is off, the stream going on from it",
         {{0.3, {{1, 100, 50}}}, {0.4, {{2, 101}}}},
         {{1, 0.1}, {2, 0.1}},
         0},
        {"a first record held, then a stray: the next is judged as the first",
         {{0.3, {{9, 7000, 60}}}, {0.5, {{1, 100, 2}, {2, 101}}}},
         {{1, 0.2}, {2, 0.1}},
         1},
        {"after a collection that ended full, a gap is measured from before it",
         {{0.1, {{1, 100, 1}}}, {3.1, {{2, 101}, {3, 102}}, true}, {3.2, {{4, 128}}, false, true}},
         {{1, 0.1}, {2, 0.1}, {3, 0.1}, {4, 2.6}},
         25},
    };
    for (const double late : kCollectionsLate) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", collected " << late * 1000 << " ms later");
            DataLogStreamCheck check;
            int32_t dropped = 0;
            const std::vector<Row> rows = Judge(check, c.batches, dropped, late);
            ExpectRows(rows, c.rows);
            EXPECT_EQ(dropped, c.dropped);
            EXPECT_FALSE(check.Holding());
        }
    }
}

// Records of two reports (40 bytes), with what the link told of the records
// it gave up and of where the system's input buffer may have run over. The
// counter is in a record's last report: a record put together from the first
// report of one record and a continuation of a later one (the reports between
// lost before the link saw them) carries the later one's counter, or none at
// all, so a record with a possible loss between its reports can never be
// shown to be whole. One whose reports all came after the loss, or all before
// it, is.
TEST(StreamCheck, ARecordOfSeveralReportsThatALossMayLieWithinIsNeverARow) {
    struct Linked {
        Rec rec;
        int32_t givenUpBefore = 0;
        bool afterCutOff = false;
        bool afterPossibleLoss = false;
        bool possibleLossWithin = false;
    };
    struct Collection {
        double at;
        std::vector<Linked> records;
        int32_t givenUpAfter = 0;
    };
    struct Case {
        const char* name;
        std::vector<Collection> collections;
        std::vector<Row> rows;
        int32_t dropped;
    };
    const Case cases[] = {
        {"in line", {{0.35, {{{1, 100, 1}}, {{2, 101}}, {{3, 102}}}}}, {{1, 0.1}, {2, 0.1}, {3, 0.1}}, 0},
        {"a possible loss within: dropped, the next going on from the row before, the records between counted",
         {{0.7, {{{1, 100, 1}}, {{2, 101}}, {{3, 105}, 0, false, true, true}, {{4, 106}}}}},
         {{1, 0.1}, {2, 0.1}, {4, 0.5}},
         1 + 3},
        {"a possible loss within, its counter no record's: the same",
         {{0.7, {{{1, 100, 1}}, {{2, 101}}, {{3, 0}, 0, false, true, true}, {{4, 106}}}}},
         {{1, 0.1}, {2, 0.1}, {4, 0.5}},
         1 + 3},
        {"a possible loss before its first report: whole, the records lost counted",
         {{0.7, {{{1, 100, 1}}, {{2, 101}}, {{3, 105}, 0, false, true}, {{4, 106}}}}},
         {{1, 0.1}, {2, 0.1}, {3, 0.4}, {4, 0.1}},
         3},
        {"after a gap of samples the box left out: a row, nothing counted",
         {{0.7, {{{1, 100, 1}}, {{2, 101}}, {{3, 105}}, {{4, 106}}}}},
         {{1, 0.1}, {2, 0.1}, {3, 0.4}, {4, 0.1}},
         0},
        {"a possible loss within, but nothing lost: still not whole for sure",
         {{0.4, {{{1, 100, 1}}, {{2, 101}}, {{3, 102}, 0, false, true, true}, {{4, 103}}}}},
         {{1, 0.1}, {2, 0.1}, {4, 0.2}},
         1},
        {"the link gave up the record between: whole",
         {{0.4, {{{1, 100, 1}}, {{2, 101}}, {{3, 103}, 1, true}}}},
         {{1, 0.1}, {2, 0.1}, {3, 0.2}},
         0},
        {"the link gave it up at the end of the collection before",
         {{0.25, {{{1, 100, 1}}, {{2, 101}}}, 1}, {0.45, {{{3, 103}}}}},
         {{1, 0.1}, {2, 0.1}, {3, 0.2}},
         0},
        {"the link gave up fewer than the gap holds, after a possible loss",
         {{0.6, {{{1, 100, 1}}, {{2, 101}}, {{3, 104}, 1, false, true}, {{4, 105}}}}},
         {{1, 0.1}, {2, 0.1}, {3, 0.3}, {4, 0.1}},
         1},
        {"put together with the late continuation of the record it cut off, the stream going on past it",
         {{0.6, {{{1, 100, 1}}, {{2, 101}}, {{3, 102}, 1, true}, {{4, 104}}}}},
         {{1, 0.1}, {2, 0.1}, {4, 0.3}},
         1},
        {"a counter back that goes on: the box restarted its stream there",
         {{0.6, {{{1, 100, 1}}, {{2, 101}}, {{3, 97}}, {{4, 98}}, {{5, 99}}}}},
         {{1, 0.1}, {2, 0.1}, {3, 0.1}, {4, 0.1}, {5, 0.1}},
         0},
    };
    constexpr int32_t kLength = 40;
    for (const double late : kCollectionsLate) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", collected " << late * 1000 << " ms later");
            DataLogStreamCheck check;
            check.Begin(T, kLength);
            check.Started(0);
            int32_t dropped = 0;
            std::vector<Row> rows;
            for (const Collection& collection : c.collections) {
                DataLogDownload download;
                for (const Linked& l : collection.records) {
                    download.records += QByteArray(kLength - 6, static_cast<char>(l.rec.value)) + Records({l.rec});
                    download.givenUpBefore.push_back(l.givenUpBefore);
                    download.afterCutOff.push_back(l.afterCutOff);
                    download.afterPossibleLoss.push_back(l.afterPossibleLoss);
                    download.possibleLossWithin.push_back(l.possibleLossWithin);
                    download.broken += l.givenUpBefore;
                }
                download.broken += collection.givenUpAfter;
                for (const DataLogStreamCheck::Row& r : check.Judge(download, collection.at + late, dropped))
                    rows.push_back({static_cast<uint8_t>(r.record.at(0)), r.step});
            }
            ExpectRows(rows, c.rows);
            EXPECT_EQ(dropped, c.dropped);
            EXPECT_FALSE(check.Holding());
        }
    }
}

TEST(StreamCheck, ARecordStillHeldWhenTheStreamRestartsIsGivenUp) {
    DataLogStreamCheck check;
    int32_t dropped = 0;
    Judge(check, {{0.3, {{1, 100, 1}, {2, 101}, {9, 60000}}}}, dropped);
    EXPECT_TRUE(check.Holding());
    EXPECT_EQ(check.LastCounter(), 101);
    EXPECT_EQ(check.Started(1.0), 1);
    EXPECT_FALSE(check.Holding());
    EXPECT_EQ(check.LastCounter(), -1);
    EXPECT_EQ(check.Started(1.5), 0);
    // At the end of a recording, the same.
    Judge(check, {{0.3, {{1, 100, 1}, {2, 101}, {9, 60000}}}}, dropped);
    EXPECT_EQ(check.GiveUpHeld(), 1);
    EXPECT_FALSE(check.Holding());
    EXPECT_EQ(check.GiveUpHeld(), 0);
}

// The input buffer may have run over after the newest row, and the stream
// ends before any record after it comes to tell by its counter: what the box
// sampled from the newest row to when the link began emptying the buffer (or
// until it certainly streamed, if sooner) was lost, less what the link gave up
// meanwhile, and no more.
TEST(StreamCheck, RecordsTheInputBufferLostWithNoneAfterThemCountAsTheTimeShows) {
    struct Case {
        const char* name;
        double streamedUntil;
        int32_t givenUpAfter;  // in the collection, after its last whole record
        int32_t givenUpSince;  // by the caller (a record cut at the end)
        int32_t lost;
    };
    const Case cases[] = {
        {"sampled 0.5 to 0.9", 5.0, 0, 0, 5},
        {"the stream ended at 0.75: sampled 0.5 to 0.7", 0.75, 0, 0, 3},
        {"one of them given up by the link", 5.0, 1, 0, 4},
        {"and one more by the caller", 5.0, 1, 1, 3},
        {"the stream ended right after the newest row", 0.45, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataLogStreamCheck check;
        int32_t dropped = 0;
        Judge(check, {{0.105, {{1, 100, 1}}}, {0.205, {{2, 101}}}, {0.305, {{3, 102}}}}, dropped);
        // Collected at 1.0, when the link began emptying the buffer.
        DataLogDownload download = Collected({{4, 103}});
        download.broken = c.givenUpAfter;
        download.possibleLossAfter = true;
        download.lossResumedAt = 1.0;
        EXPECT_EQ(check.Judge(download, 1.0, dropped).size(), 1u);
        EXPECT_NEAR(check.NewestRowSampled(), 0.4, 1e-9);
        EXPECT_EQ(check.LostAtLeast(c.streamedUntil, c.givenUpSince), c.lost);
        EXPECT_EQ(check.LostAtLeast(c.streamedUntil, c.givenUpSince), 0) << "asked once";
        EXPECT_EQ(dropped, 0);
    }

    // A record after the loss tells by its counter instead.
    DataLogStreamCheck check;
    int32_t dropped = 0;
    Judge(check, {{0.105, {{1, 100, 1}}}, {0.205, {{2, 101}}}}, dropped);
    DataLogDownload download = Collected({{3, 102}});
    download.possibleLossAfter = true;
    download.lossResumedAt = 1.0;
    check.Judge(download, 1.0, dropped);
    EXPECT_EQ(check.Judge(Collected({{4, 110}}), 1.1, dropped).size(), 1u);
    EXPECT_EQ(dropped, 7);
    EXPECT_EQ(check.LostAtLeast(5.0, 0), 0);
    // A new stream forgets a loss of the old one.
    check.Judge(download, 1.2, dropped);
    check.Started(1.3);
    EXPECT_EQ(check.LostAtLeast(5.0, 0), 0);
}

TEST(StreamCheck, TheNewestRowWasSampledWhenItsCountersSay) {
    DataLogStreamCheck check;
    check.Begin(T, 6);
    check.Started(10.0);
    EXPECT_DOUBLE_EQ(check.NewestRowSampled(), 10.0);  // no row yet: the start
    int32_t dropped = 0;
    // The first record, one period after the start, collected within a
    // period: the counters tell when the rows were sampled from here on.
    check.Judge(Collected({{1, 5, 1}}), 10.105, dropped);
    EXPECT_NEAR(check.NewestRowSampled(), 10.1, 1e-9);
    check.Judge(Collected({{2, 6}, {3, 7}}), 10.35, dropped);
    EXPECT_NEAR(check.NewestRowSampled(), 10.3, 1e-9);
    // A record the counters put well before a collection that did not bring
    // it: the box went on with its counter after a pause, or the record took
    // long to come. Only the collection that brought it is sure.
    check.Judge(Collected({}), 12.0, dropped);
    check.Judge(Collected({{4, 8}}), 14.0, dropped);
    EXPECT_NEAR(check.NewestRowSampled(), 14.0, 1e-9);
    // Never later than it was collected.
    check.Started(20.0);
    check.Judge(Collected({{1, 5, 3}}), 20.105, dropped);
    EXPECT_NEAR(check.NewestRowSampled(), 20.105, 1e-9);
    EXPECT_EQ(dropped, 0);
}

// Rows that came only long after the collection before them: the box may
// have lost the stream's first records unseen (and their start offset with
// them), so nothing but their collection tells when they were sampled. The
// next row, a period after the newest, that the next collection brings was
// sampled within a period after the collection before.
TEST(StreamCheck, RowsCollectedLongAfterTheCollectionBeforeAreSampledNoLaterThanCollected) {
    DataLogStreamCheck check;
    check.Begin(T, 6);
    check.Started(30.0);
    int32_t dropped = 0;
    check.Judge(Collected({{1, 5, 0}, {2, 6}, {3, 7}}), 31.5, dropped);
    EXPECT_NEAR(check.NewestRowSampled(), 31.5, 1e-9);
    check.Judge(Collected({{4, 8}}), 31.8, dropped);
    EXPECT_GE(check.NewestRowSampled(), 31.5 - 1e-9);
    EXPECT_LE(check.NewestRowSampled(), 31.5 + T * 1.02 + 1e-9);
    EXPECT_EQ(dropped, 0);
}

// A record on its way to the link when a collection came was sampled before
// that collection: the counters, carried on from the request that started
// the stream, keep its time, as long as what the collections show is within
// its way to the link (the start's answer took as long) and half a period.
// Further off (the stream's first records lost unseen, their start offset
// with them), the collections move it along, to the collection that missed
// it.
TEST(StreamCheck, ARecordOnItsWayToTheLinkKeepsTheTimeItsCounterTells) {
    constexpr double kWay = 0.02;
    struct Case {
        const char* name;
        int32_t firstCounter;  // the first record's start offset with it
        int b0;
        double sampled;  // the newest row, as the check tells it
    };
    const Case cases[] = {
        {"in line from the start", 5, 1, 10.2},
        {"the first record lost unseen: a period later than its offset tells", 6, 0, 10.215},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataLogStreamCheck check;
        check.Begin(T, 6);
        check.Started(10.0, kWay);
        int32_t dropped = 0;
        // The box samples at 10.1, 10.2, ...; each record reaches the link
        // 20 ms later. The collection at 10.215 misses the one of 10.2.
        if (c.b0 == 1) {
            EXPECT_EQ(check.Judge(Collected({{1, c.firstCounter, 1}}), 10.125, dropped).size(), 1u);
        }
        EXPECT_TRUE(check.Judge(Collected({}), 10.215, dropped).empty());
        EXPECT_EQ(check.Judge(Collected({{2, 6, c.b0}}), 10.305, dropped).size(), 1u);
        EXPECT_NEAR(check.NewestRowSampled(), c.sampled, 1e-9);
        EXPECT_EQ(dropped, 0);
    }
}

// The stream ends (the box got no keep-alive in time, or the ignition went
// off) and nothing is collected for an hour; what the link then holds is
// judged by the time the stream ran, not by the hour: reports that came
// meanwhile, their counters far from the stream's and as far from each other
// as twenty minutes hold, are no records of it, while its own records, and a
// gap of samples it left out before it ended, still are.
TEST(StreamCheck, ACounterStepsOnNoFurtherThanTheStreamRan) {
    struct Case {
        const char* name;
        std::vector<Rec> anHourLater;
        std::vector<Row> rows;
        int32_t dropped;
        bool held;  // the last one waits for a record that never comes
    };
    constexpr int32_t kStray = 0x500000;
    const Case cases[] = {
        {"two strays, the second as far on from the first as twenty minutes hold",
         {{8, kStray}, {9, kStray + 12000}},
         {},
         1,
         true},
        {"the stream's own record, collected an hour later", {{4, 103}}, {{4, 0.1}}, 0, false},
        {"after samples the box left out before the stream ended", {{4, 106}}, {{4, 0.4}}, 0, false},
        {"further on than the stream ran", {{4, 130}}, {}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataLogStreamCheck check;
        check.Begin(T, 6);
        check.Started(0);
        int32_t dropped = 0;
        constexpr double kEnded = 0.9;
        EXPECT_EQ(check.Judge(Collected({{1, 100, 1}, {2, 101}, {3, 102}}), 0.35, dropped, kEnded).size(), 3u);
        std::vector<Row> rows;
        for (const DataLogStreamCheck::Row& r : check.Judge(Collected(c.anHourLater), 3600.0, dropped, kEnded))
            rows.push_back({static_cast<uint8_t>(r.record.at(0)), r.step});
        ExpectRows(rows, c.rows);
        EXPECT_EQ(dropped, c.dropped);
        EXPECT_EQ(check.Holding(), c.held);
    }
}

// The collections come further apart than the box's samples (each tick's
// own exchanges with the box take their round trips before it collects),
// at any phase against the samples, and the records take a while to reach
// the link. A record a period after one that the collection before brought
// pins the rows' sample times, so that after a hold-up of 2.5 s (the box
// ends its stream after 2 s without a keep-alive) the newest row's sample
// time is known: never earlier than it was, and no later than its way to
// the link makes it look.
TEST(StreamCheck, AtAnyCollectionSpacingTheNewestRowIsKnownAcrossAHoldUp) {
    for (const double period : {0.05, 0.1, 0.2}) {
        for (const double extra : {0.0, 0.004, 0.011, 0.02, 0.045, 0.08}) {
            for (const double transit : {0.0, 0.002, 0.015, 0.03}) {
                for (const double phase : {0.0, 0.3, 0.7}) {
                    SCOPED_TRACE(testing::Message() << "period " << period << ", collections " << extra
                                                    << " s further apart, records " << transit << " s on their way, phase "
                                                    << phase);
                    DataLogStreamCheck check;
                    check.Begin(period, 6);
                    check.Started(0);
                    // Record k sampled at (k + 1) periods, its counter 100 + k,
                    // until the box ends the stream 2 s into the hold-up.
                    constexpr double holdUpFrom = 2.0;
                    std::vector<double> sampled;
                    for (double at = period; at <= holdUpFrom + 2.0 + 1e-9; at += period) sampled.push_back(at);
                    size_t next = 0;
                    int32_t dropped = 0;
                    const auto collect = [&](double at) {
                        std::vector<Rec> records;
                        for (; next < sampled.size() && sampled[next] + transit <= at; ++next)
                            records.push_back({static_cast<int>(next % 250), 100 + static_cast<int32_t>(next), 1});
                        check.Judge(Collected(records), at, dropped);
                    };
                    for (double at = (phase + 1) * period; at < holdUpFrom; at += period + extra) collect(at);
                    collect(holdUpFrom + 2.5);
                    ASSERT_EQ(next, sampled.size());
                    EXPECT_GE(check.NewestRowSampled(), sampled.back() - 1e-9);
                    EXPECT_LE(check.NewestRowSampled(), sampled.back() + transit + 1e-9);
                    EXPECT_EQ(dropped, 0);
                }
            }
        }
    }
}

}  // namespace
