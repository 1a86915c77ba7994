/*
 * Converts between ignition codes and crank degrees on two code scales, and puts a live retard
 * frame into cylinder order. The conversions that take an engine speed share one delay term,
 * subtracted on the way to degrees and added back on the way to a code, so both directions must
 * use the same formula.
 */
#include "shared/misc_ignition.h"

#include "shared/numbers.h"

#include <algorithm>

namespace {

constexpr double EZK_DELAY_US = 90.5;

// Crank angle covered by the ECU's fixed delay at `rpm` (degrees).
double delayAngle(int32_t rpm) { return EZK_DELAY_US / ((60.0 / rpm) / 60 * 1000000) * 6; }

constexpr uint8_t FRAME_MARKER = 0x63;

}  // namespace

double Misc_IgnCodeToDegreesRPM(uint8_t code, int32_t rpm) {
    const int32_t a = code * 6;
    double degrees = 60 - a / 16.0;
    // At 1000 rpm 6 degrees take 1000 us, so the delay costs 90.5 / 1000 * 6 = 0.543 degrees. The
    // test for 0 avoids dividing by it.
    if (rpm != 0) degrees -= delayAngle(rpm);
    return degrees;
}

int32_t Misc_DegreesToIgnCodeRPM(float degrees, int32_t rpm) {
    double v = degrees;
    if (rpm != 0) v += delayAngle(rpm);
    return std::clamp(Num_ToInt32((60 - v) * 16 / 6), 0, 255);
}

double Misc_IgnCodeToDegrees(int32_t code) {
    const int32_t b = code & 0xFF;
    // Code 100 gives (50 + 10) / 2 = 30 steps of 1.8, so 70.2 - 54 = 16.2 degrees.
    return 70.2 - ((b / 2.0 + 10) / 2) * 1.8;
}

uint8_t Misc_DegreesToIgnCode(float degrees) {
    const auto v = static_cast<float>(((70.2 - degrees) / 1.8 * 2 - 10) * 2);
    return Num_ToByte(v);
}

double Misc_IgnitionAngleFromDelay(int32_t period, int32_t delay) {
    if (period <= 0 || period >= 65535 || delay < 0) return 0;
    const double angle = 68.4 - delay / (period / 8.0 * 100) * 360;
    return angle < -5 ? 0 : angle;
}

void Misc_DecodeFrame8(std::array<uint8_t, 9>& frame) {
    if (frame[0] == 0) {
        std::fill(frame.begin() + 1, frame.end(), uint8_t{0});
        return;
    }
    std::replace(frame.begin() + 1, frame.end(), uint8_t{255}, uint8_t{0});
    bool found = false;
    for (int turn = 0; turn < 8; ++turn) {
        if (frame[0] == FRAME_MARKER) {
            found = true;
            break;
        }
        // Marker and retard bytes turn together: 0xC6 becomes 0x63 after one turn, and each retard
        // byte has moved down one place.
        frame[0] = static_cast<uint8_t>((frame[0] >> 1) | ((frame[0] & 1) << 7));
        std::rotate(frame.begin() + 1, frame.begin() + 2, frame.end());
    }
    if (!found) std::fill(frame.begin() + 1, frame.end(), uint8_t{0});
    // Cylinder n's retard sits at these positions of the rotated frame.
    constexpr std::array<int, 8> source = {7, 4, 6, 1, 2, 3, 5, 8};
    // The copy is needed because cylinder 1 overwrites position 1, which cylinder 4 still has to
    // read.
    const std::array<uint8_t, 9> rotated = frame;
    for (size_t cyl = 0; cyl < source.size(); ++cyl) frame[cyl + 1] = rotated[source[cyl]];
}
