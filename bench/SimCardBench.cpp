// Producing one block of the simulated card with the program's settings (32 channels x
// 300 scans = 9600 samples), beside a plain memcpy of the same 19 200 bytes. The program
// takes about 13 blocks per 200 ms tick; blocks_per_200ms says how many could be made.
// Then replaying recordings at the card's top rate (250 000 scans a second of 32
// channels): a session as the recorder writes it, one compressed as sigrok writes it,
// and the recorder's CSV; x_top_rate is the scans replayed per second over the top rate
// (the goal is 3 or more). ReplayMemory replays a whole file, short and eight times as
// long, and gives the most resident memory it took.
#include "simcard/ReplayFiles.h"
#include "simcard/SimCard.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int32_t ChannelCount = 32;
constexpr int32_t ScansPerBlock = 300;
constexpr int32_t ScansPerSecond = 20000;
constexpr int32_t SamplesPerBlock = ChannelCount * ScansPerBlock;
constexpr auto BlockPeriod = std::chrono::milliseconds(15);  // 300 scans at 20 000 per second

constexpr int32_t TopRate = SimCard::MaxScansPerSecond;
// One block at the top rate: 300 scans in 1.2 ms.
constexpr auto TopRateBlockPeriod = std::chrono::microseconds(1200);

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

// ---- Replaying ----

// Scans of the files replayed: the long ones eight times the short one.
constexpr int32_t ShortScans = 131072;  // one recorder chunk, half a second at the top rate
constexpr int32_t LongScans = 8 * ShortScans;

// The simulated card's own signals at the top rate, in volts as the recorder writes
// them, channel after channel.
std::vector<std::vector<float>> cardVolts(int32_t scans)
{
    const SimSignals signals(16, 1);
    std::vector<std::vector<float>> channels(ChannelCount, std::vector<float>(scans));
    std::vector<int16_t> block(SamplesPerBlock);
    for (int32_t first = 0; first < scans; first += ScansPerBlock) {
        signals.produceBlock({ChannelCount, ScansPerBlock, TopRate}, first / ScansPerBlock + 1,
                             block.data());
        for (int32_t s = 0; s < ScansPerBlock && first + s < scans; ++s) {
            for (int32_t c = 0; c < ChannelCount; ++c) {
                const auto code = static_cast<uint16_t>(block[s * ChannelCount + c]);
                channels[c][first + s] = static_cast<float>((code - 32768) / 65536.0 * 10.0);
            }
        }
    }
    return channels;
}

std::vector<std::string> channelNames()
{
    std::vector<std::string> names;
    for (int32_t c = 0; c < ChannelCount; ++c) names.push_back("CH" + std::to_string(c));
    return names;
}

// The recorder's CSV of the same values: the shortest text of each float.
void writeCsv(const std::string& path, const std::vector<std::vector<float>>& channels)
{
    std::ofstream file(path, std::ios::binary);
    std::string line = "time (s)";
    for (const std::string& name : channelNames()) line += "," + name + " (V)";
    file << line << '\n';
    char text[32];
    for (size_t s = 0; s < channels[0].size(); ++s) {
        line.assign(text, std::to_chars(text, text + sizeof text, static_cast<double>(s) / TopRate,
                                        std::chars_format::fixed).ptr);
        for (const auto& channel : channels) {
            line += ',';
            line.append(text, std::to_chars(text, text + sizeof text, channel[s],
                                            std::chars_format::fixed).ptr);
        }
        file << line << '\n';
    }
}

// The files, made once in a folder of their own.
struct BenchFiles {
    ScratchFolder folder;
    std::string shortSession = folder.file("short.sr");
    std::string longSession = folder.file("long.sr");
    std::string deflatedSession = folder.file("deflated.sr");
    std::string csv = folder.file("long.csv");

    BenchFiles()
    {
        const auto channels = cardVolts(LongScans);
        const std::vector<std::vector<float>> shortChannels = [&] {
            std::vector<std::vector<float>> cut;
            for (const auto& channel : channels) cut.emplace_back(channel.begin(), channel.begin() + ShortScans);
            return cut;
        }();
        const std::string rate = std::to_string(TopRate) + " Hz";
        writeSessionOf(shortSession, channelNames(), shortChannels, ShortScans, false, rate);
        writeSessionOf(longSession, channelNames(), channels, ShortScans, false, rate);
        // sigrok's writer compresses and keeps its chunks small.
        writeSessionOf(deflatedSession, channelNames(), shortChannels, 1020, true, rate);
        writeCsv(csv, shortChannels);
    }
};

const BenchFiles& replayFiles()
{
    static const BenchFiles files;
    return files;
}

SimSettings replaying(const std::string& path)
{
    SimSettings settings;
    settings.replayFile = path;
    return settings;
}

// The resident memory of this process now, in kB.
long residentKilobytes()
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    long kilobytes = -1;
    char line[256];
    while (status != nullptr && std::fgets(line, sizeof line, status) != nullptr) {
        if (std::sscanf(line, "VmRSS: %ld kB", &kilobytes) == 1) break;
    }
    if (status != nullptr) std::fclose(status);
    return kilobytes;
}

// One block at the top rate per iteration, taken round and round the file.
void replayAtTopRate(benchmark::State& state, const std::string& path)
{
    std::chrono::nanoseconds now{0};
    SimCard card(replaying(path), [&now] { return now; });
    if (!card.initial() || !card.start(ChannelCount, ScansPerBlock, TopRate)) {
        state.SkipWithError("the card refused the file");
        return;
    }
    std::vector<int16_t> blockBuf(SamplesPerBlock + 2);
    for (auto _ : state) {
        now += TopRateBlockPeriod;
        if (card.takeBlock(blockBuf.data()) == 0) {
            state.SkipWithError("no block");
            break;
        }
        benchmark::ClobberMemory();
    }
    const double scans = double(state.iterations()) * ScansPerBlock;
    state.SetItemsProcessed(static_cast<int64_t>(scans * ChannelCount));
    state.counters["x_top_rate"] = benchmark::Counter(scans / TopRate, benchmark::Counter::kIsRate);
}

void ReplayStoredSession(benchmark::State& state) { replayAtTopRate(state, replayFiles().longSession); }
BENCHMARK(ReplayStoredSession)->Unit(benchmark::kMicrosecond);

void ReplayDeflatedSession(benchmark::State& state) { replayAtTopRate(state, replayFiles().deflatedSession); }
BENCHMARK(ReplayDeflatedSession)->Unit(benchmark::kMicrosecond);

void ReplayCsvInVolts(benchmark::State& state) { replayAtTopRate(state, replayFiles().csv); }
BENCHMARK(ReplayCsvInVolts)->Unit(benchmark::kMicrosecond);

// The whole file replayed once; the most memory the replay took over what the process
// held before, looked at every 64 blocks.
void ReplayMemory(benchmark::State& state)
{
    const bool longFile = state.range(0) != 0;
    const std::string& path = longFile ? replayFiles().longSession : replayFiles().shortSession;
    const int64_t blocks = (longFile ? LongScans : ShortScans) / ScansPerBlock;
    long growth = 0;
    for (auto _ : state) {
        const long before = residentKilobytes();
        std::chrono::nanoseconds now{0};
        SimCard card(replaying(path), [&now] { return now; });
        card.initial();
        card.start(ChannelCount, ScansPerBlock, TopRate);
        std::vector<int16_t> blockBuf(SamplesPerBlock + 2);
        for (int64_t b = 0; b < blocks; ++b) {
            now += TopRateBlockPeriod;
            card.takeBlock(blockBuf.data());
            if (b % 64 == 0) growth = std::max(growth, residentKilobytes() - before);
        }
        growth = std::max(growth, residentKilobytes() - before);
    }
    state.counters["scans"] = static_cast<double>(blocks * ScansPerBlock);
    state.counters["rss_growth_kB"] = static_cast<double>(growth);
}
BENCHMARK(ReplayMemory)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
