// The edge trigger alone: the recorder's stream trigger over a tick's 13 blocks of 300 scans
// of 32 channels, as a share of the 200 ms poll period, and the edge finder over the
// window's 10 s of one channel. Each on the signals that make it read every scan.
#include "PeriodShare.h"
#include "waveform/Trigger.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int32_t Channels = 32;
constexpr int32_t ScansPerBlock = 300;
constexpr int32_t TickBlocks = 13;
constexpr uint16_t Level = 32768;
constexpr uint16_t Band = 655;

// The source channel's code at a scan, for each case: what keeps the finder busiest.
enum class Signal {
    ArmedNeverFiring,  // low, below the band: armed, waiting for a level never reached
    NoiseInTheBand,    // noise inside the band: never armed, both comparisons every scan
    SquareWave,        // an edge every 50 scans: the finder stops and starts again often
};

uint16_t codeAt(Signal signal, size_t scan)
{
    switch (signal) {
    case Signal::ArmedNeverFiring: return static_cast<uint16_t>(20000 + scan % 97);
    case Signal::NoiseInTheBand: return static_cast<uint16_t>(Level - 300 + (scan * 7919) % 601);
    case Signal::SquareWave: return scan % 100 < 50 ? 20000 : 45000;
    }
    return 0;
}

// A tick's blocks, every channel interleaved as the card delivers them, read by a trigger
// that does not fire in them: all 13 blocks read, the most a tick can cost.
void StreamTriggerTick(benchmark::State& state)
{
    const auto signal = static_cast<Signal>(state.range(0));
    const size_t scans = size_t{TickBlocks} * ScansPerBlock;
    std::vector<int16_t> words(scans * Channels);
    for (size_t scan = 0; scan < scans; ++scan) {
        for (int32_t c = 0; c < Channels; ++c) {
            words[scan * Channels + c] = static_cast<int16_t>(codeAt(signal, scan + c));
        }
    }
    const EdgeSettings settings{signal == Signal::NoiseInTheBand ? Slope::Either : Slope::Rising,
                                Level, Band};
    timeShareOfPeriod(state, [&] {
        StreamTrigger trigger(7, settings);
        for (int32_t b = 0; b < TickBlocks; ++b) {
            const BlockView block{words.data() + size_t(b) * ScansPerBlock * Channels, Channels,
                                  ScansPerBlock};
            benchmark::DoNotOptimize(trigger.look(block));
        }
    });
}

// Every edge in 10 s of one channel at 20000 scans a second, read in a ring's two pieces:
// the search the window runs for a frame, and the measurement for a frequency.
void EdgeFinderHistory(benchmark::State& state)
{
    const auto signal = static_cast<Signal>(state.range(0));
    std::vector<uint16_t> codes(200000);
    for (size_t scan = 0; scan < codes.size(); ++scan) codes[scan] = codeAt(signal, scan);
    const std::span<const uint16_t> all(codes);
    const CodeRun run{all.subspan(77777), all.first(77777)};
    const EdgeSettings settings{signal == Signal::NoiseInTheBand ? Slope::Either : Slope::Rising,
                                Level, Band};
    size_t edges = 0;
    for (auto _ : state) {
        EdgeFinder finder(settings);
        edges = 0;
        size_t from = 0;
        while (const auto edge = finder.next(run, from)) {
            ++edges;
            from = edge->scan + 1;
        }
        benchmark::DoNotOptimize(edges);
    }
    state.counters["edges"] = static_cast<double>(edges);
    state.counters["scans_per_second"] =
        benchmark::Counter(static_cast<double>(codes.size()), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(StreamTriggerTick)
    ->ArgName("signal")->DenseRange(0, 1)
    ->UseManualTime()->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(EdgeFinderHistory)->ArgName("signal")->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
