// What the built-in base images hold, read through EPROM and the shared
// conversions: the cylinder trim of EZK images, the working form in memory,
// axes over real engine speeds and airflows, ignition advance, fuel maps,
// the primary load map and the header maps.

#include "image_fixture.h"
#include "shared/misc_ignition.h"
#include "shared/misc_reftables.h"
#include "shared/misc_resources.h"
#include "support/built_in.h"
#include "support/bytes.h"
#include "shared/misc_rpm.h"

#include <QTemporaryDir>

namespace {

struct Base {
    const char* name;
    const char* mafType;
};

void PrintTo(const Base& b, std::ostream* os) { *os << b.name; }

const Base LH_IMAGES[] = {{"QVL_D", "Standard MAF"}, {"QVL_D-ISV", "Standard MAF"}, {"QVL_D-RANGEMAF", "RangeMAF"},
                          {"QVL_D-TPS-GT", "TPS"},   {"QVL_D-TPS-ITB", "TPS"},       {"QVL_D-MAP", "MAP"}};
const Base EZK_IMAGES[] = {{"EZK_D-S4", "Standard MAF"},     {"EZK_D-GT", "Standard MAF"},
                           {"EZK_D-GTS", "Standard MAF"},    {"EZK_D-S4-RANGEMAF", "RangeMAF"},
                           {"EZK_D-GT-RANGEMAF", "RangeMAF"}, {"EZK_D-GTS-RANGEMAF", "RangeMAF"},
                           {"EZK_D-TPS-GT", "TPS"},          {"EZK_D-MAP", "MAP"}};

EPROM LoadBase(const char* name) {
    EPROM e;
    e.LoadFromArray(Misc_LoadBaseImage(QString::fromLatin1(name)));
    return e;
}

// Saves e unchanged as a 16 kB file and returns the file's bytes (the
// stored bytes plus the signature, checked with identification).
QByteArray SavedFile(EPROM& e) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("image.bin"));
    if (!e.SaveToFile(path, EPROMFILEFORMAT_27C128)) return {};
    return FileBytes(path);
}

struct Patch {
    int32_t address;
    uint8_t working;
    uint8_t file;
};
const Patch LH_PATCHES[] = {{0x30AE, 0x01, 0x00}, {0x0054, 0xB0, 0x90}, {0x2C26, 0xB0, 0x90},
                            {0x2567, 0x00, 0xC2}, {0x2568, 0x00, 0xB1}, {0x2751, 0x00, 0xC2},
                            {0x2752, 0x00, 0xB1}, {0x2778, 0x00, 0xC2}, {0x2779, 0x00, 0xB1}};
const Patch EZK_PATCHES[] = {
    {0x04B7, 0x02, 0x91}, {0x04B8, 0x2E, 0xD5}, {0x04B9, 0x79, 0x91}, {0x04BA, 0x00, 0xE4}, {0x043F, 0xB0, 0x00}};

// ---------------------------------------------------------------- LH 2.3

class LHBaseImage : public ImageTest, public ::testing::WithParamInterface<Base> {
protected:
    EPROM e = LoadBase(GetParam().name);
    QString mafType = QString::fromLatin1(GetParam().mafType);
};

TEST_P(LHBaseImage, WorkingFormInMemoryFileFormOnDisk) {
    ASSERT_EQ(e.GetImageVariant(), IMAGEVARIANT_LH23);
    const QByteArray stored = Misc_LoadBaseImage(QString::fromLatin1(GetParam().name));
    for (const Patch& p : LH_PATCHES) {
        EXPECT_EQ(static_cast<uint8_t>(stored[p.address]), p.file) << std::hex << p.address;
        EXPECT_EQ(e.ReadByte(p.address), p.working) << std::hex << p.address;
    }
    ASSERT_FALSE(SavedFile(e).isEmpty());
    // Saving leaves the working form in memory, signed and unmodified.
    for (const Patch& p : LH_PATCHES) EXPECT_EQ(e.ReadByte(p.address), p.working) << std::hex << p.address;
    EXPECT_EQ(e.GetImage().mid(EPROM_SIGNATURE_ADDRESS, EPROM_SIGNATURE_LENGTH), QByteArray(EPROM_SIGNATURE));
    EXPECT_FALSE(e.HasBeenModified());
}

// The RPM axis codes rise, so the speeds they stand for fall from full
// revs to below idle; the map headers use the same axis.
TEST_P(LHBaseImage, RPMAxisSpansTheEngineSpeeds) {
    int32_t lastRPM = 100000;
    for (int16_t i = 0; i < 16; ++i) {
        const uint8_t code = e.LH_GetRPMAxisPoint(i);
        if (i > 0) {
            EXPECT_GT(code, e.LH_GetRPMAxisPoint(static_cast<int16_t>(i - 1))) << i;
        }
        EXPECT_EQ(e.GetMapXAxisPoint(1, static_cast<uint8_t>(i)), code);
        EXPECT_EQ(e.GetMapXAxisPoint(3, static_cast<uint8_t>(i)), code);
        const int32_t rpm = Misc_LH23RPMCodeToRPM(code);
        EXPECT_LT(rpm, lastRPM) << i;
        lastRPM = rpm;
    }
    EXPECT_GE(Misc_LH23RPMCodeToRPM(e.LH_GetRPMAxisPoint(0)), 5500);
    EXPECT_LE(Misc_LH23RPMCodeToRPM(e.LH_GetRPMAxisPoint(15)), 700);
    EXPECT_GE(Misc_LH23RPMCodeToRPM(e.LH_GetRPMAxisPoint(15)), 400);
}

// The load axis rises; for the air-mass sensors it stays within the airflows
// of the sensor's reference axis.
TEST_P(LHBaseImage, LoadAxisRisesOverTheSensorRange) {
    ASSERT_EQ(e.LH23EZK_GetMAFType(), mafType);
    for (int16_t i = 1; i < 16; ++i) EXPECT_GT(e.LH_GetMAFAxisPoint(i), e.LH_GetMAFAxisPoint(static_cast<int16_t>(i - 1)));
    const int32_t first = e.LH_GetMAFAxisPoint(0), last = e.LH_GetMAFAxisPoint(15);
    if (mafType == QLatin1String("Standard MAF")) {
        EXPECT_GE(first, 1);
        EXPECT_LE(last, Misc_RefMapLoad().back());
        EXPECT_GE(last, Misc_RefMapLoad().back() * 3 / 4);
    } else if (mafType == QLatin1String("RangeMAF")) {
        EXPECT_EQ(first, 30);
        EXPECT_EQ(last, 236);
        EXPECT_GE(first, Misc_RefMAFAxis().front());
        EXPECT_LE(last, Misc_RefMAFAxis().back());
    } else {
        // Throttle position and pressure: a sensor reading in steps of 4.
        EXPECT_GT(first, 0);
        EXPECT_LT(last, 4096);
        for (int16_t i = 0; i < 16; ++i) EXPECT_EQ(e.LH_GetMAFAxisPoint(i) % 4, 0) << i;
    }
    for (int16_t i = 0; i < 16; ++i)
        EXPECT_EQ(e.GetMapYAxisPoint(1, static_cast<uint8_t>(i)), e.LH_GetMAFAxisPoint(i) & 0xFF) << i;
}

// Both base fuel maps hold a multiplier near neutral (raw 128).
TEST_P(LHBaseImage, BaseFuelMapsAreNearNeutral) {
    for (int16_t map : {1, 2}) {
        EXPECT_EQ(e.GetMapXAxisWidth(map), 16);
        EXPECT_EQ(e.GetMapYAxisWidth(map), 16);
        for (int16_t y = 0; y < 16; ++y)
            for (int16_t x = 0; x < 16; ++x) {
                const int32_t shown = e.ReadMapCell(map, x, y) - 128;
                EXPECT_LE(std::abs(shown), 10) << "map " << map << " cell " << x << "," << y;
            }
    }
    // The O2 loop works on the non-cat map.
    EXPECT_EQ(e.ReadWord(e.GetEPROMAddress(16)), e.GetMapAddr(2));
}

// The primary load map rises with airflow; a RangeMAF image has its own
// table with 0 at the lowest airflow of the highest speed.
TEST_P(LHBaseImage, PrimaryLoadMapRises) {
    if (mafType == QLatin1String("RangeMAF")) {
        EXPECT_EQ(e.ReadMapCell(3, 15, 0), 0);
        double lastMean = -1;
        for (int16_t y = 0; y < 16; ++y) {
            double sum = 0;
            for (int16_t x = 0; x < 16; ++x) sum += e.ReadMapCell(3, x, y);
            EXPECT_GT(sum / 16, lastMean) << "row " << y;
            lastMean = sum / 16;
        }
        return;
    }
    int32_t last = 0;
    for (int16_t y = 0; y < 16; ++y)
        for (int16_t x = 0; x < 16; ++x) {
            const int32_t cell = e.ReadMapCell(3, x, y);
            EXPECT_GT(cell, last) << "cell " << x << "," << y;
            last = cell;
        }
}

// Header maps: the header's count is the map's width, the points rise, and
// the fixed-width maps around the injector scaling hold what the 19 lb/hr
// injector byte needs.
TEST_P(LHBaseImage, HeaderMapsHaveTheirWidthsAndRisingAxes) {
    struct Width {
        int16_t map;
        int16_t width;
    };
    const Width widths[] = {{4, 16}, {5, 16}, {6, 12}, {7, 12}, {8, 5},  {9, 5},  {10, 8}, {11, 8}, {12, 12},
                            {41, 8}, {42, 7}, {43, 5}, {46, 8}, {45, 16}, {47, 7}, {48, 8}, {49, 8}, {50, 8}};
    for (const Width& w : widths) {
        EXPECT_EQ(e.GetMapXAxisWidth(w.map), w.width) << "map " << w.map;
        for (uint8_t i = 1; i < w.width; ++i)
            EXPECT_GT(e.GetMapXAxisPoint(w.map, i), e.GetMapXAxisPoint(w.map, static_cast<uint8_t>(i - 1)))
                << "map " << w.map << " point " << int(i);
    }
    const int32_t scaling[] = {143, 215, 255, 255, 255, 255, 255, 255};
    for (int16_t x = 0; x < 8; ++x) {
        EXPECT_EQ(e.ReadMapCell(48, x, 0), scaling[x]) << x;
        EXPECT_EQ(e.ReadMapCell(50, x, 0), scaling[x]) << x;
    }
    EXPECT_EQ(e.ReadByte(e.GetEPROMAddress(3)), 128);
    // The temperature compensation curves centre on 128.
    for (int16_t map : {41, 42})
        for (int16_t x = 0; x < e.GetMapXAxisWidth(map); ++x) EXPECT_LE(std::abs(e.ReadMapCell(map, x, 0) - 128), 16);
}

INSTANTIATE_TEST_SUITE_P(BuiltIn, LHBaseImage, ::testing::ValuesIn(LH_IMAGES),
                         [](const ::testing::TestParamInfo<Base>& info) { return "lh" + std::to_string(info.index); });

// ---------------------------------------------------------------- EZK

class EZKBaseImage : public ImageTest, public ::testing::WithParamInterface<Base> {
protected:
    EPROM e = LoadBase(GetParam().name);
};

// Loading adds the cylinder-trim code: zeros in the trim map, the code, the
// jump to it and one more revision; the patch sites are in working form.
TEST_P(EZKBaseImage, CylinderTrimAndWorkingFormInMemory) {
    ASSERT_EQ(e.GetImageVariant(), IMAGEVARIANT_EZK);
    ASSERT_EQ(e.LH23EZK_GetMAFType(), QString::fromLatin1(GetParam().mafType));
    const QByteArray stored = BuiltInResource(GetParam().name);
    ASSERT_EQ(stored.size(), 16384);
    EXPECT_EQ(e.GetRevision(), static_cast<uint8_t>(stored[0x3FE5]) + 1);
    EXPECT_EQ(e.CheckRevision(), EPROM::RevisionCheck::Current);
    EXPECT_EQ(stored.mid(0x0780, 0x5D), QByteArray(0x5D, '\xFF'));
    const QByteArray code = Misc_LoadCustomResource(QStringLiteral("EZK-CYLTRIM-CODE")).value_or(QByteArray());
    EXPECT_EQ(e.GetImage().mid(0x0789, 84), code);
    EXPECT_EQ(e.GetImage().mid(0x0C2C, 3), QByteArray("\x02\x07\x89", 3));
    EXPECT_EQ(e.GetMapAddr(44), 0x0781);
    EXPECT_EQ(e.GetMapXAxisWidth(44), 8);
    for (int16_t x = 0; x < 8; ++x) EXPECT_EQ(e.ReadMapCell(44, x, 0), 0) << x;

    const QByteArray ready = Misc_LoadBaseImage(QString::fromLatin1(GetParam().name));
    for (const Patch& p : EZK_PATCHES) {
        EXPECT_EQ(static_cast<uint8_t>(ready[p.address]), p.file) << std::hex << p.address;
        EXPECT_EQ(e.ReadByte(p.address), p.working) << std::hex << p.address;
    }
    ASSERT_FALSE(SavedFile(e).isEmpty());
    for (const Patch& p : EZK_PATCHES) EXPECT_EQ(e.ReadByte(p.address), p.working) << std::hex << p.address;
    EXPECT_FALSE(e.HasBeenModified());
}

// Each RPM axis holds rising ignition periods, so falling speeds from full
// revs down to idle.
TEST_P(EZKBaseImage, RPMAxesSpanTheEngineSpeeds) {
    for (int16_t axis = 1; axis <= 3; ++axis) {
        int32_t lastRPM = 100000;
        for (int16_t i = 0; i < 16; ++i) {
            const int32_t period = e.EZK_GetRPMAxisPoint(axis, i);
            if (i > 0) {
                EXPECT_GT(period, e.EZK_GetRPMAxisPoint(axis, static_cast<int16_t>(i - 1))) << axis << ":" << i;
            }
            const int32_t rpm = Misc_PeriodToRPM(period);
            EXPECT_LT(rpm, lastRPM) << axis << ":" << i;
            lastRPM = rpm;
        }
        const int32_t top = Misc_PeriodToRPM(e.EZK_GetRPMAxisPoint(axis, 0));
        const int32_t bottom = Misc_PeriodToRPM(e.EZK_GetRPMAxisPoint(axis, 15));
        EXPECT_GE(top, 5500) << axis;
        EXPECT_LE(top, 7000) << axis;
        EXPECT_GE(bottom, 500) << axis;
        EXPECT_LE(bottom, 700) << axis;
    }
}

// The three main maps (x from the fastest speed down, y rising load) give
// about 10 to 40 degrees of advance, falling with load and with speed.
TEST_P(EZKBaseImage, IgnitionMapsGiveSensibleAdvance) {
    for (int16_t map : {16, 17, 18}) {
        for (int16_t y = 0; y < 16; ++y)
            for (int16_t x = 0; x < 16; ++x) {
                const auto code = static_cast<uint8_t>(e.ReadMapCell(map, x, y));
                const double degrees = Misc_IgnCodeToDegreesRPM(code, 0);
                EXPECT_GE(degrees, 10.0) << "map " << map << " cell " << x << "," << y;
                EXPECT_LE(degrees, 40.5) << "map " << map << " cell " << x << "," << y;
                if (x > 0) {
                    EXPECT_LE(degrees, Misc_IgnCodeToDegreesRPM(e.ReadMapCell(map, x - 1, y), 0));
                }
                if (y > 0) {
                    EXPECT_LE(degrees, Misc_IgnCodeToDegreesRPM(e.ReadMapCell(map, x, y - 1), 0));
                }
                // With the ECU's fixed delay at the speed of the point.
                for (int16_t axis = 1; axis <= 3; ++axis) {
                    const int32_t rpm = Misc_PeriodToRPM(e.EZK_GetRPMAxisPoint(axis, x));
                    const double advance = Misc_IgnCodeToDegreesRPM(code, rpm);
                    EXPECT_GE(advance, 5.0);
                    EXPECT_LE(advance, 40.5);
                }
            }
    }
    // Idle and full-throttle rows stay in the same band.
    for (int16_t map : {19, 20, 21, 22, 23, 24})
        for (int16_t x = 0; x < 16; ++x) {
            const double degrees = Misc_IgnCodeToDegreesRPM(static_cast<uint8_t>(e.ReadMapCell(map, x, 0)), 0);
            EXPECT_GE(degrees, 10.0) << "map " << map;
            EXPECT_LE(degrees, 40.5) << "map " << map;
        }
}

// The reversed warm-up maps hold compensations near neutral.
TEST_P(EZKBaseImage, WarmUpCompensationsAreNearNeutral) {
    for (int16_t map : {13, 14, 15}) {
        EXPECT_EQ(e.GetMapXAxisWidth(map), 15);
        for (int16_t x = 0; x < 15; ++x) EXPECT_LE(std::abs(e.ReadMapCell(map, x, 0) - 128), 20) << map << ":" << x;
    }
}

INSTANTIATE_TEST_SUITE_P(BuiltIn, EZKBaseImage, ::testing::ValuesIn(EZK_IMAGES),
                         [](const ::testing::TestParamInfo<Base>& info) { return "ezk" + std::to_string(info.index); });

}  // namespace
