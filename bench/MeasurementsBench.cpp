// The waveform window's measurement table over its whole history: mean, minimum, maximum,
// peak to peak, RMS and frequency of 4 channels over 10 s at 20 000 scans a second, as a
// share of the 200 ms poll period (the goal is at most 2 %); the same for all 32
// channels; and the measurer's own making, the voltage of every code, paid once a scale.
#include "MeasuredHistory.h"
#include "waveform/Measurements.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// The table: every measurement of each shown channel over the 10 s.
void MeasurementTable(benchmark::State& state)
{
    const auto shown = static_cast<int32_t>(state.range(0));
    const History history(shown);
    const ChannelMeasurer measurer(sixteenBitScale(), ScansPerSecond);
    std::vector<Measurements> table(static_cast<size_t>(shown));

    timeShareOfPeriod(state, [&] {
        for (int32_t channel = 0; channel < shown; ++channel) {
            table[channel] = measurer.measure(history.run(channel));
        }
        benchmark::DoNotOptimize(table.data());
    });
    state.counters["samples"] = static_cast<double>(shown) * HistoryScans;
}

// The measurer made afresh, as when the card's scale is first known.
void MeasurerMaking(benchmark::State& state)
{
    const DllDef::WindowState scale = sixteenBitScale();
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
