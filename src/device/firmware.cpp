#include "device/firmware.h"

#include "device/box_protocol.h"
#include "device/comms.h"
#include "device/comms_long_operation.h"
#include "device/crc16.h"
#include "device/pem_block_transfer.h"
#include "shared/misc_resources.h"
#include "shared/misc_sleep.h"
#include "shared/numbers.h"
#include "shared/services.h"

#include <QFile>
#include <memory>
#include <optional>
#include <vector>

namespace {

const QByteArray kMagic("QVLK40\xF1\x02", 8);
constexpr int32_t kVerifyChunk = 1024;
constexpr int32_t kRestartSteps = 10;
constexpr int32_t kFirstRestartPing = 5;
constexpr int32_t kPemScanPolls = 22;
constexpr float kPemScanPause = 0.33f;

struct FirmwareHeader {
    QByteArray magic;
    int64_t totalLength = 0;
    uint8_t crcLow = 0;
    uint8_t crcHigh = 0;
    uint8_t type = 0;
    QByteArray version;
    int64_t payloadOffset = 0;
    int64_t payloadLength = 0;
};

// The one open source: the built-in resource bytes, or an open file.
struct FirmwareSource {
    bool open = false;
    bool fromResource = false;
    QByteArray resource;
    std::unique_ptr<QFile> file;
    FirmwareHeader header;
    bool verified = false;
};

FirmwareSource& source() {
    static FirmwareSource s;
    return s;
}

uint32_t le32(const QByteArray& bytes, int i) {
    uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<uint8_t>(bytes.at(i + k));
    return v;
}

FirmwareHeader parseHeader(const QByteArray& bytes) {
    FirmwareHeader h;
    h.magic = bytes.mid(0, 8);
    h.totalLength = le32(bytes, 8);
    h.crcLow = static_cast<uint8_t>(bytes.at(12));
    h.crcHigh = static_cast<uint8_t>(bytes.at(13));
    h.type = static_cast<uint8_t>(bytes.at(16));
    h.version = bytes.mid(17, 8);
    h.payloadOffset = le32(bytes, 25);
    h.payloadLength = le32(bytes, 29);
    return h;
}

// `length` bytes of the source from `offset` on; nothing when they cannot all be read.
std::optional<QByteArray> readSource(FirmwareSource& s, int64_t offset, int64_t length) {
    if (s.fromResource) {
        if (offset < 0 || length < 0 || offset + length > s.resource.size()) return std::nullopt;
        return s.resource.mid(static_cast<qsizetype>(offset), static_cast<qsizetype>(length));
    }
    if (!s.file || !s.file->seek(offset)) return std::nullopt;
    QByteArray bytes = s.file->read(length);
    if (bytes.size() != length) return std::nullopt;
    return bytes;
}

void dropSource() {
    FirmwareSource& s = source();
    if (s.file) s.file->close();
    s = FirmwareSource();
}

bool openResource(QByteArray stored) {
    const QByteArray data = Misc_DecodeResource(stored);
    if (data.size() < FIRMWARE_HEADER_SIZE) return false;
    FirmwareSource& s = source();
    s.fromResource = true;
    s.resource = data;
    s.header = parseHeader(data);
    s.open = true;
    return true;
}

bool openFile(const QString& path) {
    auto file = std::make_unique<QFile>(path);
    if (path.isEmpty() || !file->open(QIODevice::ReadOnly)) return false;
    const QByteArray head = file->read(FIRMWARE_HEADER_SIZE);
    if (head.size() != FIRMWARE_HEADER_SIZE) return false;
    FirmwareSource& s = source();
    s.file = std::move(file);
    s.header = parseHeader(head);
    s.open = true;
    return true;
}

bool headerIsSound(const FirmwareSource& s) {
    const FirmwareHeader& h = s.header;
    if (h.magic != kMagic) return false;
    if (s.fromResource ? h.totalLength > s.resource.size() : h.totalLength != s.file->size()) return false;
    if (h.type != 1 && h.type != 2) return false;
    // The payload must be there and be the file's own: an empty one would
    // restart the box on nothing flashed, one overlapping the header or
    // running past the end would send bytes that are not firmware.
    if (h.payloadLength < 1 || h.payloadOffset < FIRMWARE_HEADER_SIZE) return false;
    return h.payloadOffset + h.payloadLength <= h.totalLength;
}

// The CRC residue test over the whole file, read in chunks, with bytes 12..15 as 0.
bool crcIsSound(FirmwareSource& s) {
    const int64_t total = s.header.totalLength;
    Misc_ProgressStart(QStringLiteral("Checking"), Num_ToInt32(static_cast<double>(total) / kVerifyChunk));
    CRC_Init();
    for (int64_t done = 0; done < total; done += kVerifyChunk) {
        Misc_ProgressUpdate(Num_ToInt32(static_cast<double>(done) / kVerifyChunk));
        std::optional<QByteArray> chunk = readSource(s, done, std::min<int64_t>(kVerifyChunk, total - done));
        if (!chunk) {
            Misc_ProgressEnd();
            return false;
        }
        if (done == 0) chunk->replace(12, 4, QByteArray(4, '\0'));
        for (const char c : *chunk) CRC_Update(static_cast<uint8_t>(c));
    }
    Misc_ProgressEnd();
    CRC_Update(s.header.crcLow);
    CRC_Update(s.header.crcHigh);
    return CRC_Finish() == 0;
}

QString trimSpaces(const QString& text) {
    qsizetype first = 0, last = text.size();
    while (first < last && text.at(first) == u' ') ++first;
    while (last > first && text.at(last - 1) == u' ') --last;
    return text.mid(first, last - first);
}

// Waits up to 11 steps of about a second for the restarted box to answer,
// reopening the link from the sixth step on.
void awaitRestartedBox() {
    Clock* clock = Services().clock;
    for (int32_t step = 0; step <= kRestartSteps; ++step) {
        const double start = clock->SecondsSinceMidnight();
        Misc_ProgressUpdate(step);
        Comms_ShutDown();
        const double elapsed = clock->SecondsSinceMidnight() - start;
        if (elapsed < 0)
            Misc_Sleep(1.0f);  // the clock went back across midnight
        else if (elapsed < 1.0)
            Misc_Sleep(static_cast<float>(1.0 - elapsed));
        if (step >= kFirstRestartPing) {
            Comms_Init();
            if (Comms_Ping() && !Comms_GetFirmwareVersion().isEmpty()) return;
        }
    }
}

}  // namespace

bool Firmware_Open(const QString& sourceText) {
    dropSource();
    if (sourceText == FIRMWARE_BUILTIN_SOURCE) {
        std::optional<QByteArray> stored = Misc_LoadCustomResource(QStringLiteral("FIRMWARE"));
        return stored && openResource(*stored);
    }
    return openFile(sourceText);
}

bool Firmware_OpenResourceBytes(QByteArray stored) {
    dropSource();
    return openResource(std::move(stored));
}

bool Firmware_Verify() {
    FirmwareSource& s = source();
    s.verified = false;
    if (!s.open || !headerIsSound(s)) return false;
    // The CRC register is shared with the box's block commands: no tick may
    // talk to the box between two chunks.
    LongBoxOperationGuard guard;
    s.verified = crcIsSound(s);
    return s.verified;
}

QString Firmware_GetVersion() {
    const FirmwareSource& s = source();
    if (!s.open) return {};
    return trimSpaces(QString::fromLatin1(s.header.version));
}

bool Firmware_Upgrade() {
    FirmwareSource& s = source();
    if (!s.open || !s.verified) return false;
    LongBoxOperationGuard guard;
    const int64_t length = s.header.payloadLength;

    Misc_ProgressStart(QStringLiteral("Starting firmware upgrade"), 1);
    if (!Comms_EnterLoader()) {
        Misc_ProgressEnd();
        return false;
    }
    Misc_ProgressStart(QStringLiteral("Loading firmware"),
                       Num_ToInt32(static_cast<double>(length) / BOX_FIRMWARE_BLOCK_SIZE));
    for (int64_t done = 0; done < length; done += BOX_FIRMWARE_BLOCK_SIZE) {
        Misc_ProgressUpdate(Num_ToInt32(static_cast<double>(done) / BOX_FIRMWARE_BLOCK_SIZE));
        const std::optional<QByteArray> part = readSource(
            s, s.header.payloadOffset + done, std::min<int64_t>(BOX_FIRMWARE_BLOCK_SIZE, length - done));
        QByteArray block(BOX_FIRMWARE_BLOCK_SIZE, static_cast<char>(0xFF));
        if (part) block.replace(0, part->size(), *part);
        if (!part || !Comms_SendFirmwareBlock(block)) {
            Misc_ProgressEnd();
            return false;
        }
    }
    Misc_ProgressStart(QStringLiteral("Restarting firmware"), kRestartSteps);
    Comms_RestartFirmware();
    awaitRestartedBox();
    Misc_ProgressEnd();
    return true;
}

void Firmware_Close() { dropSource(); }

bool Firmware_UpdatePEM(int16_t target, BoxReturnWait* wait) {
    std::optional<QByteArray> stored = Misc_LoadCustomResource(QStringLiteral("NVRAM-FIRMWARE"));
    return stored && Firmware_UpdatePEMFrom(target, *stored, wait);
}

bool Firmware_UpdatePEMFrom(int16_t target, QByteArray stored, BoxReturnWait* wait) {
    const QByteArray firmware = Misc_DecodeResource(stored);
    if (firmware.size() < FIRMWARE_PEM_SIZE) return false;
    LongBoxOperationGuard guard;

    // The PEM takes whatever its window holds when it is armed: the firmware
    // is read back first, as an upload is, and a PEM that does not hold it
    // whole is never armed.
    std::vector<PEMBlock> blocks;
    for (int32_t address = 0; address < FIRMWARE_PEM_SIZE; address += BOX_PEM_BLOCK_SIZE)
        blocks.push_back({address, firmware.mid(address, BOX_PEM_BLOCK_SIZE)});
    if (PEMBlocks_WriteVerified(blocks, QStringLiteral("Loading EPROM Module firmware"), PEMBlockPace::EveryBlock) !=
        PEMBlocksOutcome::Done)
        return false;

    Misc_ProgressStart(QStringLiteral("Updating firmware"), 21);
    if (!Comms_ArmPEMFirmwareUpdate()) {
        Misc_ProgressEnd();
        return false;
    }
    // The PEM restarts in its new firmware and reports to a scan once it runs.
    Comms_StartPEMScan(static_cast<uint8_t>(target & 0xFF));
    Misc_ProgressUpdate(1);
    bool reported = false;
    for (int32_t poll = 0; poll < kPemScanPolls && !reported; ++poll) {
        Misc_ProgressUpdate(poll);
        const int16_t found = Comms_GetPEMScanResult();
        reported = found != -1 && found != 0;
        if (!reported) Misc_Sleep(kPemScanPause);
    }
    // A scan left running would take the PEM again at the next ignition-on.
    const bool ended = PEM_EndScan(wait);
    Misc_ProgressEnd();
    // A PEM that restarts after the last poll, until the box handles the
    // scan end, is taken all the same: once the box confirmed the end, a
    // select tells whether it holds the PEM.
    const bool selected =
        reported ? PEM_Select(target, wait) : ended && PEM_SelectIfHeld(target, wait) == std::optional<bool>(true);
    return selected && ended;
}
