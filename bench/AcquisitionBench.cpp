// The acquisition tick's own work, each figure beside a reference measured in the
// same run: draining blocks into the ring against memcpy of the same bytes, channel
// values and block averages against a plain integer sum of the same words, and the
// whole tick's logic against the 200 ms poll period.
#include "acquisition/BlockPolling.h"
#include "acquisition/ChannelValues.h"
#include "acquisition/SampleInfo.h"
#include "acquisition/StartStop.h"

#include <benchmark/benchmark.h>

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

// A started card with a block of random codes in BlockBuf, on the 16-bit scale.
struct Acquisition {
    Acquisition()
    {
        module.BlockCount = 20;
        startAcquisition(module, card);
        window.CodeSpan = 65536;
        window.CodeOffset = 32768;
        window.VoltSpan = 10.0f;
        std::mt19937 random(4410);
        std::uniform_int_distribution<int> words(-32768, 32767);
        for (size_t k = 1; k + 1 < module.BlockBuf.size(); ++k) {
            module.BlockBuf[k] = static_cast<int16_t>(words(random));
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

// ---- Draining k blocks into the ring, and memcpy of the same bytes ----

void BM_DrainIntoRing(benchmark::State& state)
{
    Acquisition acquisition;
    const auto blocks = static_cast<int16_t>(state.range(0));
    for (auto _ : state) {
        drainBlocks(acquisition.module, acquisition.card, blocks);
        benchmark::DoNotOptimize(acquisition.module.RingBuf.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * blocks * samplesPerBlock(acquisition.module) * 2);
}

void BM_MemcpyIntoRing(benchmark::State& state)
{
    Acquisition acquisition;
    const int32_t samples = samplesPerBlock(acquisition.module);
    const int32_t ringSpan = samples * acquisition.module.BlockCount;
    std::vector<int16_t> ring(acquisition.module.RingBuf.size());
    const int16_t* block = acquisition.module.BlockBuf.data() + 1;
    const auto blocks = state.range(0);
    int32_t position = 0;
    for (auto _ : state) {
        for (int64_t i = 0; i < blocks; ++i) {
            std::memcpy(ring.data() + position, block, static_cast<size_t>(samples) * 2);
            position += samples;
            if (position >= ringSpan) position = 0;
        }
        benchmark::DoNotOptimize(ring.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * blocks * samples * 2);
}

// ---- Channel values and block averages of one block, and an integer sum ----

void BM_ChannelValues(benchmark::State& state)
{
    Acquisition acquisition;
    const BlockView block = *currentBlock(acquisition.module);
    for (auto _ : state) {
        readNewestScan(block, acquisition.window);
        averageBlock(block, acquisition.window);
        benchmark::DoNotOptimize(acquisition.window.ChannelCode.data());
        benchmark::ClobberMemory();
    }
}

// The word count is a constant here, so the compiler may take the sum several words
// per instruction at the project's own optimisation level: a reference at full speed.
void BM_IntegerSum(benchmark::State& state)
{
    Acquisition acquisition;
    constexpr int32_t Words = 9600;
    if (samplesPerBlock(acquisition.module) != Words) state.SkipWithError("block is not 9600 words");
    const int16_t* samples = currentBlock(acquisition.module)->samples;
    for (auto _ : state) {
        benchmark::DoNotOptimize(samples);
        int32_t sum = 0;
        for (int32_t k = 0; k < Words; ++k) sum += static_cast<uint16_t>(samples[k]);
        benchmark::DoNotOptimize(sum);
    }
}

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

BENCHMARK(BM_DrainIntoRing)->Arg(1)->Arg(13)->Arg(20);
BENCHMARK(BM_MemcpyIntoRing)->Arg(1)->Arg(13)->Arg(20);
BENCHMARK(BM_ChannelValues);
BENCHMARK(BM_IntegerSum);
BENCHMARK(BM_ChannelStageWithCaptions);
BENCHMARK(BM_TickLogic)->Arg(13);

// The averaging as the rule reads, channel after channel, for the bit-exact check.
bool averagesMatchTheChannelByChannelRule()
{
    Acquisition acquisition;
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
            if (median || !medianSeen_[name]) seconds_[name] = seconds;
            if (median) medianSeen_[name] = true;
        }
    }

    void printRatios() const
    {
        std::printf("\nEach figure beside its reference (real time):\n");
        for (const char* blocks : {"1", "13", "20"}) {
            ratio(std::string("BM_DrainIntoRing/") + blocks, std::string("BM_MemcpyIntoRing/") + blocks,
                  1.5);
        }
        ratio("BM_ChannelValues", "BM_IntegerSum", 3.0);
        ratio("BM_ChannelStageWithCaptions", "BM_IntegerSum", 0.0);
        const auto tick = seconds_.find("BM_TickLogic/13");
        if (tick != seconds_.end()) {
            std::printf("  %-30s %10.1f us  = %.4f %% of the 200 ms poll period\n",
                        tick->first.c_str(), tick->second * 1e6, tick->second / 0.2 * 100.0);
        }
        std::printf("  block averages bit-exact with the channel-by-channel rule: %s\n",
                    averagesMatchTheChannelByChannelRule() ? "yes" : "NO");
    }

private:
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
