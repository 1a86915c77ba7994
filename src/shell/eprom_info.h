#pragma once
// What the EPROM page shows about the two global images: the nine fields of
// its lblEPROMInfo array and the main window's title, and beside each ECU
// whether its PEM may hold part of a change.

#include <QString>
#include <array>
#include <cstdint>

class EPROM;

// Fields of lblEPROMInfo: even ones describe the fuel image, odd ones the
// ignition image; the last is the warning about the pair.
inline constexpr int32_t EPROMINFO_FUEL_FILE = 0;
inline constexpr int32_t EPROMINFO_IGNITION_FILE = 1;
inline constexpr int32_t EPROMINFO_FUEL_FORMAT = 2;
inline constexpr int32_t EPROMINFO_IGNITION_FORMAT = 3;
inline constexpr int32_t EPROMINFO_FUEL_TYPE = 4;
inline constexpr int32_t EPROMINFO_IGNITION_TYPE = 5;
inline constexpr int32_t EPROMINFO_FUEL_CONNECTION = 6;
inline constexpr int32_t EPROMINFO_IGNITION_CONNECTION = 7;
inline constexpr int32_t EPROMINFO_WARNING = 8;
inline constexpr int32_t EPROMINFO_FIELDS = 9;

// The PEMs the page speaks of: that of the fuel-injection ECU and that of
// the ignition ECU.
inline constexpr int32_t EPROMINFO_FUEL_PEM = 0;
inline constexpr int32_t EPROMINFO_IGNITION_PEM = 1;

struct EPROMInfo {
    std::array<QString, EPROMINFO_FIELDS> fields;
    // "Brightmoor", then " - " and the file name of each image that has a file.
    QString title;
    // For each PEM that may hold part of a change (pem_partial_change.h),
    // or whose ECU may not run because the box may still scan for it or
    // hold it (pem_give_back.h), what that means and what to do about it;
    // empty for a PEM with neither.
    std::array<QString, 2> pemPartial;
};

// Describes the fuel and the ignition image, and the marks of the two PEMs;
// a missing image reads as a new, empty one.
EPROMInfo EPROMInfo_Describe(const EPROM* fuel, const EPROM* ignition);

// The text of an ECU connection mode (the value of Misc_IsECUEnabled).
QString EPROMInfo_ConnectionText(int32_t mode);
