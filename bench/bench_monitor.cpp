// One tick of each monitor page against the simulated box: the record asked
// of the box and read, decoded, and every label, bar, highlight and lamp of
// the page brought up to date. The engine changes between two states on
// every tick, so that nearly every value changes; a second run keeps it
// steady, so that the labels keep their texts. The CPU time of a tick is the
// figure to watch: at most 1 ms, so that a 10 Hz monitor costs under 1 % of
// a core. (The box's own work in the simulation is counted in.)
//
// Runs without a display (bench_qt_main.cpp).

#include "device/comms.h"
#include "image/eprom.h"
#include "image/eprom_static.h"
#include "monitor/frm_tab_monitor_fuel.h"
#include "monitor/frm_tab_monitor_ign.h"
#include "shared/misc_byteorder.h"
#include "shared/misc_resources.h"
#include "shared/tab_host.h"
#include "support/monitor_engine.h"
#include "support/simulated_box.h"

#include <QLabel>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

std::shared_ptr<EPROM> BaseImage(const char* name) {
    auto e = std::make_shared<EPROM>();
    e->LoadFromArray(Misc_LoadBaseImage(QString::fromLatin1(name)));
    return e;
}

// The simulated box with the ignition on, both ECUs running the known
// engines, a page opened as the tab host opens it.
template <class Page>
struct MonitorBench {
    MonitorBench() {
        EPROM_static_Reset();
        EPROM_static_Init();
        Misc_SetByteOrder(true);
        AuxInputs_ResetState();
        Monitor_WidebandLaw();
        // Two aux inputs in use, as a car with a wide-band and a boost gauge would have.
        for (int16_t input : {1, 2}) {
            AuxInputs_SetEnabled(input, true);
            AuxInputs_InsertLawRow(input, 0, 0);
            AuxInputs_InsertLawRow(input, 5, 100);
            AuxInputs_SetDecimals(input, 1);
        }
        Module1_FuelEPROM = BaseImage("QVL_D");
        Module1_IgnitionEPROM = BaseImage("EZK_D-S4");
        services.box.SetIgnition(true);
        services.clock.Advance(1.0);
        Comms_Init();
        Monitor_FuelEngine(services.box, *Module1_FuelEPROM);
        Monitor_IgnEngine(services.box, *Module1_IgnitionEPROM);
        page = std::make_unique<Page>();
        Module1_TabOpening = true;
        page->OpenTab();
        Module1_TabOpening = false;
    }
    ~MonitorBench() {
        page->CloseTab();
        page.reset();
        EPROM_static_Reset();
        AuxInputs_ResetState();
    }
    SimulatedBoxServices services;
    std::unique_ptr<Page> page;
};

// The engine in one of two states that differ in nearly every value.
void FuelEngineState(SimulatedBox& box, const EPROM& e, bool second) {
    EcuRam_Set(box, 1, e, 1, EcuRam_Value(e, second ? 7400 : 7500, 3));
    EcuRam_Set(box, 1, e, 2, EcuRam_Value(e, second ? 1100 : 1000));
    EcuRam_SetByte(box, 1, e, 6, second ? 140 : 128);
    EcuRam_SetByte(box, 1, e, 5, second ? 100 : 110);
    EcuRam_SetBit(box, 1, e, 4, second);
    EcuRam_Set(box, 1, e, 3, EcuRam_Value(e, second ? 700 : 600));
    EcuRam_SetByte(box, 1, e, 8, second ? 205 : 200);
    box.SetAnalog(0, second ? 13500 : 14700);
    box.SetAnalog(2, second ? 30000 : 20000);
    box.SetAnalog(3, second ? 40000 : 10000);
    EcuRam_SetByte(box, 1, e, 7, second ? 0x40 : 0x41);
    EcuRam_SetByte(box, 1, e, 9, second ? 150 : 138);
    EcuRam_Set(box, 1, e, 12, EcuRam_Value(e, second ? 0x7E00 : 0x8200));
    box.SetRam(1, 0xC6, QByteArray(1, second ? char(0xF8) : char(0x20)));
    EcuRam_Set(box, 1, e, 13, EcuRam_Value(e, second ? 900 : 1024));
}

void IgnEngineState(SimulatedBox& box, const EPROM& e, bool second) {
    EcuRam_Set(box, 2, e, 1, EcuRam_Value(e, second ? 900 : 1000));
    EcuRam_SetByte(box, 2, e, 2, second ? 90 : 100);
    EcuRam_SetByte(box, 2, e, 3, second ? 140 : 128);
    EcuRam_SetBit(box, 2, e, 1, second);
    EcuRam_SetByte(box, 2, e, 6, second ? 60 : 70);
    EcuRam_SetByte(box, 2, e, 7, second ? 43 : 42);
    box.SetAnalog(0, second ? 13500 : 14700);
    box.SetAnalog(2, second ? 30000 : 20000);
    box.SetAnalog(3, second ? 40000 : 10000);
    EcuRam_SetBit(box, 2, e, 16, second);
    EcuRam_SetByte(box, 2, e, 8, second ? 180 : 176);
    box.SetRam(2, 0x02, second ? QByteArray::fromHex("63 00 10 00 20 00 30 00 40")
                               : QByteArray::fromHex("63 08 10 18 20 28 30 38 40"));
    EcuRam_SetBit(box, 2, e, 14, second);
}

template <class Page>
void Tick(Page& page);
template <>
void Tick(frmTabMonitorFuel& page) { page.tmrMonitor_Timer(); }
template <>
void Tick(frmTabMonitorIgn& page) { page.tmrMonitorEZK_Timer(); }

QLabel* SpeedLabel(frmTabMonitorFuel& page) { return page.lblMonitorRPM; }
QLabel* SpeedLabel(frmTabMonitorIgn& page) { return page.lblMonitorEZKRPM; }

void EngineState(SimulatedBox& box, frmTabMonitorFuel&, bool second) {
    FuelEngineState(box, *Module1_FuelEPROM, second);
}
void EngineState(SimulatedBox& box, frmTabMonitorIgn&, bool second) {
    IgnEngineState(box, *Module1_IgnitionEPROM, second);
}

template <class Page>
void MonitorTick(benchmark::State& state, bool changing) {
    MonitorBench<Page> bench;
    SimulatedBox& box = bench.services.box;
    bool second = false;
    QString lastSpeed;
    int32_t changes = 0;
    for (auto _ : state) {
        if (changing) {
            state.PauseTiming();
            second = !second;
            EngineState(box, *bench.page, second);
            state.ResumeTiming();
        }
        Tick(*bench.page);
        const QString speed = SpeedLabel(*bench.page)->text();
        if (speed != lastSpeed) ++changes;
        lastSpeed = speed;
    }
    if (lastSpeed == QLatin1String("-")) state.SkipWithError("the page showed no data");
    state.counters["speed_changes"] = changes;
}

void BM_FuelMonitorTick(benchmark::State& state) { MonitorTick<frmTabMonitorFuel>(state, true); }
void BM_FuelMonitorTickSteady(benchmark::State& state) { MonitorTick<frmTabMonitorFuel>(state, false); }
void BM_IgnMonitorTick(benchmark::State& state) { MonitorTick<frmTabMonitorIgn>(state, true); }
void BM_IgnMonitorTickSteady(benchmark::State& state) { MonitorTick<frmTabMonitorIgn>(state, false); }
BENCHMARK(BM_FuelMonitorTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FuelMonitorTickSteady)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IgnMonitorTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IgnMonitorTickSteady)->Unit(benchmark::kMicrosecond);

}  // namespace
