/*
 * Patches a buffer of erased 0xFF bytes into a test image. Text, words, fills, maps and axis
 * headers all end in the single-byte write, so its bounds check and masking apply to each of them.
 * Calls run in order and a later one overwrites an earlier one. Most return the builder for
 * chaining, while the header writers return the next free address so that data can follow
 * directly.
 */
#include "support/image_builder.h"

#include <QFile>
#include <cstring>

ImageBuilder::ImageBuilder(int32_t size) : bytes_(size, static_cast<char>(0xFF)) {}

ImageBuilder& ImageBuilder::LH23() { return Text(0x3FF0, "QVL-D"); }
ImageBuilder& ImageBuilder::EZK() { return Text(0x3FE0, "QVL-D"); }
// The two 0xFF bytes wipe whatever followed the mark, such as the "-D" left by an earlier LH23().
ImageBuilder& ImageBuilder::LHTypeA() { return Text(0x3FF0, "QVL").Bytes(0x3FF3, {0xFF, 0xFF}); }
ImageBuilder& ImageBuilder::EZKTypeA() { return Text(0x3FE0, "QVL-A"); }
ImageBuilder& ImageBuilder::DebugMark(int32_t at) { return Text(at, "QVL-C"); }

ImageBuilder& ImageBuilder::Byte(int32_t addr, int32_t value) {
    // An address outside the image is dropped silently, and only the low eight bits are kept: -1
    // is stored as 0xFF.
    if (addr >= 0 && addr < bytes_.size()) bytes_[addr] = static_cast<char>(value & 0xFF);
    return *this;
}

ImageBuilder& ImageBuilder::Bytes(int32_t addr, std::initializer_list<int32_t> values) {
    for (int32_t v : values) Byte(addr++, v);
    return *this;
}

ImageBuilder& ImageBuilder::Bytes(int32_t addr, const QByteArray& bytes) {
    for (char c : bytes) Byte(addr++, static_cast<uint8_t>(c));
    return *this;
}

ImageBuilder& ImageBuilder::Text(int32_t addr, const char* text) {
    return Bytes(addr, QByteArray(text, static_cast<qsizetype>(std::strlen(text))));
}

ImageBuilder& ImageBuilder::Fill(int32_t addr, int32_t length, int32_t value) {
    for (int32_t i = 0; i < length; ++i) Byte(addr + i, value);
    return *this;
}

ImageBuilder& ImageBuilder::Word(int32_t addr, int32_t value, bool highFirst) {
    const int32_t high = (value >> 8) & 0xFF, low = value & 0xFF;
    return highFirst ? Bytes(addr, {high, low}) : Bytes(addr, {low, high});
}

ImageBuilder& ImageBuilder::Map(int32_t addr, int32_t rows, int32_t cellBytes,
                                const std::function<int32_t(int32_t, int32_t)>& value, bool highFirst) {
    for (int32_t y = 0; y < rows; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            // Rows are 16 cells wide: with two-byte cells, cell (3, 1) lies at addr + 2 * 19 =
            // addr + 38.
            const int32_t at = addr + cellBytes * (x + 16 * y);
            if (cellBytes == 2)
                Word(at, value(x, y), highFirst);
            else
                Byte(at, value(x, y));
        }
    return *this;
}

int32_t ImageBuilder::StockHeader(int32_t addr, const std::vector<int32_t>& deltas) {
    Byte(addr, 0);
    // Deltas {1, 2, 3} at 0x100 give the bytes 0, 3, 1, 2, 3 and return 0x105.
    Byte(addr + 1, static_cast<int32_t>(deltas.size()));
    int32_t at = addr + 2;
    for (int32_t d : deltas) Byte(at++, d);
    return at;
}

int32_t ImageBuilder::MakerHeader(int32_t addr, const std::vector<int32_t>& points) {
    Byte(addr, static_cast<int32_t>(points.size()));
    int32_t at = addr + 1;
    for (int32_t p : points) Byte(at++, p);
    return at;
}

QByteArray ImageBuilder::ChipContent(int32_t chipLength) const {
    if (bytes_.isEmpty()) return QByteArray();
    // Only whole copies fit: 32768 / 16384 gives two, and a chip shorter than the image gives
    // empty content. The check above prevents a division by zero.
    return bytes_.repeated(chipLength / bytes_.size());
}

bool ImageBuilder::WriteFile(const QString& path, const QByteArray& content) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return f.write(content) == content.size();
}
