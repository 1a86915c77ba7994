#pragma once
// The report level of the link to the box: opening, framing messages into
// 33-byte reports, the two receive rings, per-report timeouts and paced
// reconnection. Only the command procedures of the device library (and the
// tests that check the framing) use these; every other module goes through
// comms.h and live_stream.h.

#include "shared/hid_transport.h"

#include <QByteArray>
#include <cstdint>
#include <optional>
#include <vector>

// Each ring holds whole reports of 33 bytes: the reply ring 64 of them.
inline constexpr int32_t COMMS_RING_SIZE = 2112;
// The data-log ring holds what a recording streams while a long box operation
// holds the recording's ticks up (its requests file the streamed reports here
// as they wait for their replies): the longest one that can run during a
// recording, an idle-controller exchange with a code change's wait for a box
// that dropped off, ends well within 30 s, and the fastest stream, 20
// records a second of three reports each, sends 1800 reports in that time.
// What still finds the ring full is dropped and counted.
inline constexpr int32_t COMMS_DATALOG_RING_REPORTS = 2048;
inline constexpr int32_t COMMS_DATALOG_RING_SIZE = COMMS_DATALOG_RING_REPORTS * 33;

// Finds and opens the box; empties the reply ring and resets the message
// state. The data-log ring keeps its reports for the recording that has not
// collected them; the next report filed goes marked afterGap.
bool OpenDevice();
// Reopens a closed link, at most once per second.
void Comms_Reconnect();

// Building and sending one message.
void Comms_BeginSend();
void Comms_SendBytes(const QByteArray& bytes);
void Comms_EndSend();
void Comms_SendReport();

// Reading one reply on the channel of `type` (0x10 replies, 0x20 live data).
// Starts the reply's one deadline: every Comms_ReceiveBytes call adds the
// read timeout for each report its bytes can take, and the reply fails once
// the reports it waited for, used, skipped or incomplete, have spent it.
// `replyBytes`, the length of the whole reply when the caller knows it: a
// reply of the reply channel whose reports have not all come when the
// receiver is reset is waited for before the next request (see
// COMMS_LATE_REPLY_SECONDS in comms.h).
void Comms_SetReceiver(int32_t type, int32_t replyBytes = 0);
// The next n bytes of the reply, or nothing when a report did not come in
// its time, the reply's deadline passed, or a report the bytes lie in came
// cut short (fewer bytes than they need). A first report that comes while
// the reply's continuations are awaited shows that the reports before it
// belonged to another reply: the reply starts again from it, within one call
// (a reply whose bytes an earlier call gave out fails instead), so a caller
// reads a whole reply of several reports in one call.
// With keepPartialRecord the reports of an incomplete reply go back to the
// front of the channel's ring, so that a later read can finish the record.
std::optional<QByteArray> Comms_ReceiveBytes(int32_t n, bool keepPartialRecord = false);
// Ends the reply being read (see Comms_SetReceiver for one not whole).
void Comms_ResetReceiver();

// One report of the data-log channel, first or continuation, as the device
// delivered it: `length` bytes of it came (HID_REPORT_SIZE for a whole one),
// the rest reads as zeros. `afterGap`: reports that came before it were
// dropped for a full ring, so it does not go on from the report before.
// `afterCutOff`: the reader's own mark on a first report it put back (its
// record began by cutting off a record still waiting for continuations).
// `afterPossibleLoss`: the system's input buffer may have run over just
// before it (see Comms_StreamLossResumedAt), so reports the box sent before
// it may never have reached the link.
struct StreamReport {
    HidReport bytes{};
    int32_t length = 0;
    bool afterGap = false;
    bool afterCutOff = false;
    bool afterPossibleLoss = false;
};
// The oldest data-log report, waiting at most the read timeout for one to
// come; nothing when none came.
std::optional<StreamReport> Comms_TakeStreamReport();
// Puts reports taken with Comms_TakeStreamReport back in front of the
// data-log ring, in their order (a record whose continuation is still on its
// way); false, and nothing put back, when they do not all fit.
bool Comms_ReturnStreamReports(const std::vector<StreamReport>& reports);
// The records whose first report found the data-log ring full since the last
// call (or since the ring was last emptied); the count starts again at 0.
int32_t Comms_TakeDroppedStreamRecords();

// The system keeps only so many input reports for the open device
// (HidTransport::InputBufferReports); what comes while it is full is lost
// before the link sees it. That can happen only where the link reads that
// many reports in a row that were all already waiting (a hold-up longer than
// the buffer lasts always ends so): the report after the last of them may
// follow a loss, and so may every report of the same run after it; such
// reports of the data-log channel are marked afterPossibleLoss.
// A possible loss that no data-log report has followed yet: the next one
// filed is marked.
bool Comms_StreamLossPending();
// When the link began reading the run of waiting reports that showed the
// latest possible loss (steady seconds; 0 when none): reports lost in the
// buffer came before then.
double Comms_StreamLossResumedAt();

bool Comms_ReceiveReport();
bool Comms_PollReport();
bool Comms_ReadReport();
// Consumes whatever is pending on the channel of `type` and empties its ring.
// Bounded like every reply wait, also while the box streams without pause.
// On the reply channel it first waits for the late replies announced with
// Comms_ExpectLateReply, so that the request sent next does not take one of
// them for its own answer.
void Comms_FlushChannel(int32_t type);
// Waits `seconds` in full, discarding every report of the channel of `type`
// that arrives meanwhile (late answers to requests given up on); reports of
// the other channel stay in their ring.
void Comms_DrainChannel(int32_t type, double seconds);
// Link timeouts in seconds (0.2 after Comms_Init).
double Comms_GetReadTimeout();
void Comms_SetReadTimeout(double seconds);
double Comms_GetWriteTimeout();
void Comms_SetWriteTimeout(double seconds);

// Bytes held in ring 0 (replies) or 1 (live data), and what each can hold.
int32_t Comms_RingCount(int32_t ring);
int32_t Comms_RingCapacity(int32_t ring);

// The record size of the last live-list configuration.
int32_t Comms_GetRecordSize();
void Comms_SetRecordSize(int32_t size);

// The steps every command shares.
// Opens a closed link (paced); True when the link is open afterwards.
bool Comms_EnsureOpen();
// Comms_BeginSend, Comms_SendBytes, Comms_EndSend.
void Comms_SendMessage(const QByteArray& message);
// Comms_SetReceiver(type), Comms_ReceiveBytes(n), Comms_ResetReceiver.
std::optional<QByteArray> Comms_ReceiveReply(int32_t n, int32_t type = 0x10);
// Flushes the reply channel, sends the request and reads n reply bytes.
std::optional<QByteArray> Comms_Exchange(const QByteArray& request, int32_t replyLength);
// A command answered by one status byte: True when it is `expected`.
bool Comms_StatusCommand(const QByteArray& request, uint8_t expected = '1');
// A yes/no question, or a command whose caller must tell "not done" from
// "no answer": "1" true, "0" false; nothing when no reply came, or any other
// byte (a command may then have been carried out or not).
std::optional<bool> Comms_TryStatusCommand(const QByteArray& request);
