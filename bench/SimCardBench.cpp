// Producing one block of the simulated card with the program's settings (32 channels x
// 300 scans = 9600 samples), beside a plain memcpy of the same 19 200 bytes. The program
// takes about 13 blocks per 200 ms tick; blocks_per_200ms says how many could be made.
#include "simcard/SimCard.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t ChannelCount = 32;
constexpr int32_t ScansPerBlock = 300;
constexpr int32_t ScansPerSecond = 20000;
constexpr int32_t SamplesPerBlock = ChannelCount * ScansPerBlock;
constexpr auto BlockPeriod = std::chrono::milliseconds(15);  // 300 scans at 20 000 per second

// Runs the measured loop and reports, besides the time per block, how many blocks of
// that cost would fit in one tick of the program's 200 ms poll timer.
template <typename Body>
void measurePerBlock(benchmark::State& state, Body body)
{
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state) body();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    state.SetBytesProcessed(state.iterations() * SamplesPerBlock * int64_t{sizeof(int16_t)});
    if (state.iterations() > 0 && elapsed.count() > 0.0) {
        state.counters["blocks_per_200ms"] = 0.2 / (elapsed.count() / state.iterations());
    }
}

void ProduceOneBlock(benchmark::State& state)
{
    std::chrono::nanoseconds now{0};
    SimCard card(SimSettings{}, [&now] { return now; });
    card.initial();
    card.start(ChannelCount, ScansPerBlock, ScansPerSecond);
    std::vector<int16_t> blockBuf(SamplesPerBlock + 2);
    measurePerBlock(state, [&] {
        now += BlockPeriod;  // exactly one more block finishes
        benchmark::DoNotOptimize(card.takeBlock(blockBuf.data()));
        benchmark::ClobberMemory();
    });
    if (card.droppedBlocks() != 0) state.SkipWithError("blocks were dropped");
}
BENCHMARK(ProduceOneBlock);

void CopyOneBlock(benchmark::State& state)
{
    const std::vector<int16_t> block(SamplesPerBlock, 12345);
    std::vector<int16_t> blockBuf(SamplesPerBlock + 2);
    measurePerBlock(state, [&] {
        std::memcpy(blockBuf.data() + 1, block.data(), SamplesPerBlock * sizeof(int16_t));
        benchmark::DoNotOptimize(blockBuf.data());
        benchmark::ClobberMemory();
    });
}
BENCHMARK(CopyOneBlock);

}  // namespace

BENCHMARK_MAIN();
