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
// A row collected within a period (and this much for the collections' own
// time) of the last collection without it pins the rows' sample times.
constexpr double PIN_SLACK = 0.01;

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

int32_t DataLogStreamCheck::Started(double at) {
    const int32_t givenUp = GiveUpHeld();
    lastCounter_ = -1;
    givenUp_ = 0;
    carry_ = 0;
    boundFrom_ = at;
    anchorAt_ = at;
    sinceAnchor_ = 0;
    notBefore_ = at;
    newestCollected_ = at;
    trusted_ = true;
    pinned_ = false;
    return givenUp;
}

int32_t DataLogStreamCheck::allowance(double at) const {
    const double periods = std::max(0.0, at - boundFrom_) / period_ * RATE_MARGIN + EXTRA_PERIODS;
    return periods >= MOST_PERIODS ? MOST_PERIODS : static_cast<int32_t>(periods);
}

void DataLogStreamCheck::accept(std::vector<Row>& rows, const QByteArray& record, double step, int32_t counter) {
    step += std::exchange(carry_, 0.0);
    rows.push_back({record, step});
    lastCounter_ = counter;
    rowInBatch_ = true;
    newestCollected_ = collecting_;
    // A record that was not there at the last whole collection was sampled
    // after it, and none was sampled after it was collected: an estimate
    // outside that (records lost before the first row, a start offset that
    // is off) moves the rows' estimates along.
    sinceAnchor_ += step;
    const double sampled = anchorAt_ + sinceAnchor_;
    if (sampled < notBefore_) anchorAt_ += notBefore_ - sampled;
    else if (sampled > collecting_) anchorAt_ -= sampled - collecting_;
    // Until a row came within about a period of the collection before it,
    // the estimate may lie anywhere between the two (the first records lost
    // unseen, their start offset gone with them): too early, it would make
    // the next pause longer than it was.
    if (collecting_ - notBefore_ <= period_ + PIN_SLACK) pinned_ = true;
}

void DataLogStreamCheck::takeInLine(std::vector<Row>& rows, const QByteArray& record, int32_t counter, int32_t steps,
                                    int32_t expected, int32_t& dropped) {
    givenUp_ = 0;
    const int32_t unseen = std::max(0, steps - expected);
    dropped += unseen;
    if (unseen > 0 && reports_ > 1) {
        // Its reports may be of two records: dropped, the stream going on
        // from its counter, its time the next row's.
        ++dropped;
        carry_ += steps * period_;
        lastCounter_ = counter;
        return;
    }
    accept(rows, record, steps * period_, counter);
}

double DataLogStreamCheck::heldGap() const {
    // From when the row before was sampled to the last collection that had
    // not seen the held one yet (a period on from the row before, and from
    // the records dropped in line after it, when both came in one collection).
    const double least = carry_ + period_;
    return held_->withRow ? least : std::max(least, held_->notBefore - NewestRowSampled());
}

std::vector<DataLogStreamCheck::Row> DataLogStreamCheck::Judge(const DataLogDownload& download, double at,
                                                               int32_t& dropped) {
    std::vector<Row> rows;
    if (length_ <= 0) return rows;
    const QByteArray& records = download.records;
    const qsizetype count = records.size() / length_;
    const int32_t allowed = allowance(at);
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
        if (StartOffset(record) <= allowed) accept(rows, record, StartOffset(record) * period_, counter);
        else held_ = Held{record, counter, notBefore_, rowInBatch_, true};
    };
    // A held record that the next one goes on from: its row goes on by the
    // real gap since the row before (heldGap); one of several reports whose
    // counter was out of line is dropped instead, the stream going on from it.
    const auto takeHeld = [&] {
        const double gap = heldGap();
        trusted_ = false;
        if (held_->first || reports_ == 1) {
            carry_ = 0;
            accept(rows, held_->record, gap, held_->counter);
        } else {
            ++dropped;
            carry_ = gap;
            lastCounter_ = held_->counter;
        }
        held_.reset();
    };
    const auto hold = [&](const QByteArray& record, int32_t counter, int32_t givenUp) {
        held_ = Held{record, counter, notBefore_, rowInBatch_, false, givenUp};
        givenUp_ = 0;
    };

    int32_t givenUpInRecords = 0;
    for (; k < count; ++k) {
        const QByteArray record = records.mid(k * length_, length_);
        const int32_t counter = Counter(record);
        if (static_cast<size_t>(k) < download.givenUpBefore.size()) {
            const int32_t before = std::max(0, download.givenUpBefore[static_cast<size_t>(k)]);
            givenUp_ += before;
            givenUpInRecords += before;
        }
        if (held_ && held_->first) {
            const int32_t fromHeld = forward(held_->counter, counter);
            if (inLine(fromHeld)) {
                // A first record whose start offset was off, the stream going
                // on from it.
                takeHeld();
                takeInLine(rows, record, counter, fromHeld, 1 + givenUp_, dropped);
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
                trusted_ = false;
                const int32_t expected = 1 + held_->givenUp + 1 + givenUp_;
                held_.reset();
                takeInLine(rows, record, counter, fromOld, expected, dropped);
            } else if (inLine(fromHeld)) {
                // The stream goes on from it: the box restarted its stream
                // there, after the last collection that had not seen it yet.
                takeHeld();
                takeInLine(rows, record, counter, fromHeld, 1 + givenUp_, dropped);
            } else {
                ++dropped;
                trusted_ = false;
                hold(record, counter, held_->givenUp + 1 + givenUp_);
            }
            continue;
        }
        if (lastCounter_ < 0) {
            takeFirst(record, counter);
            continue;
        }
        const int32_t steps = forward(lastCounter_, counter);
        if (inLine(steps)) takeInLine(rows, record, counter, steps, 1 + givenUp_, dropped);
        else hold(record, counter, givenUp_);
    }
    // The records given up after the last whole one come before the next
    // collection's first.
    givenUp_ += std::max(0, download.broken - givenUpInRecords);

    if (!download.full) {
        // The newest row came in this collection, so it was sampled after
        // the last whole one before it (it may have waited in the host's
        // buffers since, while the records after it were lost).
        if (rowInBatch_) boundFrom_ = notBefore_;
        notBefore_ = at;
    }
    return rows;
}
