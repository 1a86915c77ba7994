#pragma once
// Which streamed records of a recording become rows, and how far apart in
// time they lie.
//
// Every record ends with a 24-bit sample counter that the box advances once
// per sample period, so the difference to the previous record's counter
// (modulo 2^24, one wrap allowed) is the time between them. A counter that
// steps back, stays, or jumps further ahead than the time since the newest
// row can hold (the time elapsed since the last whole collection before the
// one that brought it, up to the end of the stream, times the rate, with a
// margin) is
// not taken as a wrap: such a record is not trusted alone but held back and
// judged by the record after it, the next collection's when it was the last
// of its own.
// - When the next record goes on from the old counter, the held one was a
//   stray report: it is dropped and counted.
// - When the next record goes on from the held one's counter, the box
//   restarted its stream: both are rows, and the held one's row goes on by
//   the real gap since the row before, as far as the collections tell
//   it for certain: from when the row before was sampled to the last
//   collection that had not seen the held one yet (one period when both
//   came in one collection).
// - When it goes on from neither, the held one is dropped and the next one
//   is held in its place.
// The first record after the stream was started takes its trailer's start
// offset (b0 periods) instead of a counter difference, when that offset fits
// the time since the start (with the same margin). Otherwise it is held and
// judged by the record after it: when that one goes on from it, both are
// rows, the held one's row going on by the real gap as above; when not,
// the held one was a stray report (a late sample reply, say) and the next
// one is judged as the first in its place.
//
// A counter that steps on by more than one period in line is the box's own
// way to leave samples out: the record is a row, its step the whole
// difference, and nothing is counted. Only where the system's input buffer
// may have run over before a record (the link read as many reports in a row
// as the buffer holds that were all waiting: DataLogDownload's
// afterPossibleLoss) are the counter values that no record the link gave up
// took records lost unseen, each counted as dropped. A record of several
// reports with such a possible loss between its first report and its last
// cannot be shown to be whole: its first report may be of a record whose
// continuations were lost, its continuations of a later one whose first
// report was, and its last report even a middle one, its "counter" no
// record's at all. It is dropped and counted, never a row, and judges
// nothing: the next record steps on from the record before it, its counter
// value counted among those the link gave up. A record whose reports all
// came after the possible loss, or all before it, is whole. Where no record
// after a possible loss comes before the stream ends, only the time tells how
// many were lost, and only at least (LostAtLeast).
//
// Times are seconds on a steady clock, as the caller passes them.

#include "device/live_stream.h"

#include <QByteArray>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

class DataLogStreamCheck {
public:
    // One record that becomes a row: its bytes and the seconds its row's
    // time goes on from the row before.
    struct Row {
        QByteArray record;
        double step = 0;
    };

    // A recording of records `recordLength` bytes long (trailer included),
    // one every `samplePeriod` seconds; nothing streams yet.
    void Begin(double samplePeriod, int32_t recordLength);

    // The stream (re)started at `at`: the next record is taken as the first
    // of a stream. A record still held back cannot be judged any more: it is
    // given up; returns 1 when one was (for the count of dropped records).
    // `wayToLink`: how long a record the box sends may take to reach the
    // link (its answer to the start took about as long), the frames of its
    // reports aside: a record the last collection did not bring may have
    // been sampled that much, and half a period, before it. `at`: when the
    // request reached the box.
    int32_t Started(double at, double wayToLink = 0);
    // The record still held back (nothing more will come to judge it) is
    // given up; returns 1 when one was.
    int32_t GiveUpHeld();

    // Judges the whole records of one collection (DataLogDownload: its
    // records back to back, none for a collection that found nothing),
    // collected at `at`. `full`: the collection ended at its size limit, so
    // older records may still be waiting. `afterCutOff` marks the records
    // whose first report cut off a record still waiting for its
    // continuations: their own continuations may be that record's, come
    // late, and a counter one step on from the row before is that record's,
    // not theirs, so such a record must step on by two at least.
    // `givenUpBefore` and `broken` tell how many counter values the records
    // the link gave up took before each record and after the last.
    // `streamEndsBy`: the box samples no record of the stream after then (it
    // ends a stream two seconds after the last keep-alive it got, and with
    // the ignition), so the time a counter may step on by ends there too,
    // however late the collection: reports that come in while no stream runs
    // (an hour with the ignition off) are not taken for records of it
    // because their counters fit that hour.
    // Returns the rows in order; `dropped` grows by the records found to be
    // strays, the records the counter shows lost unseen, and the records
    // that cannot be shown to be whole.
    std::vector<Row> Judge(const DataLogDownload& download, double at, int32_t& dropped,
                           double streamEndsBy = std::numeric_limits<double>::infinity());

    // The counter the next record is judged from: the newest row's, or that
    // of a record after it that came in line but could not be shown to be
    // whole; -1 when none came since the stream started.
    int32_t LastCounter() const { return lastCounter_; }
    // The stream ends (it is stopped or started anew) while the system's
    // input buffer may have lost records after the last one judged, and no
    // record after that point came to tell by its counter how many: the
    // fewest records it certainly lost, as far as the time tells. The box
    // samples a record every period while it streams, and it streamed at
    // least until `streamedUntil` (steady seconds); `givenUpSince` records
    // whose reports came after the newest one judged are already counted
    // elsewhere. 0 when no such loss is pending; asks once.
    int32_t LostAtLeast(double streamedUntil, int32_t givenUpSince);
    // Such a loss is none of the recording's business (what the stream sent
    // after its last row is dropped unseen anyway).
    void ForgetLoss() { mayHaveLost_ = false; }
    // A record waits for the next collection to be judged.
    bool Holding() const { return held_.has_value(); }

    // When the box sampled the newest row: as far as the counters, carried
    // on from the request that started the stream, and the collection times
    // tell (never before the last whole collection that had not brought it,
    // less a record's way to the link and half a period, and where the
    // counters are off by more, not before that collection; never after the
    // latest it can have been sampled), once a row of the stream was known
    // to have been sampled within about a period after the collection before
    // it: its
    // record came a period after one that an earlier collection brought, or
    // the collections came that close. The counters carry that on to the
    // rows after it, however far apart the collections that bring them. The
    // start of the stream before its first row. Before that, or once a row
    // came after a record of the stream that was broken (the collection gave
    // it up), a stray or could not be shown to be whole (a start offset or a
    // counter step may be off from there), or the stream restarted within,
    // until a row is known that closely again: the latest it can have been
    // sampled, the collection that brought it or a bound its counter carried
    // on from a row before.
    double NewestRowSampled() const { return pinned_ ? anchorAt_ + sinceAnchor_ : latest_; }

    // A record's trailer: the start offset b0 and the sample counter.
    static int32_t StartOffset(const QByteArray& record);
    static int32_t Counter(const QByteArray& record);

private:
    struct Held {
        QByteArray record;
        int32_t counter = 0;
        double notBefore = 0;  // the last whole collection without it
        bool withRow = false;  // collected together with the newest row
        bool first = false;    // the stream's first record, its start offset out of line
        int32_t givenUp = 0;   // records the link gave up between the counter before and it
        bool possibleLoss = false;  // the input buffer may have lost records before it
    };
    int32_t allowance(double at) const;
    // A row that goes on from the newest by `step`; `counted`: its counter
    // steps on from the newest row's in line (not a stream's first record's
    // start offset, nor a gap the collections tell).
    void accept(std::vector<Row>& rows, const QByteArray& record, double step, int32_t counter, bool counted);
    // A record `steps` on from the counter before, in line, where `expected`
    // steps are what the records the link saw took: a row, or dropped when
    // records were lost unseen before it and it has several reports.
    void takeInLine(std::vector<Row>& rows, const QByteArray& record, int32_t counter, int32_t steps, int32_t expected,
                    bool possibleLoss, int32_t& dropped);
    // The time from the newest row to the held record: the real gap, as far
    // as the collections tell it for certain.
    double heldGap() const;

    double period_ = 0.1;
    int32_t length_ = 0;
    int32_t reports_ = 1;  // reports a record takes
    int32_t lastCounter_ = -1;
    std::optional<Held> held_;
    // Records the link gave up since the record judged last (or the held one),
    // and whether the system's input buffer may have lost records since, the
    // link having begun to empty it at lossResumedAt_.
    int32_t givenUp_ = 0;
    bool mayHaveLost_ = false;
    double lossResumedAt_ = 0;
    // The time from the newest row to the last record dropped in line after
    // it, which the next row's step takes on.
    double carry_ = 0;
    // The counters since this time may have advanced at most by the time
    // since then (up to the end of the stream): the last whole collection
    // before the one that brought the newest row (which was sampled after
    // it), unless older records were still waiting after that one.
    double boundFrom_ = 0;
    // The newest row's sample time: the stream's start and the steps of the
    // rows since, kept between the last whole collection before each row and
    // the collection that brought it.
    double anchorAt_ = 0;
    double sinceAnchor_ = 0;
    double notBefore_ = 0;   // the last collection that did not end full
    double wayToLink_ = 0;   // Started's wayToLink
    double collecting_ = 0;  // the collection being judged
    // The latest the newest row can have been sampled: when it was collected,
    // or sooner, as its counter steps tell from a row before.
    double latest_ = 0;
    // The newest row's counter is its record's own, and its steps to the
    // next row tell the time between them.
    bool soundCounter_ = false;
    // A record given up or dropped since the newest row: the next row's
    // step and counter tell nothing for certain.
    bool distrustNextRow_ = false;
    // The estimate holds: a row was known to within about a period, and the
    // counters have told every step since.
    bool pinned_ = false;
    bool rowInBatch_ = false;
};
