// The converter figures of the live view's record: 65 536 scans of 4 channels of the
// simulated card's tone, each channel's spectrum and figures, as a share of the 200 ms
// poll period (the goal is at most 2 %, the sine fit's figures included), without and
// with the sine fit, and with the waveform window's taking of the record from its
// history; and FFTW's own transform of one channel, which bench/fft_compare.py sets
// beside numpy.fft's.
#include "PeriodShare.h"
#include "SixteenBitScale.h"
#include "simcard/SimTone.h"
#include "fft/ConverterFigures.h"
#include "waveform/FftRecord.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int Scans = 65536;
constexpr int32_t ScansPerSecond = 200000;

// Channels 0 to 3 of the card's tone, in volts, block after block as the card delivers.
std::vector<std::vector<double>> toneRecord()
{
    const ToneSettings tone{997.0, 4.5, 0.001, -60.0, -70.0};
    const SimTone card(SimSignals(16, 1), 1, 1.0, tone, std::nullopt);
    const BlockShape shape{4, 4096, ScansPerSecond};
    std::vector<std::vector<double>> volts(4);
    std::vector<int16_t> block(4 * 4096);
    for (uint64_t number = 1; volts[0].size() < Scans; ++number) {
        card.produceBlock(shape, number, block.data());
        for (int scan = 0; scan < 4096; ++scan) {
            for (int channel = 0; channel < 4; ++channel) {
                const auto code = static_cast<uint16_t>(block[scan * 4 + channel]);
                volts[channel].push_back((code - 32768) * 10.0 / 65536);
            }
        }
    }
    return volts;
}

// Every channel's spectrum and figures, as the analysing thread makes them.
void analyseEach(SpectrumAnalyzer& analyzer, const std::vector<std::vector<double>>& channels,
                 const ConverterScale& scale, bool withFit)
{
    for (const auto& channel : channels) {
        ChannelAnalysis analysis = analyzer.analyse(channel, ScansPerSecond, scale, withFit);
        benchmark::DoNotOptimize(analysis.figures.snrDb);
    }
}

// range(0): 1 with the four-parameter fit, 0 without.
void SpectrumFigures(benchmark::State& state)
{
    const bool withFit = state.range(0) != 0;
    const auto record = toneRecord();
    SpectrumAnalyzer analyzer(Scans, WindowKind::BlackmanHarris);
    const ConverterScale scale;
    timeShareOfPeriod(state, [&] { analyseEach(analyzer, record, scale, withFit); });
}

// The waveform window's spectrum, each tick while it is shown and running: the shown span
// of 65 536 scans of 4 channels taken from the scope's history in volts, as the window's
// thread does, then every channel's spectrum and figures, as its analysing thread does:
// with the sine fit, as the window has them live and held (range(0) 1), and without it
// (0), the share of the fit.
void WindowSpectrumTick(benchmark::State& state)
{
    const bool withFit = state.range(0) != 0;
    const SimTone card(SimSignals(16, 1), 1, 1.0, ToneSettings{997.0, 4.5, 0.001, -60.0, -70.0}, std::nullopt);
    const BlockShape shape{4, 4096, ScansPerSecond};
    ScanHistory history;
    history.reset(4, 2 * Scans);
    std::vector<int16_t> block(4 * 4096);
    for (uint64_t number = 1; history.heldScans() < 2 * Scans; ++number) {
        card.produceBlock(shape, number, block.data());
        history.append(block.data(), 4096, 4);
    }
    const DllDef::WindowState window = sixteenBitScale();
    const ConverterScale scale = *converterScaleOf(window);
    SpectrumAnalyzer analyzer(Scans, WindowKind::BlackmanHarris);
    FftRecord record;  // taken again each tick, as the window takes it
    timeShareOfPeriod(state, [&] {
        spectrumRecord(history, {0, 1, 2, 3}, history.endScan() - Scans, Scans, ScansPerSecond, scale, window, record);
        analyseEach(analyzer, record.volts, scale, withFit);
    });
}

// One real transform of 65 536 samples, planned as the figures plan it.
void FftwTransform(benchmark::State& state)
{
    double* input = fftw_alloc_real(Scans);
    fftw_complex* output = fftw_alloc_complex(Scans / 2 + 1);
    const fftw_plan plan = fftw_plan_dft_r2c_1d(Scans, input, output, FFTW_ESTIMATE);
    const auto record = toneRecord();
    for (int n = 0; n < Scans; ++n) input[n] = record[0][n];
    for (auto _ : state) {
        fftw_execute(plan);
        benchmark::DoNotOptimize(output[1][0]);
    }
    fftw_destroy_plan(plan);
    fftw_free(output);
    fftw_free(input);
}

// With --benchmark_repetitions, the least of the runs beside their mean and median: on a
// machine shared with other work it is the nearest to the figure of a machine the window
// has to itself.
double least(const std::vector<double>& runs) { return *std::min_element(runs.begin(), runs.end()); }

}  // namespace

BENCHMARK(SpectrumFigures)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", least);
BENCHMARK(WindowSpectrumTick)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", least);
BENCHMARK(FftwTransform)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
