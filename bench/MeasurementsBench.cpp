// The waveform window's measurement table over its whole history: mean, minimum, maximum,
// peak to peak, RMS and frequency of 4 channels over 10 s at 20 000 scans a second, as a
// share of the 200 ms poll period (the goal is at most 2 %); the same for all 32
// channels; and the measurer's own making, the voltage of every code, paid once a scale.
#include "simcard/SimSignals.h"
#include "waveform/Measurements.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

constexpr double PeriodSeconds = 0.200;
constexpr int32_t ScansPerSecond = 20000;
constexpr size_t HistoryScans = 10 * ScansPerSecond;
constexpr int32_t ScansPerBlock = 300;

DllDef::WindowState scale16()
{
    DllDef::WindowState scale;
    scale.CodeSpan = 65536;
    scale.CodeOffset = 32768;
    scale.VoltSpan = 10.0f;
    return scale;
}

// 10 s of every channel of the simulated card at the program's settings, each channel in
// a ring of its own whose seam falls a third of the way in, as the window's history
// hands the stretch out: the waves on channels 0 to 3, steady levels with noise above.
struct History {
    explicit History(int32_t channels) : rings(static_cast<size_t>(channels))
    {
        const SimSignals signals(16, 1);
        const BlockShape shape{32, ScansPerBlock, ScansPerSecond};
        std::vector<int16_t> block(32 * ScansPerBlock);
        for (auto& ring : rings) ring.reserve(HistoryScans);
        for (uint64_t number = 1; rings[0].size() < HistoryScans; ++number) {
            signals.produceBlock(shape, number, block.data());
            for (int32_t scan = 0; scan < ScansPerBlock; ++scan) {
                for (int32_t c = 0; c < channels; ++c) {
                    rings[c].push_back(static_cast<uint16_t>(block[scan * 32 + c]));
                }
            }
        }
    }

    CodeRun run(int32_t channel) const
    {
        const std::span<const uint16_t> ring(rings[channel]);
        const size_t seam = ring.size() / 3;
        // The oldest scans sit after the seam in the ring, the newest before it.
        return CodeRun{ring.subspan(seam), ring.first(seam)};
    }

    std::vector<std::vector<uint16_t>> rings;
};

void reportShare(benchmark::State& state, double totalSeconds)
{
    state.counters["pct_of_200ms"] = benchmark::Counter(
        totalSeconds / PeriodSeconds * 100.0, benchmark::Counter::kAvgIterations);
}

// The table: every measurement of each shown channel over the 10 s.
void MeasurementTable(benchmark::State& state)
{
    const auto shown = static_cast<int32_t>(state.range(0));
    const History history(shown);
    const ChannelMeasurer measurer(scale16(), ScansPerSecond);
    std::vector<Measurements> table(static_cast<size_t>(shown));

    double totalSeconds = 0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        for (int32_t channel = 0; channel < shown; ++channel) {
            table[channel] = measurer.measure(history.run(channel));
        }
        benchmark::DoNotOptimize(table.data());
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - begin;
        state.SetIterationTime(elapsed.count());
        totalSeconds += elapsed.count();
    }
    reportShare(state, totalSeconds);
    state.counters["samples"] = static_cast<double>(shown) * HistoryScans;
}

// The measurer made afresh, as when the card's scale is first known.
void MeasurerMaking(benchmark::State& state)
{
    const DllDef::WindowState scale = scale16();
    for (auto _ : state) {
        ChannelMeasurer measurer(scale, ScansPerSecond);
        benchmark::DoNotOptimize(&measurer);
    }
}

BENCHMARK(MeasurementTable)->Arg(4)->Arg(32)->UseManualTime()->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(MeasurerMaking)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
