// Feeds arbitrary bytes to image loading (from a file of any length or from
// an array), identification and every map, axis and table read; writes some
// cells through the live update; and checks that saving a loaded file in its
// own format and loading it again gives the same image.
//
// The first input byte chooses how the rest is used:
//   bit 0     load from a file (else from an array)
//   bits 1-3  file length: 4, 16, 32 or 64 kB, or the input's own length
//   bit 4     the input fills the end of the file rather than its start
//   bits 5-6  stamp an identification mark: none, LH 2.3, EZK, the maker's
//   bit 7     also save in a format chosen by the last input byte

#include "image/eprom.h"
#include "image/eprom_static.h"
#include "image/running_pem_port.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

// Saving syncs the file to disk; memory-backed storage keeps that cheap.
const QTemporaryDir& WorkDir() {
    static const QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                       ? QStringLiteral("/dev/shm/brightmoor-fuzz-XXXXXX")
                                       : QDir::tempPath() + QStringLiteral("/brightmoor-fuzz-XXXXXX"));
    return dir;
}

bool WriteWholeFile(const QString& path, const QByteArray& content) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
}

QByteArray Shape(const QByteArray& input, int32_t length, bool atEnd) {
    if (length < 0) return input;
    QByteArray content(length, static_cast<char>(0xFF));
    const QByteArray part = input.left(length);
    content.replace(atEnd ? length - part.size() : 0, part.size(), part);
    return content;
}

void Stamp(QByteArray& content, int mark, qsizetype imageStart) {
    static const char* const marks[] = {"", "QVL-D", "QVL-D", "QVL-C"};
    static const int32_t at[] = {0, 0x3FF0, 0x3FE0, 0x3F10};
    if (mark == 0 || content.size() < imageStart + 0x4000) return;
    content.replace(imageStart + at[mark], 5, marks[mark], 5);
}

int64_t ReadEverything(const EPROM& e) {
    int64_t sum = e.IsEmptyImage() + e.GetRevision() + e.GetCreator() + e.GetECUType() + e.GetECUFunction() +
                  e.LH23EZK_GetMAFType().size() + e.GetBaseMapsName().size() + e.GetName().size() +
                  e.GetFileDialogFormats().size() + e.HasBeenModified();
    for (int16_t id = -1; id <= EPROM_ADDRESS_IDS + 1; ++id) sum += e.GetEPROMAddress(id);
    for (int16_t id = 0; id <= EPROM_BITVARIABLE_IDS + 1; ++id) {
        uint8_t byte = 0, mask = 0;
        e.GetBitVariableAddress(id, byte, mask);
        sum += e.GetVariableAddress(id) + byte + mask;
    }
    for (int16_t map = 0; map <= EPROM_MAP_IDS + 1; ++map) {
        const int16_t width = e.GetMapXAxisWidth(map);
        const int16_t height = e.GetMapYAxisWidth(map);
        // Each header point walks the header: the first 16 and the farthest are enough.
        for (int i = 0; i < std::min<int>(width, 16); ++i) sum += e.GetMapXAxisPoint(map, static_cast<uint8_t>(i));
        for (int i = 0; i < std::min<int>(height, 16); ++i) sum += e.GetMapYAxisPoint(map, static_cast<uint8_t>(i));
        sum += e.GetMapXAxisPoint(map, 255) + e.GetMapYAxisPoint(map, 255);
        const int16_t columns = std::clamp<int16_t>(width, 16, 32);
        for (int16_t y = 0; y < 16; ++y)
            for (int16_t x = 0; x < columns; ++x) sum += e.ReadMapCell(map, x, y);
        sum += e.GetMapAddr(map);
    }
    for (int16_t i = -1; i <= 17; ++i) {
        sum += e.LH_GetRPMAxisPoint(i) + e.LH_GetMAFAxisPoint(i) + e.EZF_GetRPMAxisPoint(i) + e.EZF_GetLoadAxisPoint(i);
        for (int16_t axis = -1; axis <= 3; ++axis)
            sum += e.EZK_GetRPMAxisPoint(axis, i) + e.EZF_GetAirTempAxisPoint(axis, i) +
                   e.EZF_GetCoolantTempAxisPoint(axis, i);
    }
    return sum;
}

void WriteSomeCells(EPROM& e, const QByteArray& input) {
    EPROM_static_SetLiveUpdate(true);
    for (qsizetype k = 0; k + 3 < input.size() && k < 64; k += 4) {
        const auto map = static_cast<int16_t>(static_cast<uint8_t>(input[k]) % 52);
        const auto x = static_cast<int16_t>(static_cast<int8_t>(input[k + 1]));
        const auto y = static_cast<int16_t>(static_cast<int8_t>(input[k + 2]) % 20);
        e.WriteMapCell(map, x, y, static_cast<uint8_t>(input[k + 3]) * 5);
    }
    EPROM_static_SetLiveUpdate(false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || !WorkDir().isValid()) return 0;
    static const bool portInstalled = [] {
        RunningPEMPort_Install([](int32_t, int32_t, const QByteArray& bytes) { return bytes.size() % 2 == 0; });
        return true;
    }();
    (void)portInstalled;

    const uint8_t mode = data[0];
    const QByteArray input(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    static const int32_t lengths[] = {4096, 16384, 32768, 65536, -1};
    const int32_t length = lengths[((mode >> 1) & 7) % 5];
    const bool atEnd = mode & 0x10;
    const int mark = (mode >> 5) & 3;

    EPROM e;
    bool fromFile = false;
    if (mode & 1) {
        QByteArray content = Shape(input, length, atEnd);
        Stamp(content, mark, content.size() >= 16384 ? content.size() - 16384 : 0);
        const QString path = WorkDir().filePath(QStringLiteral("in.bin"));
        if (!WriteWholeFile(path, content)) return 0;
        fromFile = e.LoadFromFile(path).isEmpty();
    } else {
        QByteArray content = input;
        if (mark != 0 && content.size() < 16384) content = Shape(input, 16384, atEnd);
        Stamp(content, mark, 0);
        e.LoadFromArray(content);
    }

    volatile int64_t sink = ReadEverything(e);
    (void)sink;
    WriteSomeCells(e, input);

    const QString out = WorkDir().filePath(QStringLiteral("out.bin"));
    if (fromFile) {
        // A loaded file saves in its own format and loads back as the same image.
        if (!e.SaveToFile(out, 0)) __builtin_trap();
        EPROM back;
        if (!back.LoadFromFile(out).isEmpty()) __builtin_trap();
        if (back.GetImage() != e.GetImage() || back.GetImageVariant() != e.GetImageVariant()) __builtin_trap();
        if (back.HasBeenModified() || e.HasBeenModified()) __builtin_trap();
    }
    if (mode & 0x80) {
        const auto format = static_cast<int16_t>(static_cast<int8_t>(data[size - 1]) % 6);
        const SaveResult saved = e.SaveToFile(out, format);
        if (saved && e.HasBeenModified()) __builtin_trap();
        // A failed save always says why.
        if (!saved && saved.error.isEmpty()) __builtin_trap();
    }
    return 0;
}
