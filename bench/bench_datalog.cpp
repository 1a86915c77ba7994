// Data-log runs as a recording and the user meet them: one row appended to
// a run of 1,000, 10,000 and 50,000 rows while its grid is shown (the row
// with its 38 cells, the view following it to the newest row; and the same
// with the repaint that follows on screen), a run of 10,000 x 38 filled,
// copied to clipboard text and to the clipboard, the memory ten full runs
// take, and the repaint of a scrolled full run against an empty one with
// the count of cells the view asks for.
//
// Run under a display (xvfb-run) or QT_QPA_PLATFORM=offscreen.

#include "datalog/log_run_model.h"
#include "datalog/log_run_view.h"
#include "shared/numbers.h"
#include "support/log_run_samples.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QScrollBar>
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <memory>

namespace {

constexpr int COLS = 38;
constexpr int FULL = 10000;

// Counts the cells a view asks for.
class CountingModel : public LogRunModel {
public:
    mutable int64_t asked = 0;
    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::DisplayRole) ++asked;
        return LogRunModel::data(index, role);
    }
};

// A run shown in its grid in a window of the size a page gives it.
struct ShownRun {
    CountingModel model;
    LogRunView view{0};
    explicit ShownRun(int32_t rows) {
        LogRunSamples_Fill(model, rows, COLS);
        view.SetRunModel(&model);
        view.resize(960, 420);
        view.show();
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
    void AppendOne() {
        const int32_t r = model.BeginRow();
        LogRunSamples_SetRow(model.Table(), r);
        model.CommitRows();
    }
};

double ResidentMB() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// One append at a run size with its grid shown: the row and its 38 cells
// into the run and the view's own reaction (range 1 = 0); with range 1 = 1
// also the view following it to the newest row (scrolled, made current), as
// the next pass of the event loop does.
void BM_AppendRowViewShown(benchmark::State& state) {
    ShownRun run(static_cast<int32_t>(state.range(0)));
    const bool follow = state.range(1) != 0;
    for (auto _ : state) {
        run.AppendOne();
        if (follow) QCoreApplication::sendPostedEvents(&run.view, QEvent::MetaCall);
    }
    QCoreApplication::sendPostedEvents(&run.view, QEvent::MetaCall);
    if (run.view.currentIndex().row() != run.model.rowCount() - 1) state.SkipWithError("the view did not follow");
}
BENCHMARK(BM_AppendRowViewShown)
    ->ArgNames({"rows", "follow"})
    ->ArgsProduct({{1000, 10000, 50000}, {0, 1}})
    ->Iterations(2000)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);

// A new row, the view following it and the grid repainted, as on screen;
// the view asks only for the cells it shows.
void BM_AppendRowAndRepaint(benchmark::State& state) {
    ShownRun run(static_cast<int32_t>(state.range(0)));
    const int64_t before = run.model.asked;
    for (auto _ : state) {
        run.AppendOne();
        QCoreApplication::sendPostedEvents(&run.view, QEvent::MetaCall);
        run.view.viewport()->repaint();
    }
    state.counters["cells_asked_per_row"] =
        benchmark::Counter(static_cast<double>(run.model.asked - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_AppendRowAndRepaint)->Arg(1000)->Arg(10000)->Arg(50000)->Iterations(300)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

void BM_FillRun10000x38(benchmark::State& state) {
    for (auto _ : state) {
        LogRunModel model;
        LogRunSamples_Fill(model, FULL, COLS);
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(BM_FillRun10000x38)->Unit(benchmark::kMillisecond);

void BM_CopyRunText10000x38(benchmark::State& state) {
    LogRunModel model;
    LogRunSamples_Fill(model, FULL, COLS);
    qsizetype size = 0;
    for (auto _ : state) {
        const QString text = model.Table().AllText(model.Separator());
        size = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["text_MB"] = static_cast<double>(size) * 2 / (1024.0 * 1024.0);
}
BENCHMARK(BM_CopyRunText10000x38)->Unit(benchmark::kMillisecond);

// Text built and placed on the system clipboard in one call.
void BM_CopyRunToClipboard10000x38(benchmark::State& state) {
    LogRunModel model;
    LogRunSamples_Fill(model, FULL, COLS);
    for (auto _ : state) QGuiApplication::clipboard()->setText(model.Table().AllText(model.Separator()));
}
BENCHMARK(BM_CopyRunToClipboard10000x38)->Unit(benchmark::kMillisecond);

// Ten full runs held: the growth of the resident memory.
void BM_TenFullRunsMemory(benchmark::State& state) {
    for (auto _ : state) {
        const double before = ResidentMB();
        std::array<std::unique_ptr<LogRunModel>, 10> runs;
        size_t cells = 0;
        for (auto& r : runs) {
            r = std::make_unique<LogRunModel>();
            LogRunSamples_Fill(*r, FULL, COLS);
            cells += r->Table().CellBytes();
        }
        state.counters["rss_growth_MB"] = ResidentMB() - before;
        state.counters["cell_bytes_MB"] = static_cast<double>(cells) / (1024.0 * 1024.0);
    }
}
BENCHMARK(BM_TenFullRunsMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// A page scrolled and repainted in a run of 100 rows and in a full one: the
// view asks for the visible cells only.
void BM_ScrollAndRepaint(benchmark::State& state) {
    ShownRun run(static_cast<int32_t>(state.range(0)));
    QScrollBar* bar = run.view.verticalScrollBar();
    const int64_t before = run.model.asked;
    int step = 0;
    for (auto _ : state) {
        bar->setValue((++step * bar->pageStep()) % std::max(bar->maximum(), 1));
        run.view.viewport()->repaint();
    }
    state.counters["cells_asked_per_repaint"] =
        benchmark::Counter(static_cast<double>(run.model.asked - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ScrollAndRepaint)->Arg(100)->Arg(FULL)->Arg(50000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
