// The whole 16 kB upload of an image into its PEM against the simulated box
// without faults, from the ignition query to the release of the PEM. Reports
// the reports that crossed the USB link beside the fewest the protocol
// allows, and the seconds the box link took on the simulated timeline (the
// user's own switching of the ignition excluded). The read-back of the
// written blocks is part of the upload; its cost shows against the upload
// without it (the protocol minimum of writing alone), also as the time the
// reports take at one report per millisecond, and it must not more than
// double the reports. Load from PEM of both running ECUs is measured beside
// the bare reads of its blocks. Both, at round trips of 0, 2 and 15 ms,
// against their time at round trip 0 plus the round trip times their
// requests (round_trip_cost.h).

#include "device/comms.h"
#include "device/comms_long_operation.h"
#include "image/eprom.h"
#include "image/eprom_static.h"
#include "support/simulated_box.h"
#include "round_trip_cost.h"

#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

QByteArray SyntheticLH23() {
    QByteArray image(16384, '\0');
    for (int32_t a = 0; a < image.size(); ++a) image[a] = static_cast<char>((a * 7 + 3 + a / 251) & 0x7F);
    image.replace(0x3FF0, 5, "QVL-D", 5);
    return image;
}

struct UploadRun {
    int32_t reports = 0;
    double linkSeconds = 0;
    double requests = 0;
    bool ok = false;
};

UploadRun UploadOnce(const QByteArray& bytes, double roundTrip = SimulatedBox::kDefaultRoundTrip) {
    SimulatedBoxServices services;
    SimulatedBox& box = services.box;
    box.SetRoundTrip(roundTrip);
    EPROM_static_Reset();
    EPROM_static_SetLiveUpdate(true);
    Comms_ResetLongOperation();
    box.PEM(1).scanDelay = 0;  // the PEM reports to the first poll
    // The user switches the ignition on as soon as the dialog asks for it.
    services.progress.OnUpdate([&] {
        if (services.progress.Captions().last() == "Turn ignition ON") box.SetIgnition(true);
    });
    Comms_Init();
    box.ClearJournal();
    EPROM image;
    image.LoadFromArray(bytes);
    const double start = services.clock.Elapsed();
    UploadRun run;
    run.ok = image.LoadToEmulator().isEmpty() && box.PEM(1).content == image.GetImage();
    run.linkSeconds = services.clock.Elapsed() - start;
    run.reports = static_cast<int32_t>(box.ReportsWritten().size()) + box.ReportsSent();
    run.requests = static_cast<double>(box.Journal().size());
    EPROM_static_Reset();
    return run;
}

void BM_UploadToPem(benchmark::State& state) {
    const QByteArray bytes = SyntheticLH23();
    UploadRun run;
    for (auto _ : state) {
        run = UploadOnce(bytes);
        benchmark::DoNotOptimize(run);
    }
    if (!run.ok) state.SkipWithError("upload failed");
    const int32_t minimum = Box_MinimumUploadReports(256);
    const int32_t writeOnly = Box_MinimumUploadReports(256, false);
    if (run.reports > 2 * writeOnly) state.SkipWithError("the read-back more than doubles the upload's reports");
    // One report per millisecond: what a full-speed USB HID link of 1 ms polling allows.
    const double perReport = 0.001;
    state.counters["reports"] = run.reports;
    state.counters["minimum"] = minimum;
    state.counters["write_only"] = writeOnly;
    state.counters["est_s_at_1ms"] = run.reports * perReport;
    state.counters["link_s"] = run.linkSeconds;
    static bool printed = false;
    if (!printed) {
        printed = true;
        std::printf("16 kB upload: %d reports (protocol minimum %d), %.3f s on the box link\n", run.reports, minimum,
                    run.linkSeconds);
        std::printf("  without the read-back: %d reports, %.3f s at one report per ms; with it: %d reports, %.3f s "
                    "(x%.2f)\n",
                    writeOnly, writeOnly * perReport, run.reports, run.reports * perReport,
                    static_cast<double>(run.reports) / writeOnly);
    }
}
BENCHMARK(BM_UploadToPem)->Unit(benchmark::kMillisecond);

void BM_UploadAtRoundTrip(benchmark::State& state) {
    const QByteArray bytes = SyntheticLH23();
    BenchAtRoundTrip(state, "16 kB upload with its read-back", [&](double roundTrip) {
        const UploadRun run = UploadOnce(bytes, roundTrip);
        return LinkRun{run.linkSeconds, run.requests, run.ok};
    });
}
BENCHMARK(BM_UploadAtRoundTrip)->Arg(0)->Arg(2)->Arg(15)->Iterations(3)->Unit(benchmark::kMillisecond);

// Load from PEM with both ECUs running, against the simulated box answering
// a millisecond after each request: the running checks and both PEMs' reads
// as the program makes them (each download ends with a request of another
// length and a short wait that show a reply taken out of turn), beside the
// bare reads of the same blocks that were all a download made before, in
// the same run. The seconds are those of the box link on the simulated
// timeline; the first must stay within 10 % of the second.
struct LoadRun {
    double linkSeconds = 0;
    double requests = 0;
    bool ok = false;
};

LoadRun LoadFromRunningPems(bool asTheProgramDoes, double roundTrip = 0.001) {
    SimulatedBoxServices services;
    SimulatedBox& box = services.box;
    box.PEM(1).content = SyntheticLH23();
    box.PEM(2).content = SyntheticLH23();
    box.SetRoundTrip(roundTrip);
    box.SetIgnition(true);
    services.clock.Advance(0.5);
    Comms_Init();
    Comms_ResetLongOperation();
    box.ClearJournal();
    LoadRun run;
    run.ok = true;
    const double start = services.clock.Elapsed();
    for (const int16_t ecu : {PEM_TARGET_FUEL, PEM_TARGET_IGNITION}) {
        QByteArray read;
        if (asTheProgramDoes) {
            run.ok = run.ok && Comms_AskUntilAnswered([ecu] { return Comms_TryCheckECU(ecu); }) == true;
            EPROM image;
            run.ok = run.ok && image.LoadFromECU_Running(ecu).isEmpty();
            read = image.GetImage();
        } else {
            run.ok = run.ok && Comms_CheckECU(ecu);
            for (int32_t a = 0; a < BOX_PEM_SIZE; a += BOX_PEM_BLOCK_SIZE)
                read += Comms_ReadRunningPEM(ecu, a, BOX_PEM_BLOCK_SIZE);
        }
        run.ok = run.ok && read == box.PEM(ecu).content;
    }
    run.linkSeconds = services.clock.Elapsed() - start;
    run.requests = static_cast<double>(box.Journal().size());
    EPROM_static_Reset();
    return run;
}

void BM_LoadFromPem(benchmark::State& state) {
    LoadRun program, bare;
    for (auto _ : state) {
        program = LoadFromRunningPems(true);
        benchmark::DoNotOptimize(program);
    }
    bare = LoadFromRunningPems(false);
    if (!program.ok || !bare.ok) state.SkipWithError("a download failed");
    const double ratio = program.linkSeconds / bare.linkSeconds;
    if (ratio > 1.10) state.SkipWithError("Load from PEM takes the link more than 10 % longer than the bare reads");
    state.counters["link_s"] = program.linkSeconds;
    state.counters["bare_reads_s"] = bare.linkSeconds;
    state.counters["ratio"] = ratio;
    static bool printed = false;
    if (!printed) {
        printed = true;
        std::printf("Load from PEM, both ECUs running: %.3f s on the box link; the bare reads of the same blocks: "
                    "%.3f s (x%.4f)\n",
                    program.linkSeconds, bare.linkSeconds, ratio);
    }
}
BENCHMARK(BM_LoadFromPem)->Unit(benchmark::kMillisecond);

void BM_LoadFromPemAtRoundTrip(benchmark::State& state) {
    BenchAtRoundTrip(state, "Load from PEM, both ECUs running", [](double roundTrip) {
        const LoadRun run = LoadFromRunningPems(true, roundTrip);
        return LinkRun{run.linkSeconds, run.requests, run.ok};
    });
}
BENCHMARK(BM_LoadFromPemAtRoundTrip)->Arg(0)->Arg(2)->Arg(15)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
