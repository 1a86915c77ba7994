// One tick of the "Idle control" page's 50 ms monitor against the simulated
// box: the ignition gate, the record asked of the box and read, decoded, and
// every live label brought up to date. The engine idles on the idle engine of
// the tests, its noise moving the speed, and the controller's terms change
// between two states on every tick, so that the labels change; a second run
// keeps the terms steady. The CPU time of a tick is the figure to watch: at
// most 1 ms, so that the 50 ms tick costs under 2 % of a core. (The box's own
// work in the simulation is counted in.)
//
// Runs without a display (bench_qt_main.cpp).

#include "device/comms.h"
#include "image/eprom.h"
#include "image/eprom_static.h"
#include "parameters/frm_tab_custom_idle_lh23.h"
#include "shared/misc_resources.h"
#include "shared/tab_host.h"
#include "support/ecu_ram.h"
#include "support/idle_engine.h"
#include "support/simulated_box.h"

#include <QLabel>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// The simulated box with the ignition on, the fuel ECU running the enhanced
// controller over an idling engine, the page opened as the tab host opens it.
struct IdleMonitorBench {
    IdleMonitorBench() {
        EPROM_static_Reset();
        EPROM_static_Init();
        auto image = std::make_shared<EPROM>();
        image->LoadFromArray(Misc_LoadBaseImage(QStringLiteral("QVL_D-ISV")));
        Module1_FuelEPROM = image;
        services.box.PEM(1).content = image->GetImage();
        services.box.SetIgnition(true);
        services.clock.Advance(1.0);
        Comms_Init();
        engine.Start();
        page = std::make_unique<frmTabCustomIdleLH23>();
        Module1_TabOpening = true;
        page->OpenTab();
        Module1_TabOpening = false;
    }
    ~IdleMonitorBench() {
        page->CloseTab();
        page.reset();
        EPROM_static_Reset();
    }
    // The controller's terms in one of two states that differ in every term.
    void Terms(bool second) {
        SimulatedBox& box = services.box;
        const EPROM& e = *Module1_FuelEPROM;
        box.SetRam(1, 0x87, EcuRam_Value(e, second ? 36 * 256 : 34 * 256));
        box.SetRam(1, 0x3F, QByteArray(1, second ? char(0xFB) : char(0x05)));
        box.SetRam(1, 0x3D, EcuRam_Value(e, second ? 0x7F00 : 0x8100));
        box.SetRam(1, 0x39, QByteArray(1, second ? char(70) : char(64)));
        box.SetRam(1, 0x36, QByteArray(1, second ? char(0xFE) : char(0x02)));
        box.SetRam(1, 0x40, QByteArray(1, second ? char(12) : char(10)));
        box.SetAnalog(0, second ? 13500 : 14700);
        EcuRam_Set(box, 1, e, 12, EcuRam_Value(e, second ? 0x7E00 : 0x8200));
    }
    SimulatedBoxServices services;
    IdleEngine engine{services.box, services.clock};
    std::unique_ptr<frmTabCustomIdleLH23> page;
};

void IdleMonitorTick(benchmark::State& state, bool changing) {
    IdleMonitorBench bench;
    bool second = false;
    QString lastTerm;
    int32_t changes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // 50 ms pass between two ticks; the engine moves on meanwhile.
        bench.services.clock.Advance(0.05);
        if (changing) {
            second = !second;
            bench.Terms(second);
        }
        state.ResumeTiming();
        bench.page->tmrMonitor_Timer();
        const QString term = bench.page->lblIntegratorContribution->text();
        if (term != lastTerm) ++changes;
        lastTerm = term;
    }
    if (bench.page->lblRPM->text() == QLatin1String("-")) state.SkipWithError("the page showed no data");
    state.counters["term_changes"] = changes;
}

void BM_IdleMonitorTick(benchmark::State& state) { IdleMonitorTick(state, true); }
void BM_IdleMonitorTickSteady(benchmark::State& state) { IdleMonitorTick(state, false); }
BENCHMARK(BM_IdleMonitorTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleMonitorTickSteady)->Unit(benchmark::kMicrosecond);

}  // namespace
