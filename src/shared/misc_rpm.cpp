#include "shared/misc_rpm.h"

#include "shared/misc_interpolate.h"
#include "shared/numbers.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Mantissa of an LH 2.3 code by its 5-bit mantissa code. The codes 2, 6, 12,
// 22, 27 and 31 have no mantissa of their own: the low table borrows from the
// neighbour below, the high table from the neighbour above.
constexpr std::array<int32_t, 32> mantissaLow = {0,  1,  1,  2,  3,  4,  4,  5,  6,  7,  8,  9,  9,  10, 11, 12,
                                                 13, 14, 15, 16, 17, 18, 20, 21, 22, 23, 24, 26, 27, 28, 29, 31};
constexpr std::array<int32_t, 32> mantissaHigh = {0,  1,  2,  2,  3,  4,  5,  5,  6,  7,  8,  9,  10, 10, 11, 12,
                                                  13, 14, 15, 16, 17, 18, 19, 21, 22, 23, 24, 25, 27, 28, 29, 30};

constexpr int32_t LH23_RPM_CEILING = 20000;

// The period is in 2 us units and covers half a revolution.
int32_t lh23PeriodToRPM(int32_t period) { return Num_ToInt32(60.0 / (period * 0.000002 * 2)); }

// A period's speed: rounded, then 0 below 60 RPM and at most 10000.
int32_t periodSpeed(double t) {
    const double r = std::nearbyint(60 / t);
    if (std::isnan(r)) return 0;
    if (r > 10000) return 10000;
    if (r < 60) return 0;
    return static_cast<int32_t>(r);
}

// A tick count's speed: 0 below 100 RPM and at most 10000 (limited before
// rounding).
int32_t tickSpeed(double r) {
    if (r > 10000) return 10000;
    if (r < 100) return 0;
    return Num_ToInt32(r);
}

const std::array<int32_t, 256>& lh23CodeTable() {
    static const std::array<int32_t, 256> table = [] {
        std::array<int32_t, 256> t{};
        for (int32_t code = 0; code < 256; ++code) t[code] = Misc_LH23RPMCodeToRPM(code);
        return t;
    }();
    return table;
}

// The reverse lookup, RPM to the nearest code 10..254 (the lowest code
// among equally near ones; 0 unless a code comes within 10000 RPM), made
// once for every speed within reach of a code: the data-log auto-tune
// converts every row, and a scan of the 245 codes per row is some eighty
// times slower.
struct Lh23ReverseTable {
    int32_t first = 0;           // the speed of codes[0]
    std::vector<uint8_t> codes;  // by speed from `first` on
};

constexpr int32_t LH23_FIRST_CODE = 10;
constexpr int32_t LH23_LAST_CODE = 254;
constexpr int32_t LH23_REACH = 10000;  // a code must come nearer than this

const Lh23ReverseTable& lh23ReverseTable() {
    static const Lh23ReverseTable table = [] {
        const auto& speed = lh23CodeTable();
        // Speeds never rise with the code: the slowest code is the last.
        Lh23ReverseTable t;
        t.first = speed[LH23_LAST_CODE] - (LH23_REACH - 1);
        const int32_t last = speed[LH23_FIRST_CODE] + (LH23_REACH - 1);
        t.codes.resize(static_cast<size_t>(last - t.first + 1));
        // Walking up the speeds, the nearest code only ever falls: step to a
        // lower code while it lies at least as near (a tie goes to the lower).
        int32_t code = LH23_LAST_CODE;
        for (int32_t rpm = t.first; rpm <= last; ++rpm) {
            while (code > LH23_FIRST_CODE &&
                   std::abs(speed[code - 1] - rpm) <= std::abs(speed[code] - rpm))
                --code;
            const bool reached = std::abs(speed[code] - rpm) < LH23_REACH;
            t.codes[static_cast<size_t>(rpm - t.first)] = reached ? static_cast<uint8_t>(code) : 0;
        }
        return t;
    }();
    return table;
}

constexpr double LH22_TICK = 0.0001151245;

int32_t lh22Count(uint8_t code) {
    if (code < 128) return code + 38;
    if (code < 192) return (code - 128) * 2 + 166;
    return (code - 192) * 4 + 294;
}

constexpr double BOX_TICK = 8.0 / 6000000.0;

}  // namespace

int32_t Misc_LH23RPMCodeToRPMLow(uint8_t code) {
    const int32_t c = code > 0 ? code - 1 : 0;
    if (c < 1) return LH23_RPM_CEILING;
    const int32_t e = c >> 5;
    const int32_t k = mantissaLow[c & 31];
    return lh23PeriodToRPM((1 << (e + 10)) + k * (1 << (e + 5)) + ((1 << (e + 5)) - 1));
}

int32_t Misc_LH23RPMCodeToRPMHigh(uint8_t code) {
    if (code == 0) return LH23_RPM_CEILING;
    const int32_t e = code >> 5;
    const int32_t k = mantissaHigh[code & 31];
    return lh23PeriodToRPM((1 << (e + 10)) + k * (1 << (e + 5)));
}

int32_t Misc_LH23RPMCodeToRPM(int32_t code) {
    const auto c = static_cast<uint8_t>(code & 0xFF);
    return Num_ToInt32((Misc_LH23RPMCodeToRPMLow(c) + Misc_LH23RPMCodeToRPMHigh(c)) / 2.0);
}

uint8_t Misc_LH23RPMToRPMCode(int32_t rpm) {
    const Lh23ReverseTable& t = lh23ReverseTable();
    // In 64 bits: a far-off rpm simply lies outside the table.
    const int64_t i = static_cast<int64_t>(rpm) - t.first;
    if (i < 0 || i >= static_cast<int64_t>(t.codes.size())) return 0;
    return t.codes[static_cast<size_t>(i)];
}

int32_t Misc_PeriodToRPM(int32_t period) {
    if (period == 0) return 0;
    return periodSpeed(period / 4.0 * 60 * 0.0000015);
}

int32_t Misc_PeriodToRPMSlow(int32_t period) {
    if (period == 0) return 0;
    return periodSpeed(period / 4.0 * 100 * 0.0000025);
}

int32_t Misc_LH22RPMCodeToRPMRaw(uint8_t code) {
    const double t = lh22Count(code) * LH22_TICK * 2;
    return Num_ToInt32(60 / t);
}

int32_t Misc_LH22RPMCodeToRPMNext(uint8_t code) {
    const uint8_t c = code > 254 ? 254 : code;
    return Misc_LH22RPMCodeToRPMRaw(static_cast<uint8_t>(c + 1));
}

int32_t Misc_LH22RPMCodeToRPM(uint8_t code) {
    return Num_ToInt32((Misc_LH22RPMCodeToRPMNext(code) + Misc_LH22RPMCodeToRPMRaw(code)) / 2.0);
}

uint8_t Misc_LH22RPMToRPMCode(int32_t rpm) {
    const int32_t r = rpm < 100 ? 100 : (rpm > 10000 ? 10000 : rpm);
    const double t = 1 / (r / 60.0) / 2;
    int32_t n = Num_ToInt32(t / LH22_TICK);
    if (n > 65535) n = 65535;
    const int32_t m = n - 38;
    if (m < 0) return 0;
    if (m < 128) return static_cast<uint8_t>(m);
    if (m < 256) return static_cast<uint8_t>(128 + (m - 128) / 2);
    if (m < 512) return static_cast<uint8_t>(192 + (m - 256) / 4);
    return 255;
}

double Misc_TicksToSeconds(int32_t ticks) { return BOX_TICK * (ticks < 1 ? 1 : ticks); }

int32_t Misc_TicksToRPM(int32_t ticks) { return tickSpeed(60 / (2 * Misc_TicksToSeconds(ticks))); }

int32_t Misc_TicksToRPM8(int32_t ticks) { return tickSpeed(60 / (Misc_TicksToSeconds(ticks) / 8 * 100)); }

int32_t Misc_TicksToDelay(int32_t ticks) { return Num_ToInt32(Misc_TicksToSeconds(ticks) / 8 * 4 / 0.0000025); }

QString Misc_RPMText(int32_t rpm) { return Num_Format(Misc_RoundSignificant(rpm, 3), QStringLiteral("0")); }
