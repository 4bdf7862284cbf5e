// One whole poll tick of the real window, offscreen, on a fake card that has 13 blocks
// waiting: draining them into the ring, the channel values and averages, the digital
// inputs, every caption and the information text. Each figure is printed beside the
// 200 ms period the tick has to fit in, as its share of it. The same tick and repaint
// with the scope open beside the window is measured in the same run, for the ratio.
#include "support/FakeCard.h"
#include "ui/FrmMultiBuf.h"
#include "ui/FrmScope.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

constexpr int BlocksPerTick = 13;
constexpr double PeriodSeconds = 0.200;

// A block of 300 scans of 32 channels: every channel at its own level with a small
// ripple, so that the averages and voltages differ from channel to channel.
std::vector<int16_t> sampleBlock()
{
    std::vector<int16_t> block(300 * 32);
    for (int s = 0; s < 300; ++s) {
        for (int c = 0; c < 32; ++c) {
            const int code = 2000 + c * 2000 + (s * 7 + c) % 64;
            block[s * 32 + c] = static_cast<int16_t>(code >= 32768 ? code - 65536 : code);
        }
    }
    return block;
}

// The window on a card that always has 13 finished blocks, acquisition started.
struct TickFixture {
    TickFixture() : module(std::make_unique<DllDef::ModuleState>()), block(sampleBlock())
    {
        card.cardRecord = {12, 34, 10, 16, 2};
        window = std::make_unique<FrmMultiBuf>(*module, card);
        window->show();
        window->findChild<QPushButton*>(QStringLiteral("cmdStart"))->click();
        // The benchmark ticks the timer itself; its own ticks would fall into the figures.
        timer = window->findChild<QTimer*>(QStringLiteral("TimerAD"));
        timer->stop();
        card.defaultResults["QueryBuf"] = BlocksPerTick;
        card.fillBlock = [this](int16_t* blockBuf) {
            std::copy(block.begin(), block.end(), blockBuf + 1);
        };
        QCoreApplication::processEvents();
    }

    void tick()
    {
        QMetaObject::invokeMethod(timer, "timeout");
    }

    // The scope beside the window at the size it opens with, its ring full.
    void openScope()
    {
        scope = std::make_unique<FrmScope>(*window);
        scope->show();
        for (int i = 0; i < 2; ++i) tick();
        QCoreApplication::processEvents();
    }

    FakeCard card;
    std::unique_ptr<DllDef::ModuleState> module;
    std::vector<int16_t> block;
    std::unique_ptr<FrmMultiBuf> window;
    std::unique_ptr<FrmScope> scope;  // destroyed before the window it follows
    QTimer* timer = nullptr;
};

// Times `work` per iteration and reports the mean share of the poll period it takes.
template <typename Work>
void measureTicks(benchmark::State& state, TickFixture& fixture, Work work)
{
    double totalSeconds = 0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - begin;
        state.SetIterationTime(elapsed.count());
        totalSeconds += elapsed.count();
        // The fake card keeps a record of every call; keep it from growing between ticks.
        fixture.card.calls.clear();
    }
    state.counters["pct_of_200ms"] = benchmark::Counter(
        totalSeconds / PeriodSeconds * 100.0, benchmark::Counter::kAvgIterations);
}

// The tick handler alone: what runs on the user-interface thread when TimerAD fires.
void WholeTick13Blocks(benchmark::State& state)
{
    TickFixture fixture;
    measureTicks(state, fixture, [&] { fixture.tick(); });
}

// The tick followed by the repaint of what it changed, as the event loop does next.
void WholeTick13BlocksAndRepaint(benchmark::State& state)
{
    TickFixture fixture;
    measureTicks(state, fixture, [&] {
        fixture.tick();
        QCoreApplication::processEvents();
    });
}

// The tick and the repaint with the scope open: the scope redraws its four channels
// from the ring the tick has just filled, and the event loop repaints both windows.
void WholeTick13BlocksAndRepaintWithScope(benchmark::State& state)
{
    TickFixture fixture;
    fixture.openScope();
    measureTicks(state, fixture, [&] {
        fixture.tick();
        QCoreApplication::processEvents();
    });
}

// With chkDisp clear: the information text is neither built nor set.
void WholeTick13BlocksWithoutInformationText(benchmark::State& state)
{
    TickFixture fixture;
    fixture.window->findChild<QCheckBox*>(QStringLiteral("chkDisp"))->setChecked(false);
    measureTicks(state, fixture, [&] { fixture.tick(); });
}

BENCHMARK(WholeTick13Blocks)->UseManualTime()->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(WholeTick13BlocksAndRepaint)->UseManualTime()->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(WholeTick13BlocksAndRepaintWithScope)->UseManualTime()->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(WholeTick13BlocksWithoutInformationText)->UseManualTime()->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv)
{
    // The window needs an application object, offscreen unless a platform is named.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
