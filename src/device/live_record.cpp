/*
 * Cuts a record into consecutive fields and turns their bytes into numbers, low byte first for box
 * values and in the caller's chosen order for ECU values.
 */
#include "device/live_record.h"

#include "shared/misc_byteorder.h"

#include <algorithm>

int32_t LiveField::BoxValue() const {
    int32_t value = 0;
    // Runs from the highest byte down, at most three: bytes 0x34, 0x12 give 0x12 * 256 + 0x34 =
    // 4660.
    for (int32_t k = std::min(size_, 3) - 1; k >= 0; --k) value = value * 256 + Byte(k);
    return value;
}

int32_t LiveField::EcuWord(bool byteOrder) const { return Misc_MakeWord(Byte(0), Byte(1), byteOrder); }

int32_t LiveField::Ecu24(bool byteOrder) const { return Misc_Make24Bit(Byte(0), Byte(1), Byte(2), byteOrder); }

LiveRecordReader::LiveRecordReader(const QByteArray& record)
    : record_(record), valid_(!record.isEmpty() && record.at(0) != 0) {}

std::optional<LiveField> LiveRecordReader::Next(int32_t size) {
    const int32_t start = position_;
    position_ += size;
    if (!valid_ || size < 0 || position_ > record_.size()) {
        complete_ = false;
        return std::nullopt;
    }
    return LiveField(record_.constData() + start, size);
}
