#pragma once
// The running ECUs' RAM as their images name it, for tests (and the demo)
// that feed live values through the simulated box.

#include "image/eprom.h"
#include "shared/misc_byteorder.h"
#include "support/simulated_box.h"

#include <QByteArray>
#include <algorithm>
#include <cstdint>

// A value of `bytes` bytes as the ECU of `image` sends it: low byte first
// while the image's byte-order flag is set, high byte first otherwise.
inline QByteArray EcuRam_Value(const EPROM& image, int32_t value, int bytes = 2) {
    QByteArray out;
    for (int k = 0; k < bytes; ++k) out.append(static_cast<char>((value >> (8 * k)) & 0xFF));
    if (!image.GetByteOrder()) std::reverse(out.begin(), out.end());
    return out;
}

// The byte the box takes for RAM variable `id` of the ECU `target` (1 fuel, 2 ignition).
inline uint8_t EcuRam_Address(int target, const EPROM& image, int16_t id) {
    const int32_t address = image.GetVariableAddress(id);
    return static_cast<uint8_t>((target == 1 ? Misc_LHRamAddress(address) : address) & 0xFF);
}

// RAM variable `id` of the running ECU `target`.
inline void EcuRam_Set(SimulatedBox& box, int target, const EPROM& image, int16_t id, const QByteArray& bytes) {
    box.SetRam(target, EcuRam_Address(target, image, id), bytes);
}
inline void EcuRam_SetByte(SimulatedBox& box, int target, const EPROM& image, int16_t id, int32_t value) {
    EcuRam_Set(box, target, image, id, QByteArray(1, static_cast<char>(value & 0xFF)));
}
// Bit variable `id` of the running ECU `target`.
inline void EcuRam_SetBit(SimulatedBox& box, int target, const EPROM& image, int16_t id, bool on) {
    box.SetBit(target, image.GetBitVariableNumber(id), on);
}
