/*
 * Builds the byte messages of the box's commands, passes them to the link functions and turns the
 * replies into values. A typical call checks its arguments, makes sure the link is open, exchanges
 * one request for a reply of known length and tests a status byte. Variants that return an
 * optional keep a missing answer apart from a real value, while their plain counterparts fold it
 * into a default. The read and write timeouts and the running CRC are shared state: a call that
 * raises a timeout puts it back, and each CRC starts with CRC_Init.
 */
#include "device/comms.h"

#include "device/box_protocol.h"
#include "device/comms_link.h"
#include "device/crc16.h"
#include "shared/misc_byteorder.h"
#include "shared/misc_sleep.h"

#include <algorithm>
#include <initializer_list>

namespace {

// Seconds. Calls that need another timeout return to this value afterwards, not to the one they
// found.
constexpr double kNormalTimeout = 0.2;
// The loader answers a firmware block once it has written it into its flash,
// which can take over a second: its answer is waited for this long before it
// counts as missing.
constexpr double kFirmwareBlockReplyTimeout = 3.0;

// Each value is cut to its low byte, so 300 would travel as 44. Callers check ranges first or send
// wider values through appendHighLow.
QByteArray bytesOf(std::initializer_list<int32_t> values) {
    QByteArray out;
    out.reserve(static_cast<qsizetype>(values.size()));
    for (const int32_t v : values) out.append(static_cast<char>(v & 0xFF));
    return out;
}

uint8_t byteAt(const QByteArray& bytes, qsizetype i) { return static_cast<uint8_t>(bytes.at(i)); }

// An unknown target is not refused here; it goes to the box as a letter of its own.
uint8_t targetLetter(int16_t target) {
    if (target == PEM_TARGET_FUEL) return BOX_TARGET_FUEL;
    if (target == PEM_TARGET_IGNITION) return BOX_TARGET_IGNITION;
    return BOX_TARGET_UNKNOWN;
}

// Addresses and 16-bit counts travel as two bytes; anything outside that range
// would reach the box as a different value, so it is refused before any I/O.
bool fitsSixteenBits(int32_t value) { return value >= 0 && value <= 0xFFFF; }

// High byte first: 0x1234 is sent as 12 34. The CRCs and the analog and period replies use the
// opposite order.
void appendHighLow(QByteArray& out, int32_t value) {
    out.append(static_cast<char>(Misc_HighByte(value)));
    out.append(static_cast<char>(Misc_LowByte(value)));
}

// Removes spaces only, not other white space; a text of nothing but spaces becomes empty.
QString trimSpaces(const QString& text) {
    qsizetype first = 0, last = text.size();
    while (first < last && text.at(first) == u' ') ++first;
    while (last > first && text.at(last - 1) == u' ') --last;
    return text.mid(first, last - first);
}

// A missing reply, an empty one and a different status all give false. A caller that must tell a
// refusal from silence tests the reply a second time with the failure status.
bool isOk(const std::optional<QByteArray>& reply, uint8_t expected = BOX_STATUS_OK) {
    return reply && !reply->isEmpty() && byteAt(*reply, 0) == expected;
}


}  // namespace

// Uses the read timeout in force at the moment of the call, so a raised timeout carries over into
// the drain.
void Comms_DrainReplies() { Comms_DrainChannel(BOX_REPLY_FIRST, Comms_GetReadTimeout()); }

// Uses a fixed time, whatever the read timeout currently is.
void Comms_SettleReplies() { Comms_DrainChannel(BOX_REPLY_FIRST, COMMS_ROUND_TRIP_SECONDS); }

bool Comms_SendUntilConfirmed(const std::function<bool()>& command, int attempts,
                              const std::function<bool()>& awaitBox) {
    // A false result is presented as no answer, so a refusal is tried again just like a lost
    // reply. The command may therefore run several times and must be harmless to repeat.
    const auto confirmed = [&command] { return command() ? std::optional<bool>(true) : std::nullopt; };
    return Comms_AskUntilAnswered(confirmed, attempts, awaitBox).has_value();
}

bool Comms_Ping() {
    if (!Comms_EnsureOpen()) return false;
    // A single lost ping does not count as a missing box; the first right answer ends the loop.
    for (int attempt = 0; attempt < 4; ++attempt)
        if (isOk(Comms_Exchange(bytesOf({BOX_CMD_PING}), 1), BOX_PING_ANSWER)) return true;
    return false;
}

bool Comms_QuickPing() {
    if (!Comms_EnsureOpen()) return false;
    // Removes replies still waiting, so that an older answer is not taken for the answer to this
    // ping.
    Comms_FlushChannel(BOX_REPLY_FIRST);
    Comms_SendMessage(bytesOf({BOX_CMD_PING}));
    // One try with half the normal wait keeps the call short when the box is away. The timeout is
    // restored before the reply is judged, so it is normal again on either result.
    Comms_SetReadTimeout(0.1);
    const std::optional<QByteArray> reply = Comms_ReceiveReply(1);
    Comms_SetReadTimeout(kNormalTimeout);
    return isOk(reply, BOX_PING_ANSWER);
}

bool Comms_WriteEmulatorMemory(int32_t address, const QByteArray& data) {
    if (!fitsSixteenBits(address) || !fitsSixteenBits(static_cast<int32_t>(data.size()))) return false;
    if (!Comms_EnsureOpen()) return false;
    // The request is the command, the address, the count and then the data: three bytes for
    // address 0x1234 start with "w" 12 34 00 03.
    QByteArray request = bytesOf({BOX_CMD_WRITE_MEMORY});
    appendHighLow(request, address);
    appendHighLow(request, static_cast<int32_t>(data.size()));
    request.append(data);
    return isOk(Comms_Exchange(request, 1));
}

QByteArray Comms_ReadEmulatorMemory(int32_t address, int32_t count) {
    if (!fitsSixteenBits(address) || !fitsSixteenBits(count)) return {};
    if (!Comms_EnsureOpen()) return {};
    QByteArray request = bytesOf({BOX_CMD_READ_MEMORY});
    appendHighLow(request, address);
    appendHighLow(request, count);
    // Data and status are one reply, read whole, so that it begins at its
    // own first report.
    const std::optional<QByteArray> reply = Comms_Exchange(request, count + 1);
    // The status follows the data, so it stands at index count. Without a good status the data is
    // discarded, and for a count above 0 an empty result means failure.
    if (!reply || byteAt(*reply, count) != BOX_STATUS_OK) return {};
    return reply->left(count);
}

bool Comms_EnterLoader() {
    if (!Comms_EnsureOpen()) return false;
    QByteArray entry = bytesOf({BOX_CMD_ENTER_LOADER, BOX_LOADER_GUARD[0], BOX_LOADER_GUARD[1]});
    // The length is given explicitly because the array has no terminating zero.
    const QByteArray handshake(BOX_LOADER_HANDSHAKE, sizeof BOX_LOADER_HANDSHAKE);
    for (int attempt = 1; attempt <= 4; ++attempt) {
        Comms_SendMessage(entry);
        // The wait grows from one to four seconds over the attempts, so a call that fails
        // throughout sleeps ten seconds in all.
        Misc_Sleep(static_cast<float>(attempt));
        // The link is closed and opened anew, and replies still waiting are dropped, before the
        // handshake goes out. The loader's answer to the handshake decides the result; no reply to
        // the entry command is read.
        Comms_ShutDown();
        Comms_Init();
        Comms_FlushChannel(BOX_REPLY_FIRST);
        Comms_SendMessage(handshake);
        if (isOk(Comms_ReceiveReply(1), BOX_LOADER_ANSWER)) return true;
    }
    return false;
}

bool Comms_SendFirmwareBlock(const QByteArray& block) {
    // Blocks have no length field, so only the full 256 bytes are accepted.
    if (block.size() != BOX_FIRMWARE_BLOCK_SIZE) return false;
    if (!Comms_EnsureOpen()) return false;
    // The CRC covers the data only, not the two command bytes, and is appended low byte first. The
    // whole request is 2 + 256 + 2 = 260 bytes.
    CRC_Init();
    for (const char c : block) CRC_Update(static_cast<uint8_t>(c));
    const uint16_t crc = CRC_Finish();
    QByteArray request = bytesOf({BOX_CMD_FIRMWARE_BLOCK_1, BOX_CMD_FIRMWARE_BLOCK_2});
    request.append(block);
    request.append(static_cast<char>(crc & 0xFF));
    request.append(static_cast<char>(crc >> 8));
    // The loader takes blocks in order, and a block carries no address: a
    // block sent again after the loader took it would be taken as the next
    // one. So a block goes again only when the loader answered that it did
    // not take it; a reply that never came (the loader may have taken the
    // block and only its answer was lost) ends the attempts.
    for (int attempt = 0; attempt < 4; ++attempt) {
        Comms_SetReadTimeout(kFirmwareBlockReplyTimeout);
        const std::optional<QByteArray> reply = Comms_Exchange(request, 1);
        // Restored after every attempt, before the returns below, so no path leaves the long
        // timeout in force.
        Comms_SetReadTimeout(kNormalTimeout);
        if (isOk(reply)) return true;
        if (!isOk(reply, BOX_STATUS_FAILED)) return false;
    }
    return false;
}

bool Comms_RestartFirmware() {
    if (!Comms_EnsureOpen()) return false;
    for (int attempt = 0; attempt < 4; ++attempt)
        if (isOk(Comms_Exchange(bytesOf({BOX_CMD_RESTART_1, BOX_CMD_RESTART_2}), 1), BOX_RESTART_ANSWER)) break;
    // The result tells that the link could be opened. The box's answer only ends the attempts
    // early.
    return true;
}

QString Comms_GetFirmwareVersion() {
    // An empty text stands both for no answer and for an empty version;
    // Comms_TryGetFirmwareVersion keeps them apart.
    return Comms_AskUntilAnswered(Comms_TryGetFirmwareVersion).value_or(QString());
}

std::optional<QString> Comms_TryGetFirmwareVersion() {
    if (!Comms_EnsureOpen()) return std::nullopt;
    const std::optional<QByteArray> reply = Comms_Exchange(bytesOf({BOX_CMD_VERSION}), 8);
    if (!reply) return std::nullopt;
    QString text;
    for (const char c : *reply) {
        const uint8_t b = static_cast<uint8_t>(c);
        // The reply has a fixed length of eight bytes, so a shorter version ends at the first zero
        // byte. Other control characters are left out.
        if (b == 0) break;
        if (b >= 32) text.append(QLatin1Char(c));
    }
    return trimSpaces(text);
}

// A missing answer reads as 0, just like a real reading of 0. Where that matters,
// Comms_TryReadAnalog tells them apart.
int32_t Comms_ReadAnalog(uint8_t channel) { return Comms_TryReadAnalog(channel).value_or(0); }

std::optional<int32_t> Comms_TryReadAnalog(uint8_t channel) {
    if (!Comms_EnsureOpen()) return std::nullopt;
    const std::optional<QByteArray> reply = Comms_Exchange(bytesOf({BOX_CMD_ANALOG, channel}), 2);
    if (!reply) return std::nullopt;
    // The low byte comes first: 34 12 gives 52 + 256 * 18 = 4660. The range is 0 to 65535.
    return byteAt(*reply, 0) + 256 * byteAt(*reply, 1);
}

int32_t Comms_ReadPeriod() {
    // This is also the largest value three bytes can hold, so a failed read looks like the longest
    // possible period and not like 0.
    constexpr int32_t kFailed = 0xFFFFFF;
    if (!Comms_EnsureOpen()) return kFailed;
    const std::optional<QByteArray> reply = Comms_Exchange(bytesOf({BOX_CMD_PERIOD}), 3);
    if (!reply) return kFailed;
    return byteAt(*reply, 0) + 256 * byteAt(*reply, 1) + 65536 * byteAt(*reply, 2);
}

// Channel and coefficient are sent as given. AuxInputs_SetFilter limits the coefficient and picks
// the channel before it calls this.
bool Comms_SetChannelFilter(uint8_t channel, uint8_t coefficient) {
    return Comms_StatusCommand(bytesOf({BOX_CMD_FILTER, channel, coefficient}));
}

bool Comms_SetMode(uint8_t mode) { return Comms_StatusCommand(bytesOf({BOX_CMD_MODE, mode})); }
bool Comms_SetModeL() { return Comms_SetMode('L'); }
bool Comms_SetModeE() { return Comms_SetMode('E'); }

bool Comms_IsIgnitionOn() { return Comms_StatusCommand(bytesOf({BOX_CMD_IGNITION})); }

std::optional<bool> Comms_TryIsIgnitionOn() { return Comms_TryStatusCommand(bytesOf({BOX_CMD_IGNITION})); }

bool Comms_StartPEMScan(uint8_t mask) { return Comms_StatusCommand(bytesOf({BOX_CMD_START_SCAN, mask})); }

int16_t Comms_GetPEMScanResult() {
    if (!Comms_EnsureOpen()) return -1;
    const std::optional<QByteArray> reply = Comms_Exchange(bytesOf({BOX_CMD_SCAN_RESULT}), 1);
    // A result is one byte, 0 to 255, so -1 cannot be mistaken for one.
    if (!reply) return -1;
    return byteAt(*reply, 0);
}

bool Comms_EndPEMScan() { return Comms_StatusCommand(bytesOf({BOX_CMD_END_SCAN})); }

// No answer counts as not selected. Use Comms_TrySelectPEM where a refusal and silence need
// different handling.
bool Comms_SelectPEM(int16_t target) { return Comms_TrySelectPEM(target).value_or(false); }

std::optional<bool> Comms_TrySelectPEM(int16_t target) {
    return Comms_TryStatusCommand(bytesOf({BOX_CMD_SELECT_PEM, targetLetter(target)}));
}

bool Comms_ReleasePEM() {
    return Comms_StatusCommand(bytesOf({BOX_CMD_RELEASE_PEM, BOX_RELEASE_CODE_1, BOX_RELEASE_CODE_2}));
}

bool Comms_WritePEMBlock(int32_t address, const QByteArray& data) {
    // The CRC covers exactly 64 data bytes; any other block is refused.
    if (data.size() != BOX_PEM_BLOCK_SIZE || !fitsSixteenBits(address)) return false;
    if (!Comms_EnsureOpen()) return false;
    // This command sends the address low byte first, unlike the emulator memory commands and the
    // block read below.
    const uint8_t low = static_cast<uint8_t>(Misc_LowByte(address));
    const uint8_t high = static_cast<uint8_t>(Misc_HighByte(address));
    // The CRC takes in the address as well as the data, in the order they are sent, so it ties the
    // data to its place. Command and CRC bytes are left out of it, and the request is 3 + 64 + 2 =
    // 69 bytes long.
    CRC_Init();
    CRC_Update(low);
    CRC_Update(high);
    for (const char c : data) CRC_Update(static_cast<uint8_t>(c));
    const uint16_t crc = CRC_Finish();
    QByteArray request = bytesOf({BOX_CMD_WRITE_PEM_BLOCK, low, high});
    request.append(data);
    request.append(static_cast<char>(crc & 0xFF));
    request.append(static_cast<char>(crc >> 8));
    return isOk(Comms_Exchange(request, 1));
}

QByteArray Comms_ReadPEMBlock(int32_t address) {
    if (!fitsSixteenBits(address)) return {};
    if (!Comms_EnsureOpen()) return {};
    QByteArray request = bytesOf({BOX_CMD_READ_PEM_BLOCK});
    // The address travels high byte first here, although the CRC check below takes it low byte
    // first.
    appendHighLow(request, address);
    // 64 data bytes, their CRC and the status: one reply, read whole.
    const std::optional<QByteArray> reply = Comms_Exchange(request, BOX_PEM_BLOCK_SIZE + 3);
    if (!reply) return {};
    CRC_Init();
    // The reply does not carry the address, so the requested one is fed in first; data that
    // belongs to another address then fails the check.
    CRC_Update(static_cast<uint8_t>(Misc_LowByte(address)));
    CRC_Update(static_cast<uint8_t>(Misc_HighByte(address)));
    // The loop runs over the received CRC bytes too. A CRC continued over its own value ends at
    // zero when nothing was changed, so no separate comparison is needed.
    for (qsizetype i = 0; i < BOX_PEM_BLOCK_SIZE + 2; ++i) CRC_Update(byteAt(*reply, i));
    if (byteAt(*reply, BOX_PEM_BLOCK_SIZE + 2) != BOX_STATUS_OK || !CRC_IsZero()) return {};
    return reply->left(BOX_PEM_BLOCK_SIZE);
}

QString Comms_GetPEMFirmwareVersion() {
    if (!Comms_EnsureOpen()) return {};
    const std::optional<QByteArray> reply = Comms_Exchange(bytesOf({BOX_CMD_PEM_VERSION}), 5);
    if (!reply) return {};
    QString text;
    for (const char c : *reply)
        if (static_cast<uint8_t>(c) >= 32) text.append(QLatin1Char(c));
    return trimSpaces(text);
}

bool Comms_ArmPEMFirmwareUpdate() {
    return Comms_StatusCommand(
        bytesOf({BOX_CMD_ARM_PEM_FIRMWARE, BOX_PEM_FIRMWARE_GUARD[0], BOX_PEM_FIRMWARE_GUARD[1]}));
}

bool Comms_WriteRunningPEM(int16_t target, int32_t address, const QByteArray& data) {
    // The count travels as one byte: a longer write would reach the box with
    // a wrapped count and leave the ECU with half-written code.
    const int32_t n = static_cast<int32_t>(data.size());
    if (n > 255 || !fitsSixteenBits(address)) return false;
    if (!Comms_EnsureOpen()) return false;
    // The time allowed grows by 0.09 s for each byte: 100 bytes give 9.2 s, the largest write of
    // 255 bytes 23.15 s.
    const double timeout = n * 0.003 * 30 + kNormalTimeout;
    QByteArray request = bytesOf({BOX_CMD_WRITE_RUNNING_PEM, targetLetter(target)});
    appendHighLow(request, address);
    request.append(static_cast<char>(n));
    request.append(data);
    // The steps of the exchange are written out here because the write timeout has to be raised
    // for the sending and the read timeout for the reply. Old replies are dropped first, so that
    // none is taken for this write's status.
    Comms_FlushChannel(BOX_REPLY_FIRST);
    Comms_SetWriteTimeout(timeout);
    Comms_SendMessage(request);
    Comms_SetWriteTimeout(kNormalTimeout);
    Comms_SetReadTimeout(timeout);
    const std::optional<QByteArray> reply = Comms_ReceiveReply(1);
    Comms_SetReadTimeout(kNormalTimeout);
    return isOk(reply);
}

QByteArray Comms_ReadRunningPEM(int16_t target, int32_t address, int32_t count) {
    // The count is sent as one byte, so 255 is the most a single request can ask for; longer
    // ranges need several calls.
    if (count < 1 || count > 255 || !fitsSixteenBits(address)) return {};
    if (!Comms_EnsureOpen()) return {};
    QByteArray request = bytesOf({BOX_CMD_READ_RUNNING_PEM, targetLetter(target)});
    appendHighLow(request, address);
    request.append(static_cast<char>(count));
    // The data and the status byte are one reply, read whole (the status
    // shares the data's last report but for one count in 31).
    Comms_SetReadTimeout(count * 0.003 * 20 + kNormalTimeout);
    const std::optional<QByteArray> reply = Comms_Exchange(request, count + 1);
    Comms_SetReadTimeout(kNormalTimeout);
    if (!reply || byteAt(*reply, count) != BOX_STATUS_OK) return {};
    return reply->left(count);
}

// A missing answer gives 0, which is also a valid value; Comms_TryReadECUVariable keeps the two
// apart.
int32_t Comms_ReadECUVariable(int16_t target, int32_t address, int32_t size, bool byteOrder) {
    return Comms_TryReadECUVariable(target, address, size, byteOrder).value_or(0);
}

std::optional<int32_t> Comms_TryReadECUVariable(int16_t target, int32_t address, int32_t size, bool byteOrder) {
    // Sizes outside 1 to 3 are moved to the nearest limit rather than refused. Three bytes at most
    // also keep the sum below non-negative in 32 bits.
    size = std::clamp(size, 1, 3);
    if (!Comms_EnsureOpen()) return std::nullopt;
    // The command has room for one address byte, so the address is mapped first and its low byte
    // sent.
    const uint8_t addressByte = static_cast<uint8_t>(Misc_LHRamAddress(address) & 0xFF);
    const std::optional<QByteArray> reply =
        Comms_Exchange(bytesOf({BOX_CMD_READ_VARIABLE, targetLetter(target), addressByte, size}), size);
    if (!reply) return std::nullopt;
    // The sum is built from the least significant byte up. For the reply 12 34 the flag gives
    // 0x3412 when true and 0x1234 when false.
    int32_t value = 0;
    int32_t weight = 1;
    for (qsizetype i = 0; i < size; ++i) {
        // Flag True: the first byte received is the least significant.
        const qsizetype at = byteOrder ? i : size - 1 - i;
        value += byteAt(*reply, at) * weight;
        weight *= 256;
    }
    return value;
}

// One byte has no order.
int32_t Comms_ReadECUVariable8(int16_t target, int32_t address) {
    return Comms_TryReadECUVariable8(target, address).value_or(0);
}
std::optional<int32_t> Comms_TryReadECUVariable8(int16_t target, int32_t address) {
    return Comms_TryReadECUVariable(target, address, 1, true);
}
std::optional<int32_t> Comms_TryReadRunningECUVariable8(int16_t target, int32_t address) {
    // Both a negative answer and no answer differ from true, so the variable is read only after
    // the ECU check succeeded. This costs a second request for each value.
    if (Comms_TryCheckECU(target) != std::optional<bool>(true)) return std::nullopt;
    return Comms_TryReadECUVariable8(target, address);
}
int32_t Comms_ReadECUVariable16(int16_t target, int32_t address, bool byteOrder) {
    return Comms_ReadECUVariable(target, address, 2, byteOrder);
}
int32_t Comms_ReadECUVariable24(int16_t target, int32_t address, bool byteOrder) {
    return Comms_ReadECUVariable(target, address, 3, byteOrder);
}

bool Comms_ReadBitVariable(int16_t target, int32_t bit) {
    // Bits are numbered from address 0x20, eight to a byte: bit 13 is bit 5 of address 0x21. A
    // failed read gives 0 and so reads as a cleared bit.
    const int32_t value = Comms_ReadECUVariable8(target, 0x20 + bit / 8);
    return (value & (1 << (bit & 7))) != 0;
}

bool Comms_CheckECU(int16_t target) { return Comms_StatusCommand(bytesOf({BOX_CMD_CHECK_ECU, targetLetter(target)})); }

std::optional<bool> Comms_TryCheckECU(int16_t target) {
    return Comms_TryStatusCommand(bytesOf({BOX_CMD_CHECK_ECU, targetLetter(target)}));
}

bool Comms_ResetO2Adaptation() { return Comms_StatusCommand(bytesOf({BOX_CMD_RESET_O2})); }

bool Comms_IsCatModeActive(uint8_t catModeByte, int32_t modeVariableAddress) {
    // An unknown state, where the ECU had to be asked and gave no value, counts as not active.
    return Comms_TryIsCatModeActive(catModeByte, modeVariableAddress).value_or(false);
}

std::optional<bool> Comms_TryIsCatModeActive(uint8_t catModeByte, int32_t modeVariableAddress) {
    // The low two bits decide. 1 and 2 fix the answer without any traffic, so 5, whose low bits
    // are 1, is false even with no box connected.
    switch (catModeByte & 3) {
    case 1: return false;
    case 2: return true;
    default: {
        // The values 0 and 3 leave the choice to the running fuel ECU, where bit 6 of the mode
        // variable tells the state. Without a value from it the result stays open instead of
        // becoming false.
        const std::optional<int32_t> mode = Comms_TryReadRunningECUVariable8(PEM_TARGET_FUEL, modeVariableAddress);
        if (!mode) return std::nullopt;
        return (*mode & 0x40) != 0;
    }
    }
}
