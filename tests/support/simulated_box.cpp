/*
 * Plays the box's USB side and the two ECUs behind it in simulated time. Write passes each report
 * to receiveReport, which gathers whole messages; finishMessage journals them, picks a fault and
 * hands them to the normal or the loader handler. Their answers pass through reply and sendFrames,
 * which put reports on a timeline of events, and deliver queues them for Read. Only runUntil runs
 * that timeline, so the public calls that depend on time bring it up to the clock first.
 * Generation counters turn events of an ended stream or an outdated boot into no-ops, since events
 * are not taken off the timeline.
 */
#include "support/simulated_box.h"

#include "device/box_protocol.h"
#include "device/comms.h"
#include "support/bytes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Seconds. Times are sums of doubles, so an event due at the same moment as the clock can lie a
// rounding error after it and must still count as due.
constexpr double kEpsilon = 1e-9;
constexpr uint8_t kPadding = 0x5A;  // unused report bytes; the link must never read them
constexpr int32_t kPemFirmwareSize = 16256;

// Reading past the end gives 0, so expectedLength can look at length bytes of a message without
// checking its size first.
uint8_t at(const QByteArray& bytes, qsizetype i) {
    return i < bytes.size() ? static_cast<uint8_t>(bytes.at(i)) : 0;
}

// Targets count from 1, while the arrays of PEMs and RAM count from 0. A caller must rule out 0,
// the result for an unknown letter, before it subtracts 1 for an index.
int targetOf(uint8_t letter) {
    if (letter == BOX_TARGET_FUEL) return 1;
    if (letter == BOX_TARGET_IGNITION) return 2;
    return 0;
}

QByteArray one(uint8_t b) { return QByteArray(1, static_cast<char>(b)); }
QByteArray status(bool ok) { return one(ok ? BOX_STATUS_OK : BOX_STATUS_FAILED); }

// Gives exactly `size` bytes: a longer text loses its end, a shorter one gets zero bytes. Answers
// and record fields thus keep the length the host expects.
QByteArray fitted(QByteArray bytes, int size) {
    bytes = bytes.left(size);
    if (bytes.size() < size) bytes.append(QByteArray(size - bytes.size(), '\0'));
    return bytes;
}

}  // namespace

// The clock keeps the callback, which may outlive this box. The callback therefore holds only a
// weak pointer to the flag, and touches the box only while the flag exists and is true.
SimulatedBox::SimulatedBox(FakeClock& clock) : clock_(clock), alive_(std::make_shared<bool>(true)) {
    std::weak_ptr<bool> alive = alive_;
    clock_.OnTimeChanged([this, alive](double t) {
        if (auto a = alive.lock(); a && *a) onTimeChanged(t);
    });
    simTime_ = clock_.Elapsed();
}

SimulatedBox::~SimulatedBox() { *alive_ = false; }

// ---------------------------------------------------------------- timeline

double SimulatedBox::now() const { return running_ ? simTime_ : clock_.Elapsed(); }

// The sequence number breaks ties: events due at the same time run in the order they were
// scheduled. Reports of one message without a frame gap depend on this to arrive in order.
void SimulatedBox::schedule(double when, std::function<void()> action) {
    events_.emplace(std::make_pair(when, sequence_++), std::move(action));
}

// Runs the events due up to `t`, earliest first, with simTime_ at each event's own due time. When
// the clock jumps from 1.0 to 1.5, a tick due at 1.1 sees now() as 1.1, and a follow-up it
// schedules for 1.2 still runs in this same loop.
void SimulatedBox::runUntil(double t) {
    // An action may come back here, for example by moving the clock. The outer loop goes on with
    // the events, so the inner call must leave them alone.
    if (running_) return;
    running_ = true;
    while (!events_.empty() && events_.begin()->first.first <= t + kEpsilon) {
        auto it = events_.begin();
        simTime_ = std::max(simTime_, it->first.first);
        // The action is taken out and its entry erased before it runs, because the action itself
        // may add events to the map.
        std::function<void()> action = std::move(it->second);
        events_.erase(it);
        action();
    }
    simTime_ = std::max(simTime_, t);
    running_ = false;
}

void SimulatedBox::onTimeChanged(double t) { runUntil(t); }

// ---------------------------------------------------------------- USB side

bool SimulatedBox::usable() const { return plugged_ && !detached_ && hostOpen_ && handle_ != 0 && validHandle_ == handle_; }

// The timeline runs first, so that a replug or a return from the loader that is already due
// counts. Every attempt is counted, also a failed one, and reports left from the earlier
// connection are dropped.
HidStatus SimulatedBox::Open(uint16_t vendorId, uint16_t productId) {
    ++openAttempts_;
    runUntil(clock_.Elapsed());
    hostOpen_ = false;
    validHandle_ = 0;
    arrived_.clear();
    if (!plugged_ || detached_ || vendorId != BOX_VENDOR_ID || productId != BOX_PRODUCT_ID) return HidStatus::NotFound;
    hostOpen_ = true;
    // Unplugging and detaching clear validHandle_, so a handle from before stays unusable after
    // the box is back, until the host opens it again.
    validHandle_ = ++handle_;
    return HidStatus::Ok;
}

void SimulatedBox::Close() {
    hostOpen_ = false;
    validHandle_ = 0;
    arrived_.clear();
}

// The second runUntil lets through what the request scheduled for this very moment, so an answer
// without delay is already queued when Write returns.
HidStatus SimulatedBox::Write(const HidReport& report, int32_t) {
    runUntil(clock_.Elapsed());
    if (!usable()) return HidStatus::DeviceGone;
    reportsWritten_.push_back(report);
    receiveReport(report);
    runUntil(clock_.Elapsed());
    return HidStatus::Ok;
}

// Waiting costs no real time: the loop moves the fake clock to the next event or to the deadline,
// whichever comes first, and looks again. A timeout of 0 or less takes only what has arrived.
HidReadResult SimulatedBox::Read(HidReport& report, int32_t timeoutMs) {
    report.fill(0);
    runUntil(clock_.Elapsed());
    const double deadline = clock_.Elapsed() + std::max(timeoutMs, 0) / 1000.0;
    // Noted before any waiting, so the caller can tell a report that was already there from one
    // that came during this read.
    const bool queued = !arrived_.empty();
    for (;;) {
        // Checked on each pass and before the queue: an event run while waiting may unplug or
        // detach the box, and the read must then end as gone instead of timing out.
        if (!usable()) return {HidStatus::DeviceGone, 0};
        if (!arrived_.empty()) break;
        const double current = clock_.Elapsed();
        if (current >= deadline - kEpsilon) return {HidStatus::Timeout, 0};
        const double next = events_.empty() ? std::numeric_limits<double>::infinity() : events_.begin()->first.first;
        const double until = std::min(next, deadline);
        if (until > current) clock_.Advance(until - current);
        runUntil(std::max(until, clock_.Elapsed()));
    }
    const Outgoing out = arrived_.front();
    arrived_.pop_front();
    // Only the bytes sent are copied; after a report that was cut short, the rest of the caller's
    // report stays 0 from the fill above.
    std::copy_n(out.report.begin(), out.length, report.begin());
    return {HidStatus::Ok, out.length, queued};
}

void SimulatedBox::deliver(const Outgoing& report) {
    if (!usable()) return;  // nobody listens: the report is lost
    // A full queue loses the newest report and keeps the older ones. The lost one counts in
    // dropped_, not in reportsSent_.
    if (static_cast<int>(arrived_.size()) >= inputCapacity_) {
        ++dropped_;
        return;
    }
    arrived_.push_back(report);
    ++reportsSent_;
}

// Splits a message into reports and schedules each one. With a frameGap of 0.001 and no
// continuationDelay, the third report leaves 0.002 s after the first. A continuationDelay shifts
// the reports after the first together.
void SimulatedBox::sendFrames(const QByteArray& bytes, uint8_t firstType, double delay, double continuationDelay,
                              bool cutShort, double frameGap) {
    const qsizetype size = bytes.size();
    if (size == 0) return;
    // A cut message lacks just its last byte; the number of reports and their lengths follow from
    // `kept`.
    const qsizetype kept = cutShort ? size - 1 : size;
    const qsizetype reports = (size + BOX_REPORT_PAYLOAD - 1) / BOX_REPORT_PAYLOAD;
    const double start = now() + delay;
    // Reports sent one frame apart hold the endpoint from the first on until
    // the last has gone, continuations that come late included.
    const qsizetype sent = std::max<qsizetype>(1, std::min(reports, (kept + BOX_REPORT_PAYLOAD - 1) / BOX_REPORT_PAYLOAD));
    const uint64_t message = ++messages_;
    const double last = sent == 1 ? start : start + continuationDelay + static_cast<double>(sent - 1) * frameGap;
    for (qsizetype r = 0; r < reports; ++r) {
        const qsizetype from = r * BOX_REPORT_PAYLOAD;
        // A cut reply keeps its first report (it carries the type) but sends
        // no report beyond its last byte.
        if (r > 0 && from >= kept) break;
        Outgoing out;
        out.report.fill(kPadding);
        out.report[0] = 0;
        // The host tells the start of a message from its continuations by the type alone:
        // continuations carry the first type plus one.
        out.report[1] = r == 0 ? firstType : static_cast<uint8_t>(firstType + 1);
        const qsizetype count = std::min<qsizetype>(BOX_REPORT_PAYLOAD, size - from);
        for (qsizetype i = 0; i < count; ++i) out.report[static_cast<size_t>(2 + i)] = at(bytes, from + i);
        // The length counts the leading zero byte, the type and the message bytes left. A reply of
        // 5 bytes cut to 4 gives 6; a status of one byte cut to none gives 2, a report with its
        // type and no data.
        if (cutShort && kept < from + count) out.length = static_cast<int32_t>(2 + std::max<qsizetype>(kept - from, 0));
        const double when = r == 0 ? start : start + continuationDelay + static_cast<double>(r) * frameGap;
        const bool more = frameGap > 0 && r + 1 < sent;
        schedule(when, [this, out, message, more, last, powerUps = powerUps_] {
            // A box unplugged meanwhile lost what it had still to send.
            if (powerUps == powerUps_) deliver(out);
            // The entry is kept up even when the report itself was lost through an unplug;
            // otherwise deliverPushed would go on waiting for a message that is over.
            if (more) sending_[message] = last;
            else sending_.erase(message);
        });
    }
}

void SimulatedBox::deliverPushed(const Outgoing& report) {
    // A report queued while the endpoint sends the reports of a message goes
    // out after the last of them.
    double busyUntil = -1;
    for (const auto& [message, last] : sending_) busyUntil = std::max(busyUntil, last);
    if (busyUntil < 0) {
        deliver(report);
        return;
    }
    // Tries again instead of delivering outright, because another message may hold the endpoint by
    // then. At equal times the message's last report was scheduled earlier, so it goes out and
    // clears its entry before this event runs.
    schedule(std::max(busyUntil, now()), [this, report] { deliverPushed(report); });
}

void SimulatedBox::reply(QByteArray bytes, uint8_t firstType, bool toRequest) {
    // The box works on one request at a time: it starts on a request once it
    // has answered the one before (an answer held up on its way, a late
    // fault, holds nothing up).
    double delay = replyDelay_ + roundTrip_;
    if (toRequest) {
        // A slow answer holds up the answers after it. The answer goes a
        // round trip after the box has done with the request, reckoned from
        // that time, so that answers one after another never change places
        // by a rounding.
        const double begin = std::max(now(), answeredAt_);
        // With no jitter and a round trip of 0.01, a request at 1.000 that takes 0.03 is done at
        // 1.030 and answered at 1.040. A quick request at 1.005 begins only at 1.030, so its
        // answer is also due at 1.040 and follows the first by its sequence number.
        answeredAt_ = begin + replyDelay_ + jitterNow();
        delay = answeredAt_ + roundTrip_ - now();
    }
    double continuationDelay = 0;
    bool cutShort = false;
    if (activeFault_) {
        switch (activeFault_->fault) {
        // The handler has already done the work, so a write without an answer may still be stored.
        // LostRequest differs: there the request never reaches a handler.
        case BoxFault::NoReply: return;
        case BoxFault::WrongStatus:
            // Replaces the last byte whatever it means: in an answer that ends with a status this
            // turns success into failure, in one without a status it changes data.
            if (!bytes.isEmpty()) bytes[bytes.size() - 1] = static_cast<char>(BOX_STATUS_FAILED);
            break;
        case BoxFault::ShortReply: cutShort = true; break;
        case BoxFault::LateReply: delay += activeFault_->seconds; break;
        case BoxFault::LateContinuation: continuationDelay = activeFault_->seconds; break;
        default: break;
        }
    }
    sendFrames(bytes, firstType, delay, continuationDelay, cutShort, replyFrameGap_);
}

// Seeding here makes the delays repeatable: setting the same jitter again starts the same row of
// draws from its beginning.
void SimulatedBox::SetRoundTripJitter(std::optional<RoundTripJitter> jitter) {
    jitter_ = jitter;
    if (jitter_) jitterDraws_.seed(jitter_->seed);
}

double SimulatedBox::jitterNow() {
    if (!jitter_) return 0;
    const RoundTripJitter& j = *jitter_;
    if (j.slowOneIn > 0 && std::uniform_int_distribution<int>(1, j.slowOneIn)(jitterDraws_) == 1) {
        std::uniform_real_distribution<double> slow(j.slowMin, std::max(j.slowMin, j.slowMax));
        return std::max(0.0, slow(jitterDraws_) - roundTrip_);
    }
    // Ordinary jitter comes in whole milliseconds: a spread of 0.003 draws 0, 1, 2 or 3. The small
    // addition keeps a product just below a whole number from being floored to the one before.
    const int frames = static_cast<int>(std::floor(std::max(j.spread, 0.0) * 1000 + 1e-9));
    return 0.001 * std::uniform_int_distribution<int>(0, frames)(jitterDraws_);
}

// The first rule that fits wins, in the order of injection, and is used up by one; a negative
// count never runs out. Unplug rules are asked for separately because they act on a message's
// first report, the others on the whole message.
std::optional<SimulatedBox::FaultRule> SimulatedBox::takeFault(std::vector<FaultRule>& rules, const QByteArray& bytes,
                                                                bool unplugOnly) {
    for (FaultRule& rule : rules) {
        if (rule.times == 0 || (rule.fault == BoxFault::Unplug) != unplugOnly) continue;
        if (!bytes.startsWith(rule.prefix)) continue;
        if (rule.times > 0) --rule.times;
        return rule;
    }
    return std::nullopt;
}

SimulatedBox::Outgoing SimulatedBox::makeReport(uint8_t type, const QByteArray& payload, int32_t length) {
    Outgoing out;
    out.report.fill(kPadding);
    out.report[0] = 0;
    out.report[1] = type;
    for (qsizetype i = 0; i < payload.size() && i < BOX_REPORT_PAYLOAD; ++i)
        out.report[static_cast<size_t>(2 + i)] = static_cast<uint8_t>(payload.at(i));
    // At least one byte and at most a whole report, so Read can copy this length without running
    // over its buffer.
    out.length = std::clamp(length, 1, HID_REPORT_SIZE);
    return out;
}

void SimulatedBox::PushReport(uint8_t type, const QByteArray& payload) {
    runUntil(clock_.Elapsed());
    deliverPushed(makeReport(type, payload));
}

// The payload is fixed now, not when the report goes out. A negative delay counts as none, and the
// report may still wait for a message being sent.
void SimulatedBox::PushReportLater(double delay, uint8_t type, const QByteArray& payload, int32_t length) {
    runUntil(clock_.Elapsed());
    const Outgoing out = makeReport(type, payload, length);
    schedule(now() + std::max(delay, 0.0), [this, out] { deliverPushed(out); });
}

void SimulatedBox::StartStuckStream(uint8_t type, double interval, const QByteArray& payload) {
    runUntil(clock_.Elapsed());
    // An interval of 0 would never let runUntil end, as each tick would schedule another due at
    // the same moment; hence the floor of a millisecond.
    stuckTick(stuckGeneration_, makeReport(type, payload), std::max(interval, 0.001));
}

// Ticks already on the timeline carry the old generation and end without sending or scheduling
// another.
void SimulatedBox::StopStuckStream() { ++stuckGeneration_; }

void SimulatedBox::stuckTick(uint64_t generation, Outgoing report, double interval) {
    if (generation != stuckGeneration_ || !plugged_) return;
    deliver(report);
    schedule(now() + interval, [this, generation, report, interval] { stuckTick(generation, report, interval); });
}

// Loses what the box had queued and, through powerUps_, what it had still to send. Ignition, PEMs
// and ECU RAM stay as they are. The host must open the box again after Replug.
void SimulatedBox::Unplug() {
    plugged_ = false;
    ++powerUps_;
    answeredAt_ = 0;
    ++stuckGeneration_;
    validHandle_ = 0;
    arrived_.clear();
}

void SimulatedBox::Replug() { plugged_ = true; }

// ---------------------------------------------------------------- messages

int SimulatedBox::expectedLength(const QByteArray& m) const {
    const uint8_t c = at(m, 0);
    // The first bytes of a firmware block and of a restart are known in both modes; the other
    // normal commands have their lengths only outside the loader.
    if (!loader_ || c == BOX_CMD_FIRMWARE_BLOCK_1 || c == BOX_CMD_RESTART_1) {
        switch (c) {
        case BOX_CMD_PING:
        case BOX_CMD_VERSION:
        case BOX_CMD_PERIOD:
        case BOX_CMD_IGNITION:
        case BOX_CMD_SCAN_RESULT:
        case BOX_CMD_END_SCAN:
        case BOX_CMD_RESET_O2:
        case BOX_CMD_PEM_VERSION: return 1;
        case BOX_CMD_ANALOG:
        case BOX_CMD_MODE:
        case BOX_CMD_START_SCAN:
        case BOX_CMD_SELECT_PEM:
        case BOX_CMD_CHECK_ECU:
        case BOX_CMD_RESTART_1: return 2;
        case BOX_CMD_FILTER:
        case BOX_CMD_ENTER_LOADER:
        case BOX_CMD_RELEASE_PEM:
        case BOX_CMD_ARM_PEM_FIRMWARE:
        case BOX_CMD_READ_PEM_BLOCK: return 3;
        case BOX_CMD_READ_VARIABLE: return 4;
        case BOX_CMD_READ_MEMORY:
        case BOX_CMD_READ_RUNNING_PEM: return 5;
        // The count comes high byte first: count bytes 1 and 4 mean 260 data bytes, so the message
        // is 265 bytes long with its command, address and count.
        case BOX_CMD_WRITE_MEMORY: return 5 + at(m, 3) * 256 + at(m, 4);
        case BOX_CMD_WRITE_RUNNING_PEM: return 5 + at(m, 4);
        // The command and two address bytes, then the block, then its two CRC bytes.
        case BOX_CMD_WRITE_PEM_BLOCK: return 3 + BOX_PEM_BLOCK_SIZE + 2;
        case BOX_CMD_FIRMWARE_BLOCK_1: return 2 + BOX_FIRMWARE_BLOCK_SIZE + 2;
        case BOX_CMD_LIVE:
            if (at(m, 1) == BOX_LIVE_CONFIGURE) return 3 + 2 * at(m, 2);
            if (at(m, 1) == BOX_LIVE_RATE) return 3;
            return 2;
        default: break;
        }
    }
    if (loader_ && c == static_cast<uint8_t>(BOX_LOADER_HANDSHAKE[0])) return 4;
    return 32;  // unknown: the first report is all there is
}

// Builds a message from its first report and the continuations after it, until expectedLength is
// reached. The padding behind the message in its last report is cut off.
void SimulatedBox::receiveReport(const HidReport& report) {
    if (report[1] == BOX_CONTINUATION_MARK) {
        if (!pendingActive_) return;  // a stray continuation
        pending_.append(reinterpret_cast<const char*>(report.data() + 2), HID_REPORT_SIZE - 2);
    } else {
        // A new first report ends an unfinished message. The journal keeps that one marked as
        // incomplete, so it shows up there but not in CountRequests or LastRequest.
        if (pendingActive_) journal_.push_back({now(), pending_, false});
        pending_ = QByteArray(reinterpret_cast<const char*>(report.data() + 1), HID_REPORT_SIZE - 1);
        pendingActive_ = true;
        // The write that sets off the unplug still returns Ok, since Write checked the handle
        // before; the loss shows at the host's next call.
        if (const auto unplug = takeFault(faults_, pending_, true)) {
            Unplug();
            if (unplug->seconds > 0) schedule(now() + unplug->seconds, [this] { Replug(); });
        }
    }
    const int needed = expectedLength(pending_);
    if (pending_.size() >= needed) {
        const QByteArray message = pending_.left(needed);
        pendingActive_ = false;
        pending_.clear();
        finishMessage(message);
    }
}

void SimulatedBox::finishMessage(const QByteArray& message) {
    // The order matters: an action finds its own request at the end of the journal, and a fault it
    // injects can still strike this request, because the fault is picked after the actions.
    journal_.push_back({now(), message, true});
    for (const auto& [prefix, action] : requestActions_)
        if (message.startsWith(prefix)) action();
    activeFault_ = takeFault(faults_, message, false);
    // The request is in the journal and has used up its fault, but it changes nothing in the box
    // and gets no answer.
    if (activeFault_ && activeFault_->fault == BoxFault::LostRequest) {
        activeFault_.reset();
        return;
    }
    if (loader_)
        handleLoader(message);
    else
        handleNormal(message);
    // The fault belongs to this one message; left in place, it would also strike later answers.
    activeFault_.reset();
}

bool SimulatedBox::crcCorrupted() const { return activeFault_ && activeFault_->fault == BoxFault::BadCrc; }

// For a write that is confirmed though the PEM keeps its old bytes, which only reading back
// reveals.
bool SimulatedBox::stored() const { return !(activeFault_ && activeFault_->fault == BoxFault::NotStored); }

SimulatedBox::RunningPemRequest SimulatedBox::runningPemRequest(const QByteArray& m) const {
    RunningPemRequest r;
    r.target = targetOf(at(m, 1));
    r.address = at(m, 2) * 256 + at(m, 3);
    r.count = at(m, 4);
    // The range may end exactly at the end of the PEM. An ECU that is held, still booting or
    // without power makes the request fail too.
    r.ok = r.target != 0 && EcuRunning(r.target) && r.address + r.count <= BOX_PEM_SIZE;
    return r;
}

void SimulatedBox::handleNormal(const QByteArray& m) {
    const uint8_t c = at(m, 0);
    switch (c) {
    case BOX_CMD_PING: reply(one(BOX_PING_ANSWER)); return;
    case BOX_CMD_VERSION: reply(fitted(version_, 8)); return;
    case BOX_CMD_WRITE_MEMORY: {
        const int address = at(m, 1) * 256 + at(m, 2);
        const int count = at(m, 3) * 256 + at(m, 4);
        // Addresses wrap at 0x10000: two bytes written at 0xFFFF go to 0xFFFF and 0. The message
        // is long enough for every m.at, as it was finished only with all its data.
        for (int i = 0; i < count; ++i) memory_[(address + i) & 0xFFFF] = m.at(5 + i);
        reply(status(true));
        return;
    }
    case BOX_CMD_READ_MEMORY: {
        const int address = at(m, 1) * 256 + at(m, 2);
        const int count = at(m, 3) * 256 + at(m, 4);
        QByteArray out;
        for (int i = 0; i < count; ++i) out.append(memory_.at((address + i) & 0xFFFF));
        reply(out + status(true));
        return;
    }
    case BOX_CMD_ANALOG: {
        const int channel = at(m, 1);
        const uint16_t v = channel < 8 ? analog_[static_cast<size_t>(channel)] : 0;
        reply(QByteArray() + char(v & 0xFF) + char(v >> 8));
        return;
    }
    case BOX_CMD_PERIOD: reply(QByteArray() + char(period_ & 0xFF) + char((period_ >> 8) & 0xFF) + char(period_ >> 16)); return;
    case BOX_CMD_FILTER: {
        const int channel = at(m, 1);
        if (channel < 8) filters_[static_cast<size_t>(channel)] = at(m, 2);
        reply(status(channel < 8));
        return;
    }
    case BOX_CMD_MODE:
        modeLetter_ = at(m, 1);
        reply(status(true));
        return;
    // A failed status is the ordinary answer for an ignition that is off, not an error.
    case BOX_CMD_IGNITION: reply(status(ignitionOn_)); return;
    case BOX_CMD_START_SCAN:
        scanActive_ = true;
        scanMask_ = at(m, 1);
        // Only ECUs that boot after this are caught, in powerUpPem; one that is already running is
        // not. The ignition therefore has to come on after the scan has started.
        scanResult_ = 0;
        reply(status(true));
        return;
    case BOX_CMD_SCAN_RESULT: reply(one(scanResult_)); return;
    case BOX_CMD_END_SCAN:
        scanActive_ = false;
        reply(status(true));
        return;
    case BOX_CMD_SELECT_PEM: {
        const int t = targetOf(at(m, 1));
        // Selecting needs a PEM held by a scan. Ending the scan does not let it go, so selecting
        // works after that as well.
        const bool ok = t != 0 && pems_[t - 1].present && held_[t - 1];
        if (ok) selected_ = t;
        reply(status(ok));
        return;
    }
    case BOX_CMD_RELEASE_PEM: {
        const bool ok = selected_ != 0 && at(m, 1) == BOX_RELEASE_CODE_1 && at(m, 2) == BOX_RELEASE_CODE_2;
        if (ok) {
            // The ECU counts as booted since the scan caught it, so with the ignition on it runs
            // at once when the hold ends.
            held_[static_cast<size_t>(selected_ - 1)] = false;
            selected_ = 0;
        }
        reply(status(ok));
        return;
    }
    case BOX_CMD_WRITE_PEM_BLOCK: {
        // Low byte first here, but high byte first in the read request below: address 0x0140 is
        // sent as 40 01 for writing and as 01 40 for reading.
        const int address = at(m, 1) + 256 * at(m, 2);
        // The CRC is taken over address, data and the CRC sent with them, without the command
        // byte; a matching block leaves 0.
        const bool crcOk = DirectCrc(m.mid(1, 2 + BOX_PEM_BLOCK_SIZE + 2)) == 0 && !crcCorrupted();
        const bool ok = crcOk && selected_ != 0 && address + BOX_PEM_BLOCK_SIZE <= BOX_PEM_SIZE;
        if (ok && stored()) pems_[static_cast<size_t>(selected_ - 1)].content.replace(address, BOX_PEM_BLOCK_SIZE, m.mid(3, BOX_PEM_BLOCK_SIZE));
        reply(status(ok));
        return;
    }
    case BOX_CMD_READ_PEM_BLOCK: {
        const int address = at(m, 1) * 256 + at(m, 2);
        const bool ok = selected_ != 0 && address + BOX_PEM_BLOCK_SIZE <= BOX_PEM_SIZE;
        // A refused read still sends a whole block, of zeros, so the answer keeps its length and
        // its last byte can carry the failure.
        const QByteArray data = ok ? pems_[static_cast<size_t>(selected_ - 1)].content.mid(address, BOX_PEM_BLOCK_SIZE)
                                   : QByteArray(BOX_PEM_BLOCK_SIZE, '\0');
        // Covers the address too, low byte first as in a block write, although the request brought
        // it high byte first.
        uint16_t crc = DirectCrc(QByteArray() + char(address & 0xFF) + char(address >> 8) + data);
        if (crcCorrupted()) crc ^= 0x00FF;
        reply(data + char(crc & 0xFF) + char(crc >> 8) + status(ok));
        return;
    }
    case BOX_CMD_PEM_VERSION:
        reply(selected_ != 0 ? fitted(pems_[static_cast<size_t>(selected_ - 1)].firmwareVersion, 5)
                             : QByteArray(5, '\0'));
        return;
    case BOX_CMD_ARM_PEM_FIRMWARE: {
        const bool ok = selected_ != 0 && at(m, 1) == BOX_PEM_FIRMWARE_GUARD[0] && at(m, 2) == BOX_PEM_FIRMWARE_GUARD[1];
        if (ok) {
            const int t = selected_;
            Pem& pem = pems_[static_cast<size_t>(t - 1)];
            // The new firmware is the start of what was written to the PEM as content, so the host
            // must write it there before it arms the update.
            pem.firmware = pem.content.left(kPemFirmwareSize);
            pem.firmwareVersion = pem.versionAfterFirmwareUpdate;
            selected_ = 0;
            // The PEM is no longer held or selected and boots after flashing. If a scan for it is
            // still active, that boot catches it again, and the host has to select it anew.
            powerUpPem(t, now() + pem.flashTime + pem.scanDelay);
        }
        reply(status(ok));
        return;
    }
    case BOX_CMD_WRITE_RUNNING_PEM: {
        const RunningPemRequest r = runningPemRequest(m);
        if (r.ok && stored()) pems_[static_cast<size_t>(r.target - 1)].content.replace(r.address, r.count, m.mid(5, r.count));
        // The box writes into a running PEM between the ECU's own accesses.
        replyDelay_ = r.count * 0.003;
        reply(status(r.ok));
        // Every answer adds replyDelay_, so it must not outlast this one. A write of 16 bytes
        // takes 0.048 s, and a read of as many, at 0.002 s a byte, 0.032 s.
        replyDelay_ = 0;
        return;
    }
    case BOX_CMD_READ_RUNNING_PEM: {
        const RunningPemRequest r = runningPemRequest(m);
        const QByteArray data =
            r.ok ? pems_[static_cast<size_t>(r.target - 1)].content.mid(r.address, r.count) : QByteArray(r.count, '\0');
        replyDelay_ = r.count * 0.002;
        reply(data + status(r.ok));
        replyDelay_ = 0;
        return;
    }
    case BOX_CMD_READ_VARIABLE: {
        const int t = targetOf(at(m, 1));
        if (t == 0 || !EcuRunning(t)) return;  // the ECU does not answer, so neither does the box
        reply(Ram(t, at(m, 2), at(m, 3)));
        return;
    }
    case BOX_CMD_CHECK_ECU: {
        const int t = targetOf(at(m, 1));
        reply(status(t != 0 && EcuRunning(t)));
        return;
    }
    case BOX_CMD_RESET_O2: {
        const bool ok = EcuRunning(1);
        if (ok) ++o2Resets_;
        reply(status(ok));
        return;
    }
    case BOX_CMD_LIVE: handleLive(m); return;
    case BOX_CMD_ENTER_LOADER:
        // The command gets no answer either way: with the right guard bytes the host sees the box
        // leave the bus, with wrong ones nothing happens.
        if (at(m, 1) == BOX_LOADER_GUARD[0] && at(m, 2) == BOX_LOADER_GUARD[1])
            detach(reenumerationTime_, [] {}, true);
        return;
    default: return;  // unknown requests get no answer
    }
}

void SimulatedBox::handleLoader(const QByteArray& m) {
    const uint8_t c = at(m, 0);
    if (m == QByteArray(BOX_LOADER_HANDSHAKE, 4)) {
        // A handshake starts a transfer: the blocks taken before it are dropped.
        firmwareBlocks_.clear();
        reply(one(BOX_LOADER_ANSWER));
    } else if (c == BOX_CMD_FIRMWARE_BLOCK_1 && at(m, 1) == BOX_CMD_FIRMWARE_BLOCK_2) {
        // The check begins behind the two command bytes and runs through the block and its CRC,
        // which together leave 0 when they match.
        const bool ok = DirectCrc(m.mid(2)) == 0 && !crcCorrupted();
        // Blocks carry no address here; their order of arrival is their place in the image. A
        // refused block is not kept, so the host can send it again without doubling it.
        if (ok) firmwareBlocks_.push_back(m.mid(2, BOX_FIRMWARE_BLOCK_SIZE));
        reply(status(ok));
    } else if (c == BOX_CMD_RESTART_1 && at(m, 1) == BOX_CMD_RESTART_2) {
        reply(one(BOX_RESTART_ANSWER));
        // The new version shows only once the box is back on the bus, in its normal firmware.
        detach(restartTime_, [this] { version_ = versionAfterUpgrade_; }, false);
    }
    // The loader ignores everything else.
}

void SimulatedBox::handleLive(const QByteArray& m) {
    switch (at(m, 1)) {
    case BOX_LIVE_CONFIGURE: {
        const int n = at(m, 2);
        liveAddresses_.clear();
        liveSizes_.clear();
        // Address and size come as pairs behind the count. The two lists are filled together, so
        // that the same index in both belongs to one field of the record.
        for (int i = 0; i < n; ++i) {
            liveAddresses_.append(m.at(3 + 2 * i));
            liveSizes_.append(m.at(4 + 2 * i));
        }
        reply(status(true));
        return;
    }
    case BOX_LIVE_RATE: {
        const bool ok = at(m, 2) > 0;
        if (ok) rate_ = at(m, 2);
        reply(status(ok));
        return;
    }
    case BOX_LIVE_START: {
        reply(status(true));
        streaming_ = true;
        firstRecordSent_ = false;
        ticksDone_ = 0;
        lastKeepAlive_ = now();
        const uint64_t generation = ++streamGeneration_;
        // A new generation ends the ticks of a stream that was already running, so starting twice
        // does not sample twice. The first sample comes startOffset_ periods after the start.
        schedule(now() + startOffset_ * samplePeriod(), [this, generation] { streamTick(generation); });
        return;
    }
    case BOX_LIVE_STOP:
        streaming_ = false;
        ++streamGeneration_;
        reply(status(true));
        return;
    case BOX_LIVE_KEEPALIVE:
        // Confirmed only while the stream runs: a stream that ended (for want
        // of keep-alives, or with the ignition) is not kept alive by it.
        lastKeepAlive_ = now();
        reply(status(streaming_));
        return;
    // A single sample has the fields alone, without the period count and counter that streamTick
    // appends.
    case BOX_LIVE_SAMPLE: reply(SampleNow(), BOX_DATALOG_FIRST); return;
    default: return;
    }
}

void SimulatedBox::streamTick(uint64_t generation) {
    if (generation != streamGeneration_ || !streaming_) return;
    // Without keep-alives the stream ends with no message to the host. A timeout of 0 turns this
    // check off.
    if (keepAliveTimeout_ > 0 && now() - lastKeepAlive_ > keepAliveTimeout_ + kEpsilon) {
        streaming_ = false;
        return;
    }
    const uint32_t periodsSinceStart = startOffset_ + ticksDone_;
    ++ticksDone_;
    const auto fault = takeFault(streamFaults_, QByteArray(), false);
    sampledWithIgnitionOn_.push_back(ignitionOn_);
    // Runs before the sample is taken, so the callback can still set the values that this record
    // will carry, and it runs for samples that are never sent too.
    if (onStreamSample_) onStreamSample_(now());
    if (!fault || fault->fault != BoxFault::NoReply) {
        QByteArray record = SampleNow();
        // Only the first record sent tells how many periods have passed since the start, up to
        // 255; later ones carry 0. With a startOffset_ of 1 and the first two records lost, the
        // third tick sends 1 + 2 = 3.
        record.append(static_cast<char>(firstRecordSent_ ? 0 : std::min<uint32_t>(periodsSinceStart, 255)));
        record.append(static_cast<char>(counter_ & 0xFF));
        record.append(static_cast<char>((counter_ >> 8) & 0xFF));
        record.append(static_cast<char>((counter_ >> 16) & 0xFF));
        activeFault_ = fault;
        replyFrameGap_ = streamFrameGap_;
        // Not an answer to a request, so the record neither waits for the box's work on requests
        // nor holds up their answers. The stream's fault reaches it through activeFault_.
        reply(record, BOX_DATALOG_FIRST, false);
        replyFrameGap_ = 0;
        activeFault_.reset();
        firstRecordSent_ = true;
    }
    // Counts samples, sent or not, so a lost record leaves a gap the host can see. It wraps after
    // 24 bits, the three bytes a record has for it, and a new start does not reset it.
    counter_ = (counter_ + 1) & 0xFFFFFF;
    // now() is this tick's due time, not the clock's, so the samples keep an even spacing however
    // far the clock jumps.
    schedule(now() + samplePeriod(), [this, generation] { streamTick(generation); });
}

// Samples count from 1, over all the box's streams and with the unsent ones included. A number
// outside the range gives false.
bool SimulatedBox::SampledWithIgnitionOn(int32_t sample) const {
    return sample >= 1 && static_cast<size_t>(sample) <= sampledWithIgnitionOn_.size() &&
           sampledWithIgnitionOn_[static_cast<size_t>(sample - 1)];
}

// ---------------------------------------------------------------- PEMs, ECUs, ignition

SimulatedBox::Pem& SimulatedBox::PEM(int target) { return pems_[static_cast<size_t>(std::clamp(target, 1, 2) - 1)]; }

// Addresses wrap within the ECU's 256 bytes, here and in Ram. A target other than 1 or 2 is taken
// as the nearer of the two.
void SimulatedBox::SetRam(int target, uint8_t address, const QByteArray& bytes) {
    auto& ram = ram_[static_cast<size_t>(std::clamp(target, 1, 2) - 1)];
    for (qsizetype i = 0; i < bytes.size(); ++i) ram[(address + i) & 0xFF] = static_cast<uint8_t>(bytes.at(i));
}

QByteArray SimulatedBox::Ram(int target, uint8_t address, int count) const {
    const auto& ram = ram_[static_cast<size_t>(std::clamp(target, 1, 2) - 1)];
    QByteArray out;
    for (int i = 0; i < count; ++i) out.append(static_cast<char>(ram[(address + i) & 0xFF]));
    return out;
}

void SimulatedBox::SetBit(int target, int bit, bool on) {
    auto& ram = ram_[static_cast<size_t>(std::clamp(target, 1, 2) - 1)];
    // Bits are numbered from byte 0x20 on: bit 13 is in byte 0x20 + 1 = 0x21, with the mask 1 <<
    // 5.
    uint8_t& byte = ram[(0x20 + bit / 8) & 0xFF];
    const uint8_t mask = static_cast<uint8_t>(1u << (bit & 7));
    byte = on ? (byte | mask) : (byte & ~mask);
}

void SimulatedBox::SetRamAtPowerUp(int target, uint8_t address, const QByteArray& bytes) {
    // Keyed by address: a second call for the same address replaces the first. The bytes reach the
    // RAM only when the ignition next comes on.
    ramAtPowerUp_[static_cast<size_t>(std::clamp(target, 1, 2) - 1)][address] = bytes;
}

bool SimulatedBox::EcuRunning(int target) const {
    if (target != 1 && target != 2) return false;
    const size_t i = static_cast<size_t>(target - 1);
    return ignitionOn_ && pems_[i].present && booted_[i] && !held_[i];
}

bool SimulatedBox::PemHeld(int target) const {
    return (target == 1 || target == 2) && held_[static_cast<size_t>(target - 1)];
}

// Starts a PEM afresh: its ECU counts as stopped until `bootAt`, an absolute time. The new
// generation makes a boot scheduled earlier for this PEM void.
void SimulatedBox::powerUpPem(int target, double bootAt) {
    const size_t i = static_cast<size_t>(target - 1);
    booted_[i] = false;
    held_[i] = false;
    const uint64_t generation = ++bootGeneration_[i];
    schedule(bootAt, [this, target, i, generation] {
        if (generation != bootGeneration_[i] || !ignitionOn_ || !pems_[i].present) return;
        booted_[i] = true;
        const uint8_t bit = static_cast<uint8_t>(1u << i);
        // The scan catches the ECU at the moment it boots, so a wanted one never runs in between;
        // it stays held until it is released or loses power.
        if (scanActive_ && (scanMask_ & bit)) {
            scanResult_ |= bit;
            held_[i] = true;
        }
        (void)target;
    });
}

void SimulatedBox::applyIgnition(bool on) {
    // Switching on what is already on must not restart the ECUs or write their power-up RAM again.
    if (on == ignitionOn_) return;
    ignitionOn_ = on;
    if (on) {
        for (int t = 1; t <= 2; ++t) {
            // Only the bytes set for power-up are written; the rest of the RAM keeps what it had.
            // This happens before the ECUs boot, so a record never shows old values from a running
            // ECU.
            for (const auto& [address, bytes] : ramAtPowerUp_[static_cast<size_t>(t - 1)]) SetRam(t, address, bytes);
        }
        for (int t = 1; t <= 2; ++t) powerUpPem(t, now() + pems_[static_cast<size_t>(t - 1)].scanDelay);
    } else {
        for (size_t i = 0; i < 2; ++i) {
            booted_[i] = false;
            held_[i] = false;
            // Voids a boot still on the timeline. Otherwise a short off and on during booting
            // would let the ECU start at the earlier time instead of a whole scanDelay after power
            // came back.
            ++bootGeneration_[i];
        }
        selected_ = 0;
        // The data log ends with the ECUs; what it sent stays with the host.
        streaming_ = false;
        ++streamGeneration_;
    }
}

void SimulatedBox::SetIgnition(bool on) {
    // Events due before this moment must still see the ignition as it was, so they run first.
    runUntil(clock_.Elapsed());
    applyIgnition(on);
}

void SimulatedBox::ScheduleIgnition(double when, bool on) {
    // `when` is a time on the box's timeline, not a delay; the change takes effect in order with
    // the reports and boots scheduled around it.
    schedule(when, [this, on] { applyIgnition(on); });
}

// ---------------------------------------------------------------- inputs and samples

void SimulatedBox::SetAnalog(int channel, uint16_t value) {
    if (channel >= 0 && channel < 8) analog_[static_cast<size_t>(channel)] = value;
}

uint8_t SimulatedBox::ChannelFilter(int channel) const {
    return (channel >= 0 && channel < 8) ? filters_[static_cast<size_t>(channel)] : 0;
}

int32_t SimulatedBox::RecordSize() const {
    int32_t size = 0;
    // The bytes of one record's fields as configured; a streamed record is four bytes longer.
    for (const char s : liveSizes_) size += static_cast<uint8_t>(s);
    return size;
}

QByteArray SimulatedBox::sourceBytes(uint8_t code, int size) const {
    // A value set by a test for a source goes before the box's own inputs.
    if (auto it = boxSources_.find(code); it != boxSources_.end()) return fitted(it->second, size);
    auto word = [&](uint16_t v) { return fitted(QByteArray() + char(v & 0xFF) + char(v >> 8), size); };
    // Sources 5 to 8 are the analog channels 2 to 5, so source 8 reads channel 5.
    if (code >= 5 && code <= 8) return word(analog_[static_cast<size_t>(code - 3)]);
    if (code == 11) return word(analog_[0]);
    if (code == 3) return fitted(QByteArray() + char(period_ & 0xFF) + char((period_ >> 8) & 0xFF) + char(period_ >> 16), size);
    if (code == 1) return fitted(one(ignitionOn_ ? 1 : 0), size);
    return QByteArray(size, '\0');
}

// Reads the configured fields in order. Addresses 0x11 and 0x12 switch the following fields to the
// fuel or the ignition ECU: with 0x11, 0x30, 8 the record holds the fuel ECU's running flag, its
// RAM from 0x30 and the box's analog channel 5. Sources 5 to 8 and 11 are read from the box under
// either ECU, so RAM at those addresses cannot be a field.
QByteArray SimulatedBox::SampleNow() const {
    int context = 0;  // 0 box, 1 fuel ECU, 2 ignition ECU
    QByteArray record;
    for (qsizetype k = 0; k < liveAddresses_.size() && k < liveSizes_.size(); ++k) {
        const uint8_t address = at(liveAddresses_, k);
        const int size = at(liveSizes_, k);
        if (address == 0x11 || address == 0x12) {
            context = address == 0x11 ? 1 : 2;
            record.append(fitted(one(EcuRunning(context) ? 1 : 0), size));
        } else if (context == 0 || (address >= 5 && address <= 8) || address == 11) {
            record.append(sourceBytes(address, size));
        } else {
            record.append(Ram(context, address, size));
        }
    }
    return record;
}

// ---------------------------------------------------------------- loader and re-enumeration

void SimulatedBox::detach(double comeBackAfter, std::function<void()> onReturn, bool toLoader) {
    // The box lets its last report go, then drops off the bus and enumerates
    // again in its new firmware.
    schedule(now() + 0.01, [this, comeBackAfter, onReturn, toLoader] {
        // From here on Open finds no box and the old handle is gone, while reports queued but not
        // yet read are lost, as with an unplug.
        detached_ = true;
        validHandle_ = 0;
        arrived_.clear();
        streaming_ = false;
        ++streamGeneration_;
        loader_ = toLoader;
        schedule(now() + comeBackAfter, [this, onReturn] {
            detached_ = false;
            onReturn();
        });
    });
}

QByteArray SimulatedBox::LoaderContent() const {
    QByteArray content;
    // In order of acceptance, and without the CRC bytes, which were cut off when the block was
    // kept.
    for (const QByteArray& block : firmwareBlocks_) content.append(block);
    return content;
}

// ---------------------------------------------------------------- journal and faults

QByteArray SimulatedBox::LastRequest() const {
    for (auto it = journal_.rbegin(); it != journal_.rend(); ++it)
        if (it->complete) return it->bytes;
    return {};
}

int SimulatedBox::CountRequests(const QByteArray& prefix) const {
    // Unfinished messages do not count. An empty prefix fits every request, so it gives the number
    // of all complete ones.
    return static_cast<int>(std::count_if(journal_.begin(), journal_.end(), [&](const BoxRequest& r) {
        return r.complete && r.bytes.startsWith(prefix);
    }));
}

void SimulatedBox::OnRequest(const QByteArray& prefix, std::function<void()> action) {
    // Clearing the journal or the faults leaves the actions in place, so whatever an action refers
    // to must live as long as requests can come.
    requestActions_.emplace_back(prefix, std::move(action));
}

void SimulatedBox::ClearJournal() {
    journal_.clear();
    reportsWritten_.clear();
    reportsSent_ = 0;
}

// Adds up the reports, both ways, of an upload in which each step is done once: a single question
// for the scan result and no block repeated. That makes it a lower bound to compare a real
// upload's count with.
int32_t Box_MinimumUploadReports(int32_t blocks, bool readBack) {
    auto exchange = [](int32_t request, int32_t reply) { return Box_RequestReports(request) + Box_ReplyReports(reply); };
    const int32_t ignition = exchange(1, 1);
    const int32_t scan = exchange(2, 1) + exchange(1, 1) + exchange(1, 1);
    const int32_t select = exchange(2, 1);
    const int32_t version = exchange(1, 5);
    const int32_t block = exchange(3 + BOX_PEM_BLOCK_SIZE + 2, 1);
    // The answer is the block, two CRC bytes and the status.
    const int32_t blockRead = exchange(3, BOX_PEM_BLOCK_SIZE + 2 + 1);
    const int32_t release = exchange(3, 1);
    return ignition + scan + select + version + blocks * block + (readBack ? blocks * blockRead : 0) + release;
}

namespace {
// Rounds rather than cuts, since a time such as 0.015 times 1000 may come out just below 15.
std::string milliseconds(double seconds) { return std::to_string(std::lround(seconds * 1000)); }
}  // namespace

std::string SimulatedBox_RoundTripName(double seconds) { return "round trip " + milliseconds(seconds) + " ms"; }

// GoogleTest takes only letters, digits and underscores in parameter names, so this form has no
// spaces.
std::string SimulatedBox_RoundTripParamName(double seconds) { return "RoundTrip" + milliseconds(seconds) + "ms"; }

void SimulatedBox::InjectFault(const QByteArray& prefix, BoxFault fault, int times, double seconds) {
    // Rules add up: a second one for the same prefix strikes once the first is used up, and never
    // if that one has a negative count.
    faults_.push_back({prefix, fault, times, seconds});
}

void SimulatedBox::InjectStreamFault(BoxFault fault, int times, double seconds) {
    streamFaults_.push_back({QByteArray(), fault, times, seconds});
}

// Takes away rules only. What a fault has already set going, such as a late answer or a replug,
// stays on the timeline.
void SimulatedBox::ClearFaults() {
    faults_.clear();
    streamFaults_.clear();
}

// ---------------------------------------------------------------- services

SimulatedBoxServices::SimulatedBoxServices() : box(clock) {
    Services().hid = &box;
    Comms_ResetState();
}

// The body runs before the members are destroyed, so the box and its clock still exist while the
// link's state is reset.
SimulatedBoxServices::~SimulatedBoxServices() { Comms_ResetState(); }
