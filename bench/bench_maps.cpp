// The map editor as a user meets it: drawing a 16 x 16 fuel map into its
// grid, and pasting a whole map while live update sends every change to the
// running ECU through the simulated box. Reports the box round trips beside
// the cells the paste changed, and the seconds the box link took on the
// simulated timeline.

#include "device/comms.h"
#include "image/eprom.h"
#include "image/eprom_static.h"
#include "image/running_pem_port.h"
#include "maps/cell_grid.h"
#include "maps/table_editor.h"
#include "shared/misc_resources.h"
#include "support/simulated_box.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

namespace {

std::shared_ptr<EPROM> BaseFuelImage() {
    auto e = std::make_shared<EPROM>();
    e->LoadFromArray(Misc_LoadBaseImage(QStringLiteral("QVL_D")));
    return e;
}

void BindBaseFuelMap(TableEditor& editor, const std::shared_ptr<EPROM>& image, CellGrid& grid) {
    editor.SetEPROM(image);
    editor.SetControl(&grid);
    editor.SetMap(1);
    editor.SetCellMinValue(-128);
    editor.SetCellMaxValue(127);
    editor.SetCellValueOffset(-128);
    editor.SetCellFactor(1.0F / 512);
    editor.SetXAxisType(TableEditor::MAPRPMAXIS);
    editor.SetYAxisType(TableEditor::MAPMAFAXIS);
}

void BM_RenderMap16x16(benchmark::State& state) {
    const std::shared_ptr<EPROM> image = BaseFuelImage();
    CellGrid grid;
    for (auto _ : state) {
        TableEditor editor;
        BindBaseFuelMap(editor, image, grid);
        editor.RenderTable();
        benchmark::DoNotOptimize(grid.TextMatrix(16, 16));
    }
    if (grid.Rows() != 17 || grid.Cols() != 17) state.SkipWithError("the map did not render");
}
BENCHMARK(BM_RenderMap16x16)->Unit(benchmark::kMicrosecond);

struct PasteRun {
    int32_t cells = 0;
    int32_t changed = 0;
    int32_t roundTrips = 0;
    double linkSeconds = 0;
    bool ok = false;
};

PasteRun PasteOnce() {
    SimulatedBoxServices services;
    SimulatedBox& box = services.box;
    EPROM_static_Reset();
    box.SetIgnition(true);
    services.clock.Advance(0.5);  // both PEMs boot, both ECUs run
    PasteRun run;
    if (!Comms_Init()) return run;
    RunningPEMPort_Install([](int32_t target, int32_t address, const QByteArray& bytes) {
        return Comms_WriteRunningPEM(static_cast<int16_t>(target), address, bytes);
    });
    EPROM_static_SetLiveUpdate(true);

    const std::shared_ptr<EPROM> image = BaseFuelImage();
    box.PEM(1).content = image->GetImage();
    CellGrid grid;
    TableEditor editor;
    BindBaseFuelMap(editor, image, grid);
    editor.RenderTable();

    // A map differing from the image in two cells of three, as after tuning
    // another car's map.
    QString text;
    for (int32_t r = 0; r < 16; ++r) {
        for (int32_t c = 0; c < 16; ++c) {
            if (c > 0) text += '\t';
            const int32_t shown = editor.GetCellValue(r, c) + ((r + c) % 3) - 1;
            text += QString::number(std::clamp(shown, -128, 127));
        }
        text += QStringLiteral("\r\n");
    }
    services.clipboard.SetText(text);
    const QByteArray before = image->GetImage();
    grid.SetRow(1);
    grid.SetCol(1);
    box.ClearJournal();
    const double start = services.clock.Elapsed();
    editor.KeyPress(TableEditor::KEYASCII_PASTE);
    run.linkSeconds = services.clock.Elapsed() - start;
    run.roundTrips = static_cast<int32_t>(box.Journal().size());
    run.cells = 256;
    EPROM old;
    old.LoadFromArray(before);
    for (int16_t y = 0; y < 16; ++y)
        for (int16_t x = 0; x < 16; ++x) run.changed += old.ReadMapCell(1, x, y) != image->ReadMapCell(1, x, y);
    run.ok = box.PEM(1).content == image->GetImage() && services.prompter.Messages().empty();
    RunningPEMPort_Reset();
    EPROM_static_Reset();
    return run;
}

void BM_PasteWholeMapLive(benchmark::State& state) {
    PasteRun run;
    for (auto _ : state) {
        run = PasteOnce();
        benchmark::DoNotOptimize(run);
    }
    if (!run.ok) state.SkipWithError("the running PEM does not hold the pasted map");
    state.counters["cells"] = run.cells;
    state.counters["changed"] = run.changed;
    state.counters["round_trips"] = run.roundTrips;
    state.counters["link_s"] = run.linkSeconds;
    static bool printed = false;
    if (!printed) {
        printed = true;
        std::printf("paste 16 x 16 with live update: %d cells pasted, %d changed, %d box round trips, %.3f s on the box link\n",
                    run.cells, run.changed, run.roundTrips, run.linkSeconds);
    }
}
BENCHMARK(BM_PasteWholeMapLive)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
