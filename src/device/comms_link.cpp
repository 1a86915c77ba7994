#include "device/comms_link.h"

#include "device/box_protocol.h"
#include "device/comms.h"
#include "device/comms_long_operation.h"
#include "shared/hid_transport.h"
#include "shared/numbers.h"
#include "shared/services.h"

#include <QAbstractEventDispatcher>
#include <QObject>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr int32_t kReport = HID_REPORT_SIZE;
constexpr double kDefaultTimeout = 0.2;
// Reports of the other channel do not spend a reply's time budget. Taken
// literally, a box that streams on the other channel without pause would then
// keep a reply wait going for as long as it streams; on purpose the wait is
// capped instead: it ends after twice its budget plus this grace, however the
// time was spent.
constexpr double kOtherChannelGrace = 0.1;
// Every poll counts at least this long, so that a wait ends after a bounded
// number of polls even where the clock does not move between them.
constexpr double kShortestPoll = 0.001;
// More than any reply of the box; keeps the budget arithmetic in range.
constexpr int32_t kMaxReplyBytes = 1 << 20;
// A wait polls the device at least this often, so that it can show itself
// to the user (and keep its window painted) while it goes on.
constexpr double kLongestPoll = 0.05;
// Waits separated by more than this (the user-interface thread did other
// work meanwhile) are not one wait for the notice.
constexpr double kSeparateWaits = 0.25;
constexpr int32_t kRingReports[2] = {COMMS_RING_SIZE / kReport, COMMS_DATALOG_RING_REPORTS};

struct LinkState {
    HidTransport* transport = nullptr;  // the transport the box was opened on
    bool connected = false;

    std::vector<uint8_t> ring[2] = {std::vector<uint8_t>(COMMS_RING_SIZE), std::vector<uint8_t>(COMMS_DATALOG_RING_SIZE)};
    int32_t ringCount[2] = {0, 0};
    int32_t ringStart[2] = {0, 0};
    // How many bytes of each ring slot's report the device delivered.
    std::vector<uint8_t> ringLength[2] = {std::vector<uint8_t>(kRingReports[0]), std::vector<uint8_t>(kRingReports[1])};
    // Data-log ring: the marks of each slot's report (StreamReport's
    // afterGap and afterCutOff), whether the next report filed comes after
    // reports dropped for a full ring, and the records whose first report
    // was dropped.
    std::vector<uint8_t> marks = std::vector<uint8_t>(kRingReports[1]);
    bool streamGap = false;
    int32_t streamRecordsDropped = 0;
    // The system's input buffer: the reports read in a row that were already
    // waiting in it and when the first of them was read, a possible loss that
    // no data-log report has followed yet, and when the link began reading
    // the run that showed the latest one.
    int32_t queuedRun = 0;
    double queuedRunFrom = 0;
    bool lossPending = false;
    double lossResumedAt = 0;

    HidReport input{};
    int32_t inputLength = 0;  // bytes of `input` the device delivered
    bool inputAfterGap = false;
    bool inputAfterCutOff = false;
    bool inputAfterPossibleLoss = false;
    int32_t receivePosition = 0;
    int32_t expectedType = BOX_REPLY_FIRST;
    int32_t receiverState = 1;
    // The one deadline of the reply being read, set up by Comms_SetReceiver:
    // the budget grows by the read timeout for every report the bytes asked
    // for can take, and every report counts against it, whether it was used,
    // skipped as the wrong type or part of an incomplete reply. A box that
    // never completes a reply thus cannot hold the wait: the per-report
    // budget alone starts afresh with every report that arrives.
    int32_t replyBytesAsked = 0;
    double replyBudget = 0;
    double replySpent = 0;    // time counted against the budget
    double replyElapsed = 0;  // all time waited, the other channel's included
    int32_t replyReportsTaken = 0;  // reports of the reply being read used so far
    // The whole reply's length when its reader named it (0: not named), and
    // whether an earlier Comms_ReceiveBytes call gave out bytes of it.
    int32_t replyLength = 0;
    bool replyGivenOut = false;

    HidReport output{};
    int32_t writePosition = 1;
    int32_t sendState = 1;
    // Set when the device went away while a message was being sent: the rest
    // of that message is dropped instead of piling up past the report.
    bool messageLost = false;

    double readTimeout = kDefaultTimeout;
    double writeTimeout = kDefaultTimeout;

    bool reconnectTried = false;
    double lastReconnectAttempt = 0;

    int32_t recordSize = 0;

    // Reports of replies given up on that may still come on the reply
    // channel, until lateUntil (steady seconds).
    int32_t lateReports = 0;
    double lateUntil = 0;
    // The same for a live sample given up on (the one reply that comes on
    // the data-log channel): its reports may still come until
    // lateSampleUntil, and no later sample takes them.
    int32_t lateSampleReports = 0;
    double lateSampleUntil = 0;
    // Reply-channel reports that no reply took (Comms_StrayReplyReports).
    int64_t strayReports = 0;
    // When the last report went to the device (steady seconds).
    double lastSentAt = -std::numeric_limits<double>::infinity();

    // Periodic ticks (Comms_BeginTick): how many are running, and whether
    // one of the running tick's requests went unanswered or was refused.
    int32_t tickDepth = 0;
    bool tickStopped = false;
};

// What the user sees of the link's waits outside periodic ticks: once they
// have held the user-interface thread for COMMS_WAIT_SHOWN_AFTER_SECONDS
// beyond the usual time of answers, the progress display says that the
// program waits for the box and why, until the wait ends.
struct WaitNotice {
    int32_t depth = 0;  // wait functions running, one inside another
    double counted = 0;
    double countedUntil = -std::numeric_limits<double>::infinity();
    bool shown = false;
    std::unique_ptr<LongBoxOperationGuard> guard;
    QAbstractEventDispatcher* hooked = nullptr;
};

LinkState& link() {
    static LinkState state;
    return state;
}

WaitNotice& notice() {
    static WaitNotice state;
    return state;
}

void endNotice() {
    WaitNotice& n = notice();
    if (!n.shown) return;
    n.counted = 0;
    n.shown = false;
    Misc_ProgressEnd();
    n.guard.reset();
}

// A wait of the link begins (waits nested in it are part of it). One that
// follows the last after a while of other work starts the count afresh.
void beginWait() {
    WaitNotice& n = notice();
    if (n.depth++ == 0 && Services().clock->SteadySeconds() - n.countedUntil > kSeparateWaits) n.counted = 0;
}

// The outermost wait ended: a notice it showed goes.
void finishWait() {
    WaitNotice& n = notice();
    if (n.depth > 0 && --n.depth == 0) endNotice();
}

// The wait now running waited `seconds` longer than an answer usually
// takes (`caption`: why). Never inside a periodic tick, which does not
// wait, nor inside a long operation whose own display is up.
void countWait(double seconds, const char* caption) {
    WaitNotice& n = notice();
    if (seconds <= 0 || link().tickDepth > 0) return;
    // The count starts afresh whenever the user-interface thread was free
    // in between (its event loop went idle).
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(); dispatcher && dispatcher != n.hooked) {
        n.hooked = dispatcher;
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [] {
            if (notice().depth == 0) notice().counted = 0;
        });
    }
    n.counted += seconds;
    n.countedUntil = Services().clock->SteadySeconds();
    if (n.shown) {
        // Keeps the window painted; the ticks that run meanwhile leave the
        // box alone (the guard).
        Misc_ProgressUpdate(0);
        return;
    }
    if (n.counted < COMMS_WAIT_SHOWN_AFTER_SECONDS || Misc_ProgressIsActive()) return;
    n.guard = std::make_unique<LongBoxOperationGuard>();
    n.shown = true;
    Misc_ProgressStart(QString::fromLatin1(caption), 0);
}

constexpr const char* kAnswerCaption = "Waiting for the Brightmoor device to answer.";
constexpr const char* kLateAnswerCaption =
    "The Brightmoor device did not answer in time. Waiting for its late answer before the next request, so that it "
    "is not taken for the answer to that one.";

int32_t toMs(double seconds) { return Num_ToInt32(seconds * 1000.0); }

int32_t ringOf(int32_t type) { return (type == BOX_DATALOG_FIRST || type == BOX_DATALOG_NEXT) ? 1 : 0; }

int32_t ringSize(int32_t ring) { return ring == 1 ? COMMS_DATALOG_RING_SIZE : COMMS_RING_SIZE; }
uint8_t* ringSlot(int32_t ring, int32_t index) { return link().ring[ring].data() + index; }
uint8_t& ringLengthOf(int32_t ring, int32_t index) { return link().ringLength[ring][static_cast<size_t>(index / kReport)]; }
// Only the data-log ring marks its reports; the reply ring's have no marks.
constexpr uint8_t MARK_AFTER_GAP = 1;
constexpr uint8_t MARK_AFTER_CUT_OFF = 2;
constexpr uint8_t MARK_AFTER_POSSIBLE_LOSS = 4;
uint8_t ringMarks(int32_t ring, int32_t index) { return ring == 1 ? link().marks[static_cast<size_t>(index / kReport)] : 0; }
void setRingMarks(int32_t ring, int32_t index, bool afterGap, bool afterCutOff, bool afterPossibleLoss) {
    if (ring == 1)
        link().marks[static_cast<size_t>(index / kReport)] =
            static_cast<uint8_t>((afterGap ? MARK_AFTER_GAP : 0) | (afterCutOff ? MARK_AFTER_CUT_OFF : 0) |
                                 (afterPossibleLoss ? MARK_AFTER_POSSIBLE_LOSS : 0));
}

void emptyRing(int32_t ring) {
    LinkState& l = link();
    l.ringCount[ring] = 0;
    l.ringStart[ring] = 0;
    if (ring == 1) {
        // What the ring held is gone: nothing that comes next follows it.
        l.streamGap = false;
        l.streamRecordsDropped = 0;
        l.lossPending = false;
    }
}

void dropDevice() {
    LinkState& l = link();
    if (l.transport) l.transport->Close();
    l.connected = false;
    // The box went away, and what it had still to send with it.
    l.lateReports = 0;
    l.lateSampleReports = 0;
}

// Moves the oldest report of the ring into the input report.
void takeFromRing(int32_t ring) {
    LinkState& l = link();
    std::memcpy(l.input.data(), ringSlot(ring, l.ringStart[ring]), kReport);
    l.inputLength = ringLengthOf(ring, l.ringStart[ring]);
    const uint8_t marks = ringMarks(ring, l.ringStart[ring]);
    l.inputAfterGap = (marks & MARK_AFTER_GAP) != 0;
    l.inputAfterCutOff = (marks & MARK_AFTER_CUT_OFF) != 0;
    l.inputAfterPossibleLoss = (marks & MARK_AFTER_POSSIBLE_LOSS) != 0;
    l.ringStart[ring] += kReport;
    if (l.ringStart[ring] >= ringSize(ring)) l.ringStart[ring] -= ringSize(ring);
    l.ringCount[ring] -= kReport;
}

// Polls the transport once, waiting at most the read timeout (and at most
// kLongestPoll); the time the poll took (at least kShortestPoll), and
// whether a report was filed. Timed on the steady clock: a time sync or a
// change to summer time during a wait neither ends it early nor stretches it.
double timedPoll(bool& filed) {
    LinkState& l = link();
    Clock* clock = Services().clock;
    const double start = clock->SteadySeconds();
    const double saved = l.readTimeout;
    l.readTimeout = std::min(l.readTimeout, kLongestPoll);
    filed = Comms_PollReport();
    l.readTimeout = saved;
    return std::max(clock->SteadySeconds() - start, kShortestPoll);
}

// True once the reply being read has used up its one deadline.
bool replyWaitOver() {
    const LinkState& l = link();
    return l.replySpent >= l.replyBudget || l.replyElapsed >= 2 * l.replyBudget + kOtherChannelGrace;
}

// Puts reports back in front of the oldest one, last first, so that they are
// taken again in their original order; false, and nothing put back, when
// they do not all fit.
bool putBackInRing(int32_t ring, const std::vector<StreamReport>& reports) {
    LinkState& l = link();
    const int64_t needed = static_cast<int64_t>(reports.size()) * kReport;
    if (reports.empty()) return true;
    if (l.ringCount[ring] + needed > ringSize(ring)) return false;
    for (auto it = reports.rbegin(); it != reports.rend(); ++it) {
        l.ringStart[ring] -= kReport;
        if (l.ringStart[ring] < 0) l.ringStart[ring] += ringSize(ring);
        std::memcpy(ringSlot(ring, l.ringStart[ring]), it->bytes.data(), kReport);
        ringLengthOf(ring, l.ringStart[ring]) = static_cast<uint8_t>(std::clamp(it->length, 0, kReport));
        setRingMarks(ring, l.ringStart[ring], it->afterGap, it->afterCutOff, it->afterPossibleLoss);
        l.ringCount[ring] += kReport;
    }
    return true;
}

// Waits for the reports of replies given up on, until all of them came or
// their time is up, and leaves them in the ring for the flush that follows.
// Every poll counts at least kShortestPoll, so a box that streams without
// end cannot stretch the wait.
void awaitLateReports(int32_t ring, int32_t reports, double until) {
    LinkState& l = link();
    if (reports <= 0) return;
    const double window = until - Services().clock->SteadySeconds();
    if (window <= 0 || l.ringCount[ring] / kReport >= reports) return;
    beginWait();
    const double saved = l.readTimeout;
    for (double spent = 0; l.connected && l.ringCount[ring] / kReport < reports && spent < window;) {
        l.readTimeout = window - spent;
        bool filed = false;
        const double polled = timedPoll(filed);
        spent += polled;
        countWait(polled, kLateAnswerCaption);
    }
    l.readTimeout = saved;
    finishWait();
}

void awaitLateReplies() { awaitLateReports(0, link().lateReports, link().lateUntil); }

// Whether the report that came after the reply's last one is a continuation
// (already in the reply ring, or waiting in the system's buffer: looked at
// without a wait). A report of a reply is the same reply's continuation or
// the next reply's first report, as a reply's reports come together.
bool continuationWaiting() {
    LinkState& l = link();
    const double saved = l.readTimeout;
    l.readTimeout = 0;
    // Reports of the data-log channel may come between; the system's buffer
    // holds so many at most.
    for (int32_t polls = 0; l.ringCount[0] == 0 && polls < kRingReports[0]; ++polls) {
        bool filed = false;
        (void)timedPoll(filed);
        if (!filed) break;
    }
    l.readTimeout = saved;
    return l.ringCount[0] > 0 && ringSlot(0, l.ringStart[0])[1] == BOX_REPLY_NEXT;
}

// `count` reply-channel reports were thrown away: those of replies given up
// on were waited for; any beyond them are strays.
void discardReplyReports(int32_t count) {
    LinkState& l = link();
    const int32_t owed = std::clamp(l.lateReports, 0, count);
    l.lateReports -= owed;
    l.strayReports += count - owed;
}

// Reports of another request's reply may still come: the next request
// waits for them until `until` (steady seconds).
void owe(int32_t reports, double until) {
    LinkState& l = link();
    // The reply ring holds at most so many: what a flush finds beyond them
    // counts as stray.
    l.lateReports = std::min(l.lateReports + reports, kRingReports[0]);
    l.lateUntil = std::max(l.lateUntil, until);
}

// A reply given up on while the link stays open may still come: its reports
// not yet taken may arrive until COMMS_LATE_REPLY_SECONDS from now. The link
// gives up on a reply once a report of it did not come within the read
// timeout, which is as long as the box can take for that report by its own
// timing for the command: what comes later was held up.
void expectRestOfReply() {
    LinkState& l = link();
    if (!l.connected || l.replyLength <= 0) return;
    const int32_t left = Box_ReplyReports(l.replyLength) - l.replyReportsTaken;
    if (left <= 0) return;
    const double until = Services().clock->SteadySeconds() + COMMS_LATE_REPLY_SECONDS;
    if (ringOf(l.expectedType) == 0) {
        owe(left, until);
    } else {
        // A live sample: its late reports would come on the data-log channel.
        l.lateSampleReports = std::min(l.lateSampleReports + left, kRingReports[1]);
        l.lateSampleUntil = std::max(l.lateSampleUntil, until);
    }
    // A periodic tick asks nothing more once a request of its went unanswered.
    if (l.tickDepth > 0) l.tickStopped = true;
}

}  // namespace

bool OpenDevice() {
    LinkState& l = link();
    l.connected = false;
    HidTransport* hid = Services().hid;
    if (!hid) return false;
    const bool sameDevice = l.transport == hid;
    if (l.transport && !sameDevice) l.transport->Close();
    l.transport = hid;
    if (hid->Open(BOX_VENDOR_ID, BOX_PRODUCT_ID) != HidStatus::Ok) return false;
    discardReplyReports(l.ringCount[0] / kReport);
    emptyRing(0);
    // The data-log ring keeps what the same box sent: whoever opens the link
    // again (a long box operation waiting for a box that dropped off, say), a
    // running recording has not collected it yet. What the old handle still
    // had on its way is lost, so nothing the new one brings goes on from the
    // ring's last report (a record cut off there is given up, never finished
    // by another's continuations).
    if (!sameDevice) emptyRing(1);
    l.streamGap = true;
    // A new handle starts with an empty input buffer of its own.
    l.queuedRun = 0;
    l.lossPending = false;
    l.receivePosition = 0;
    l.receiverState = 1;
    l.writePosition = 1;
    l.sendState = 1;
    l.messageLost = false;
    // The same box, opened again, still sends the answers it owes: the next
    // request waits for them as before.
    if (!sameDevice) {
        l.lateReports = 0;
        l.lateSampleReports = 0;
    }
    l.connected = true;
    return true;
}

void Comms_Reconnect() {
    LinkState& l = link();
    if (l.connected) return;
    const double now = Services().clock->SteadySeconds();
    if (l.reconnectTried && std::fabs(now - l.lastReconnectAttempt) < 1.0) return;
    // Late replies to requests sent before the box went away are discarded.
    // The data-log channel is not flushed: its ring still holds what came
    // before, and what streams in now is a stream the box kept up, both for
    // its reader to judge (a recording collects them; a sample discards them
    // before its request).
    if (OpenDevice()) Comms_FlushChannel(BOX_REPLY_FIRST);
    l.reconnectTried = true;
    l.lastReconnectAttempt = now;
}

bool Comms_Init() {
    LinkState& l = link();
    l.readTimeout = kDefaultTimeout;
    l.writeTimeout = kDefaultTimeout;
    if (l.connected) return true;
    return OpenDevice();
}

void Comms_ShutDown() {
    LinkState& l = link();
    if (l.connected && l.transport) l.transport->Close();
    l.connected = false;
}

bool Comms_IsConnected() { return link().connected; }

bool Comms_Reopen() {
    if (!link().connected) Comms_Reconnect();
    return link().connected;
}

void Comms_ResetState() {
    link() = LinkState{};
    endNotice();
    notice().counted = 0;
    notice().depth = 0;
    notice().countedUntil = -std::numeric_limits<double>::infinity();
}

void Comms_BeginSend() {
    LinkState& l = link();
    l.writePosition = 1;
    l.sendState = 1;
    l.messageLost = false;
}

void Comms_SendBytes(const QByteArray& bytes) {
    LinkState& l = link();
    for (const char c : bytes) {
        if (l.messageLost) return;
        if (l.writePosition > 32) {
            if (l.connected) Comms_SendReport();
            if (!l.connected) {
                l.messageLost = true;
                return;
            }
            if (l.sendState == 2) {
                l.output[1] = BOX_CONTINUATION_MARK;
                l.writePosition = 2;
            }
        }
        if (l.writePosition >= kReport) {  // never write past the report, whatever happened
            l.messageLost = true;
            return;
        }
        l.output[static_cast<size_t>(l.writePosition)] = static_cast<uint8_t>(c);
        ++l.writePosition;
    }
}

void Comms_EndSend() {
    LinkState& l = link();
    if (l.messageLost) return;
    if (l.writePosition == 1 || (l.writePosition == 2 && l.sendState == 2)) return;
    for (int32_t i = l.writePosition; i < kReport; ++i) l.output[static_cast<size_t>(i)] = 0;
    Comms_SendReport();
}

void Comms_SendReport() {
    LinkState& l = link();
    if (!l.connected || !l.transport) return;
    l.output[0] = 0;
    if (l.transport->Write(l.output, toMs(l.writeTimeout)) == HidStatus::DeviceGone) {
        dropDevice();
        return;
    }
    l.lastSentAt = Services().clock->SteadySeconds();
    // A write that timed out is simply lost; the missing reply shows it.
    l.writePosition = 1;
    if (l.sendState == 1) l.sendState = 2;
}

void Comms_SetReceiver(int32_t type, int32_t replyBytes) {
    LinkState& l = link();
    l.expectedType = type;
    l.replyLength = std::clamp(replyBytes, 0, kMaxReplyBytes);
    l.replyGivenOut = false;
    l.receivePosition = 0;
    l.receiverState = 1;
    l.replyBytesAsked = 0;
    l.replyBudget = 0;
    l.replySpent = 0;
    l.replyElapsed = 0;
    l.replyReportsTaken = 0;
}

void Comms_ResetReceiver() {
    LinkState& l = link();
    l.receivePosition = 0;
    expectRestOfReply();
    l.replyLength = 0;
}

// Follows the run of reads that found their report already waiting in the
// system's input buffer (`queued`; nothing: the read found the buffer
// empty). Once the run holds as many reports as the buffer keeps, the buffer
// may have been full: what the box sent after the last of them may be lost,
// so every later report of the run, and the first report after it, may
// follow a loss.
void followInputBuffer(std::optional<bool> queued, double readFrom) {
    LinkState& l = link();
    const int32_t capacity = l.transport ? l.transport->InputBufferReports() : 0;
    if (capacity <= 0) return;
    if (!queued.value_or(false)) {
        if (l.queuedRun >= capacity) l.lossPending = true;
        l.queuedRun = 0;
        if (!queued) return;
    }
    if (l.queuedRun == 0) l.queuedRunFrom = readFrom;
    ++l.queuedRun;
    if (l.queuedRun == capacity) l.lossResumedAt = l.queuedRunFrom;
    if (l.queuedRun > capacity) l.lossPending = true;
}

bool Comms_ReadReport() {
    LinkState& l = link();
    l.input.fill(0);
    l.inputLength = 0;
    l.inputAfterGap = false;
    l.inputAfterCutOff = false;
    l.inputAfterPossibleLoss = false;
    if (!l.connected || !l.transport) return false;
    HidReport report{};
    const double readFrom = Services().clock->SteadySeconds();
    const HidReadResult result = l.transport->Read(report, toMs(l.readTimeout));
    if (result.status == HidStatus::DeviceGone) {
        dropDevice();
        return false;
    }
    followInputBuffer(result.status == HidStatus::Ok ? std::optional<bool>(result.queued) : std::nullopt, readFrom);
    if (result.status != HidStatus::Ok) return false;
    // Only the bytes that came are used; a short report reads as zeros
    // beyond its end, never as what an earlier report left behind.
    const int32_t length = std::clamp(result.length, 0, kReport);
    std::memcpy(l.input.data(), report.data(), static_cast<size_t>(length));
    l.inputLength = length;
    return true;
}

bool Comms_PollReport() {
    LinkState& l = link();
    if (!Comms_ReadReport()) return false;
    const uint8_t type = l.input[1];
    if (type != BOX_REPLY_FIRST && type != BOX_REPLY_NEXT && type != BOX_DATALOG_FIRST && type != BOX_DATALOG_NEXT)
        return false;
    const int32_t ring = ringOf(type);
    if (l.ringCount[ring] >= ringSize(ring)) {
        // A streamed record that loses a report this way is counted, once:
        // by its first report, or, when that is already in, by the download
        // that finds the gap after it.
        if (ring == 1) {
            if (type == BOX_DATALOG_FIRST) ++l.streamRecordsDropped;
            l.streamGap = true;
        } else {
            ++l.strayReports;
        }
        return true;
    }
    int32_t at = l.ringStart[ring] + l.ringCount[ring];
    if (at >= ringSize(ring)) at -= ringSize(ring);
    std::memcpy(ringSlot(ring, at), l.input.data(), kReport);
    ringLengthOf(ring, at) = static_cast<uint8_t>(l.inputLength);
    if (ring == 1) {
        setRingMarks(ring, at, l.streamGap, false, l.lossPending);
        l.streamGap = false;
        l.lossPending = false;
    }
    l.ringCount[ring] += kReport;
    return true;
}

bool Comms_ReceiveReport() {
    LinkState& l = link();
    const int32_t ring = l.expectedType == BOX_DATALOG_FIRST ? 1 : 0;
    // The read timeout serves as the remaining budget of this report, so each
    // poll waits at most for what is left of it; the reply's own deadline
    // bounds the whole reply on top of it.
    const double saved = l.readTimeout;
    const double limit = 2 * saved + kOtherChannelGrace;
    double spent = 0;
    bool received = false;
    beginWait();
    for (;;) {
        if (l.ringCount[ring] > 0) {
            takeFromRing(ring);
            received = true;
            break;
        }
        if (l.readTimeout <= 0 || spent >= limit || replyWaitOver() || !l.connected) {
            l.input.fill(0);
            break;
        }
        bool filed = false;
        const double elapsed = timedPoll(filed);
        spent += elapsed;
        // An answer takes a round trip; what a reply waits beyond that (the
        // box working on a long command, or an answer that does not come)
        // is a wait the user sees once it grows.
        if (ring == 0)
            countWait(l.replyElapsed + elapsed - std::max(l.replyElapsed, COMMS_ROUND_TRIP_SECONDS), kAnswerCaption);
        l.replyElapsed += elapsed;
        // A report of neither channel (cut before its type) is no silence
        // either: like one of the other channel it spends no budget, so a
        // reader of the data-log channel does not stop at it with reports
        // still waiting behind it (the cap above still bounds the wait).
        const bool cameSomething = filed || l.inputLength > 0;
        if (l.ringCount[ring] > 0 || !cameSomething) {
            l.readTimeout -= elapsed;
            l.replySpent += elapsed;
        }
    }
    l.readTimeout = saved;
    finishWait();
    return received;
}

std::optional<QByteArray> Comms_ReceiveBytes(int32_t n, bool keepPartialRecord) {
    LinkState& l = link();
    if (n > 0) {
        // The reply may take the read timeout once for every report these
        // bytes can need beyond those already allowed for.
        const int32_t asked = l.replyBytesAsked + std::min(n, kMaxReplyBytes);
        l.replyBudget += l.readTimeout * (Box_ReplyReports(asked) - Box_ReplyReports(l.replyBytesAsked));
        l.replyBytesAsked = asked;
    }
    const bool replyChannel = ringOf(l.expectedType) == 0;
    const auto stray = [replyChannel](int32_t reports) {
        if (replyChannel) discardReplyReports(reports);
    };
    QByteArray bytes;
    if (n > 0) bytes.reserve(n);
    // The call that takes a named reply's last bytes checks that the reply
    // ended there.
    const bool lastPart = replyChannel && l.replyLength > 0 && l.replyBytesAsked >= l.replyLength;
    std::vector<StreamReport> used;
    // A report the device cut short holds zeros where its bytes should be:
    // a reply with such a byte is no answer (a reading of 0 V, a PEM scan
    // that found nothing), though its reports are read on as usual.
    bool cutShort = false;
    while (bytes.size() < n) {
        if (l.receivePosition == 0 || l.receivePosition > 32) {
            for (;;) {
                if (!Comms_ReceiveReport()) {
                    // A failed read loses the bytes taken so far. On purpose
                    // a streamed record read with keepPartialRecord is not
                    // lost: its reports go back to the ring, so that the next
                    // read finishes it once its continuation has come.
                    if (keepPartialRecord) putBackInRing(ringOf(l.expectedType), used);
                    return std::nullopt;
                }
                const int32_t type = l.input[1];
                if (l.receiverState == 1) {
                    if (type == l.expectedType) {
                        l.receiverState = 2;
                        ++l.replyReportsTaken;
                        break;
                    }
                } else if (type == l.expectedType + 1) {
                    ++l.replyReportsTaken;
                    break;
                } else if (type == l.expectedType) {
                    // A reply's reports come together: a first report while
                    // its continuations are awaited shows that the reports
                    // taken so far were another reply's (cut short, or an
                    // answer come late), and the reply begins here.
                    stray(l.replyReportsTaken);
                    l.replyReportsTaken = 1;
                    if (l.replyGivenOut) return std::nullopt;  // bytes of the other reply are out already
                    bytes.clear();
                    used.clear();
                    cutShort = false;
                    break;
                }
                stray(1);
            }
            if (keepPartialRecord) used.push_back({l.input, l.inputLength, l.inputAfterGap, l.inputAfterCutOff});
            l.receivePosition = 2;
        }
        if (l.receivePosition >= l.inputLength) cutShort = true;
        bytes.append(static_cast<char>(l.input[static_cast<size_t>(l.receivePosition)]));
        ++l.receivePosition;
        if (bytes.size() == n && lastPart && !l.replyGivenOut && continuationWaiting()) {
            // A continuation right behind the reply's last report: the
            // reports taken were the first ones of a longer reply, an answer
            // come late, and the reply still has to begin.
            stray(l.replyReportsTaken);
            l.replyReportsTaken = 0;
            l.receiverState = 1;
            l.receivePosition = 0;
            bytes.clear();
            cutShort = false;
        }
    }
    if (n > 0) l.replyGivenOut = true;
    if (cutShort) return std::nullopt;
    return bytes;
}

std::optional<StreamReport> Comms_TakeStreamReport() {
    LinkState& l = link();
    Comms_SetReceiver(BOX_DATALOG_FIRST);
    l.replyBudget = l.readTimeout;
    const bool received = Comms_ReceiveReport();
    Comms_ResetReceiver();
    if (!received) return std::nullopt;
    return StreamReport{l.input, l.inputLength, l.inputAfterGap, l.inputAfterCutOff, l.inputAfterPossibleLoss};
}

bool Comms_ReturnStreamReports(const std::vector<StreamReport>& reports) { return putBackInRing(1, reports); }

int32_t Comms_TakeDroppedStreamRecords() { return std::exchange(link().streamRecordsDropped, 0); }

bool Comms_StreamLossPending() { return link().lossPending; }

double Comms_StreamLossResumedAt() { return link().lossResumedAt; }

void Comms_FlushChannel(int32_t type) {
    LinkState& l = link();
    if (!l.connected) return;
    const int32_t ring = ringOf(type);
    if (ring == 0) awaitLateReplies();
    else awaitLateReports(1, l.lateSampleReports, l.lateSampleUntil);
    // Every report of the channel that is buffered or comes without a 1 ms
    // pause, within the time a reply of 2048 bytes would be given at that
    // timeout (bounded also while the box streams without pause).
    const double saved = l.readTimeout;
    l.readTimeout = 0.001;
    Comms_SetReceiver(type);
    l.replyBudget = l.readTimeout * Box_ReplyReports(2048);
    int32_t discarded = 0;
    while (Comms_ReceiveReport()) ++discarded;
    Comms_ResetReceiver();
    l.readTimeout = saved;
    discarded += l.ringCount[ring] / kReport;
    emptyRing(ring);
    if (ring == 0) {
        discardReplyReports(discarded);
        // What comes from now on is later than any reply given up on can be.
        l.lateReports = 0;
    } else {
        l.lateSampleReports = 0;
    }
}

void Comms_DrainChannel(int32_t type, double seconds) {
    LinkState& l = link();
    if (!l.connected) return;
    const double saved = l.readTimeout;
    // The window is waited out whole, whatever arrives: the report that
    // matters is the one still on its way.
    for (double left = seconds; left > 0 && l.connected;) {
        l.readTimeout = left;
        bool filed = false;
        left -= timedPoll(filed);
    }
    l.readTimeout = saved;
    const int32_t ring = ringOf(type);
    if (ring == 0) discardReplyReports(l.ringCount[0] / kReport);
    emptyRing(ring);
}

int64_t Comms_StrayReplyReports() { return link().strayReports; }

double Comms_LastReportSentAt() { return link().lastSentAt; }

bool Comms_LateReplyAwaited() {
    const LinkState& l = link();
    // Reports that came meanwhile (a reader of the data-log channel files
    // them as it reads) are the late reply: the next request takes no wait.
    const double now = Services().clock->SteadySeconds();
    return (l.lateReports > 0 && l.ringCount[0] / kReport < l.lateReports && now < l.lateUntil) ||
           (l.lateSampleReports > 0 && l.ringCount[1] / kReport < l.lateSampleReports && now < l.lateSampleUntil);
}

double Comms_GetReadTimeout() { return link().readTimeout; }
void Comms_SetReadTimeout(double seconds) { link().readTimeout = seconds; }
double Comms_GetWriteTimeout() { return link().writeTimeout; }
void Comms_SetWriteTimeout(double seconds) { link().writeTimeout = seconds; }

int32_t Comms_RingCount(int32_t ring) { return (ring == 0 || ring == 1) ? link().ringCount[ring] : 0; }
int32_t Comms_RingCapacity(int32_t ring) { return (ring == 0 || ring == 1) ? ringSize(ring) : 0; }

int32_t Comms_GetRecordSize() { return link().recordSize; }
void Comms_SetRecordSize(int32_t size) { link().recordSize = size; }

bool Comms_EnsureOpen() {
    LinkState& l = link();
    // A periodic tick never waits for the link: while an answer given up on
    // may still come, and once one of its own went unanswered, its requests
    // are refused (and never sent), and the tick leaves the rest to a later
    // one. Nor does it come between the requests of a long operation (or of
    // a wait the user sees) that let it run.
    if (l.tickDepth > 0 && (l.tickStopped || Comms_TickLeavesBoxAlone())) {
        l.tickStopped = true;
        return false;
    }
    return Comms_Reopen();
}

void Comms_SendMessage(const QByteArray& message) {
    Comms_BeginSend();
    Comms_SendBytes(message);
    Comms_EndSend();
}

std::optional<QByteArray> Comms_ReceiveReply(int32_t n, int32_t type) {
    beginWait();
    Comms_SetReceiver(type, n);
    std::optional<QByteArray> reply = Comms_ReceiveBytes(n);
    Comms_ResetReceiver();
    finishWait();
    return reply;
}

std::optional<QByteArray> Comms_Exchange(const QByteArray& request, int32_t replyLength) {
    // One wait for the user: the late answer awaited before the request and
    // the request's own answer.
    beginWait();
    Comms_FlushChannel(BOX_REPLY_FIRST);
    Comms_SendMessage(request);
    std::optional<QByteArray> reply = Comms_ReceiveReply(replyLength);
    finishWait();
    return reply;
}

bool Comms_SendUnanswered(const QByteArray& request, int32_t replyLength) {
    LinkState& l = link();
    if (!l.connected) return false;
    // Answers owed before whose time is up can no longer come; those that
    // came are still owed answers, not strays, when they are discarded.
    if (Services().clock->SteadySeconds() >= l.lateUntil)
        l.lateReports = std::min(l.lateReports, l.ringCount[0] / kReport);
    Comms_SendMessage(request);
    if (!l.connected) return false;
    // Its answer comes after those still owed, if they come: it is owed too,
    // whatever lands meanwhile. The answers carry nothing to tell them apart,
    // so the link waits a round trip for all that are owed, not merely for
    // the first report to come: an earlier late answer may land within this
    // round trip, with this one just after it. When any answer came within
    // it, this one did or the earlier one did (and then this one was lost,
    // or held up beside the earlier fault), and the time the earlier ones
    // may take stands; when none came, this one may come as late as any.
    const int32_t before = l.ringCount[0];
    owe(Box_ReplyReports(std::clamp(replyLength, 1, kMaxReplyBytes)), -std::numeric_limits<double>::infinity());
    const double saved = l.readTimeout;
    const auto allCame = [&l] { return l.ringCount[0] / kReport >= l.lateReports; };
    for (double spent = 0; l.connected && !allCame() && spent < COMMS_ROUND_TRIP_SECONDS;) {
        l.readTimeout = COMMS_ROUND_TRIP_SECONDS - spent;
        bool filed = false;
        spent += timedPoll(filed);
    }
    l.readTimeout = saved;
    if (l.ringCount[0] == before) owe(0, Services().clock->SteadySeconds() + COMMS_LATE_REPLY_SECONDS);
    return l.connected;
}

void Comms_BeginTick() {
    LinkState& l = link();
    if (l.tickDepth++ == 0) l.tickStopped = false;
    notice().counted = 0;
}

void Comms_EndTick() {
    LinkState& l = link();
    if (l.tickDepth > 0) --l.tickDepth;
    notice().counted = 0;
}

bool Comms_TickStopped() {
    const LinkState& l = link();
    return l.tickDepth > 0 && l.tickStopped;
}

bool Comms_StatusCommand(const QByteArray& request, uint8_t expected) {
    if (!Comms_EnsureOpen()) return false;
    const std::optional<QByteArray> reply = Comms_Exchange(request, 1);
    return reply && static_cast<uint8_t>(reply->at(0)) == expected;
}

std::optional<bool> Comms_TryStatusCommand(const QByteArray& request) {
    if (!Comms_EnsureOpen()) return std::nullopt;
    const std::optional<QByteArray> reply = Comms_Exchange(request, 1);
    if (!reply || reply->isEmpty()) return std::nullopt;
    const uint8_t status = static_cast<uint8_t>(reply->at(0));
    if (status == BOX_STATUS_OK) return true;
    if (status == BOX_STATUS_FAILED) return false;
    return std::nullopt;
}
