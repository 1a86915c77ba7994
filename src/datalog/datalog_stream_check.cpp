#include "datalog/datalog_stream_check.h"

#include "device/box_protocol.h"
#include "device/live_stream.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr int32_t COUNTER_MASK = 0xFFFFFF;
// Beyond half the counter's range a step forward cannot be told from a step back.
constexpr int32_t MOST_PERIODS = 1 << 22;
// The margin on the periods the elapsed time holds: clocks that disagree a
// little, records still on their way at the last collection.
constexpr double RATE_MARGIN = 1.25;
constexpr int32_t EXTRA_PERIODS = 2;
// A row known to have been sampled no later than a period (and this much for
// the collections' own time) after the last collection without it pins the
// rows' sample times.
constexpr double PIN_SLACK = 0.01;
// The box's sample period is at most this much longer than it was asked for.
constexpr double SLOWEST_BOX_CLOCK = 1.02;

int32_t forward(int32_t from, int32_t to) { return (to - from) & COUNTER_MASK; }

uint8_t byteAt(const QByteArray& record, qsizetype i) {
    return i >= 0 && i < record.size() ? static_cast<uint8_t>(record.at(i)) : 0;
}

}  // namespace

int32_t DataLogStreamCheck::StartOffset(const QByteArray& record) {
    return byteAt(record, record.size() - DATALOG_TRAILER_SIZE);
}

int32_t DataLogStreamCheck::Counter(const QByteArray& record) {
    const qsizetype at = record.size() - 3;
    return byteAt(record, at) + 256 * byteAt(record, at + 1) + 65536 * byteAt(record, at + 2);
}

void DataLogStreamCheck::Begin(double samplePeriod, int32_t recordLength) {
    *this = DataLogStreamCheck{};
    period_ = samplePeriod > 0 ? samplePeriod : 0.1;
    length_ = recordLength;
    reports_ = Box_ReplyReports(std::max(recordLength, 1));
}

int32_t DataLogStreamCheck::GiveUpHeld() {
    const int32_t givenUp = held_ ? 1 : 0;
    held_.reset();
    return givenUp;
}

int32_t DataLogStreamCheck::Started(double at, double wayToLink) {
    const int32_t givenUp = GiveUpHeld();
    wayToLink_ = std::max(0.0, wayToLink);
    lastCounter_ = -1;
    givenUp_ = 0;
    mayHaveLost_ = false;
    lossResumedAt_ = 0;
    carry_ = 0;
    boundFrom_ = at;
    anchorAt_ = at;
    sinceAnchor_ = 0;
    notBefore_ = at;
    latest_ = at;
    soundCounter_ = false;
    distrustNextRow_ = false;
    pinned_ = false;
    return givenUp;
}

int32_t DataLogStreamCheck::allowance(double at) const {
    const double periods = std::max(0.0, at - boundFrom_) / period_ * RATE_MARGIN + EXTRA_PERIODS;
    return periods >= MOST_PERIODS ? MOST_PERIODS : static_cast<int32_t>(periods);
}

void DataLogStreamCheck::accept(std::vector<Row>& rows, const QByteArray& record, double step, int32_t counter,
                                bool counted) {
    step += std::exchange(carry_, 0.0);
    // A record given up or dropped since the newest row may have taken this
    // one's start offset or put a counter out of line: its step tells
    // nothing for certain, nor does its counter for the next one.
    const bool doubtful = std::exchange(distrustNextRow_, false);
    // It was sampled no later than it was collected, and no later than its
    // counter steps after the newest row, which was sampled no later than
    // that one's bound (the box's clock running slow at most). So however
    // far apart the collections are, a row whose record came a period after
    // one that the collection before brought is known to within about a
    // period. (A record that took longer than a period to reach the link, or
    // a box that went on with its counter after it stopped streaming, puts
    // the counters at odds with the collections: then only the collection
    // tells.)
    const double carried = latest_ + step * SLOWEST_BOX_CLOCK;
    const bool certain = counted && soundCounter_ && !doubtful && carried >= notBefore_ - period_;
    latest_ = certain ? std::min(collecting_, carried) : collecting_;
    soundCounter_ = !doubtful;
    rows.push_back({record, step});
    lastCounter_ = counter;
    rowInBatch_ = true;
    // A record that was not there at the last whole collection was sampled
    // after it, less its way to the link (its answer's round trip and the
    // frames its reports take, half a period at most): within that, the
    // counters carried on from the request that started the stream tell the
    // time closer than the collections do. An estimate further off (records
    // lost before the first row, a start offset that is off) moves the rows'
    // estimates along, to no earlier than that collection: an estimate too
    // early would make the next pause longer than it was.
    sinceAnchor_ += step;
    const double sampled = anchorAt_ + sinceAnchor_;
    if (sampled < notBefore_ - wayToLink_ - period_ / 2) anchorAt_ += notBefore_ - sampled;
    if (anchorAt_ + sinceAnchor_ > latest_) anchorAt_ -= anchorAt_ + sinceAnchor_ - latest_;
    // Until a row is known to within about a period, the estimate may lie
    // anywhere before its bound (the first records lost unseen, their start
    // offset gone with them): too early, it would make the next pause longer
    // than it was. Once it is, the counters carry it on, as long as they
    // tell the steps for certain.
    if (latest_ - notBefore_ <= period_ + PIN_SLACK) pinned_ = true;
    else if (!certain) pinned_ = false;
}

void DataLogStreamCheck::takeInLine(std::vector<Row>& rows, const QByteArray& record, int32_t counter, int32_t steps,
                                    int32_t expected, bool possibleLoss, int32_t& dropped) {
    givenUp_ = 0;
    mayHaveLost_ = false;
    // Counter values the records the link saw did not take are samples the
    // box left out, unless the system's input buffer may have lost records
    // in between: then they are those records.
    if (possibleLoss) dropped += std::max(0, steps - expected);
    accept(rows, record, steps * period_, counter, true);
}

int32_t DataLogStreamCheck::LostAtLeast(double streamedUntil, int32_t givenUpSince) {
    if (!std::exchange(mayHaveLost_, false) || lastCounter_ < 0 || held_) return 0;
    // The box samples a record every period: those it sampled after the
    // newest record in line, before the link began emptying the buffer (one
    // sampled then came after) and no later than the stream ran, came while
    // the buffer may have been full, and none of them came whole. The ends
    // are reckoned as the newest row's time is (from the requests that
    // started the stream and kept it alive), so no round trip is left over
    // between them, and at the box's own period: the count never falls
    // short of what was lost (a box whose clock runs a little slow sampled
    // a little fewer).
    const double from = NewestRowSampled() + carry_;
    const auto periodsTo = [&](double until) { return std::min((until - from) / period_, double(MOST_PERIODS)); };
    const double beforeResumed = periodsTo(lossResumedAt_);
    const double whileStreaming = periodsTo(streamedUntil);
    if (beforeResumed <= 1 || whileStreaming < 1) return 0;
    const int32_t sampled = std::min(static_cast<int32_t>(std::ceil(beforeResumed)) - 1,
                                     static_cast<int32_t>(std::floor(whileStreaming + 1e-9)));
    return std::max(0, sampled - givenUp_ - std::max(0, givenUpSince));
}

double DataLogStreamCheck::heldGap() const {
    // From when the row before was sampled to the last collection that had
    // not seen the held one yet (a period on from the row before, and from
    // the records dropped in line after it, when both came in one collection).
    const double least = carry_ + period_;
    return held_->withRow ? least : std::max(least, held_->notBefore - NewestRowSampled());
}

std::vector<DataLogStreamCheck::Row> DataLogStreamCheck::Judge(const DataLogDownload& download, double at,
                                                               int32_t& dropped, double streamEndsBy) {
    std::vector<Row> rows;
    if (length_ <= 0) return rows;
    const QByteArray& records = download.records;
    const qsizetype count = records.size() / length_;
    // The box's counter runs on only while it streams.
    const int32_t allowed = allowance(std::min(at, streamEndsBy));
    // The fewest periods the record at k can follow another by: a record
    // begun by cutting off one that still waited for its continuations
    // follows that one, which took a counter value of its own.
    qsizetype k = 0;
    const auto inLine = [&](int32_t steps) {
        const size_t i = static_cast<size_t>(k);
        const int32_t fewest = i < download.afterCutOff.size() && download.afterCutOff[i] ? 2 : 1;
        return steps >= fewest && steps <= allowed;
    };
    rowInBatch_ = false;
    collecting_ = at;

    // The first record of a stream has no counter before it: its start
    // offset must fit the time since the start instead.
    const auto takeFirst = [&](const QByteArray& record, int32_t counter) {
        givenUp_ = 0;
        mayHaveLost_ = false;
        if (StartOffset(record) <= allowed) accept(rows, record, StartOffset(record) * period_, counter, false);
        else held_ = Held{record, counter, notBefore_, rowInBatch_, true};
    };
    // A held record that the next one goes on from: its row goes on by the
    // real gap since the row before (heldGap).
    const auto takeHeld = [&] {
        const double gap = heldGap();
        carry_ = 0;
        accept(rows, held_->record, gap, held_->counter, false);
        held_.reset();
    };
    const auto hold = [&](const QByteArray& record, int32_t counter, int32_t givenUp, bool possibleLoss) {
        held_ = Held{record, counter, notBefore_, rowInBatch_, false, givenUp, possibleLoss};
        givenUp_ = 0;
        mayHaveLost_ = false;
    };

    int32_t givenUpInRecords = 0;
    for (; k < count; ++k) {
        const QByteArray record = records.mid(k * length_, length_);
        const int32_t counter = Counter(record);
        if (static_cast<size_t>(k) < download.givenUpBefore.size()) {
            const int32_t before = std::max(0, download.givenUpBefore[static_cast<size_t>(k)]);
            givenUp_ += before;
            givenUpInRecords += before;
            if (before > 0) distrustNextRow_ = true;
        }
        if (static_cast<size_t>(k) < download.afterPossibleLoss.size() && download.afterPossibleLoss[static_cast<size_t>(k)])
            mayHaveLost_ = true;
        if (reports_ > 1 && static_cast<size_t>(k) < download.possibleLossWithin.size() &&
            download.possibleLossWithin[static_cast<size_t>(k)]) {
            // Its reports may be of two records or more, its counter no
            // record's at all: dropped, judged by nothing, its counter value
            // left to the next record's step (as one the link gave up).
            ++dropped;
            ++givenUp_;
            distrustNextRow_ = true;
            continue;
        }
        if (held_ && held_->first) {
            const int32_t fromHeld = forward(held_->counter, counter);
            if (inLine(fromHeld)) {
                // A first record whose start offset was off, the stream going
                // on from it.
                takeHeld();
                takeInLine(rows, record, counter, fromHeld, 1 + givenUp_, mayHaveLost_, dropped);
            } else {
                // A stray report before the stream's first record.
                ++dropped;
                held_.reset();
                takeFirst(record, counter);
            }
            continue;
        }
        if (held_) {
            const int32_t fromOld = forward(lastCounter_, counter);
            const int32_t fromHeld = forward(held_->counter, counter);
            if (inLine(fromOld)) {
                // The stream went on past it: a stray report (or the record
                // whose counter value it took, put together wrongly).
                ++dropped;
                distrustNextRow_ = true;
                const int32_t expected = 1 + held_->givenUp + 1 + givenUp_;
                const bool possibleLoss = held_->possibleLoss || mayHaveLost_;
                held_.reset();
                takeInLine(rows, record, counter, fromOld, expected, possibleLoss, dropped);
            } else if (inLine(fromHeld)) {
                // The stream goes on from it: the box restarted its stream
                // there, after the last collection that had not seen it yet.
                takeHeld();
                takeInLine(rows, record, counter, fromHeld, 1 + givenUp_, mayHaveLost_, dropped);
            } else {
                ++dropped;
                distrustNextRow_ = true;
                hold(record, counter, held_->givenUp + 1 + givenUp_, held_->possibleLoss || mayHaveLost_);
            }
            continue;
        }
        if (lastCounter_ < 0) {
            takeFirst(record, counter);
            continue;
        }
        const int32_t steps = forward(lastCounter_, counter);
        if (inLine(steps)) takeInLine(rows, record, counter, steps, 1 + givenUp_, mayHaveLost_, dropped);
        else hold(record, counter, givenUp_, mayHaveLost_);
    }
    // The records given up after the last whole one come before the next
    // collection's first, and so does a possible loss after it.
    givenUp_ += std::max(0, download.broken - givenUpInRecords);
    if (download.broken > givenUpInRecords) distrustNextRow_ = true;
    if (download.possibleLossAfter) mayHaveLost_ = true;
    if (mayHaveLost_) lossResumedAt_ = download.lossResumedAt;

    if (!download.full) {
        // The newest row came in this collection, so it was sampled after
        // the last whole one before it (it may have waited in the host's
        // buffers since, while the records after it were lost).
        if (rowInBatch_) boundFrom_ = notBefore_;
        notBefore_ = at;
    }
    return rows;
}
