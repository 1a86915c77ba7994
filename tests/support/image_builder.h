#pragma once
// Hand-made EPROM images for tests: start from erased bytes (0xFF) and state
// exactly what a test needs — identification marks, bytes, words, maps and
// axis headers — then take the bytes or a chip-sized file content.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

class ImageBuilder {
public:
    explicit ImageBuilder(int32_t size = 16384);

    // Identification marks.
    ImageBuilder& LH23();                     // "QVL-D" at 0x3FF0
    ImageBuilder& EZK();                      // "QVL-D" at 0x3FE0
    ImageBuilder& LHTypeA();                  // "QVL" then 0xFF 0xFF at 0x3FF0
    ImageBuilder& EZKTypeA();                 // "QVL-A" at 0x3FE0
    ImageBuilder& DebugMark(int32_t at = 0x3F00);  // "QVL-C" (the maker's layout)

    ImageBuilder& Byte(int32_t addr, int32_t value);
    ImageBuilder& Bytes(int32_t addr, std::initializer_list<int32_t> values);
    ImageBuilder& Bytes(int32_t addr, const QByteArray& bytes);
    ImageBuilder& Text(int32_t addr, const char* text);
    ImageBuilder& Fill(int32_t addr, int32_t length, int32_t value);
    // A word high byte first (stock layout) or low byte first (maker's layout).
    ImageBuilder& Word(int32_t addr, int32_t value, bool highFirst = true);
    // A map of rows x 16 cells of cellBytes each, cell (x, y) = value(x, y).
    ImageBuilder& Map(int32_t addr, int32_t rows, int32_t cellBytes, const std::function<int32_t(int32_t, int32_t)>& value,
                      bool highFirst = true);
    // Stock inline axis header: an unused byte, the count n, n delta bytes. Returns the next address.
    int32_t StockHeader(int32_t addr, const std::vector<int32_t>& deltas);
    // The maker's inline axis header: the count n, then the n points. Returns the next address.
    int32_t MakerHeader(int32_t addr, const std::vector<int32_t>& points);

    const QByteArray& Bytes() const { return bytes_; }
    // The content of a chip of chipLength bytes holding this image repeated.
    QByteArray ChipContent(int32_t chipLength) const;
    // Writes raw bytes to path; True on success.
    static bool WriteFile(const QString& path, const QByteArray& content);

private:
    QByteArray bytes_;
};
