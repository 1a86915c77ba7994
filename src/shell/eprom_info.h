#pragma once
// What the EPROM page shows about the two global images: the nine fields of
// its lblEPROMInfo array and the main window's title.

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

struct EPROMInfo {
    std::array<QString, EPROMINFO_FIELDS> fields;
    // "Brightmoor", then " - " and the file name of each image that has a file.
    QString title;
};

// Describes the fuel and the ignition image; a missing image reads as a new,
// empty one.
EPROMInfo EPROMInfo_Describe(const EPROM* fuel, const EPROM* ignition);

// The text of an ECU connection mode (the value of Misc_IsECUEnabled).
QString EPROMInfo_ConnectionText(int32_t mode);
