#include "shared/ansi_text.h"

#include <array>

namespace {

// The characters of bytes 0x80..0x9F; the rest of the code page is Latin-1.
constexpr std::array<char16_t, 32> HIGH_CONTROLS{
    u'\u20AC', u'\u0081', u'\u201A', u'\u0192', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
    u'\u02C6', u'\u2030', u'\u0160', u'\u2039', u'\u0152', u'\u008D', u'\u017D', u'\u008F',
    u'\u0090', u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
    u'\u02DC', u'\u2122', u'\u0161', u'\u203A', u'\u0153', u'\u009D', u'\u017E', u'\u0178'};

char byteOf(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
    for (size_t i = 0; i < HIGH_CONTROLS.size(); ++i)
        if (HIGH_CONTROLS[i] == c) return static_cast<char>(0x80 + i);
    return '?';
}

}  // namespace

QString Misc_FromAnsi(const char* data, qsizetype size) {
    QString out(size, Qt::Uninitialized);
    char16_t* d = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0; i < size; ++i) {
        const auto b = static_cast<unsigned char>(data[i]);
        d[i] = b >= 0x80 && b < 0xA0 ? HIGH_CONTROLS[b - 0x80] : char16_t{b};
    }
    return out;
}

bool Misc_AppendAnsi(QByteArray& out, QStringView text) {
    // One byte per character at most: room for all, the rest cut off after.
    const qsizetype start = out.size();
    out.resize(start + text.size());
    char* d = out.data() + start;
    const char16_t* s = text.utf16();
    const qsizetype n = text.size();
    bool whole = true;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i];
        if (c < 0x80) {
            *d++ = static_cast<char>(c);
            continue;
        }
        // A character beyond the first plane is one "?", not two.
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(s[i + 1])) ++i;
        const char b = byteOf(c);
        whole = whole && b != '?';
        *d++ = b;
    }
    out.resize(d - out.constData());
    return whole;
}

QByteArray Misc_ToAnsi(QStringView text) {
    QByteArray out;
    Misc_AppendAnsi(out, text);
    return out;
}
