// Benchmarks of work that has to fit in the window's 200 ms poll period: each pass timed
// by hand, and its mean shown beside the period as pct_of_200ms, the share it takes.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

inline constexpr double PeriodSeconds = 0.200;

// `totalSeconds` of all passes as the mean pass's share of the period.
inline void reportShare(benchmark::State& state, double totalSeconds)
{
    state.counters["pct_of_200ms"] = benchmark::Counter(
        totalSeconds / PeriodSeconds * 100.0, benchmark::Counter::kAvgIterations);
}

// Times `work` once a pass, as the pass's time (the benchmark uses manual time), and
// reports its share of the period; `afterEach` runs between passes, untimed.
template <typename Work, typename AfterEach>
void timeShareOfPeriod(benchmark::State& state, Work work, AfterEach afterEach)
{
    double totalSeconds = 0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - begin;
        state.SetIterationTime(elapsed.count());
        totalSeconds += elapsed.count();
        afterEach();
    }
    reportShare(state, totalSeconds);
}

template <typename Work>
void timeShareOfPeriod(benchmark::State& state, Work work)
{
    timeShareOfPeriod(state, work, [] {});
}
