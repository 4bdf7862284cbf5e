// The scope's redraw on a full ring, offscreen: the min/max envelope of the shown
// channels and the repaint of the plot, for the 4 channels shown by default and for all
// 32, as a share of the 200 ms poll period; and the envelope alone at several plot
// widths, which shows what its cost follows.
#include "acquisition/RingEnvelope.h"
#include "acquisition/StartStop.h"
#include "support/FakeCard.h"
#include "ui/ScopePlot.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr double PeriodSeconds = 0.200;

// A started ring, full, on the 16-bit scale: every channel a wave of its own frequency
// and amplitude with a little noise, so that columns span a few codes as real signals do.
struct FullRing {
    FullRing()
    {
        module.BlockCount = 20;
        FakeCard card;
        startAcquisition(module, card);
        window.CodeSpan = 65536;
        window.CodeOffset = 32768;
        window.VoltSpan = 10.0f;
        const int32_t channels = module.ChannelCount;
        const int32_t scans = module.ScansPerBlock * module.BlockCount;
        for (int32_t scan = 0; scan < scans; ++scan) {
            for (int32_t channel = 0; channel < channels; ++channel) {
                const double phase = 2.0 * std::numbers::pi * scan * (channel + 1) / 1500.0;
                const int code = 32768 + static_cast<int>(20000.0 * std::sin(phase)) +
                                 (scan * 31 + channel * 7) % 25;
                module.RingBuf[scan * channels + channel] =
                    static_cast<int16_t>(code >= 32768 ? code - 65536 : code);
            }
        }
    }

    DllDef::ModuleState module;
    DllDef::WindowState window;
};

void reportShare(benchmark::State& state, double totalSeconds)
{
    state.counters["pct_of_200ms"] = benchmark::Counter(
        totalSeconds / PeriodSeconds * 100.0, benchmark::Counter::kAvgIterations);
}

// One redraw as a tick that took blocks causes it: the envelope, then the repaint the
// event loop does next. The plot at the size it opens with.
void ScopeRedraw(benchmark::State& state)
{
    const auto shown = static_cast<int>(state.range(0));
    FullRing ring;
    ScopePlot plot(ring.module, ring.window);
    for (int channel = 0; channel < ScopePlot::ChannelCount; ++channel) {
        plot.setChannelShown(channel, channel < shown);
    }
    plot.resize(plot.sizeHint());
    plot.show();
    plot.refresh(20);
    QCoreApplication::processEvents();

    double totalSeconds = 0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        plot.refresh(20);
        QCoreApplication::processEvents();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - begin;
        state.SetIterationTime(elapsed.count());
        totalSeconds += elapsed.count();
    }
    reportShare(state, totalSeconds);
    state.counters["plot_width"] = plot.plotArea().width();
}

// The envelope alone: 6000 scans of `channels` channels into `columns` columns.
void RingEnvelopeAlone(benchmark::State& state)
{
    const auto shown = static_cast<int32_t>(state.range(0));
    const auto columns = static_cast<int32_t>(state.range(1));
    FullRing ring;
    const auto scans = ringScans(ring.module, 20);
    std::vector<int32_t> channels;
    for (int32_t channel = 0; channel < shown; ++channel) channels.push_back(channel);
    std::vector<CodeRange> ranges(channels.size() * columns);

    double totalSeconds = 0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        ringEnvelope(*scans, channels, columns, ranges);
        benchmark::DoNotOptimize(ranges.data());
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - begin;
        state.SetIterationTime(elapsed.count());
        totalSeconds += elapsed.count();
    }
    reportShare(state, totalSeconds);
}

BENCHMARK(ScopeRedraw)->Arg(4)->Arg(32)->UseManualTime()->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(RingEnvelopeAlone)
    ->ArgsProduct({{4, 32}, {400, 800, 1600}})
    ->UseManualTime()->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
