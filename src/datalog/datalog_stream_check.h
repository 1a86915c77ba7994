#pragma once
// Which streamed records of a recording become rows, and how far apart in
// time they lie.
//
// Every record ends with a 24-bit sample counter that the box advances once
// per sample period, so the difference to the previous record's counter
// (modulo 2^24, one wrap allowed) is the time between them. A counter that
// steps back, stays, or jumps further ahead than the time since the newest
// row can hold (the time elapsed since the last whole collection before the
// one that brought it, times the rate, with a margin) is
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
// Records lost before the link saw them (the system's input buffer full
// while the program was held up) show only in the counter: every counter
// value between the record judged before and this one that no record the
// link gave up took was lost unseen, and is counted as dropped. A record of
// several reports that comes after such a loss cannot be shown to be whole:
// its first report may be of a record whose continuations were lost, its
// continuations (and counter) of a later one whose first report was. It is
// dropped and counted, never a row, and the stream goes on from its counter
// (which is its last report's own); its time goes to the next row. So is a
// held record of several reports whose counter was out of line (nothing
// tells what was lost beside it): once the next record goes on from it, the
// stream goes on from it without its row. The stream's first record is
// whole when its start offset fits: nothing can have been lost before it
// since the start emptied the link. A record of one report is whole
// whatever came before it.
//
// Times are seconds on a steady clock, as the caller passes them.

#include "device/live_stream.h"

#include <QByteArray>
#include <cstdint>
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
    int32_t Started(double at);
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
    // Returns the rows in order; `dropped` grows by the records found to be
    // strays, the records the counter shows lost unseen, and the records
    // that cannot be shown to be whole.
    std::vector<Row> Judge(const DataLogDownload& download, double at, int32_t& dropped);

    // The counter the next record is judged from: the newest row's, or that
    // of a record after it that came in line but could not be shown to be
    // whole; -1 when none came since the stream started.
    int32_t LastCounter() const { return lastCounter_; }
    // A record waits for the next collection to be judged.
    bool Holding() const { return held_.has_value(); }
    // Records of this stream came broken (the caller's collection dropped
    // them): a start offset or a counter step may be off from here on.
    void SawBroken() { trusted_ = false; }

    // When the box sampled the newest row, never earlier than it was: as far
    // as the counters and the collection times tell (never before the last
    // whole collection that had not brought it, never after the one that
    // did), once a row of the stream came within about a period of the
    // collection before it; the start of the stream before its first row.
    // Before that, or once a record of the stream was broken or a stray, or
    // the stream restarted within, only the collection that brought the
    // newest row is sure: it was sampled no later.
    double NewestRowSampled() const { return trusted_ && pinned_ ? anchorAt_ + sinceAnchor_ : newestCollected_; }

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
    };
    int32_t allowance(double at) const;
    void accept(std::vector<Row>& rows, const QByteArray& record, double step, int32_t counter);
    // A record `steps` on from the counter before, in line, where `expected`
    // steps are what the records the link saw took: a row, or dropped when
    // records were lost unseen before it and it has several reports.
    void takeInLine(std::vector<Row>& rows, const QByteArray& record, int32_t counter, int32_t steps, int32_t expected,
                    int32_t& dropped);
    // The time from the newest row to the held record: the real gap, as far
    // as the collections tell it for certain.
    double heldGap() const;

    double period_ = 0.1;
    int32_t length_ = 0;
    int32_t reports_ = 1;  // reports a record takes
    int32_t lastCounter_ = -1;
    std::optional<Held> held_;
    // Records the link gave up since the record judged last (or the held one).
    int32_t givenUp_ = 0;
    // The time from the newest row to the last record dropped in line after
    // it, which the next row's step takes on.
    double carry_ = 0;
    // The counters since this time may have advanced at most by the time
    // since then: the last whole collection before the one that brought the
    // newest row (which was sampled after it), unless older records were
    // still waiting after that one.
    double boundFrom_ = 0;
    // The newest row's sample time: the stream's start and the steps of the
    // rows since, kept between the last whole collection before each row and
    // the collection that brought it.
    double anchorAt_ = 0;
    double sinceAnchor_ = 0;
    double notBefore_ = 0;   // the last collection that did not end full
    double collecting_ = 0;  // the collection being judged
    double newestCollected_ = 0;  // the collection that brought the newest row
    bool trusted_ = true;
    bool pinned_ = false;  // a row came soon enough after the collection before it
    bool rowInBatch_ = false;
};
