/*
 * Checks the built-in reference maps and their axes against fixed numbers, then reads them through
 * the two-axis interpolation. The fixture runs Misc_Init before each test. Both maps are flat
 * arrays with the RPM index running fastest, so a cell lies at RPM index + 17 * row. First and
 * last rows are compared value by value; the rows between are checked by rule, as straight lines
 * down each RPM column.
 */
#include "shared/misc_init.h"
#include "shared/misc_interpolate.h"
#include "shared/misc_reftables.h"
#include "shared/misc_rpm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Copies row j into a vector so that it can be compared with a literal list. Nothing checks j, so
// it must be a row the table really has.
std::vector<int32_t> rowOf(std::span<const int32_t> table, int32_t j) {
    auto first = table.begin() + MISC_REF_RPM_POINTS * j;
    return {first, first + MISC_REF_RPM_POINTS};
}

class ReferenceTables : public ::testing::Test {
protected:
    void SetUp() override { Misc_Init(); }
};

TEST_F(ReferenceTables, AxesAndSizes) {
    const std::vector<int32_t> rpm(Misc_RefMapRPM().begin(), Misc_RefMapRPM().end());
    EXPECT_EQ(rpm, (std::vector<int32_t>{497, 698, 993, 1196, 1395, 1674, 1831, 1986, 2392, 2790, 3348, 3662, 3973, 4784,
                                         5581, 6169, 9769}));
    const uint8_t codes[] = {0x9C, 0x8C, 0x7C, 0x74, 0x6C, 0x64, 0x60, 0x5C, 0x54,
                             0x4C, 0x44, 0x40, 0x3C, 0x34, 0x2C, 0x28, 0x13};
    // Ties the axis to the code conversion: each point must be exactly the speed its code converts
    // to, for example 0x9C to 497. Changing either side alone fails here.
    for (size_t i = 0; i < rpm.size(); ++i) EXPECT_EQ(rpm[i], Misc_LH23RPMCodeToRPM(codes[i]));
    const std::vector<int32_t> load(Misc_RefMapLoad().begin(), Misc_RefMapLoad().end());
    EXPECT_EQ(load, (std::vector<int32_t>{36, 52, 68, 84, 100, 116, 132, 164, 180, 196, 212, 228, 260, 324, 420, 516, 612}));
    const std::vector<int32_t> maf(Misc_RefMAFAxis().begin(), Misc_RefMAFAxis().end());
    EXPECT_EQ(maf, (std::vector<int32_t>{30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 180, 210, 236, 300, 400}));
    EXPECT_EQ(Misc_RefMap().size(), 17u * 17u);
    EXPECT_EQ(Misc_RefMAFMap().size(), 17u * 18u);
}

TEST_F(ReferenceTables, MeasuredRowsAreKeptExactly) {
    EXPECT_EQ(rowOf(Misc_RefMap(), 0), (std::vector<int32_t>{17486, 14375, 12918, 12581, 12527, 12798, 12901, 13069, 13561,
                                                            14322, 15203, 15824, 16469, 17732, 19169, 19753, 22965}));
    EXPECT_EQ(rowOf(Misc_RefMap(), 16), (std::vector<int32_t>{24259, 26906, 35145, 33027, 29759, 28699, 28570, 29286, 27240,
                                                             24600, 21045, 20524, 19797, 16256, 13672, 12572, 6521}));
    EXPECT_EQ(rowOf(Misc_RefMAFMap(), 0), (std::vector<int32_t>{0, 890, 3369, 3964, 4609, 5811, 6357, 6414, 7581, 9035, 9901,
                                                               10731, 11703, 13157, 15184, 16124, 21137}));
    EXPECT_EQ(rowOf(Misc_RefMAFMap(), 17), (std::vector<int32_t>{18317, 22075, 31751, 35797, 34358, 39233, 42839, 47250, 49989,
                                                                48021, 46859, 54210, 55518, 46139, 39201, 56900, 65534}));
}

// Each RPM column runs monotonically from its first to its last measured
// value, evenly in the MAF value (to within the rounding), and stays in range.
void expectEvenColumns(std::span<const int32_t> table, std::span<const int32_t> axis, int32_t low, int32_t high,
                       int32_t saturatedColumn, int32_t saturatedFrom) {
    const size_t last = axis.size() - 1;
    for (int32_t i = 0; i < MISC_REF_RPM_POINTS; ++i) {
        auto cell = [&](size_t j) { return table[i + MISC_REF_RPM_POINTS * j]; };
        // A column that hits the ceiling is straight only up to row saturatedFrom, so its slope is
        // taken up to there. Passing -1 as saturatedColumn matches no column, and the slope then
        // spans the whole axis.
        const size_t end = (i == saturatedColumn) ? static_cast<size_t>(saturatedFrom) : last;
        const double slope = double(cell(end) - cell(0)) / (axis[end] - axis[0]);
        for (size_t j = 0; j <= last; ++j) {
            EXPECT_GE(cell(j), low) << i << ',' << j;
            EXPECT_LE(cell(j), high) << i << ',' << j;
            // Rows past the end of the slope are compared with the end value itself. In RangeMAF
            // column 16 the slope is (65534 - 21137) / (180 - 30) = 295.98, so MAF 150 expects
            // about 56654.6 and MAF 210 expects 65534 again.
            const size_t k = std::min(j, end);
            EXPECT_LE(std::abs(cell(j) - (cell(0) + slope * (axis[k] - axis[0]))), 0.5) << i << ',' << j;
            // The half-unit tolerance alone would let a nearly flat column step back by one, such
            // as 11 then 10 around 10.5, so the order is checked separately.
            if (j > 0) {
                if (slope >= 0) EXPECT_GE(cell(j), cell(j - 1)) << i << ',' << j;
                else EXPECT_LE(cell(j), cell(j - 1)) << i << ',' << j;
            }
        }
    }
}

TEST_F(ReferenceTables, InBetweenRowsRunEvenlyAndStayInRange) {
    // The limits are the smallest and largest values of the two measured rows, since a straight
    // line between them cannot leave that range.
    expectEvenColumns(Misc_RefMap(), Misc_RefMapLoad(), 6521, 35145, -1, 0);
    expectEvenColumns(Misc_RefMAFMap(), Misc_RefMAFAxis(), 0, 65534, 16, 13);
    // The RangeMAF table is at its ceiling at the highest RPM from MAF 180 on.
    for (int32_t j = 13; j < MISC_REF_MAF_POINTS; ++j) EXPECT_EQ(Misc_RefMAFMap()[16 + 17 * j], 65534) << j;
    // Row 12 is MAF 150. It must still be below the ceiling, which fixes the start of saturation
    // at row 13.
    EXPECT_LT(Misc_RefMAFMap()[16 + 17 * 12], 65534);
}

TEST_F(ReferenceTables, EditorsInterpolateOverThem) {
    EXPECT_EQ(Misc_Interpolate2D(Misc_RefMapRPM(), Misc_RefMapLoad(), Misc_RefMap(), 497, 36), 17486);
    EXPECT_EQ(Misc_Interpolate2D(Misc_RefMapRPM(), Misc_RefMAFAxis(), Misc_RefMAFMap(), 9769, 400), 65534);
    EXPECT_EQ(Misc_Interpolate2D(Misc_RefMapRPM(), Misc_RefMapLoad(), Misc_RefMap(), 9769, 612), 6521);
    EXPECT_EQ(Misc_Interpolate2D(Misc_RefMapRPM(), Misc_RefMapLoad(), Misc_RefMap(), 100, 1000), 24259);  // nearest corner
    // Between the axis points of RPM 497/698 and MAF 36/52: along RPM first,
    // then along MAF.
    const double fx = 100.0 / 201.0;
    const double a = 17486 + (14375 - 17486) * fx;
    // 17674 and 14723 belong to the filled row at load 52, which lies 16 / 576 = 1/36 of the way
    // from 36 to 612: 17486 + (24259 - 17486) / 36 = 17674.1, rounded.
    const double b = 17674 + (14723 - 17674) * fx;
    EXPECT_NEAR(Misc_Interpolate2D(Misc_RefMapRPM(), Misc_RefMapLoad(), Misc_RefMap(), 597, 44), a + (b - a) * 0.5, 1e-9);
}

}  // namespace
