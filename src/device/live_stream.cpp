#include "device/live_stream.h"

#include "device/box_protocol.h"
#include "device/comms_link.h"

#include <optional>

namespace {

constexpr double kNormalTimeout = 0.2;
constexpr double kSampleTimeout = 1.0;
constexpr double kRecordGap = 0.001;
constexpr qsizetype kDownloadEnough = 2049;

QByteArray liveRequest(uint8_t operation) {
    QByteArray request;
    request.append(static_cast<char>(BOX_CMD_LIVE));
    request.append(static_cast<char>(operation));
    return request;
}

bool isOk(const std::optional<QByteArray>& reply) {
    return reply && !reply->isEmpty() && static_cast<uint8_t>(reply->at(0)) == BOX_STATUS_OK;
}

}  // namespace

void LiveVariableList::Add(int32_t address, int32_t size) {
    addresses.append(static_cast<char>(address & 0xFF));
    sizes.append(static_cast<char>(size & 0xFF));
}

int32_t LiveVariableList::RecordSize() const {
    int32_t size = 0;
    for (const char s : sizes) size += static_cast<uint8_t>(s);
    return size;
}

bool DataLog_Configure(const LiveVariableList& list) {
    // The entry count travels as one byte and every entry needs both halves.
    if (list.addresses.size() != list.sizes.size() || list.addresses.size() > 255) return false;
    Comms_SetRecordSize(list.RecordSize());
    if (!Comms_EnsureOpen()) return false;
    QByteArray request = liveRequest(BOX_LIVE_CONFIGURE);
    request.append(static_cast<char>(list.addresses.size()));
    for (qsizetype i = 0; i < list.addresses.size(); ++i) {
        request.append(list.addresses.at(i));
        request.append(list.sizes.at(i));
    }
    return isOk(Comms_Exchange(request, 1));
}

bool DataLog_Configure(const QByteArray& addresses, const QByteArray& sizes) {
    return DataLog_Configure(LiveVariableList{addresses, sizes});
}

bool DataLog_SetRate(uint8_t periodMs) {
    QByteArray request = liveRequest(BOX_LIVE_RATE);
    request.append(static_cast<char>(periodMs));
    return Comms_StatusCommand(request);
}

bool DataLog_StartStreaming() {
    if (!Comms_EnsureOpen()) return false;
    Comms_FlushChannel(BOX_DATALOG_FIRST);
    return isOk(Comms_Exchange(liveRequest(BOX_LIVE_START), 1));
}

bool DataLog_StopStreaming() { return Comms_StatusCommand(liveRequest(BOX_LIVE_STOP)); }

bool DataLog_KeepAlive() { return Comms_StatusCommand(liveRequest(BOX_LIVE_KEEPALIVE)); }

QByteArray DataLog_ReadSample() {
    if (!Comms_EnsureOpen()) return {};
    Comms_FlushChannel(BOX_REPLY_FIRST);
    Comms_FlushChannel(BOX_DATALOG_FIRST);
    Comms_SendMessage(liveRequest(BOX_LIVE_SAMPLE));
    Comms_SetReadTimeout(kSampleTimeout);
    const std::optional<QByteArray> record = Comms_ReceiveReply(Comms_GetRecordSize(), BOX_DATALOG_FIRST);
    Comms_SetReadTimeout(kNormalTimeout);
    return record.value_or(QByteArray());
}

QByteArray DataLog_Download() {
    if (!Comms_EnsureOpen()) return {};
    const double saved = Comms_GetReadTimeout();
    Comms_SetReadTimeout(kRecordGap);
    const int32_t recordLength = Comms_GetRecordSize() + DATALOG_TRAILER_SIZE;
    QByteArray collected;
    while (collected.size() < kDownloadEnough) {
        Comms_SetReceiver(BOX_DATALOG_FIRST);
        // A record whose continuation is still on its way stays in the ring
        // for the next download instead of being half consumed.
        const std::optional<QByteArray> record = Comms_ReceiveBytes(recordLength, true);
        Comms_ResetReceiver();
        if (!record) break;
        collected.append(*record);
    }
    Comms_SetReadTimeout(saved);
    return collected;
}

int32_t DataLog_GetRecordSize() { return Comms_GetRecordSize(); }
