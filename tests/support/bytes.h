#pragma once
// Byte strings in tests: built from values, read back as bytes and numbers or
// from a file, and the box's checksum worked out independently of the
// program's code, to state expected bytes.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>
#include <initializer_list>
#include <vector>

// Bytes from a list of values, each taken modulo 256, so data reads like the wire.
inline QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (const int v : values) out.append(static_cast<char>(v & 0xFF));
    return out;
}

inline QByteArray Bytes(const std::vector<int>& values) {
    QByteArray out;
    for (const int v : values) out.append(static_cast<char>(v & 0xFF));
    return out;
}

// The byte at i, 0..255.
inline int ByteAt(const QByteArray& bytes, qsizetype i) { return static_cast<uint8_t>(bytes.at(i)); }

// The 16-bit word at i, high byte first (the byte order of the images).
inline int WordAt(const QByteArray& bytes, qsizetype i) { return ByteAt(bytes, i) * 256 + ByteAt(bytes, i + 1); }

// The number of `count` bytes at i, low byte first (box records, file headers).
inline uint32_t LowFirstAt(const QByteArray& bytes, qsizetype i, int count) {
    uint32_t v = 0;
    for (int k = count - 1; k >= 0; --k) v = v << 8 | static_cast<uint32_t>(ByteAt(bytes, i + k));
    return v;
}

// The whole content of a file; empty when it cannot be read.
inline QByteArray FileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The box's CRC-16 in its direct form: reflected, polynomial 0x8408, start
// 0x2C98 (the same checksum as the program's augmented shift register).
inline uint16_t DirectCrc(const QByteArray& bytes) {
    uint16_t crc = 0x2C98;
    for (const char c : bytes) {
        crc ^= static_cast<uint8_t>(c);
        for (int i = 0; i < 8; ++i) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0x8408) : crc >> 1;
    }
    return crc;
}
