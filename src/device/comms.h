#pragma once
// The one connection of the program to the box and its request/reply
// commands. Every command opens a closed link first (at most once a second),
// runs synchronously with per-report timeouts and returns a plain value; a
// failure is its failure value (False, empty bytes, empty text, 0, -1 or
// 0xFFFFFF), never a message. Byte arrays are QByteArray; an empty one means
// "nothing".

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <type_traits>

// How often a question is asked before the box counts as not answering it: a
// reply lost or cut short, or a request that never reached the box, happens
// now and then on a working link, and is no answer at all.
inline constexpr int COMMS_QUESTION_ATTEMPTS = 3;

bool Comms_IsConnected();

// Asks `question` (a Comms_Try... call, nothing when no answer came) until it
// is answered, at most `attempts` times; nothing when it never was. With
// `awaitBox`, an attempt after which the link is closed (the box dropped off
// it, or it could not be opened) does not count: `awaitBox` waits for the
// box to come back (false: it did not, and the asking ends), and the
// question goes again.
template <class Question>
std::invoke_result_t<Question> Comms_AskUntilAnswered(Question question, int attempts = COMMS_QUESTION_ATTEMPTS,
                                                      const std::function<bool()>& awaitBox = {}) {
    for (int asked = 0;;) {
        auto answer = question();
        if (answer) return answer;
        if (awaitBox && !Comms_IsConnected()) {
            if (!awaitBox()) return answer;
        } else if (++asked >= attempts) {
            return answer;
        }
    }
}

// PEMTarget: the ECU a PEM or ECU-RAM command addresses.
inline constexpr int16_t PEM_TARGET_FUEL = 1;
inline constexpr int16_t PEM_TARGET_IGNITION = 2;
// PEMScanMask bits.
inline constexpr int16_t PEM_SCAN_FUEL = 1;
inline constexpr int16_t PEM_SCAN_IGNITION = 2;

// Sets both timeouts to 0.2 s; True when the box is (or now gets) open.
bool Comms_Init();
// Closes the box; the link is disconnected afterwards.
void Comms_ShutDown();
bool Comms_IsConnected();
// Opens a closed link through the paced reconnect (one attempt a second at
// most, as every command does); True when the link is open afterwards.
bool Comms_Reopen();
// Puts the link back to its start-up state without touching the transport
// (test fixtures, before and after each test).
void Comms_ResetState();

// Waits one reply timeout and discards every command reply that arrives
// meanwhile, so that a late answer to a request given up on is not taken for
// the answer to the next one. Nothing happens while the link is closed.
void Comms_DrainReplies();

// The box's replies carry no command byte: a reply is matched to its request
// by order alone, and a reply the link gave up on may still come. The link
// waits for a reply as long as the box can take for that command by its own
// timing (a quick status command a round trip, a flashed firmware block up
// to 3 s, a running-PEM write the ECU's pace for its bytes, with a wide
// margin each); an answer that comes later still was held up on its way, or
// behind the box's longest operation (the loader flashing a firmware
// block), by this much at most. So for this long after the box could last
// have been working on a reply of the reply channel whose reports did not
// all come, no later request takes an answer: the next request is sent only
// once the missing reports came (they are discarded) or this time is up. A
// reply later still is beyond what the box does; even then a reply of
// several reports never takes a report of another reply (a reply begins at
// its own first report), and a download notices such a reply by the strays
// it leaves (Comms_StrayReplyReports).
inline constexpr double COMMS_LATE_REPLY_SECONDS = 3.0;

// Reports of the reply channel that no reply took and that were no part of
// a reply the link was waiting out: skipped, left over by a reply that
// started again, flushed or drained. Such a report is another request's
// answer come later than anything the box does, and it may have displaced
// a reply taken meanwhile. Counted from the link's reset on; a reader that
// must know its replies were its own (a download) compares the count before
// and after, once Comms_SettleReplies gave the replies still on their way
// time to come.
int64_t Comms_StrayReplyReports();
// When the link last wrote a report to the box (steady seconds): the box
// takes a request as its last report reaches it, which may be a while after
// the request was asked for (the late answers awaited, the channel flushed).
double Comms_LastReportSentAt();
// More than the box takes to answer a request it takes at once, from the
// request's last report to the reply's first on the host.
inline constexpr double COMMS_ROUND_TRIP_SECONDS = 0.05;
// Waits COMMS_ROUND_TRIP_SECONDS, discarding every reply that comes.
void Comms_SettleReplies();
// Whether the link still waits for the rest of a reply it gave up on: the
// next request waits with it (COMMS_LATE_REPLY_SECONDS), and the next live
// sample for a sample given up on. No longer once the missing reports came,
// whoever read them in.
bool Comms_LateReplyAwaited();

// Sends a request whose answer nobody takes, also while the link waits for
// a late answer (a recording's keep-alive, which the box must get in time
// whatever it answered before): its answer is owed like one given up on and
// discarded when it comes. False when the box is away.
bool Comms_SendUnanswered(const QByteArray& request, int32_t replyLength);

// What the user sees of a wait for the box outside periodic ticks: once the
// link has waited this long beyond the usual time of answers (a round trip)
// without the user-interface thread being free in between, the progress
// display says that the program waits for the box and why, until that wait
// ends. A long operation's own display stands as it is.
inline constexpr double COMMS_WAIT_SHOWN_AFTER_SECONDS = 0.3;

// A periodic tick of a page (its timer) talks to the box between these
// (CommsTick in comms_long_operation.h). Within a tick the link never waits
// for an answer it gave up on and never shows a wait: while one may still
// come, and once a request of the tick went unanswered, every request of
// the tick is refused without being sent (its command returns its failure
// value), and the tick leaves the rest of its box work to a later tick.
void Comms_BeginTick();
void Comms_EndTick();
// A request of the running tick went unanswered or was refused.
bool Comms_TickStopped();

// How often a command whose repeat does no harm is sent before the box counts
// as not confirming it.
inline constexpr int COMMS_CONFIRM_ATTEMPTS = 3;

// Sends `command` (one status command whose repeat does no harm: a scan end,
// a PEM select, a release) until the box confirms it, at most `attempts`
// times. A command whose reply never came may have been carried out and one
// whose request was lost was not; the program cannot tell which, and sending
// it again settles it. An answer to an attempt given up on is never taken
// for the next one's (COMMS_LATE_REPLY_SECONDS). True once the box confirmed
// it. `awaitBox` as for Comms_AskUntilAnswered.
bool Comms_SendUntilConfirmed(const std::function<bool()>& command, int attempts = COMMS_CONFIRM_ATTEMPTS,
                              const std::function<bool()>& awaitBox = {});

// "t" answered with "T"; up to 4 attempts.
bool Comms_Ping();
// One "t" with a 0.1 s reply timeout.
bool Comms_QuickPing();

// Box memory. Addresses 0..65535; counts 0..65535.
bool Comms_WriteEmulatorMemory(int32_t address, const QByteArray& data);
QByteArray Comms_ReadEmulatorMemory(int32_t address, int32_t count);

// Box firmware update: loader entry, 256-byte blocks, restart.
bool Comms_EnterLoader();
// One 256-byte block to the loader, whose answer is waited for up to 3 s.
// True when the loader took it. Sent again (up to 4 attempts in all) only
// after the loader answered that it did not take it: False at once when no
// answer came, as the loader may hold the block all the same.
bool Comms_SendFirmwareBlock(const QByteArray& block);
bool Comms_RestartFirmware();
// The box's version text, asked up to COMMS_QUESTION_ATTEMPTS times ("" when
// it never came).
QString Comms_GetFirmwareVersion();
// One question; nothing when no answer came.
std::optional<QString> Comms_TryGetFirmwareVersion();

// Analog input reading, 65536 = 5.0 V; 0 on failure.
int32_t Comms_ReadAnalog(uint8_t channel);
// The same, nothing on failure: for a caller that must not take a failed
// reading for 0 V.
std::optional<int32_t> Comms_TryReadAnalog(uint8_t channel);
// The box's engine-period measurement (24 bits); 0xFFFFFF on failure.
int32_t Comms_ReadPeriod();
bool Comms_SetChannelFilter(uint8_t channel, uint8_t coefficient);
bool Comms_SetMode(uint8_t mode);
bool Comms_SetModeL();
bool Comms_SetModeE();

bool Comms_IsIgnitionOn();
// The same, nothing when the box gives no answer (a reply lost or late, the
// box away): for a caller that must not take a lost answer for "off".
std::optional<bool> Comms_TryIsIgnitionOn();

// PEM scan at ignition-on.
bool Comms_StartPEMScan(uint8_t mask);
// The PEMScanMask of the PEMs that reported so far; -1 when no answer came.
int16_t Comms_GetPEMScanResult();
bool Comms_EndPEMScan();

// PEM block transfers while the box holds a PEM.
bool Comms_SelectPEM(int16_t target);
// The same, telling a refusal (false: the box does not hold that PEM) from no
// answer (nothing).
std::optional<bool> Comms_TrySelectPEM(int16_t target);
bool Comms_ReleasePEM();
// data must be exactly 64 bytes.
bool Comms_WritePEMBlock(int32_t address, const QByteArray& data);
// The 64 bytes when the reply's CRC and status are right.
QByteArray Comms_ReadPEMBlock(int32_t address);
QString Comms_GetPEMFirmwareVersion();
bool Comms_ArmPEMFirmwareUpdate();

// The PEM of a running ECU. At most 255 bytes per write or read. A reply
// that does not come in its time may still come as late again: the next
// request waits for it first (or for that time), so that it is never taken
// for the answer to a later write or read.
bool Comms_WriteRunningPEM(int16_t target, int32_t address, const QByteArray& data);
QByteArray Comms_ReadRunningPEM(int16_t target, int32_t address, int32_t count);

// ECU RAM variables: size 1..3 bytes (others are limited to that range); 0 on
// failure. Multi-byte values are assembled in `byteOrder`, the order of the
// image of that ECU (EPROM::GetByteOrder): the caller always names it, so
// loading the other ECU's image never changes how a value is read.
int32_t Comms_ReadECUVariable(int16_t target, int32_t address, int32_t size, bool byteOrder);
// The same, nothing when the ECU does not answer (with the ignition off, the
// ECU is not running): for a caller that must not take a failed read for 0.
std::optional<int32_t> Comms_TryReadECUVariable(int16_t target, int32_t address, int32_t size, bool byteOrder);
int32_t Comms_ReadECUVariable8(int16_t target, int32_t address);
// One byte of an ECU that runs: nothing, without a question to the ECU, when
// the box says that it does not run (or leaves that unanswered). An ECU that
// does not run leaves a question unanswered, and an unanswered request holds
// every later one until its answer could no longer come
// (COMMS_LATE_REPLY_SECONDS); the box answers at once whether the ECU runs.
// For a caller that asks whether the ECU may run or not (a page asking as
// the ignition comes on).
std::optional<int32_t> Comms_TryReadRunningECUVariable8(int16_t target, int32_t address);
// One byte, which has no order; nothing when the ECU does not answer.
std::optional<int32_t> Comms_TryReadECUVariable8(int16_t target, int32_t address);
int32_t Comms_ReadECUVariable16(int16_t target, int32_t address, bool byteOrder);
int32_t Comms_ReadECUVariable24(int16_t target, int32_t address, bool byteOrder);
// Bit `bit` of the ECU's bit-addressable RAM (from address 0x20 on).
bool Comms_ReadBitVariable(int16_t target, int32_t bit);

// Whether the PEM of that ECU answers, that is the ECU runs from it.
bool Comms_CheckECU(int16_t target);
// The same, nothing when the box gives no answer: a lost answer is not "the
// ECU does not run".
std::optional<bool> Comms_TryCheckECU(int16_t target);
bool Comms_ResetO2Adaptation();

// Whether the fuel ECU runs in catalyst mode. catModeByte is the fuel image's
// byte at its address-table entry 9; modeVariableAddress is the image's RAM
// variable 7, read from the running ECU when the byte leaves the choice to it.
bool Comms_IsCatModeActive(uint8_t catModeByte, int32_t modeVariableAddress);
// The same, nothing when the choice is the ECU's and it does not answer (a
// failed read is no answer, not non-cat mode) or does not run (the box says
// so first: Comms_TryReadRunningECUVariable8).
std::optional<bool> Comms_TryIsCatModeActive(uint8_t catModeByte, int32_t modeVariableAddress);
