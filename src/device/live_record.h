#pragma once
// Reading a LiveRecord field by field, in the order of its LiveVariableList.
//
// The first byte of a record says whether the ECU gave data (0: none). A
// field is there only when the record gave data and holds all of the field's
// bytes; a record shorter than its list leaves the fields it lacks missing
// and is never read past its end. The reader moves on by each field's size
// whether or not the field is there, so the fields after a missing one keep
// their places.

#include <QByteArray>
#include <cstdint>
#include <optional>

// One field of a record. Valid only while the reader it came from lives.
class LiveField {
public:
    LiveField(const char* data, int32_t size) : data_(data), size_(size) {}
    int32_t Size() const { return size_; }
    // Byte k of the field (0..255); 0 beyond the field.
    int32_t Byte(int32_t k = 0) const { return k >= 0 && k < size_ ? static_cast<uint8_t>(data_[k]) : 0; }
    // A value the box measured itself: least significant byte first.
    int32_t BoxValue() const;
    // A word or 24-bit value of an ECU, in the order of the live data of the
    // ECU's image (see Misc_MakeWord).
    int32_t EcuWord(bool byteOrder) const;
    int32_t Ecu24(bool byteOrder) const;
    // Bit test of a status byte.
    bool Has(uint8_t mask) const { return (Byte() & mask) != 0; }

private:
    const char* data_;
    int32_t size_;
};

class LiveRecordReader {
public:
    // An empty record (nothing came) gives no data.
    explicit LiveRecordReader(const QByteArray& record);
    // The record gave data: it has a first byte, and that byte is not 0.
    bool Valid() const { return valid_; }
    // The next field of `size` bytes; nothing when the record gave no data or
    // ends before the field does. Moves on by `size` in every case.
    std::optional<LiveField> Next(int32_t size);
    // True while every field read so far was there.
    bool Complete() const { return complete_; }

private:
    QByteArray record_;  // shared, not copied
    int32_t position_ = 1;
    bool valid_ = false;
    bool complete_ = true;
};
