// What it costs to confirm a code change of a running ECU: every change of
// several writes reads the ranges it touched back from the PEM before it
// counts as done. Each change runs against the simulated box without faults;
// the reports that crossed the USB link (both ways) and the seconds the box
// link took on the simulated timeline are counted for the change's own
// writes, the peer, and for the read-back. The read-back must stay within
// twice the writes in both.

#include "device/comms.h"
#include "device/comms_long_operation.h"
#include "image/eprom.h"
#include "image/eprom_cyl_trim.h"
#include "image/eprom_maf_filter.h"
#include "image/eprom_static.h"
#include "image/idle_controller_exchange.h"
#include "image/load_signal_scaling.h"
#include "image/running_pem_port.h"
#include "shared/misc_resources.h"
#include "support/simulated_box.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <set>
#include <string>

namespace {

// A change of the fuel image, the ignition image or both, from built-in
// images ("" for none; "EZK unpatched": the ignition image before the
// cylinder-trim patch that loading a base image gives it).
struct Change {
    const char* name;
    const char* fuel;
    const char* ignition;
    std::function<bool(EPROM& fuel, EPROM& ignition)> op;
};

const Change kChanges[] = {
    {"IdleControllerToEnhanced", "QVL_D", "",
     [](EPROM& f, EPROM&) { return IdleController_Exchange(f, true, false); }},
    {"LoadScalingWithMaps", "QVL_D", "EZK_D-S4",
     [](EPROM& f, EPROM& i) { return LoadSignalScaling_Apply(f, i, 11, true) == LoadScalingResult::Applied; }},
    {"LoadScaling", "QVL_D", "EZK_D-S4",
     [](EPROM& f, EPROM& i) { return LoadSignalScaling_Apply(f, i, 20, false) == LoadScalingResult::Applied; }},
    {"MafFilter", "QVL_D", "", [](EPROM& f, EPROM&) { return MafFilter_Apply(f, MafFilter_LoadCode()); }},
    {"CylinderTrim", "", "EZK unpatched",
     [](EPROM&, EPROM& i) { return CylTrim_Activate(i, Misc_LoadCylTrimCode().value_or(QByteArray())); }},
    {"FixedIdleValveOn", "QVL_D", "", [](EPROM& f, EPROM&) { return f.LH23_EnableFixedISVPW(true); }},
    {"FixedInjectionOn", "QVL_D", "", [](EPROM& f, EPROM&) { return f.LH23_EnableFixedInjPW(true, 0x1234, 5); }},
    {"O2Mode", "QVL_D", "", [](EPROM& f, EPROM&) { return f.LH23_SetO2Mode(0); }},
    {"SurgeMAF", "QVL_D", "", [](EPROM& f, EPROM&) { return f.LH23_MakeSurgeMAF(); }},
    {"RangeMAF", "QVL_D", "", [](EPROM& f, EPROM&) { return f.LH23_MakeRangeMAF(); }},
};

EPROM Image(const char* name) {
    EPROM e;
    if (std::string(name) == "EZK unpatched") {
        std::optional<QByteArray> stored = Misc_LoadCustomResource(QStringLiteral("EZK_D-S4"));
        if (stored) e.LoadFromArray(Misc_DecodeResource(*stored));
    } else if (*name) {
        e.LoadFromArray(Misc_LoadBaseImage(QString::fromLatin1(name)));
    }
    return e;
}

// Reports both ways and seconds on the box link.
struct Cost {
    int32_t reports = 0;
    double seconds = 0;
};

struct ChangeRun {
    Cost writes, readBack;
    int32_t writeRequests = 0, readRequests = 0;
    bool ok = false;
};

// One change with the ignition on, both PEMs holding the images and live
// update on; every running-PEM write and read is measured as it goes through
// the link.
ChangeRun RunOnce(const Change& c) {
    SimulatedBoxServices s;
    EPROM_static_Reset();
    Comms_ResetLongOperation();
    EPROM fuel = Image(c.fuel), ignition = Image(c.ignition);
    if (*c.fuel) s.box.PEM(1).content = fuel.GetImage();
    if (*c.ignition) s.box.PEM(2).content = ignition.GetImage();
    s.box.SetIgnition(true);
    s.clock.Advance(0.5);  // both PEMs boot, both ECUs run
    ChangeRun run;
    if (!Comms_Init()) return run;
    s.prompter.AnswerWhen(QStringLiteral("Click OK to proceed"), MsgAnswer::OK);
    EPROM_static_SetLiveUpdate(true);
    RunningPEMPort_InstallLink();
    auto measured = [&s](Cost& cost, const auto& call) {
        const double start = s.clock.Elapsed();
        const auto reportsBefore = static_cast<int32_t>(s.box.ReportsWritten().size()) + s.box.ReportsSent();
        auto result = call();
        cost.reports += static_cast<int32_t>(s.box.ReportsWritten().size()) + s.box.ReportsSent() - reportsBefore;
        cost.seconds += s.clock.Elapsed() - start;
        return result;
    };
    RunningPEMPort_Install([&](int32_t target, int32_t address, const QByteArray& bytes) {
        ++run.writeRequests;
        return measured(run.writes, [&] { return Comms_WriteRunningPEM(static_cast<int16_t>(target), address, bytes); });
    });
    RunningPEMPort_InstallReader([&](int32_t target, int32_t address, int32_t count) {
        ++run.readRequests;
        return measured(run.readBack, [&] { return Comms_ReadRunningPEM(static_cast<int16_t>(target), address, count); });
    });
    s.box.ClearJournal();
    run.ok = c.op(fuel, ignition) && (!*c.fuel || s.box.PEM(1).content.left(fuel.GetImageSize()) == fuel.GetImage()) &&
             (!*c.ignition || s.box.PEM(2).content.left(ignition.GetImageSize()) == ignition.GetImage());
    RunningPEMPort_Reset();
    EPROM_static_Reset();
    return run;
}

void BM_CodeChangeReadBack(benchmark::State& state, const Change* c) {
    ChangeRun run;
    for (auto _ : state) {
        run = RunOnce(*c);
        benchmark::DoNotOptimize(run);
    }
    if (!run.ok) {
        state.SkipWithError("the change failed");
        return;
    }
    const double reportRatio = static_cast<double>(run.readBack.reports) / run.writes.reports;
    const double timeRatio = run.readBack.seconds / run.writes.seconds;
    if (reportRatio > 2.0 || timeRatio > 2.0) state.SkipWithError("the read-back costs more than twice the writes");
    state.counters["write_reqs"] = run.writeRequests;
    state.counters["write_reports"] = run.writes.reports;
    state.counters["write_s"] = run.writes.seconds;
    state.counters["readback_reqs"] = run.readRequests;
    state.counters["readback_reports"] = run.readBack.reports;
    state.counters["readback_s"] = run.readBack.seconds;
    state.counters["x_reports"] = reportRatio;
    state.counters["x_s"] = timeRatio;
    static std::set<std::string> printed;
    if (printed.insert(c->name).second) {
        std::printf("%-26s writes %4d requests %5d reports %7.3f s | read-back %3d requests %4d reports %6.3f s "
                    "(x%.2f reports, x%.2f time)\n",
                    c->name, run.writeRequests, run.writes.reports, run.writes.seconds, run.readRequests,
                    run.readBack.reports, run.readBack.seconds, reportRatio, timeRatio);
    }
}

const bool kRegistered = [] {
    for (const Change& c : kChanges) {
        benchmark::RegisterBenchmark((std::string("BM_CodeChangeReadBack/") + c.name).c_str(), BM_CodeChangeReadBack, &c)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
