/*
 * Checks what is typed into the page and then reads the running fuel ECU or reads and writes the
 * fuel image. Texts go through TestTab_Number and a range check before any request is sent, and a
 * failed check becomes an empty optional that the text functions show as a dash. Peek and poke
 * share the InImage check and the same byte order, so a value that was written reads back
 * unchanged.
 */
#include "monitor/test_tab.h"

#include "device/comms.h"
#include "image/eprom.h"
#include "image/eprom_code_change.h"
#include "shared/numbers.h"

#include <limits>

namespace {

constexpr int16_t TARGET_FUEL = 1;
constexpr int32_t BIT_VARIABLES = 128;

bool IsRamAddress(int32_t address) {
    return (address >= 0 && address <= 0x7F) || (address >= 0xF700 && address <= 0xF77F);
}

// The bytes lie wholly inside the image (and within the addresses a peek takes).
bool InImage(const EPROM& image, int32_t address, int32_t size) {
    // The sum is taken in 64 bits so that it cannot overflow. In an image of 16384 bytes, address
    // 16383 takes one byte (the sum is 16384) but not two.
    return address >= 0 && address <= TESTTAB_LAST_ADDRESS &&
           int64_t{address} + size <= image.GetImage().size();
}

}  // namespace

std::optional<int32_t> TestTab_Number(const QString& text) {
    const QString t = text.trimmed();
    bool ok = false;
    qlonglong value = 0;
    if (t.startsWith(QLatin1String("&H"), Qt::CaseInsensitive)) {
        const QString digits = t.mid(2);
        // Hex digits only: no sign, no blanks, no "0x" of their own.
        for (QChar c : digits) {
            if (!c.isDigit() && !QStringLiteral("abcdefABCDEF").contains(c)) return std::nullopt;
        }
        // Eight hex digits are the most that 32 bits need; leading zeros count too, so a longer
        // text is refused even if its value is small.
        if (digits.size() > 8) return std::nullopt;
        value = digits.toLongLong(&ok, 16);
    } else {
        value = t.toLongLong(&ok, 10);
    }
    // The value was parsed in 64 bits so that this test sees its true size: "&H80000000" is
    // 2147483648 and is refused, not turned negative. A bare "&H" ends here too, with ok false.
    if (!ok || value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(value);
}

std::optional<int32_t> TestTab_ReadRam(const QString& addressText, const QString& sizeText, bool byteOrder) {
    const std::optional<int32_t> address = TestTab_Number(addressText);
    const std::optional<int32_t> size = TestTab_Number(sizeText);
    if (!address || !size || !IsRamAddress(*address) || *size < 1 || *size > 3) return std::nullopt;
    return Comms_ReadECUVariable(TARGET_FUEL, *address, *size, byteOrder);
}

std::optional<bool> TestTab_ReadBit(const QString& bitText) {
    const std::optional<int32_t> bit = TestTab_Number(bitText);
    // An empty result means that no request was made, which keeps a bad bit number apart from a
    // bit that reads 0.
    if (!bit || *bit < 0 || *bit >= BIT_VARIABLES) return std::nullopt;
    return Comms_ReadBitVariable(TARGET_FUEL, *bit);
}

std::optional<int32_t> TestTab_Peek(const EPROM& image, int32_t address, int32_t size) {
    if (size < 1 || size > 3 || !InImage(image, address, size)) return std::nullopt;
    switch (size) {
    case 1: return image.ReadByte(address);
    case 2: return image.ReadWord(address);
    default: break;
    }
    const int32_t first = image.ReadByte(address), middle = image.ReadByte(address + 1), last = image.ReadByte(address + 2);
    // Bytes 1, 2, 3 give 66051 with the high byte first and 197121 otherwise.
    return image.GetByteOrder() ? first * 65536 + middle * 256 + last : last * 65536 + middle * 256 + first;
}

TestTabPoke TestTab_Poke(EPROM& image, int32_t address, int32_t size, int64_t value) {
    if (size < 1 || size > 3 || !InImage(image, address, size)) return TestTabPoke::Refused;
    // The limit is 256 for one byte and 65536 for two, so 255 fits a byte and 256 is refused,
    // never cut short. The size has to be checked before this line because the shift depends on
    // it.
    if (value < 0 || value >= (int64_t{1} << (8 * size))) return TestTabPoke::Refused;
    EPROMCodeChange change(image);
    if (size == 1) {
        change.Byte(address, static_cast<uint8_t>(value));
    } else if (size == 2) {
        change.Word(address, static_cast<int32_t>(value));
    } else {
        const auto high = static_cast<uint8_t>(value >> 16), middle = static_cast<uint8_t>((value >> 8) & 0xFF),
                   low = static_cast<uint8_t>(value & 0xFF);
        // The highest byte first, where the image's order puts it.
        const bool highFirst = image.GetByteOrder();
        // The order of the entries is the order of writing, while the addresses follow the image.
        // With the low byte first, 0x123456 at address 100 puts 0x12 at 102, then 0x34 at 101,
        // then 0x56 at 100.
        const ByteWrite writes[] = {
            {highFirst ? address : address + 2, high}, {address + 1, middle}, {highFirst ? address + 2 : address, low}};
        change.Bytes(writes);
    }
    return change.Finish() ? TestTabPoke::Written : TestTabPoke::NotConfirmed;
}

QString TestTab_ValueText(const std::optional<int32_t>& value) {
    return value ? Num_Format(*value, QStringLiteral("0")) : QStringLiteral("-");
}

QString TestTab_BitText(const std::optional<bool>& value) {
    if (!value) return QStringLiteral("-");
    return *value ? QStringLiteral("1") : QStringLiteral("0");
}
