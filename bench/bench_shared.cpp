// Speed of the conversions the live traces and axis editors run on every tick.
#include "shared/misc_interpolate.h"
#include "shared/misc_reftables.h"
#include "shared/misc_rpm.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// The reverse RPM lookup over the whole speed range, as auto-tune from a log
// does for every sample.
void BM_LH23RPMToRPMCode(benchmark::State& state) {
    for (auto _ : state) {
        int32_t sum = 0;
        for (int32_t rpm = 0; rpm <= 10000; ++rpm) sum += Misc_LH23RPMToRPMCode(rpm);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 10001);
}
BENCHMARK(BM_LH23RPMToRPMCode);

// A whole 16 x 16 map recomputed from the reference table, as the axis
// editors do when an axis point moves.
void BM_Interpolate2DMap(benchmark::State& state) {
    const auto rpm = Misc_RefMapRPM();
    const auto load = Misc_RefMapLoad();
    const auto table = Misc_RefMap();
    for (auto _ : state) {
        double sum = 0;
        for (int32_t i = 0; i < 16; ++i)
            for (int32_t j = 0; j < 16; ++j) sum += Misc_Interpolate2D(rpm, load, table, 400 + i * 620, 30 + j * 40);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_Interpolate2DMap);

// A calibration curve lookup over the converter range.
void BM_InterpolateCurve(benchmark::State& state) {
    const std::vector<double> xs = {0.33, 0.5, 1.0, 1.31, 2.06, 3.29, 3.88, 4.39, 4.48};
    const std::vector<double> ys = {120, 100, 80, 60, 40, 20, 0, -10, -20};
    for (auto _ : state) {
        double sum = 0;
        for (int adc = 0; adc < 256; ++adc) sum += Misc_Interpolate(xs, ys, adc / 256.0 * 5);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_InterpolateCurve);

}  // namespace

BENCHMARK_MAIN();
