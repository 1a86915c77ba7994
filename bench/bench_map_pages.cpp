// Opening the map pages as the user meets them: the "Fuel maps" and
// "Ignition maps" pages with the built-in base images on the simulated box,
// once with the grid in front (the default) and once with the chart view
// chosen, so that the two figures stand side by side. A page is made and
// shown before each timed opening (as the program makes its pages at
// start-up); the timing is the opening itself, up to the page drawn.
//
// Needs a display for the 3-D chart: run by hand under Xvfb,
//   xvfb-run -a -s "-screen 0 1600x1000x24" bench/bench_map_pages
// Without OpenGL the chart view shows its flat fallback (the label says which).

#include "device/comms.h"
#include "image/eprom.h"
#include "image/eprom_static.h"
#include "maps/frm_tab_fuel_map.h"
#include "maps/frm_tab_ign_map.h"
#include "maps/map_chart.h"
#include "shared/misc_byteorder.h"
#include "shared/misc_resources.h"
#include "shared/tab_host.h"
#include "support/simulated_box.h"

#include <QApplication>
#include <QLocale>
#include <QRadioButton>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

std::shared_ptr<EPROM> BaseImage(const char* name) {
    auto e = std::make_shared<EPROM>();
    e->LoadFromArray(Misc_LoadBaseImage(QString::fromLatin1(name)));
    return e;
}

// The resident memory of this process, in MB.
double ResidentMB() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

enum class View { Grid, Chart };

QRadioButton* ChartChoice(frmTabFuelMap& page) { return page.radioFuelMapView[1]; }
QRadioButton* ChartChoice(frmTabIgnMap& page) { return page.radioIgnMapView[1]; }
MapChartView* Chart(frmTabFuelMap& page) { return page.FuelMapChart; }
MapChartView* Chart(frmTabIgnMap& page) { return page.IgnMapChart; }

template <class Page>
void OpenMapPage(benchmark::State& state, View view) {
    const double before = ResidentMB();
    bool bars3D = false;
    for (auto _ : state) {
        state.PauseTiming();
        auto page = std::make_unique<Page>();
        page->resize(1400, 900);
        page->show();
        if (view == View::Chart) ChartChoice(*page)->click();
        QApplication::processEvents();
        state.ResumeTiming();

        Module1_TabOpening = true;
        page->OpenTab();
        Module1_TabOpening = false;
        QApplication::processEvents();

        state.PauseTiming();
        bars3D = Chart(*page)->Shows3D() && Chart(*page)->Bars() != nullptr;
        page->CloseTab();
        page.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetLabel(view == View::Grid ? "grid" : (bars3D ? "3-D chart" : "flat chart (no OpenGL)"));
    state.counters["resident_MB_added"] = ResidentMB() - before;
}

void BM_OpenFuelMapPage(benchmark::State& state, View view) { OpenMapPage<frmTabFuelMap>(state, view); }
void BM_OpenIgnMapPage(benchmark::State& state, View view) { OpenMapPage<frmTabIgnMap>(state, view); }

BENCHMARK_CAPTURE(BM_OpenFuelMapPage, grid, View::Grid)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenFuelMapPage, chart, View::Chart)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenIgnMapPage, grid, View::Grid)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenIgnMapPage, chart, View::Chart)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QLocale::setDefault(QLocale::c());
    QApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    if (::benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    // Both ECUs running on the simulated box with the built-in base images.
    SimulatedBoxServices services;
    EPROM_static_Init();
    Misc_SetByteOrder(true);
    Module1_FuelEPROM = BaseImage("QVL_D");
    Module1_IgnitionEPROM = BaseImage("EZK_D-S4");
    services.box.SetIgnition(true);
    services.clock.Advance(1.0);
    if (!Comms_Init()) {
        std::fprintf(stderr, "the simulated box did not answer\n");
        return 1;
    }

    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    EPROM_static_Reset();
    return 0;
}
