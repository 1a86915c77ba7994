// The load-axis scale changed in the fuel and the ignition image together:
// when it may be changed, the recalculated cruise ignition maps against
// values worked out by hand, the order of the writes and of the progress
// steps, and a failure anywhere putting both images back as they were.

#include "base_image.h"
#include "device/comms.h"
#include "image/eprom_static.h"
#include "image/load_signal_scaling.h"
#include "image_fixture.h"
#include "support/qt_print.h"

#include <gtest/gtest.h>
#include <array>
#include <vector>

namespace {

// The old maps: cell (r, c) of map k is ROW[r] + COLUMN[c] + 20 x k. The rows
// rise unevenly, and some row pairs have an odd sum, so that a cell halfway
// between them ends in .5 and rounds to even (20.5 down, 29.5 up).
constexpr std::array<int32_t, 16> ROW = {20, 21, 27, 32, 38, 45, 47, 52, 60, 61, 70, 75, 77, 86, 90, 99};
// Even steps: a cell's .5 rounds the way its row's does.
constexpr std::array<int32_t, 16> COLUMN = {0, 2, 6, 8, 12, 14, 18, 20, 24, 26, 30, 32, 36, 38, 40, 44};
constexpr int32_t MAP_STEP = 20;

// Ratio 2 (scale 11 to 22): new row r is old row r / 2; the odd rows lie
// halfway: (20 + 21) / 2 = 20.5 -> 20, (27 + 32) / 2 = 29.5 -> 30,
// (38 + 45) / 2 = 41.5 -> 42, (47 + 52) / 2 = 49.5 -> 50.
constexpr std::array<int32_t, 16> ROW_RATIO_2 = {20, 20, 21, 24, 27, 30, 32, 35, 38, 42, 45, 46, 47, 50, 52, 56};
// Ratio 0.5 (scale 22 to 11): new row r is old row 2r; from row 8 on the old row 15.
constexpr std::array<int32_t, 16> ROW_RATIO_HALF = {20, 27, 38, 47, 60, 70, 77, 90, 99, 99, 99, 99, 99, 99, 99, 99};

class LoadScaling : public ImageTest {
protected:
    // A base image with the three cruise maps of the pattern above.
    static EPROM WithMaps(const char* name) {
        ImageBuilder b;
        b.Bytes(0, Misc_LoadBaseImage(QString::fromLatin1(name)));
        for (int32_t k = 0; k < 3; ++k) {
            b.Map(LOADSCALING_IGN_MAPS[static_cast<size_t>(k)], 16, 1, [k](int32_t c, int32_t r) {
                return ROW[static_cast<size_t>(r)] + COLUMN[static_cast<size_t>(c)] + MAP_STEP * k;
            });
        }
        return Loaded(b);
    }
    // Every cell of the three maps holds the row's value plus the column's.
    static ::testing::AssertionResult MapsHold(const EPROM& e, const std::array<int32_t, 16>& rows) {
        for (int32_t k = 0; k < 3; ++k) {
            for (int32_t r = 0; r < 16; ++r) {
                for (int32_t c = 0; c < 16; ++c) {
                    const int32_t base = LOADSCALING_IGN_MAPS[static_cast<size_t>(k)];
                    const int32_t want = rows[static_cast<size_t>(r)] + COLUMN[static_cast<size_t>(c)] + MAP_STEP * k;
                    const int32_t got = e.ReadByte(base + 16 * r + c);
                    if (got != want)
                        return ::testing::AssertionFailure() << "map " << k << " row " << r << " column " << c
                                                             << ": " << got << ", not " << want;
                }
            }
        }
        return ::testing::AssertionSuccess();
    }
    // The bytes of the three maps.
    static QByteArray Maps(const EPROM& e) {
        QByteArray maps;
        for (int32_t base : LOADSCALING_IGN_MAPS) maps += e.GetImage().mid(base, 256);
        return maps;
    }
    static std::vector<PEMWrite> To(const std::vector<PEMWrite>& writes, int32_t target) {
        std::vector<PEMWrite> of;
        for (const PEMWrite& w : writes)
            if (w.target == target) of.push_back(w);
        return of;
    }
};

TEST_F(LoadScaling, PercentagesRoundHalvesToEven) {
    const std::pair<uint8_t, int32_t> cases[] = {{0, 0},   {1, 5},    {11, 50},  {20, 91},
                                                 {21, 95}, {22, 100}, {37, 168}, {255, 1159}};
    for (const auto& [value, percentage] : cases) EXPECT_EQ(LoadSignalScaling_Percentage(value), percentage) << value;
}

TEST_F(LoadScaling, TheStateSaysWhatMayBeDone) {
    const EPROM fuel = LoadBaseEPROM("QVL_D");
    const EPROM ignition = LoadBaseEPROM("EZK_D-S4");
    const EPROM lh22 = LoadBaseEPROM("QVL_LH22_EURO");
    const EPROM fuelTypeA = Loaded(ImageBuilder().LHTypeA());
    const EPROM ignitionTypeA = Loaded(ImageBuilder().EZKTypeA());
    const EPROM ezf = LoadBaseEPROM("EZF_EURO");
    const EPROM rangeMafFuel = LoadBaseEPROM("QVL_D-RANGEMAF");
    ImageBuilder noRatio;
    noRatio.Bytes(0, ignition.GetImage()).Byte(0x12C0, 253);  // (256 - 253) / 153 x 22 = 0.43
    const EPROM ignitionNoRatio = Loaded(noRatio);
    struct Case {
        const char* name;
        const EPROM* fuel;
        const EPROM* ignition;
        LoadScalingBlock block;
        int32_t fuelScale, ignitionScale;
        bool recalculate;
    };
    const Case cases[] = {
        {"stock pair", &fuel, &ignition, LoadScalingBlock::None, 22, 22, true},
        {"mismatched", &rangeMafFuel, &ignition, LoadScalingBlock::None, 11, 22, false},
        {"ignition scale 0", &fuel, &ignitionNoRatio, LoadScalingBlock::None, 22, 0, false},
        {"no fuel image", nullptr, &ignition, LoadScalingBlock::NoFuelImage, 0, 22, false},
        {"LH 2.2 fuel image", &lh22, &ignition, LoadScalingBlock::NoFuelImage, 0, 22, false},
        {"fuel image without tables", &fuelTypeA, &ignition, LoadScalingBlock::FuelWithoutTable, 0, 22, false},
        {"EZK Type A (no address table, stock program)", &fuel, &ignitionTypeA, LoadScalingBlock::None, 22, 0, false},
        {"EZF ignition image", &fuel, &ezf, LoadScalingBlock::NoIgnitionImage, 22, 0, false},
        {"no ignition image", &fuel, nullptr, LoadScalingBlock::NoIgnitionImage, 22, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LoadScalingState s = LoadSignalScaling_State(c.fuel, c.ignition);
        EXPECT_EQ(s.block, c.block);
        EXPECT_EQ(s.Changeable(), c.block == LoadScalingBlock::None);
        EXPECT_EQ(s.fuel, c.fuelScale);
        EXPECT_EQ(s.ignition, c.ignitionScale);
        EXPECT_EQ(s.CanRecalculate(), c.recalculate);
    }
}

TEST_F(LoadScaling, RatioTwoStretchesTheLowerRowsOverTheWholeMap) {
    EPROM fuel = LoadBaseEPROM("QVL_D-RANGEMAF");
    EPROM ignition = WithMaps("EZK_D-S4-RANGEMAF");
    ASSERT_EQ(ignition.EZK_GetLoadSignalScaling(), 11);
    for (int32_t k = 0; k < 3; ++k)
        EXPECT_EQ(LoadSignalScaling_RecalculateIgnMap(ignition, LOADSCALING_IGN_MAPS[static_cast<size_t>(k)], 2.0)
                      .size(),
                  256);
    ASSERT_EQ(LoadSignalScaling_Apply(fuel, ignition, 22, true), LoadScalingResult::Applied);
    // Computed from the old map: row 2 comes from old row 1, not from the new row 1.
    EXPECT_TRUE(MapsHold(ignition, ROW_RATIO_2));
    EXPECT_EQ(fuel.LH23_GetLoadSignalScaling(), 22);
    EXPECT_EQ(ignition.EZK_GetLoadSignalScaling(), 22);
}

TEST_F(LoadScaling, RatioOneHalfSqueezesTheRowsAndRepeatsTheLast) {
    EPROM fuel = LoadBaseEPROM("QVL_D");
    EPROM ignition = WithMaps("EZK_D-S4");
    ASSERT_EQ(LoadSignalScaling_Apply(fuel, ignition, 11, true), LoadScalingResult::Applied);
    EXPECT_TRUE(MapsHold(ignition, ROW_RATIO_HALF));
    EXPECT_EQ(fuel.LH23_GetLoadSignalScaling(), 11);
    EXPECT_EQ(fuel.ReadWord(0x3084), 3518);
    EXPECT_EQ(ignition.EZK_GetLoadSignalScaling(), 11);
    EXPECT_EQ(ignition.ReadByte(0x12C0), 180);  // 256 - 153 x 0.5 = 179.5
}

TEST_F(LoadScaling, InterpolationBetweenRowsAndAboveTheLast) {
    const EPROM ignition = WithMaps("EZK_D-S4");
    const int32_t base = LOADSCALING_IGN_MAPS[1];  // values 20 higher
    EXPECT_DOUBLE_EQ(LoadSignalScaling_ReadIgnMapInterpolated(ignition, base, 0.0, 0), 40.0);
    EXPECT_DOUBLE_EQ(LoadSignalScaling_ReadIgnMapInterpolated(ignition, base, 2.25, 3), 27 + 5 * 0.25 + 8 + 20);
    EXPECT_DOUBLE_EQ(LoadSignalScaling_ReadIgnMapInterpolated(ignition, base, 14.5, 15), 94.5 + 44 + 20);
    EXPECT_DOUBLE_EQ(LoadSignalScaling_ReadIgnMapInterpolated(ignition, base, 15.0, 1), 99 + 2 + 20);
    EXPECT_DOUBLE_EQ(LoadSignalScaling_ReadIgnMapInterpolated(ignition, base, 40.0, 1), 99 + 2 + 20);
}

TEST_F(LoadScaling, TheWritesComeInOrderUnderTwelveOrSixtyProgressSteps) {
    struct Case {
        bool recalculate;
        int32_t steps;
        size_t writes;
    };
    for (const Case c : {Case{false, 12, 2 + 53}, Case{true, 60, 2 + 53 + 48}}) {
        SCOPED_TRACE(c.recalculate ? "with recalculation" : "without recalculation");
        EPROM fuel = LoadBaseEPROM("QVL_D");
        EPROM ignition = WithMaps("EZK_D-S4");
        const QByteArray mapsBefore = Maps(ignition);
        EPROM_static_SetLiveUpdate(true);
        pem.Clear();
        FakeServices s;
        std::vector<size_t> writesAtStep;
        s.progress.OnUpdate([&] { writesAtStep.push_back(pem.Writes().size()); });
        ASSERT_EQ(LoadSignalScaling_Apply(fuel, ignition, 20, c.recalculate), LoadScalingResult::Applied);
        EXPECT_EQ(s.progress.Captions(), QStringList({"Applying change"}));
        EXPECT_EQ(s.progress.Total(), c.steps);
        EXPECT_EQ(s.progress.Updates(), c.steps);
        EXPECT_EQ(s.progress.LastCount(), c.steps);
        EXPECT_EQ(s.progress.Ends(), 1);
        EXPECT_FALSE(s.progress.Active());

        const std::vector<PEMWrite>& w = pem.Writes();
        ASSERT_EQ(w.size(), c.writes);
        // The fuel image first: the scaling byte, then its word.
        EXPECT_EQ(w[0], (PEMWrite{PEM_TARGET_FUEL, 0x307D, QByteArray(1, char(20))}));
        EXPECT_EQ(w[1].address, 0x3084);
        EXPECT_EQ(w[1].bytes.size(), 2);
        // The 53 load bytes, then each map row as one block, map after map.
        for (size_t i = 2; i < w.size(); ++i) EXPECT_EQ(w[i].target, PEM_TARGET_IGNITION) << i;
        EXPECT_EQ(w[2].address, 0x12C0);
        EXPECT_EQ(w[54].address, 0x0B83);
        if (c.recalculate) {
            for (size_t i = 55; i < w.size(); ++i) {
                const size_t row = i - 55;
                EXPECT_EQ(w[i].address, LOADSCALING_IGN_MAPS[row / 16] + 16 * static_cast<int32_t>(row % 16)) << i;
                EXPECT_EQ(w[i].bytes.size(), 16) << i;
            }
        } else {
            EXPECT_EQ(Maps(ignition), mapsBefore);
        }
        // One step after the fuel image's two writes, eleven among the load bytes, one per row.
        std::vector<size_t> want = {2, 4, 9, 14, 19, 24, 29, 34, 39, 44, 49, 54};
        if (c.recalculate)
            for (size_t row = 1; row <= 48; ++row) want.push_back(55 + row);
        EXPECT_EQ(writesAtStep, want);
        EPROM_static_SetLiveUpdate(false);
    }
}

TEST_F(LoadScaling, AFailedWriteAnywherePutsBothImagesBack) {
    // Writes 1-2 the fuel image, 3-55 the load bytes, 56-103 the map rows.
    for (int failing : {1, 2, 3, 30, 55, 56, 80, 103}) {
        SCOPED_TRACE("write " + std::to_string(failing) + " fails");
        EPROM fuel = LoadBaseEPROM("QVL_D");
        EPROM ignition = WithMaps("EZK_D-S4");
        const QByteArray fuelBefore = fuel.GetImage();
        const QByteArray ignitionBefore = ignition.GetImage();
        EPROM_static_SetLiveUpdate(true);
        pem.Clear();
        pem.FailWrites(failing, 1);
        FakeServices s;
        EXPECT_EQ(LoadSignalScaling_Apply(fuel, ignition, 11, true), LoadScalingResult::Failed);
        EXPECT_EQ(fuel.GetImage(), fuelBefore);
        EXPECT_EQ(ignition.GetImage(), ignitionBefore);
        // The running ECUs got every byte back, whether or not the failed write arrived.
        EXPECT_EQ(ReplayPEM(fuelBefore, To(pem.Writes(), PEM_TARGET_FUEL)), fuelBefore);
        EXPECT_EQ(ReplayPEM(ignitionBefore, To(pem.Writes(), PEM_TARGET_IGNITION)), ignitionBefore);
        // Nothing was written after the failed write but the restores.
        EXPECT_EQ(pem.Writes().size(), 2 * static_cast<size_t>(failing));
        EXPECT_EQ(s.progress.Ends(), 1);
        EPROM_static_SetLiveUpdate(false);
    }
}

TEST_F(LoadScaling, WithoutARatioTheScaleIsSetAndNoMapIsTouched) {
    EPROM fuel = LoadBaseEPROM("QVL_D");
    ImageBuilder b;
    b.Bytes(0, WithMaps("EZK_D-S4").GetImage()).Byte(0x12C0, 254);
    EPROM ignition = Loaded(b);
    ASSERT_EQ(ignition.EZK_GetLoadSignalScaling(), 0);
    const QByteArray maps = Maps(ignition);
    const QByteArray before = ignition.GetImage();
    EXPECT_EQ(LoadSignalScaling_Apply(fuel, ignition, 11, true), LoadScalingResult::Refused);
    EXPECT_EQ(ignition.GetImage(), before);
    ASSERT_EQ(LoadSignalScaling_Apply(fuel, ignition, 11, false), LoadScalingResult::Applied);
    EXPECT_EQ(ignition.EZK_GetLoadSignalScaling(), 11);
    EXPECT_EQ(fuel.LH23_GetLoadSignalScaling(), 11);
    EXPECT_EQ(Maps(ignition), maps);
}

TEST_F(LoadScaling, WhatCannotBeAppliedWritesNothing) {
    EPROM fuel = LoadBaseEPROM("QVL_D");
    EPROM ignition = LoadBaseEPROM("EZK_D-S4");
    EPROM lh22 = LoadBaseEPROM("QVL_LH22_EURO");
    EPROM fuelTypeA = Loaded(ImageBuilder().LHTypeA());
    EPROM ezf = LoadBaseEPROM("EZF_EURO");
    struct Case {
        const char* name;
        EPROM* fuel;
        EPROM* ignition;
        int32_t value;
    };
    const Case cases[] = {
        {"scale 0", &fuel, &ignition, 0},
        {"scale 23", &fuel, &ignition, 23},
        {"LH 2.2 fuel image", &lh22, &ignition, 11},
        {"fuel image without tables", &fuelTypeA, &ignition, 11},
        {"EZF ignition image", &fuel, &ezf, 11},
    };
    EPROM_static_SetLiveUpdate(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray fuelBefore = c.fuel->GetImage();
        const QByteArray ignitionBefore = c.ignition->GetImage();
        for (bool recalculate : {false, true})
            EXPECT_EQ(LoadSignalScaling_Apply(*c.fuel, *c.ignition, c.value, recalculate), LoadScalingResult::Refused);
        EXPECT_EQ(c.fuel->GetImage(), fuelBefore);
        EXPECT_EQ(c.ignition->GetImage(), ignitionBefore);
        EXPECT_TRUE(pem.Writes().empty());
        EXPECT_EQ(services.progress.Starts(), 0);
    }
    EPROM_static_SetLiveUpdate(false);
}

}  // namespace
