// Data-log files and the log chart, with the figures the goals speak of:
// ten runs of 10,000 rows x 38 columns saved and loaded (the load set
// against a plain read-and-split pass over the same files that converts
// every field with std::from_chars, the practical floor), 8 series of
// 10,000 points plotted in a new chart window and drawn, and one point
// added to a chart of 50,000 points during a live plot (against a plain
// append into one Qt line series).
//
// Runs offscreen (the chart draws without OpenGL) unless QT_QPA_PLATFORM
// chooses a platform: QT_QPA_PLATFORM=xcb under xvfb-run draws through
// OpenGL where the display offers it.

#include "datalog/datalog_runs.h"
#include "datalog/frm_datalog_chart.h"
#include "datalog/log_chart_view.h"
#include "datalog/log_file_format.h"
#include "shared/file_save.h"
#include "shared/opengl_probe.h"
#include "shared/services.h"
#include "support/log_run_samples.h"

#include <QApplication>
#include <QFile>
#include <QLineSeries>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <array>
#include <charconv>
#include <chrono>
#include <cstring>
#include <memory>

namespace {

constexpr int RUNS = 10;
constexpr int COLS = 38;

double MsSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Ten full runs, and their files in a folder of their own.
struct TenRuns {
    QTemporaryDir dir;
    std::array<std::unique_ptr<LogRunModel>, RUNS> runs;
    QStringList paths;
    TenRuns() {
        for (int i = 0; i < RUNS; ++i) {
            runs[static_cast<size_t>(i)] = std::make_unique<LogRunModel>();
            LogRunSamples_Fill(*runs[static_cast<size_t>(i)], DATALOG_MAX_ROWS, COLS);
            paths << dir.filePath(QStringLiteral("run%1.txt").arg(i));
        }
    }
    bool Save() const {
        for (int i = 0; i < RUNS; ++i) {
            const LogRunModel& m = *runs[static_cast<size_t>(i)];
            if (!Misc_SaveFile(paths.at(i), DataLog_FileBytes(m.Table(), m.Separator()))) return false;
        }
        return true;
    }
};

TenRuns& Runs() {
    static TenRuns runs;
    return runs;
}

// The floor: the file read whole, cut at line ends and TABs, every field
// converted with std::from_chars. Returns the sum, so nothing is left out.
double ReadAndSplit(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray bytes = f.readAll();
    const char* p = bytes.constData();
    const char* const end = p + bytes.size();
    double sum = 0;
    while (p < end) {
        const char* eol = p;
        while (eol < end && *eol != '\r' && *eol != '\n') ++eol;
        for (const char* field = p; field <= eol;) {
            const void* tab = std::memchr(field, '\t', static_cast<size_t>(eol - field));
            const char* fieldEnd = tab ? static_cast<const char*>(tab) : eol;
            double v = 0;
            std::from_chars(field, fieldEnd, v);
            sum += v;
            field = fieldEnd + 1;
        }
        p = eol + 1;
        if (p < end && *p == '\n') ++p;
    }
    return sum;
}

void BM_SaveTenRuns(benchmark::State& state) {
    TenRuns& r = Runs();
    double ms = 0;
    int64_t iterations = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!r.Save()) state.SkipWithError("a save failed");
        const double took = MsSince(t0);
        ms += took;
        ++iterations;
        state.SetIterationTime(took / 1000.0);
    }
    state.counters["ms_per_run"] = ms / iterations / RUNS;
    state.counters["file_MB"] = static_cast<double>(QFile(r.paths.first()).size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_SaveTenRuns)->Unit(benchmark::kMillisecond)->UseManualTime();

// The bytes of one run's file, without writing them.
void BM_FileBytesOfARun(benchmark::State& state) {
    const LogRunModel& m = *Runs().runs[0];
    for (auto _ : state) benchmark::DoNotOptimize(DataLog_FileBytes(m.Table(), m.Separator()).size());
}
BENCHMARK(BM_FileBytesOfARun)->Unit(benchmark::kMillisecond);

// The load of ten files into ten runs (the time measured), and in the same
// iteration the floor over the same files.
void BM_LoadTenRuns(benchmark::State& state) {
    TenRuns& r = Runs();
    if (!r.Save()) state.SkipWithError("the files could not be written");
    double loadMs = 0, floorMs = 0, sum = 0;
    int64_t iterations = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < RUNS; ++i) {
            LogFileContent c = DataLog_ReadLogFile(r.paths.at(i), u'.');
            if (c.outcome != LogFileContent::Outcome::Loaded || c.table.Rows() != DATALOG_MAX_ROWS)
                state.SkipWithError("a load failed");
            LogRunModel model;
            model.SetTable(std::move(c.table));
            benchmark::DoNotOptimize(model.rowCount());
        }
        const double load = MsSince(t0);
        t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < RUNS; ++i) sum += ReadAndSplit(r.paths.at(i));
        floorMs += MsSince(t0);
        loadMs += load;
        ++iterations;
        state.SetIterationTime(load / 1000.0);
    }
    benchmark::DoNotOptimize(sum);
    state.counters["ms_per_run"] = loadMs / iterations / RUNS;
    state.counters["floor_ms_ten"] = floorMs / iterations;
    state.counters["load_over_floor"] = loadMs / floorMs;
}
BENCHMARK(BM_LoadTenRuns)->Unit(benchmark::kMillisecond)->UseManualTime();

// The Plot command with eight stored variables on a full run: the window
// made, the run copied, eight series of 10,000 points filled, shown and
// drawn once.
void BM_PlotEightSeries(benchmark::State& state) {
    DataLog_Runs().Reset();
    int32_t tab = -1, slot = -1;
    DataLog_NewRun(tab, slot);
    LogRunSamples_Fill(*DataLog_Runs().Model(slot), DATALOG_MAX_ROWS, COLS);
    // Eight captions the run holds once each.
    const char* names[] = {"MAF voltage [V]", "MAF signal", "MAP [kPa]", "Inj duty cycle [%]", "Inj PW [ms]", "Battery [V]",
                           "Ign adv [\u00B0]", "Load [%]"};
    for (int n = 0; n < 8; ++n)
        Services().settings->SaveSetting(QStringLiteral("Chart"), QStringLiteral("DefaultPlotVariable%1").arg(n + 1),
                                         QString::fromUtf8(names[n]));
    int series = 0;
    for (auto _ : state) {
        frmDataLogChart* chart = DataLogChart_Open();
        if (!chart) {
            state.SkipWithError("no chart");
            break;
        }
        chart->repaint();
        chart->Chart1->grab();  // the plot drawn (through OpenGL where it is used)
        series = chart->Chart1->SeriesCount();
        delete chart;
    }
    state.counters["series"] = series;
    state.counters["opengl"] = Misc_OpenGLAvailable() ? 1 : 0;
}
BENCHMARK(BM_PlotEightSeries)->Unit(benchmark::kMillisecond)->UseRealTime();

// A shown chart of `n` points; the series at position 0.
struct LiveChart {
    LogChartView view;
    double x = 0;
    explicit LiveChart(int n) {
        QList<QPointF> points;
        points.reserve(n);
        for (; x < n; x += 1) points << QPointF(x * 0.05, 2500 + std::sin(x * 0.01) * 1500);
        view.AddSeries(QStringLiteral("RPM"), points);
        view.resize(900, 500);
        view.show();
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
    QPointF Next() {
        x += 1;
        return QPointF(x * 0.05, 2500 + std::sin(x * 0.01) * 1500);
    }
};

// One point added to a chart of 50,000 during a live plot (range 1 = 1:
// with the chart's own reaction to it that the event loop runs next, the
// drawing aside).
void BM_AppendPointLive(benchmark::State& state) {
    LiveChart chart(static_cast<int>(state.range(0)));
    const bool events = state.range(1) != 0;
    for (auto _ : state) {
        chart.view.AppendPoint(0, chart.Next());
        if (events) QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    }
    state.counters["parts"] = static_cast<double>(chart.view.Parts(0).size());
}
BENCHMARK(BM_AppendPointLive)
    ->ArgNames({"points", "events"})
    ->ArgsProduct({{50000}, {0, 1}})
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// For comparison: the same point appended to one Qt line series of 50,000.
void BM_AppendPointPlainSeries(benchmark::State& state) {
    LiveChart chart(static_cast<int>(state.range(0)));
    QLineSeries* series = chart.view.Parts(0).front();
    for (auto _ : state) series->append(chart.Next());
}
BENCHMARK(BM_AppendPointPlainSeries)->Arg(50000)->Iterations(200)->Unit(benchmark::kMicrosecond)->UseRealTime();

// One frame of a live plot of 50,000 points: the whole chart drawn.
void BM_RepaintChart(benchmark::State& state) {
    LiveChart chart(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        chart.view.AppendPoint(0, chart.Next());
        chart.view.repaint();
    }
    state.counters["opengl"] = chart.view.UsesOpenGL() ? 1 : 0;
}
BENCHMARK(BM_RepaintChart)->Arg(50000)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
