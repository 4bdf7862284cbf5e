// The acquisition tick's own work, each figure beside a reference measured in the
// same run: draining blocks into the ring against memcpy of the same bytes in turns, channel
// values and block averages against the fastest integer sum of the same words, and
// the whole tick's logic against the 200 ms poll period.
#include "SixteenBitScale.h"
#include "acquisition/BlockPolling.h"
#include "acquisition/ChannelValues.h"
#include "acquisition/SampleInfo.h"
#include "acquisition/StartStop.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// A card whose every answer costs nothing measurable: it announces `announced` blocks
// and hands each one over without writing, so BlockBuf keeps the block set up below.
class QuietCard : public CardDriver {
public:
    int32_t Initial(int32_t, int32_t, int32_t, int32_t) override { return 1; }
    int32_t StartIntr(int16_t, int32_t, int16_t, int16_t, int32_t, int32_t, int16_t) override
    {
        return 1;
    }
    int32_t StopIntr() override { return 1; }
    int32_t QueryBuf() override { return announced; }
    int32_t ADResult(int16_t*) override { return 1; }
    int32_t GetLastADError() override { return 0; }
    int32_t IOCtl(int32_t, uint8_t*, int32_t, uint8_t*) override { return 0; }
    int32_t Qal_DI(int32_t, int16_t* diIn) override
    {
        diIn[0] = 0xA5;
        diIn[1] = 0x0F;
        return 1;
    }
    int32_t Qal_DO(int16_t, int16_t) override { return 1; }
    int32_t Qal_DOBit(int16_t, int16_t) override { return 1; }

    int32_t announced = 0;
};

// A started card with a block of random codes in BlockBuf, on the 16-bit scale: over
// the whole range, or from `lowestCode` up.
struct Acquisition {
    explicit Acquisition(int lowestCode = 0)
    {
        module.BlockCount = 20;
        startAcquisition(module, card);
        window = sixteenBitScale();
        std::mt19937 random(4410);
        std::uniform_int_distribution<int> codes(lowestCode, 65535);
        for (size_t k = 1; k + 1 < module.BlockBuf.size(); ++k) {
            module.BlockBuf[k] = static_cast<int16_t>(static_cast<uint16_t>(codes(random)));
        }
    }

    DllDef::ModuleState module;
    DllDef::WindowState window;
    QuietCard card;
};

int32_t samplesPerBlock(const DllDef::ModuleState& module)
{
    return module.ChannelCount * module.ScansPerBlock;
}

// ---- Draining k blocks into the ring, in turns with memcpy of the same bytes ----

// Each iteration drains k blocks into the ring, then copies the same k blocks' bytes
// with memcpy into a ring of the same size, each timed apart: both meet the same state
// of the caches and of the machine, so their ratio holds from run to run. The time
// shown is the drain's; memcpy_us is the copy's, ratio the drain's over it.
void BM_DrainBesideMemcpy(benchmark::State& state)
{
    Acquisition acquisition;
    const auto blocks = static_cast<int16_t>(state.range(0));
    const int32_t samples = samplesPerBlock(acquisition.module);
    const int32_t ringSpan = samples * acquisition.module.BlockCount;
    std::vector<int16_t> ring(acquisition.module.RingBuf.size());
    const int16_t* block = acquisition.module.BlockBuf.data() + 1;
    int32_t position = 0;
    const auto secondsOf = [](auto work) {
        const auto begin = std::chrono::steady_clock::now();
        work();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    };
    double draining = 0;
    double copying = 0;
    for (auto _ : state) {
        const double seconds = secondsOf([&] {
            drainBlocks(acquisition.module, acquisition.card, blocks);
            benchmark::DoNotOptimize(acquisition.module.RingBuf.data());
            benchmark::ClobberMemory();
        });
        draining += seconds;
        state.SetIterationTime(seconds);
        copying += secondsOf([&] {
            for (int32_t i = 0; i < blocks; ++i) {
                std::memcpy(ring.data() + position, block, static_cast<size_t>(samples) * 2);
                position += samples;
                if (position >= ringSpan) position = 0;
            }
            benchmark::DoNotOptimize(ring.data());
            benchmark::ClobberMemory();
        });
    }
    state.SetBytesProcessed(state.iterations() * blocks * samples * 2);
    state.counters["memcpy_us"] =
        benchmark::Counter(copying * 1e6, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = copying > 0 ? draining / copying : 0.0;
}

// ---- Channel values and block averages of one block, and an integer sum ----

// The newest scan's values and the block's averages of a block of codes from
// `lowestCode` up.
void channelValuesFrom(benchmark::State& state, int lowestCode)
{
    Acquisition acquisition(lowestCode);
    const BlockView block = *currentBlock(acquisition.module);
    for (auto _ : state) {
        readNewestScan(block, acquisition.window);
        averageBlock(block, acquisition.window);
        benchmark::DoNotOptimize(acquisition.window.ChannelCode.data());
        benchmark::ClobberMemory();
    }
}

void BM_ChannelValues(benchmark::State& state) { channelValuesFrom(state, 0); }

// The references for the averaging: the same 9600 words summed as codes in integers,
// at the machine's speed. One accumulator makes every addition wait for the one before
// it; several accumulators break that chain, and a vectorised sum takes several words
// per instruction. The averaging is compared with the fastest of them.
constexpr int32_t ReferenceWords = 9600;

const int16_t* referenceWords(Acquisition& acquisition, benchmark::State& state)
{
    if (samplesPerBlock(acquisition.module) != ReferenceWords) {
        state.SkipWithError("block is not 9600 words");
    }
    return currentBlock(acquisition.module)->samples;
}

// One dependency chain, as a first reading of the rule would write it.
void BM_IntegerSumOneAccumulator(benchmark::State& state)
{
    Acquisition acquisition;
    const int16_t* samples = referenceWords(acquisition, state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(samples);
        uint32_t sum = 0;
        for (int32_t k = 0; k < ReferenceWords; ++k) sum += static_cast<uint16_t>(samples[k]);
        benchmark::DoNotOptimize(sum);
    }
}

// `Chains` accumulators, each taking every Chains-th word.
template <int Chains>
void BM_IntegerSumAccumulators(benchmark::State& state)
{
    Acquisition acquisition;
    const int16_t* samples = referenceWords(acquisition, state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(samples);
        uint32_t sums[Chains] = {};
        for (int32_t k = 0; k < ReferenceWords; k += Chains) {
            for (int chain = 0; chain < Chains; ++chain) {
                sums[chain] += static_cast<uint16_t>(samples[k + chain]);
            }
        }
        uint32_t sum = 0;
        for (const uint32_t part : sums) sum += part;
        benchmark::DoNotOptimize(sum);
    }
}

// Vectorised by hand with the compiler's vector types: four 32-bit lanes, each loaded
// with two words, whose low and high halves are the two codes. Two vectors of lanes
// in turn, so two chains run side by side. The total, at most 9600 x 65535, fits.
void BM_IntegerSumVectorised(benchmark::State& state)
{
    using Lanes = uint32_t __attribute__((vector_size(16)));
    constexpr int WordsPerVector = sizeof(Lanes) / sizeof(int16_t);
    Acquisition acquisition;
    const int16_t* samples = referenceWords(acquisition, state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(samples);
        Lanes first{};
        Lanes second{};
        for (int32_t k = 0; k < ReferenceWords; k += 2 * WordsPerVector) {
            Lanes a;
            Lanes b;
            std::memcpy(&a, samples + k, sizeof a);
            std::memcpy(&b, samples + k + WordsPerVector, sizeof b);
            first += (a & 0xFFFFu) + (a >> 16);
            second += (b & 0xFFFFu) + (b >> 16);
        }
        const Lanes both = first + second;
        const uint32_t sum = both[0] + both[1] + both[2] + both[3];
        benchmark::DoNotOptimize(sum);
    }
}

// The sums agree with each other: each reference does the whole work.
bool referencesAgree()
{
    Acquisition acquisition;
    const int16_t* samples = currentBlock(acquisition.module)->samples;
    uint32_t plain = 0;
    for (int32_t k = 0; k < ReferenceWords; ++k) plain += static_cast<uint16_t>(samples[k]);
    uint32_t paired = 0;
    for (int32_t k = 0; k < ReferenceWords; k += 2) {
        uint32_t lane;
        std::memcpy(&lane, samples + k, sizeof lane);
        paired += (lane & 0xFFFFu) + (lane >> 16);
    }
    return plain == paired;
}

// The same with every code from 56000 up: each channel's sum passes 2^24, so every
// channel is summed in single precision as well, the slowest the averaging gets.
void BM_ChannelValuesHighCodes(benchmark::State& state) { channelValuesFrom(state, 56000); }

// The stage as the tick runs it, with its four lblAD captions.
void BM_ChannelStageWithCaptions(benchmark::State& state)
{
    Acquisition acquisition;
    for (auto _ : state) {
        benchmark::DoNotOptimize(channelValues(acquisition.module, acquisition.window));
    }
}

// ---- A whole tick's logic: 13 blocks, captions, inputs and the information text ----

void BM_TickLogic(benchmark::State& state)
{
    Acquisition acquisition;
    acquisition.card.announced = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        TickTexts texts = pollTick(acquisition.module, acquisition.window, acquisition.card);
        std::string info = sampleInfoText(acquisition.module, acquisition.window);
        benchmark::DoNotOptimize(texts);
        benchmark::DoNotOptimize(info);
    }
}

BENCHMARK(BM_DrainBesideMemcpy)->Arg(1)->Arg(13)->Arg(20)->UseManualTime()
    ->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ChannelValues);
BENCHMARK(BM_ChannelValuesHighCodes);
BENCHMARK(BM_IntegerSumOneAccumulator);
BENCHMARK_TEMPLATE(BM_IntegerSumAccumulators, 4);
BENCHMARK_TEMPLATE(BM_IntegerSumAccumulators, 8);
BENCHMARK(BM_IntegerSumVectorised);
BENCHMARK(BM_ChannelStageWithCaptions);
BENCHMARK(BM_TickLogic)->Arg(13);

// The averaging as the rule reads, channel after channel, for the bit-exact check.
bool averagesMatchTheChannelByChannelRule(int lowestCode)
{
    Acquisition acquisition(lowestCode);
    const BlockView block = *currentBlock(acquisition.module);
    averageBlock(block, acquisition.window);
    for (int32_t c = 0; c < block.channels; ++c) {
        float sum = 0.0f;
        for (int32_t s = 0; s < block.scans; ++s) {
            sum += static_cast<float>(static_cast<uint16_t>(block.samples[s * block.channels + c]));
        }
        const auto expected = static_cast<int32_t>(std::nearbyint(static_cast<double>(sum) / block.scans));
        if (acquisition.window.ChannelCode[c] != expected) return false;
    }
    return true;
}

// The console table, then each figure as a multiple of its reference. With
// --benchmark_repetitions the medians are compared.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !median) continue;
            const double seconds =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            const std::string name = run.run_name.str();
            if (median || !medianSeen_[name]) {
                seconds_[name] = seconds;
                const auto copy = run.counters.find("memcpy_us");
                if (copy != run.counters.end()) copySeconds_[name] = copy->second.value * 1e-6;
            }
            if (median) medianSeen_[name] = true;
        }
    }

    void printRatios() const
    {
        std::printf("\nEach figure beside its reference (real time):\n");
        for (const char* blocks : {"1", "13", "20"}) {
            const std::string name = std::string("BM_DrainBesideMemcpy/") + blocks + "/repeats:5/manual_time";
            const auto drain = seconds_.find(name);
            const auto copy = copySeconds_.find(name);
            if (drain == seconds_.end() || copy == copySeconds_.end()) continue;
            std::printf("  drain %-2s blocks into the ring %10.2f us  vs memcpy in turns %10.2f us  = %.2fx"
                        "  (goal within 1.5x)\n",
                        blocks, drain->second * 1e6, copy->second * 1e6, drain->second / copy->second);
        }
        const std::string fastestSum = fastestOf({"BM_IntegerSumOneAccumulator",
                                                  "BM_IntegerSumAccumulators<4>",
                                                  "BM_IntegerSumAccumulators<8>",
                                                  "BM_IntegerSumVectorised"});
        ratio("BM_ChannelValues", fastestSum, 3.0);
        ratio("BM_ChannelValuesHighCodes", fastestSum, 0.0);
        ratio("BM_ChannelStageWithCaptions", fastestSum, 0.0);
        ratio("BM_IntegerSumOneAccumulator", fastestSum, 0.0);
        const auto tick = seconds_.find("BM_TickLogic/13");
        if (tick != seconds_.end()) {
            std::printf("  %-30s %10.1f us  = %.4f %% of the 200 ms poll period\n",
                        tick->first.c_str(), tick->second * 1e6, tick->second / 0.2 * 100.0);
        }
        std::printf("  block averages bit-exact with the channel-by-channel rule: %s\n",
                    averagesMatchTheChannelByChannelRule(0) && averagesMatchTheChannelByChannelRule(56000)
                        ? "yes"
                        : "NO");
        std::printf("  the integer sums agree: %s\n", referencesAgree() ? "yes" : "NO");
    }

private:
    // The name of the quickest of these figures; the first when none was measured.
    std::string fastestOf(std::initializer_list<const char*> names) const
    {
        std::string fastest = *names.begin();
        for (const char* name : names) {
            const auto found = seconds_.find(name);
            const auto best = seconds_.find(fastest);
            if (found != seconds_.end() && (best == seconds_.end() || found->second < best->second)) {
                fastest = name;
            }
        }
        return fastest;
    }

    void ratio(const std::string& subject, const std::string& reference, double goal) const
    {
        const auto s = seconds_.find(subject);
        const auto r = seconds_.find(reference);
        if (s == seconds_.end() || r == seconds_.end()) return;
        std::printf("  %-30s %10.2f us  vs %-22s %10.2f us  = %.2fx", subject.c_str(),
                    s->second * 1e6, reference.c_str(), r->second * 1e6, s->second / r->second);
        if (goal > 0) std::printf("  (goal within %.1fx)", goal);
        std::printf("\n");
    }

    std::map<std::string, double> seconds_;
    std::map<std::string, double> copySeconds_;  // memcpy's beside the drain, in turns
    std::map<std::string, bool> medianSeen_;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
