#pragma once
// What an operation costs on the box link at a box's round trip, beside its
// own cost at round trip 0 plus the round trip times the requests it makes,
// in one run. A real box answers a few milliseconds after each request; an
// operation that grows by more than that adds a wait of its own, one that
// grows by less skipped or merged requests. Goal: within 5 % of that figure.
//
// Use: BENCHMARK(...)->Arg(0)->Arg(2)->Arg(15), the argument the round trip
// in milliseconds, and a `run(roundTrip)` giving a LinkRun on the simulated
// box's clock.

#include <benchmark/benchmark.h>
#include <cstdio>

struct LinkRun {
    // Seconds on the box link (the simulated timeline), and the requests
    // the box received.
    double seconds = 0;
    double requests = 0;
    bool ok = false;
};

template <typename Run>
void BenchAtRoundTrip(benchmark::State& state, const char* what, Run run) {
    const double roundTrip = static_cast<double>(state.range(0)) / 1000;
    LinkRun atRoundTrip, atZero;
    for (auto _ : state) {
        atRoundTrip = run(roundTrip);
        benchmark::DoNotOptimize(atRoundTrip);
    }
    atZero = run(0);
    if (!atRoundTrip.ok || !atZero.ok) {
        state.SkipWithError("the operation did not do what it should");
        return;
    }
    const double expected = atZero.seconds + roundTrip * atRoundTrip.requests;
    const double ratio = expected > 0 ? atRoundTrip.seconds / expected : 0;
    if (ratio > 1.05 || ratio < 0.95) state.SkipWithError("it takes more or less than its requests' round trips");
    state.counters["link_ms"] = atRoundTrip.seconds * 1000;
    state.counters["requests"] = atRoundTrip.requests;
    state.counters["at_0_ms"] = atZero.seconds * 1000;
    state.counters["expected_ms"] = expected * 1000;
    state.counters["ratio"] = ratio;
    std::printf("%s at a %.0f ms round trip: %.1f ms on the box link for %.0f requests; at 0 ms %.1f ms, plus the "
                "round trips %.1f ms (x%.4f)\n",
                what, roundTrip * 1000, atRoundTrip.seconds * 1000, atRoundTrip.requests, atZero.seconds * 1000,
                expected * 1000, ratio);
}
