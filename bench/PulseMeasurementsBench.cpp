// The waveform window's measurement table with every measurement it has: the readings of
// bench_measurements and the pulse measurements (duty cycles, widths, rise and fall
// times, rising edges) of 4 and of 32 channels over 10 s at 20 000 scans a second, as a
// share of the 200 ms poll period; the goals are at most 2 % with 4 channels and 10 %
// with 32. Measured on the simulated card's history (its waves on channels 0 to 3, steady
// levels above, which have no edges), and on the harder case of a wave on every channel,
// the n-th running n times as fast, so the squares have up to 160 periods to measure.
#include "MeasuredHistory.h"
#include "waveform/Measurements.h"
#include "waveform/PulseMeasurements.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// A wave of the simulated card's four on every channel: channel c carries wave c % 4 at
// c + 1 times its own frequency.
History wavesOnEveryChannel(int32_t channels)
{
    History history;
    const SimSignals signals(16, 1);
    history.rings.resize(static_cast<size_t>(channels));
    for (int32_t c = 0; c < channels; ++c) {
        auto& ring = history.rings[c];
        ring.reserve(HistoryScans);
        for (size_t scan = 0; scan < HistoryScans; ++scan) {
            const double seconds = static_cast<double>(scan) / ScansPerSecond * (c + 1);
            ring.push_back(static_cast<uint16_t>(signals.codeOf(SimSignals::waveform(c % 4, seconds))));
        }
    }
    return history;
}

struct TableRow {
    Measurements readings;
    PulseMeasurements pulses;
};

// The table: every measurement of each shown channel over the 10 s.
void tableOf(benchmark::State& state, const History& history)
{
    const auto shown = static_cast<int32_t>(history.rings.size());
    const ChannelMeasurer readings(sixteenBitScale(), ScansPerSecond);
    const PulseMeasurer pulses(sixteenBitScale().CodeSpan, ScansPerSecond);
    std::vector<TableRow> table(static_cast<size_t>(shown));

    timeShareOfPeriod(state, [&] {
        for (int32_t channel = 0; channel < shown; ++channel) {
            const CodeRun run = history.run(channel);
            table[channel] = {readings.measure(run), pulses.measure(run)};
        }
        benchmark::DoNotOptimize(table.data());
    });
}

void EveryMeasurementTable(benchmark::State& state)
{
    tableOf(state, History(static_cast<int32_t>(state.range(0))));
}

void EveryMeasurementTableWavesEverywhere(benchmark::State& state)
{
    tableOf(state, wavesOnEveryChannel(static_cast<int32_t>(state.range(0))));
}

// The pulse measurements alone, of one square over the 10 s.
void PulseMeasurementsOfOneSquare(benchmark::State& state)
{
    const History history(2);
    const PulseMeasurer pulses(sixteenBitScale().CodeSpan, ScansPerSecond);
    for (auto _ : state) {
        PulseMeasurements m = pulses.measure(history.run(1));
        benchmark::DoNotOptimize(m);
    }
}

BENCHMARK(EveryMeasurementTable)->Arg(4)->Arg(32)->UseManualTime()
    ->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(EveryMeasurementTableWavesEverywhere)->Arg(4)->Arg(32)->UseManualTime()
    ->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(PulseMeasurementsOfOneSquare)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
