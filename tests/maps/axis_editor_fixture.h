#pragma once
// The axis editors write into a fuel or ignition image while live update is
// on: every test gets a simulated box with the ignition on and both ECUs
// running (the editors ask it whether the PEM answers), and a recording
// running-PEM port that takes the writes (and can fail them).

#include "device/comms.h"
#include "image/eprom.h"
#include "image/eprom_static.h"
#include "shared/misc_reftables.h"
#include "shared/misc_resources.h"
#include "shared/misc_rpm.h"
#include "support/image_test_support.h"
#include "support/simulated_box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <span>

// Where the image keeps the two LH axes (address-table entry 100) and the
// primary load map (map 3) of the stock layout.
inline constexpr int32_t kAxisBlock = 0x32DB;
inline constexpr int32_t kLoadMap = 0x3300;

// Bilinear interpolation in a reference table (RPM index fastest), clamped to
// the axes: the load the editors must compute, worked out here on its own.
inline double ReferenceAt(std::span<const int32_t> rpmAxis, std::span<const int32_t> mafAxis,
                          std::span<const int32_t> table, int32_t rpm, int32_t maf) {
    auto locate = [](std::span<const int32_t> axis, int32_t v) {
        const int32_t c = std::clamp(v, axis.front(), axis.back());
        size_t k = static_cast<size_t>(std::upper_bound(axis.begin(), axis.end(), c) - axis.begin());
        k = std::clamp<size_t>(k, 1, axis.size() - 1);
        const double f = double(c - axis[k - 1]) / double(axis[k] - axis[k - 1]);
        return std::pair{k, f};
    };
    const auto [i, fx] = locate(rpmAxis, rpm);
    const auto [j, fy] = locate(mafAxis, maf);
    auto at = [&](size_t x, size_t y) { return double(table[x + rpmAxis.size() * y]); };
    const double low = at(i - 1, j - 1) * (1 - fx) + at(i, j - 1) * fx;
    const double high = at(i - 1, j) * (1 - fx) + at(i, j) * fx;
    return low * (1 - fy) + high * fy;
}

inline int32_t StandardAt(int32_t rpm, int32_t maf) {
    return static_cast<int32_t>(std::nearbyint(ReferenceAt(Misc_RefMapRPM(), Misc_RefMapLoad(), Misc_RefMap(), rpm, maf)));
}
inline int32_t RangeMAFAt(int32_t rpm, int32_t maf) {
    return static_cast<int32_t>(
        std::nearbyint(ReferenceAt(Misc_RefMapRPM(), Misc_RefMAFAxis(), Misc_RefMAFMap(), rpm, maf)));
}

// The RPM of the image's RPM axis point j.
inline int32_t AxisRpm(const EPROM& e, int32_t j) {
    return Misc_LH23RPMCodeToRPM(e.LH_GetRPMAxisPoint(static_cast<int16_t>(j)));
}

class AxisEditorTest : public ::testing::Test {
protected:
    AxisEditorTest() {
        box.SetIgnition(true);
        services.clock.Advance(0.5);
        EXPECT_TRUE(Comms_Init());
        EPROM_static_SetLiveUpdate(true);
    }
    ~AxisEditorTest() override {
        EPROM_static_ResetLiveUpdate();
        EPROM_static_Reset();
    }

    // The one commit of the test went through its progress display without a
    // message: "Applying changes" with `total` steps, advanced one at a time
    // up to `steps`, ended, the busy cursor on and off again.
    void ExpectQuietCommitProgress(int32_t total, int32_t steps) const {
        EXPECT_EQ(services.progress.Captions(), QStringList{"Applying changes"});
        EXPECT_EQ(services.progress.Total(), total);
        EXPECT_EQ(services.progress.Updates(), steps);
        EXPECT_EQ(services.progress.LastCount(), steps);
        EXPECT_EQ(services.progress.Ends(), 1);
        EXPECT_FALSE(services.progress.Busy());
        EXPECT_EQ(services.progress.BusyChanges(), 2);
        EXPECT_TRUE(services.prompter.Messages().empty());
    }

    static std::shared_ptr<EPROM> Base(const char* name) { return TestImage_Base(name); }

    SimulatedBoxServices services;
    SimulatedBox& box = services.box;
    RecordingPEMPort pem;
};
