#include "device/live_stream.h"

#include "device/box_protocol.h"
#include "device/comms.h"
#include "device/comms_link.h"
#include "shared/services.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace {

constexpr double kNormalTimeout = 0.2;
// The box takes a sample of the list as quickly as it answers any question:
// it streams records of the same list every 50 ms at its fastest rate. A
// sample not there by then was lost or held up (and may come later still,
// COMMS_LATE_REPLY_SECONDS): a live page's tick, which waits for it, holds
// the window no longer than for any other answer.
constexpr double kSampleTimeout = kNormalTimeout;
constexpr double kRecordGap = 0.001;
constexpr qsizetype kDownloadEnough = 2049;
// More reports than the data-log ring holds.
constexpr int32_t kGarbageReports = 64;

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

std::optional<bool> DataLog_TryStartStreaming() {
    if (!Comms_EnsureOpen()) return std::nullopt;
    Comms_FlushChannel(BOX_DATALOG_FIRST);
    return Comms_TryStatusCommand(liveRequest(BOX_LIVE_START));
}

bool DataLog_StartStreaming() { return DataLog_TryStartStreaming().value_or(false); }

bool DataLog_StopStreaming() { return Comms_StatusCommand(liveRequest(BOX_LIVE_STOP)); }

std::optional<bool> DataLog_TryKeepAlive() { return Comms_TryStatusCommand(liveRequest(BOX_LIVE_KEEPALIVE)); }

bool DataLog_KeepAlive() { return DataLog_TryKeepAlive().value_or(false); }

bool DataLog_SendKeepAliveUnanswered() { return Comms_SendUnanswered(liveRequest(BOX_LIVE_KEEPALIVE), 1); }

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

DataLogDownload DataLog_DownloadRecords(double recordWait) {
    DataLogDownload out;
    // What the link tells of the records given up and of the input buffer
    // once the collection ends; `possibleLoss`: since the last whole record.
    const auto finish = [&out](bool possibleLoss) {
        out.broken += Comms_TakeDroppedStreamRecords();
        out.full = out.records.size() >= kDownloadEnough;
        out.possibleLossAfter = possibleLoss || Comms_StreamLossPending();
        out.lossResumedAt = Comms_StreamLossResumedAt();
    };
    // What the link holds is collected even while the box is away.
    if (!Comms_IsConnected() && Comms_RingCount(1) == 0 && !Comms_EnsureOpen()) {
        finish(false);
        return out;
    }
    const double saved = Comms_GetReadTimeout();
    Clock* clock = Services().clock;
    const int32_t recordLength = Comms_GetRecordSize() + DATALOG_TRAILER_SIZE;
    const size_t reportsPerRecord = static_cast<size_t>(Box_ReplyReports(recordLength));
    // However the box streams (continuations without end, garbage), the
    // collection gives up once this many reports in a row made no record.
    const int32_t hopeless = static_cast<int32_t>(reportsPerRecord) + kGarbageReports;
    // The reports of the record being put together. A record is counted as
    // broken once, by its first report: a continuation without a record to
    // go on (one that came late or twice, or whose first report was cut
    // short) is skipped without a count.
    std::vector<StreamReport> record;
    double recordBegun = 0;
    int32_t sinceRecord = 0;
    // Records given up since the last whole one, and whether the system's
    // input buffer may have lost reports since.
    int32_t givenUp = 0;
    bool possibleLoss = false;
    bool lossWithin = false;  // in the record being put together
    const auto countBroken = [&](int32_t records) {
        out.broken += records;
        givenUp += records;
    };
    const auto giveUp = [&] {
        if (!record.empty()) countBroken(1);
        record.clear();
    };
    while (out.records.size() < kDownloadEnough && sinceRecord < hopeless) {
        double wait = kRecordGap;
        if (!record.empty()) wait = std::max(kRecordGap, recordBegun + recordWait - clock->SteadySeconds());
        Comms_SetReadTimeout(wait);
        const std::optional<StreamReport> report = Comms_TakeStreamReport();
        if (!report) break;
        ++sinceRecord;
        if (report->afterPossibleLoss) possibleLoss = true;
        // Reports dropped before this one (the ring was full, or the link was
        // opened again): the record begun does not go on here, and the
        // records whose first report found the ring full came before it.
        if (report->afterGap) {
            giveUp();
            countBroken(Comms_TakeDroppedStreamRecords());
        }
        const bool whole = report->length >= HID_REPORT_SIZE;
        if (report->bytes[1] == BOX_DATALOG_FIRST) {
            // A first report ends whatever record was still being put
            // together; the continuations that follow may then be that
            // record's, come late.
            const bool cutOff = !record.empty() || report->afterCutOff;
            giveUp();
            if (!whole) {
                countBroken(1);
                continue;
            }
            record.push_back(*report);
            record.back().afterCutOff = cutOff;
            recordBegun = clock->SteadySeconds();
            lossWithin = false;
        } else if (record.empty()) {
            continue;
        } else if (!whole) {
            giveUp();
            continue;
        } else {
            record.push_back(*report);
            if (report->afterPossibleLoss) lossWithin = true;
        }
        if (record.size() < reportsPerRecord) continue;
        for (size_t r = 0; r < record.size(); ++r) {
            const int32_t from = static_cast<int32_t>(r) * BOX_REPORT_PAYLOAD;
            const int32_t count = std::min(BOX_REPORT_PAYLOAD, recordLength - from);
            out.records.append(reinterpret_cast<const char*>(record[r].bytes.data() + 2), count);
        }
        out.afterCutOff.push_back(record.front().afterCutOff && reportsPerRecord > 1);
        out.givenUpBefore.push_back(givenUp);
        out.afterPossibleLoss.push_back(possibleLoss);
        out.possibleLossWithin.push_back(lossWithin);
        givenUp = 0;
        possibleLoss = false;
        record.clear();
        sinceRecord = 0;
    }
    // A record whose continuation is still on its way is finished by the
    // next collection instead of being half consumed; with the box gone
    // nothing can finish it.
    if (!record.empty()) {
        if (Comms_IsConnected() && Comms_ReturnStreamReports(record)) out.unfinished = true;
        else ++out.broken;
    }
    finish(possibleLoss);
    Comms_SetReadTimeout(saved);
    return out;
}

void DataLog_DiscardRecords() { Comms_FlushChannel(BOX_DATALOG_FIRST); }

int32_t DataLog_CollectionsToEmptyLink() {
    // Every full collection takes more than kDownloadEnough bytes of the
    // ring's reports; one more for what arrives meanwhile.
    return static_cast<int32_t>(Comms_RingCapacity(1) / kDownloadEnough) + 2;
}

QByteArray DataLog_Download() { return DataLog_DownloadRecords().records; }

int32_t DataLog_GetRecordSize() { return Comms_GetRecordSize(); }
