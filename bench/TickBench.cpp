// One whole poll tick of the real window, offscreen, on a fake card that has 13 blocks
// waiting: draining them into the ring, the channel values and averages, the digital
// inputs, every caption and the information text. Each figure is printed beside the
// 200 ms period the tick has to fit in, as its share of it. The same tick and repaint
// with the scope open beside the window is measured in the same run, for the ratio.
#include "PeriodShare.h"
#include "WindowTick.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Times `work` per iteration and reports the mean share of the poll period it takes.
template <typename Work>
void measureTicks(benchmark::State& state, TickFixture& fixture, Work work)
{
    // The fake card keeps a record of every call; keep it from growing between ticks.
    timeShareOfPeriod(state, work, [&] { fixture.card.calls.clear(); });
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
    fixture.openScope(2);  // the ring full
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

int main(int argc, char** argv) { return runWindowBenchmarks(argc, argv); }
