// The map editor as a user meets it: drawing a 16 x 16 fuel map into its
// grid, and a typed cell and a whole map pasted while live update sends every
// change to the running ECU through the simulated box. Each edit is read back
// from the PEM once it is done: the reports that crossed the box link and the
// seconds it took on the simulated timeline are given for the writes and for
// the read-back apart. Goal: the read-back costs no more than the writes.
// The paste also at round trips of 0, 2 and 15 ms, against its time at
// round trip 0 plus the round trip times its requests (round_trip_cost.h).

#include "device/comms.h"
#include "image/eprom.h"
#include "image/eprom_static.h"
#include "image/running_pem_port.h"
#include "maps/cell_grid.h"
#include "maps/table_editor.h"
#include "shared/misc_resources.h"
#include "support/simulated_box.h"
#include "round_trip_cost.h"

#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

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

// What an edit cost on the box link: the reports that crossed it (both
// ways) and the seconds it took on the simulated timeline, for the edit's
// own writes and for the read-back that confirms them.
struct LinkCost {
    int32_t requests = 0;
    int32_t reports = 0;
    double seconds = 0;
};

struct EditRun {
    int32_t cells = 0;
    int32_t changed = 0;
    LinkCost writes, readBack;
    // Every request of the edit, the questions before its writes included.
    LinkRun whole;
    bool ok = false;
};

// A map differing from the image in two cells of three, as after tuning
// another car's map.
QString TunedMapText(const TableEditor& editor) {
    QString text;
    for (int32_t r = 0; r < 16; ++r) {
        for (int32_t c = 0; c < 16; ++c) {
            if (c > 0) text += '\t';
            const int32_t shown = editor.GetCellValue(r, c) + ((r + c) % 3) - 1;
            text += QString::number(std::clamp(shown, -128, 127));
        }
        text += QStringLiteral("\r\n");
    }
    return text;
}

// One edit of the base fuel map with live update on, the ignition on and
// the fuel PEM holding the image; `edit` does it as the user would.
EditRun EditOnce(int32_t cells, const std::function<void(TableEditor&, CellGrid&, FakeServices&)>& edit,
                 double roundTrip = SimulatedBox::kDefaultRoundTrip) {
    SimulatedBoxServices services;
    SimulatedBox& box = services.box;
    box.SetRoundTrip(roundTrip);
    EPROM_static_Reset();
    box.SetIgnition(true);
    services.clock.Advance(0.5);  // both PEMs boot, both ECUs run
    EditRun run;
    run.cells = cells;
    if (!Comms_Init()) return run;
    const auto measured = [&](LinkCost& cost, const auto& call) {
        const double start = services.clock.Elapsed();
        const auto before = static_cast<int32_t>(box.ReportsWritten().size()) + box.ReportsSent();
        auto result = call();
        ++cost.requests;
        cost.reports += static_cast<int32_t>(box.ReportsWritten().size()) + box.ReportsSent() - before;
        cost.seconds += services.clock.Elapsed() - start;
        return result;
    };
    RunningPEMPort_Install([&](int32_t target, int32_t address, const QByteArray& bytes) {
        return measured(run.writes, [&] { return Comms_WriteRunningPEM(static_cast<int16_t>(target), address, bytes); });
    });
    RunningPEMPort_InstallReader([&](int32_t target, int32_t address, int32_t count) {
        return measured(run.readBack, [&] { return Comms_ReadRunningPEM(static_cast<int16_t>(target), address, count); });
    });
    EPROM_static_SetLiveUpdate(true);

    const std::shared_ptr<EPROM> image = BaseFuelImage();
    box.PEM(1).content = image->GetImage();
    CellGrid grid;
    TableEditor editor;
    BindBaseFuelMap(editor, image, grid);
    editor.RenderTable();
    const QByteArray before = image->GetImage();
    box.ClearJournal();
    const double editStart = services.clock.Elapsed();
    edit(editor, grid, services);
    run.whole.seconds = services.clock.Elapsed() - editStart;
    run.whole.requests = static_cast<double>(box.Journal().size());
    EPROM old;
    old.LoadFromArray(before);
    for (int16_t y = 0; y < 16; ++y)
        for (int16_t x = 0; x < 16; ++x) run.changed += old.ReadMapCell(1, x, y) != image->ReadMapCell(1, x, y);
    run.ok = run.changed > 0 && box.PEM(1).content == image->GetImage() && services.prompter.Messages().empty();
    run.whole.ok = run.ok;
    RunningPEMPort_Reset();
    EPROM_static_Reset();
    return run;
}

EditRun TypedCellOnce() {
    return EditOnce(1, [](TableEditor& editor, CellGrid& grid, FakeServices&) {
        grid.SetCellInput([](const QString&, double, double) { return std::optional<QString>(QStringLiteral("42")); });
        grid.SetRow(5);
        grid.SetCol(7);
        editor.KeyPress('4');
    });
}

EditRun PasteAt(double roundTrip) {
    return EditOnce(
        256,
        [](TableEditor& editor, CellGrid& grid, FakeServices& services) {
            services.clipboard.SetText(TunedMapText(editor));
            grid.SetRow(1);
            grid.SetCol(1);
            editor.KeyPress(TableEditor::KEYASCII_PASTE);
        },
        roundTrip);
}

EditRun PasteOnce() { return PasteAt(SimulatedBox::kDefaultRoundTrip); }

// The read-back must cost no more than the writes, on the link's time and
// in reports.
void BM_EditLive(benchmark::State& state, EditRun (*once)(), const char* what) {
    EditRun run;
    for (auto _ : state) {
        run = once();
        benchmark::DoNotOptimize(run);
    }
    if (!run.ok) {
        state.SkipWithError("the running PEM does not hold the edit, or something was told");
        return;
    }
    if (run.readBack.seconds > run.writes.seconds || run.readBack.reports > run.writes.reports)
        state.SkipWithError("the read-back costs more than the writes");
    state.counters["cells"] = run.cells;
    state.counters["changed"] = run.changed;
    state.counters["write_reqs"] = run.writes.requests;
    state.counters["write_reports"] = run.writes.reports;
    state.counters["write_s"] = run.writes.seconds;
    state.counters["readback_reqs"] = run.readBack.requests;
    state.counters["readback_reports"] = run.readBack.reports;
    state.counters["readback_s"] = run.readBack.seconds;
    static std::set<std::string> printed;
    if (printed.insert(what).second) {
        std::printf("%s with live update: %d cells, %d changed | writes %d requests %d reports %.3f s | read-back %d "
                    "requests %d reports %.3f s (x%.2f time)\n",
                    what, run.cells, run.changed, run.writes.requests, run.writes.reports, run.writes.seconds,
                    run.readBack.requests, run.readBack.reports, run.readBack.seconds,
                    run.readBack.seconds / run.writes.seconds);
    }
}
BENCHMARK_CAPTURE(BM_EditLive, TypedCell, &TypedCellOnce, "typed cell")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EditLive, PasteWholeMap, &PasteOnce, "paste 16 x 16")->Unit(benchmark::kMillisecond);

void BM_PasteAtRoundTrip(benchmark::State& state) {
    BenchAtRoundTrip(state, "A 16 x 16 paste with live update, its read-back included",
                     [](double roundTrip) { return PasteAt(roundTrip).whole; });
}
BENCHMARK(BM_PasteAtRoundTrip)->Arg(0)->Arg(2)->Arg(15)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
