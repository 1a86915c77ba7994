// Auto-tune's speed:
//
// - BM_LogAutotuneFullRun: auto-tune from a full run of 10,000 records (the
//   engine sweeping its speed range ten times, the airflow and the ratio
//   following it) on the cat base map of a built-in image, every correction
//   written through to the running PEM of the simulated box. Goals: under
//   50 ms of CPU, and no more box round trips than the cells it writes
//   and the reads that confirm them once at the end of the run
//   (round_trips <= cell_writes + read_back; read_back at most 2, the map's
//   256 bytes in reads of up to 255).
// - BM_LiveUpdate/tuned: one live sample in a cell marked tuned (the axis
//   positions, the cell's colour, no change); BM_LiveUpdate/settling: a lean
//   sample in a cell already marked lean while the engine settles (nothing
//   written). Goal: under 5 us a call.
// - BM_RpmToCode/table and BM_RpmToCode/scan: the engine speed to the LH 2.3
//   code, as the log auto-tune converts every row, by the program's table
//   and by a scan of the 245 codes (the way it was done before), over every
//   speed from 0 to 10,000 rpm; items_per_second says how much faster.

#include "datalog/autotune.h"
#include "datalog/datalog_autotune.h"
#include "datalog/datalog_state.h"
#include "device/box_protocol.h"
#include "device/comms.h"
#include "image/eprom.h"
#include "image/eprom_static.h"
#include "image/running_pem_port.h"
#include "shared/misc_byteorder.h"
#include "shared/misc_resources.h"
#include "shared/misc_rpm.h"
#include "shared/numbers.h"
#include "shared/tab_host.h"
#include "support/fuel_map_site.h"
#include "support/simulated_box.h"

#include <benchmark/benchmark.h>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

constexpr int32_t FULL = 10000;

class FuelMapInFront : public NullShellHost {
public:
    QString GUI_SelectedTabKey() override { return QString::fromLatin1(AUTOTUNE_FUELMAP_TAB); }
};

// The simulated box with the ignition on and the fuel ECU running the
// built-in cat image, live update on; auto-tune's site on its cat base map.
struct AutotuneBench {
    AutotuneBench() {
        DataLog_ResetState();
        Autotune_Init();
        EPROM_static_Reset();
        EPROM_static_Init();
        Misc_SetByteOrder(true);
        const QByteArray image = Misc_LoadBaseImage(QStringLiteral("QVL_D"));
        services.box.PEM(1).content = image;
        services.box.SetIgnition(true);
        services.clock.Advance(1.0);
        Comms_Init();
        RunningPEMPort_InstallLink();
        Module1_FuelEPROM = std::make_shared<EPROM>();
        Module1_FuelEPROM->LoadFromArray(image);
        original = Module1_FuelEPROM->GetImage();
        GUI_SetHost(&host);
        FuelMap_SetAutotuneSite(&site);
        site.Select(QString::fromLatin1(AUTOTUNE_MAP_CAT));
    }
    ~AutotuneBench() {
        FuelMap_SetAutotuneSite(nullptr);
        GUI_SetHost(nullptr);
        RunningPEMPort_Reset();
        EPROM_static_Reset();
        DataLog_ResetState();
    }
    // The image and its grid as they were before any correction.
    void Restore() {
        const bool live = EPROM_static_GetLiveUpdate();
        EPROM_static_SetLiveUpdate(false);
        Module1_FuelEPROM->WriteBlock(0, original);
        EPROM_static_SetLiveUpdate(live);
        site.Select(QString::fromLatin1(AUTOTUNE_MAP_CAT));
    }

    SimulatedBoxServices services;
    FuelMapInFront host;
    FakeFuelMapSite site;
    QByteArray original;
};

// A full run: the speed swept from 800 to 6000 rpm and back ten times, the
// airflow with it, the ratio a little lean.
RunTable FullRun() {
    RunTable t;
    t.SetHeader({"Time [s]", "RPM", "MAF signal", "A/F ratio"});
    t.Reserve(FULL);
    for (int32_t r = 0; r < FULL; ++r) {
        t.AppendRow();
        const double phase = std::fmod(r / 1000.0, 1.0);
        const double sweep = phase < 0.5 ? phase * 2 : 2 - phase * 2;
        t.SetNumber(r, 0, r * 0.05, 2);
        t.SetInteger(r, 1, static_cast<int64_t>(800 + 5200 * sweep));
        t.SetInteger(r, 2, static_cast<int64_t>(60 + 380 * sweep));
        t.SetNumber(r, 3, 14.9 + 0.3 * std::sin(r * 0.01), 2);
    }
    return t;
}

void BM_LogAutotuneFullRun(benchmark::State& state) {
    AutotuneBench bench;
    EPROM_static_SetLiveUpdate(true);
    const RunTable run = FullRun();
    DataLogAutotuneColumns columns;
    DataLogAutotune_FindColumns(run, columns);
    int64_t cellWrites = 0, roundTrips = 0, readBack = 0, corrections = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bench.Restore();
        int64_t writes = 0;
        bench.site.editor->ChangeCellValue = [&writes](int16_t, int16_t, int32_t) { ++writes; };
        bench.services.box.ClearJournal();
        state.ResumeTiming();
        const DataLogAutotuneResult result =
            DataLogAutotune_Compute(run, columns, *bench.site.editor, 12.5F, 0.17F, u'.');
        benchmark::DoNotOptimize(result.corrections);
        state.PauseTiming();
        cellWrites = writes;
        roundTrips = static_cast<int64_t>(bench.services.box.Journal().size());
        readBack = bench.services.box.CountRequests(QByteArray(1, static_cast<char>(BOX_CMD_READ_RUNNING_PEM)));
        corrections = result.corrections;
        if (result.writeFailed) state.SkipWithError("a correction did not reach the running PEM");
        state.ResumeTiming();
    }
    EPROM_static_SetLiveUpdate(false);
    state.counters["corrections"] = static_cast<double>(corrections);
    state.counters["cell_writes"] = static_cast<double>(cellWrites);
    state.counters["round_trips"] = static_cast<double>(roundTrips);
    state.counters["read_back"] = static_cast<double>(readBack);
    state.SetItemsProcessed(state.iterations() * FULL);
}
BENCHMARK(BM_LogAutotuneFullRun)->Unit(benchmark::kMillisecond);

void BM_LiveUpdate(benchmark::State& state) {
    const bool tuned = state.range(0) == 0;
    state.SetLabel(tuned ? "tuned" : "settling");
    AutotuneBench bench;
    Autotune_StartStop();
    TableEditor& editor = *bench.site.editor;
    const auto code = static_cast<uint8_t>(editor.XAxisPoints()[6]);
    const int32_t load = editor.YAxisPoints()[4];
    editor.SetCellColor(4, 6, tuned ? AUTOTUNE_COLOR_TUNED : AUTOTUNE_COLOR_LEAN);
    const int32_t before = editor.GetCellValue(4, 6);
    int64_t calls = 0;
    for (auto _ : state) {
        // An unstable sample first keeps the lean cell settling for the next nine.
        if (!tuned) Autotune_Update(code, load, 15.5F, AUTOTUNE_CRUISE, true);
        for (int k = 0; k < 9; ++k) Autotune_Update(code, load, 15.5F, AUTOTUNE_CRUISE, false);
        calls += tuned ? 9 : 10;
    }
    if (editor.GetCellValue(4, 6) != before || editor.GetCellColor(4, 6) != (tuned ? AUTOTUNE_COLOR_TUNED : AUTOTUNE_COLOR_LEAN))
        state.SkipWithError("the sample changed the cell");
    Autotune_StartStop();
    state.SetItemsProcessed(calls);
    state.counters["ns_per_call"] =
        benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LiveUpdate)->Arg(0)->Arg(1);

// The nearest code by scanning the codes' speeds (worked out once), as the
// conversion worked before its table.
uint8_t ScanForCode(int32_t rpm) {
    static const std::array<int32_t, 256> speeds = [] {
        std::array<int32_t, 256> s{};
        for (int32_t code = 0; code < 256; ++code) s[static_cast<size_t>(code)] = Misc_LH23RPMCodeToRPM(code);
        return s;
    }();
    int64_t best = 10000;
    uint8_t result = 0;
    for (int32_t code = 10; code <= 254; ++code) {
        const int64_t distance = std::llabs(static_cast<int64_t>(speeds[static_cast<size_t>(code)]) - rpm);
        if (distance < best) {
            best = distance;
            result = static_cast<uint8_t>(code);
        }
    }
    return result;
}

void BM_RpmToCode(benchmark::State& state) {
    const bool table = state.range(0) == 0;
    state.SetLabel(table ? "table" : "scan");
    for (auto _ : state) {
        int32_t sum = 0;
        for (int32_t rpm = 0; rpm <= 10000; ++rpm) sum += table ? Misc_LH23RPMToRPMCode(rpm) : ScanForCode(rpm);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 10001);
}
BENCHMARK(BM_RpmToCode)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
