// The recorder's writers at the card's top rate: CSV formatting and writing, the sigrok
// session, and writing the same samples as raw float bytes (the floor any format
// stands on). Each pass writes 100 blocks of the simulated card (32 channels x 300
// scans at 250 000 scans a second) to /dev/null; x_top_rate is the samples per second
// over the card's top rate of 8 M (the goal is 3 or more). The blocks are fresh in
// every pass, taken in turn from far more of them than the caches hold, as a recording
// meets them, not the same blocks warm again. SessionBesideMemcpy times the session
// writer and memcpy of the bytes it writes in turns in one loop, for their ratio.
// bench/capture_compare.py runs this beside numpy.savetxt and pandas.DataFrame.to_csv
// on the same samples.
#include "SixteenBitScale.h"
#include "capture/CaptureColumns.h"
#include "capture/CsvWriter.h"
#include "capture/OutputFile.h"
#include "capture/SessionWriter.h"
#include "simcard/SimSignals.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int32_t Channels = 32;
constexpr int32_t ScansPerBlock = 300;
constexpr int32_t SamplesPerBlock = Channels * ScansPerBlock;
constexpr int32_t TopRate = 250000;
constexpr int32_t Blocks = 100;  // in one pass
constexpr double TopRateSamples = double{TopRate} * Channels;
// Blocks to take the passes' blocks from in turn: 79 MB, well past the last-level cache,
// so each block comes from memory as a new one from the card does.
constexpr int32_t FreshBlocks = 4096;

// Blocks 1 to 4096 as the simulated card makes them (16 bits, seed 1): the samples
// `qal4410-capture --rate 250000 --blocks 4096` records.
const std::vector<int16_t>& cardBlocks()
{
    static const std::vector<int16_t> samples = [] {
        std::vector<int16_t> all(size_t{FreshBlocks} * SamplesPerBlock);
        const SimSignals signals(16, 1);
        for (int32_t k = 0; k < FreshBlocks; ++k) {
            signals.produceBlock({Channels, ScansPerBlock, TopRate}, k + 1,
                                 all.data() + size_t(k) * SamplesPerBlock);
        }
        return all;
    }();
    return samples;
}

// The next block not taken for a while, round the fresh blocks.
class FreshBlock {
public:
    // Made before any pass is timed.
    FreshBlock() { cardBlocks(); }

    const int16_t* next()
    {
        const int16_t* block = cardBlocks().data() + size_t(number_) * SamplesPerBlock;
        number_ = (number_ + 1) % FreshBlocks;
        return block;
    }

private:
    int32_t number_ = 0;
};

std::vector<int32_t> allChannels()
{
    std::vector<int32_t> channels;
    for (int32_t c = 0; c < Channels; ++c) channels.push_back(c);
    return channels;
}

void report(benchmark::State& state)
{
    const double samples = double(state.iterations()) * Blocks * ScansPerBlock * Channels;
    state.SetItemsProcessed(static_cast<int64_t>(samples));
    state.counters["x_top_rate"] =
        benchmark::Counter(samples / TopRateSamples, benchmark::Counter::kIsRate);
}

// One pass: the next 100 fresh blocks, written.
void writeBlocks(CaptureWriter& writer, FreshBlock& fresh)
{
    for (int32_t k = 0; k < Blocks; ++k) writer.write({fresh.next(), Channels, ScansPerBlock});
}

// A pass an iteration through one of the recorder's writers, as `qal4410-capture` makes
// it for all channels, in volts or in codes.
template <typename Writer>
void writePasses(benchmark::State& state, bool codes)
{
    OutputFile file("/dev/null");
    Writer writer(file, captureColumns(allChannels(), false),
                  codeValues(sixteenBitScale(), codes), TopRate);
    FreshBlock fresh;
    for (auto _ : state) writeBlocks(writer, fresh);
    writer.finish();
    file.finish();
    report(state);
}

void CsvVolts(benchmark::State& state) { writePasses<CsvWriter>(state, false); }
BENCHMARK(CsvVolts)->Unit(benchmark::kMillisecond);

void CsvCodes(benchmark::State& state) { writePasses<CsvWriter>(state, true); }
BENCHMARK(CsvCodes)->Unit(benchmark::kMillisecond);

void SessionVolts(benchmark::State& state) { writePasses<SessionWriter>(state, false); }
BENCHMARK(SessionVolts)->Unit(benchmark::kMillisecond);

// The floor: each sample's float by the same table, the bytes written as they lie.
void RawFloatBytes(benchmark::State& state)
{
    OutputFile file("/dev/null");
    const std::vector<float> volts = codeValues(sixteenBitScale(), false);
    std::vector<float> block(SamplesPerBlock);
    FreshBlock fresh;
    for (auto _ : state) {
        for (int32_t k = 0; k < Blocks; ++k) {
            const int16_t* words = fresh.next();
            for (size_t i = 0; i < block.size(); ++i) block[i] = volts[codeOf(words[i])];
            file.write(block.data(), block.size() * sizeof(float));
        }
    }
    report(state);
}
BENCHMARK(RawFloatBytes)->Unit(benchmark::kMillisecond);

// The session writer against memcpy, in turns in one loop, all on fresh blocks: 100
// blocks written; then as many bytes as the writer made of them, its floats (twice the
// blocks' words), copied from the next fresh blocks into a buffer of their size; then
// the next 100 blocks' words copied as they are. share_of_memcpy is the writer's speed
// over memcpy's on the floats it writes (the goal is 0.25 or more); share_of_memcpy_words
// the same against the copy of the words it reads. The time shown is the writer's.
void SessionBesideMemcpy(benchmark::State& state)
{
    OutputFile file("/dev/null");
    SessionWriter writer(file, captureColumns(allChannels(), false),
                         codeValues(sixteenBitScale(), false), TopRate);
    constexpr size_t BlockWords = SamplesPerBlock * sizeof(int16_t);
    constexpr size_t BlockFloats = SamplesPerBlock * sizeof(float);
    std::vector<char> floatCopies(size_t{Blocks} * BlockFloats);
    std::vector<char> wordCopies(size_t{Blocks} * BlockWords);
    FreshBlock fresh;
    const auto secondsOf = [](auto work) {
        const auto begin = std::chrono::steady_clock::now();
        work();
        benchmark::ClobberMemory();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    };
    double writing = 0;
    double copyingFloats = 0;
    double copyingWords = 0;
    for (auto _ : state) {
        const double seconds = secondsOf([&] { writeBlocks(writer, fresh); });
        writing += seconds;
        state.SetIterationTime(seconds);
        copyingFloats += secondsOf([&] {
            // A block's floats are two fresh blocks' words, copied as one run.
            for (int32_t k = 0; k < Blocks; ++k) {
                char* const to = floatCopies.data() + size_t(k) * BlockFloats;
                std::memcpy(to, fresh.next(), BlockWords);
                std::memcpy(to + BlockWords, fresh.next(), BlockWords);
            }
            benchmark::DoNotOptimize(floatCopies.data());
        });
        copyingWords += secondsOf([&] {
            for (int32_t k = 0; k < Blocks; ++k) {
                std::memcpy(wordCopies.data() + size_t(k) * BlockWords, fresh.next(), BlockWords);
            }
            benchmark::DoNotOptimize(wordCopies.data());
        });
    }
    writer.finish();
    file.finish();
    report(state);
    const double floatBytes = double(state.iterations()) * Blocks * BlockFloats;
    state.counters["session_GBps"] = floatBytes / writing / 1e9;
    state.counters["memcpy_GBps"] = floatBytes / copyingFloats / 1e9;
    state.counters["share_of_memcpy"] = copyingFloats / writing;
    state.counters["share_of_memcpy_words"] = copyingWords / writing;
}
BENCHMARK(SessionBesideMemcpy)->UseManualTime()->Unit(benchmark::kMillisecond)
    ->Repetitions(5)->ReportAggregatesOnly(true);

// What keeping a recording durable costs: five seconds of CSV at the window's rate (all
// 32 channels, 333 blocks) written to a file in the current folder, then the one
// fdatasync a recording makes every five seconds. Only the sync is timed; share_of_5s is
// its time over those five seconds. The recording does it on a thread of its own, so
// the capture never waits for it: this is disk time, not time taken from the polls.
// Run it from a folder on the disk of interest (a tmpfs syncs in no time).
void SyncFiveSecondsOfCsv(benchmark::State& state)
{
    constexpr int32_t WindowRate = 20000;
    constexpr int32_t BlocksInFiveSeconds = 5 * WindowRate / ScansPerBlock;
    const auto& samples = cardBlocks();
    int run = 0;
    double syncSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string name = "capture-bench-sync-" + std::to_string(run++) + ".csv";
        {
            OutputFile file(name);
            CsvWriter writer(file, captureColumns(allChannels(), false),
                             codeValues(sixteenBitScale(), false), WindowRate);
            for (int32_t k = 0; k < BlocksInFiveSeconds; ++k) {
                writer.write({samples.data() + size_t(k) * SamplesPerBlock, Channels, ScansPerBlock});
            }
            writer.flush();
            const auto started = std::chrono::steady_clock::now();
            state.ResumeTiming();
            file.finish();  // the fdatasync, the close and the rename
            state.PauseTiming();
            syncSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        }
        std::remove(name.c_str());  // the benchmark's own file
        state.ResumeTiming();
    }
    state.counters["share_of_5s"] = syncSeconds / double(state.iterations()) / 5.0;
}
BENCHMARK(SyncFiveSecondsOfCsv)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
