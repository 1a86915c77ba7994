// Recording as the data logger meets it:
//
// - BM_DecodeFullRun: a full run of 10,000 streamed records (every variable
//   a MAP fuel image, an EZK image and four aux inputs offer: 38 columns,
//   62 bytes a record), encoded by the simulated box, decoded from the
//   stream bytes into the run's model. Goal: under 20 ms (2 us a row).
// - BM_RecordingTick/<row>: one tick of the recording timer at 20 samples
//   per second against the simulated box, with the page shown and its grid
//   following the newest row, when the run holds 100 and 9,000 rows. Goals:
//   the tick's CPU time at row 9,000 within 1.2x of that at row 100, and the
//   user-interface thread blocked by box traffic (the time the link waits
//   on the box, which the simulated box counts on its clock) no longer than
//   the tick's own requests take at the box's round trip (2 ms here), within
//   5 %: each request its round trip and the millisecond the link waits for
//   a stale answer before it (a keep-alive every tick, an ignition question
//   every other one), and the millisecond the collection waits for a report
//   after the last: 5.5 ms, 11 % of the 50 ms tick period. The box's own
//   work in the simulation is counted in the CPU time; the record it
//   streams between ticks is not. The time is that of the tick and the
//   event-loop pass after it (the grid following the row and painting);
//   tick_only_cpu_us is the tick alone.
// - BM_RecordingStart/<round trip in ms>: Start pressed with every offered
//   variable ticked, at round trips of 0, 2 and 15 ms, beside its own time
//   at round trip 0 plus the round trip times the number of requests it
//   makes, in one run. Goal: within 5 % of that figure, so that the start
//   adds no wait of its own to the box's answers.
//
// Runs without a display (bench_qt_main.cpp): offscreen unless the
// environment chooses a platform.

#include "datalog/datalog_acquisition.h"
#include "datalog/datalog_catalogue.h"
#include "datalog/datalog_decoder.h"
#include "datalog/datalog_recorder.h"
#include "datalog/datalog_runs.h"
#include "datalog/datalog_settings.h"
#include "datalog/datalog_state.h"
#include "datalog/frm_tab_datalog.h"
#include "datalog/log_run_model.h"
#include "datalog/log_run_view.h"
#include "device/comms.h"
#include "image/eprom.h"
#include "image/eprom_static.h"
#include "shared/misc_byteorder.h"
#include "shared/misc_resources.h"
#include "shared/tab_host.h"
#include "support/monitor_engine.h"
#include "support/simulated_box.h"
#include "round_trip_cost.h"

#include <QApplication>
#include <QLocale>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>

namespace {

constexpr int32_t FULL = 10000;
constexpr double TICK = 0.05;
// The link waits this long for a stale answer before each request, and a
// collection this long for a report after the last.
constexpr double STALE_ANSWER_WAIT = 0.001;
constexpr double COLLECTION_WAIT = 0.001;

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::shared_ptr<EPROM> BaseImage(const char* name) {
    auto e = std::make_shared<EPROM>();
    e->LoadFromArray(Misc_LoadBaseImage(QString::fromLatin1(name)));
    return e;
}

// The box with the ignition on and both ECUs running an engine; the MAP
// fuel and EZK images loaded, four aux inputs enabled and every offered
// variable ticked.
struct RecordingBench {
    RecordingBench() {
        QLocale::setDefault(QLocale::c());
        DataLog_ResetState();
        EPROM_static_Reset();
        EPROM_static_Init();
        Misc_SetByteOrder(true);
        AuxInputs_ResetState();
        Monitor_WidebandLaw();
        for (int16_t input = 1; input <= 4; ++input) {
            AuxInputs_SetEnabled(input, true);
            AuxInputs_SetDecimals(input, 1);
        }
        Module1_FuelEPROM = BaseImage("QVL_D-MAP");
        Module1_IgnitionEPROM = BaseImage("EZK_D-MAP");
        box().SetIgnition(true);
        box().SetKeepAliveTimeout(0);
        services.clock.Advance(1.0);
        Comms_Init();
        EngineState(false);
        DataLog_Init();
        DataLog_InitVariableList(QStringLiteral("LH"));
        DataLog_InitVariableList(QStringLiteral("EZK"));
        for (int16_t i = 0; i < DATALOG_VARIABLE_COUNT; ++i) DataLog_Variables().SetTicked(i, DataLog_Variables().Variable(i).offered);
        DataLog_RebuildRateList();
        DataLog_Settings().ChooseRate(2);  // "20"
    }
    ~RecordingBench() {
        DataLog_ResetState();
        EPROM_static_Reset();
        AuxInputs_ResetState();
    }
    SimulatedBox& box() { return services.box; }
    // Two engine states that differ in nearly every value.
    void EngineState(bool second) {
        Monitor_FuelEngine(box(), *Module1_FuelEPROM);
        Monitor_IgnEngine(box(), *Module1_IgnitionEPROM);
        const EPROM& f = *Module1_FuelEPROM;
        EcuRam_Set(box(), 1, f, 1, EcuRam_Value(f, second ? 7400 : 7500, 3));
        EcuRam_Set(box(), 1, f, 2, EcuRam_Value(f, second ? 1100 : 1000));
        EcuRam_SetByte(box(), 2, *Module1_IgnitionEPROM, 7, second ? 3 : 2);
        box().SetAnalog(2, second ? 20000 : 30000);
    }
    SimulatedBoxServices services;
};

void BM_DecodeFullRun(benchmark::State& state) {
    RecordingBench bench;
    const DataLogTicks ticks = DataLog_CurrentTicks();
    const EPROM& fuel = *Module1_FuelEPROM;
    const EPROM& ignition = *Module1_IgnitionEPROM;
    const DataLogFlags flags = DataLog_AcquisitionFlags(ticks, DATALOG_TRIGGER_NONE, 0, ignition.GetECUType());
    const LiveVariableList list = DataLog_AcquisitionList(flags, fuel, ignition);
    const std::vector<DataLogColumn> columns = DataLog_RunColumns(ticks);
    const DataLogDecoder decoder(flags, ticks, DataLogImageFacts::Of(fuel, ignition), list.RecordSize());
    DataLog_Configure(list);

    // The stream of a full run: the box's record, then its trailer.
    QByteArray stream;
    stream.reserve(FULL * decoder.RecordLength());
    for (int32_t k = 0; k < FULL; ++k) {
        bench.EngineState(k % 2 != 0);
        stream += bench.box().SampleNow();
        stream += static_cast<char>(k == 0 ? 1 : 0);
        stream += static_cast<char>(k & 0xFF);
        stream += static_cast<char>((k >> 8) & 0xFF);
        stream += static_cast<char>(0);
    }
    if (stream.size() != FULL * decoder.RecordLength()) state.SkipWithError("the box's records do not have the list's length");

    std::chrono::nanoseconds decoding{0};
    int64_t runs = 0;
    for (auto _ : state) {
        LogRunModel run;
        run.SetHeader(DataLog_ColumnCaptions(columns), DataLog_ColumnWidths(columns));
        DataLogWalkState walk;
        walk.time.samplePeriod = TICK;
        walk.knock.SeedFromNextRecord();
        const auto from = std::chrono::steady_clock::now();
        for (int32_t at = 0; at + decoder.RecordLength() <= stream.size(); at += decoder.RecordLength())
            decoder.WriteRecord(stream.mid(at, decoder.RecordLength()), TICK, run, walk);
        run.CommitRows();
        decoding += std::chrono::steady_clock::now() - from;
        ++runs;
        if (run.Table().Rows() != FULL) state.SkipWithError("not every record became a row");
        benchmark::DoNotOptimize(run.Table().Rows());
    }
    state.counters["columns"] = static_cast<double>(columns.size());
    state.counters["record_bytes"] = decoder.RecordLength();
    // The walk alone, without making and dropping the run around it.
    state.counters["us_per_row"] = runs > 0 ? static_cast<double>(decoding.count()) / 1000.0 / static_cast<double>(runs * FULL) : 0;
}
BENCHMARK(BM_DecodeFullRun)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The page shown with a recording on, its run holding `rows` rows.
struct PageBench : RecordingBench {
    explicit PageBench(int32_t rows) {
        GUI_SetHost(&host);
        page = std::make_unique<frmTabDataLog>();
        page->resize(1280, 800);
        page->picTab->setGeometry(0, 0, 1280, 800);
        page->show();
        Module1_TabOpening = true;
        page->OpenTab();
        Module1_TabOpening = false;
        DataLog_Settings().ChooseRate(2);
        page->cmdDataLogStartStop_Click();
        // The benchmark ticks the timer's handler itself.
        page->tmrDataLog->stop();
        while (Rows() < rows) Tick();
        QApplication::processEvents();
    }
    ~PageBench() {
        DataLog_StopRecording();
        page.reset();
        GUI_SetHost(nullptr);
    }
    int32_t Rows() const { return DataLog_Runs().Model(DataLog_Recorder().Slot())->Table().Rows(); }
    void Tick() {
        services.clock.Advance(TICK);
        page->tmrDataLog_Timer();
    }
    NullShellHost host;
    std::unique_ptr<frmTabDataLog> page;
};

void BM_RecordingTick(benchmark::State& state) {
    PageBench bench(static_cast<int32_t>(state.range(0)));
    if (!DataLog_Recorder().Recording()) state.SkipWithError("the recording did not start");
    LogRunView* grid = bench.page->LogData[static_cast<size_t>(DataLog_Recorder().Slot())];
    double blocked = 0, tickCpu = 0;
    int64_t ticks = 0;
    bool second = false;
    const size_t requestsBefore = bench.box().Journal().size();
    for (auto _ : state) {
        state.PauseTiming();
        second = !second;
        bench.EngineState(second);
        bench.services.clock.Advance(TICK);  // the box streams one record meanwhile
        state.ResumeTiming();
        const double before = bench.services.clock.Elapsed();
        const double cpuBefore = ProcessCpuSeconds();
        bench.page->tmrDataLog_Timer();
        tickCpu += ProcessCpuSeconds() - cpuBefore;
        blocked += bench.services.clock.Elapsed() - before;
        ++ticks;
        // The grid follows the new row and paints it, as the event loop does next.
        QApplication::processEvents();
    }
    if (grid->currentIndex().row() != bench.Rows() - 1) state.SkipWithError("the grid did not follow the recording");
    // What the tick's requests take at the box's round trip, and the
    // collection's wait for a report after the last.
    const double requests = static_cast<double>(bench.box().Journal().size() - requestsBefore);
    const double expected = requests * (SimulatedBox::kDefaultRoundTrip + STALE_ANSWER_WAIT) + ticks * COLLECTION_WAIT;
    if (blocked > expected * 1.05) state.SkipWithError("a tick waits on the box longer than its requests take");
    state.counters["rows_at_end"] = bench.Rows();
    state.counters["tick_only_cpu_us"] = ticks > 0 ? tickCpu / static_cast<double>(ticks) * 1e6 : 0;
    state.counters["blocked_ms"] = ticks > 0 ? blocked / static_cast<double>(ticks) * 1000 : 0;
    state.counters["blocked_pct"] = ticks > 0 ? blocked / static_cast<double>(ticks) / TICK * 100 : 0;
    state.counters["requests_per_tick"] = ticks > 0 ? requests / static_cast<double>(ticks) : 0;
    state.counters["blocked_vs_requests"] = expected > 0 ? blocked / expected : 0;
}
BENCHMARK(BM_RecordingTick)->Arg(100)->Arg(9000)->Iterations(400)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

// One press of Start at a round trip: the time the box link takes (on the
// simulated box's clock) and the requests the box received.
LinkRun StartRecording(double roundTrip) {
    RecordingBench bench;
    bench.box().SetRoundTrip(roundTrip);
    bench.box().ClearJournal();
    LinkRun run;
    const double from = bench.services.clock.Elapsed();
    DataLog_StartStop();
    run.seconds = bench.services.clock.Elapsed() - from;
    run.requests = static_cast<double>(bench.box().Journal().size());
    run.ok = DataLog_Recorder().State() == DATALOG_RUNNING;
    DataLog_StopRecording();
    return run;
}

void BM_RecordingStart(benchmark::State& state) {
    BenchAtRoundTrip(state, "Start of a recording", StartRecording);
}
BENCHMARK(BM_RecordingStart)->Arg(0)->Arg(2)->Arg(15)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
