// The scope's costs, offscreen, each as a share of the 200 ms poll period: a redraw of
// all 32 channels over ten seconds of history at the widest span, overlaid and in lanes,
// and of the 4 channels shown by default at the default span; the same in the window at
// the size it opens with and maximised on a 1920 x 1080 screen, each reporting its plot's
// width; the envelope alone; the table of readings over ten seconds of 4 channels, and
// with every measurement and its statistics of 4 and of 32 channels; and one whole tick
// of the main window with 13 blocks, with and without the scope open (running, stopped,
// recording; at both sizes with 4 and 32 channels), in the same run for the ratio.
#include "acquisition/BlockPolling.h"
#include "acquisition/StartStop.h"
#include "capture/Recording.h"
#include "capture/TickRecording.h"
#include "PeriodShare.h"
#include "WindowTick.h"
#include "support/FakeCard.h"
#include "ui/FrmMultiBuf.h"
#include "ui/FrmScope.h"
#include "ui/ScopeFiles.h"
#include "ui/ScopeReadings.h"
#include "ui/ScopeRecorder.h"
#include "ui/ScopeTraces.h"
#include "ui/ScopePlot.h"
#include "waveform/Envelope.h"
#include "waveform/ScopeModel.h"
#include "waveform/ScopeTrigger.h"
#include "waveform/ScanHistory.h"
#include "waveform/TableMeasuring.h"
#include "waveform/TimeBase.h"

#include <QApplication>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

namespace {

// A history handed to a model as its source, filled by the benchmark itself.
struct HeldHistory : HistorySource {
    explicit HeldHistory(const ScanHistory& held) : held(held) {}
    const ScanHistory& history() const override { return held; }
    double rate() const override { return 20000.0; }
    int64_t lostBlocks() const override { return 0; }
    const ScanHistory& held;
};

constexpr double Rate = 20000.0;

// Ten seconds and a block of all 32 channels at 20 000 scans a second, on the 16-bit
// scale: every channel a wave of its own frequency and amplitude with a little noise, so
// that columns span a few codes as real signals do.
struct FullHistory {
    FullHistory()
    {
        window.CodeSpan = 65536;
        window.CodeOffset = 32768;
        window.VoltSpan = 10.0f;
        const int64_t scans = 200100;
        history.reset(32, scans);
        std::vector<int16_t> words(static_cast<size_t>(scans) * 32);
        for (int64_t scan = 0; scan < scans; ++scan) {
            for (int32_t channel = 0; channel < 32; ++channel) {
                const double phase = 2.0 * std::numbers::pi * scan * (channel + 1) / 15000.0;
                const int code = 32768 + static_cast<int>(20000.0 * std::sin(phase)) +
                                 static_cast<int>((scan * 31 + channel * 7) % 25);
                words[scan * 32 + channel] = static_cast<int16_t>(code >= 32768 ? code - 65536 : code);
            }
        }
        history.append(words.data(), scans, 32);
    }

    DllDef::WindowState window;
    ScanHistory history;
};

template <typename Work>
void measure(benchmark::State& state, Work work)
{
    timeShareOfPeriod(state, work);
}

// One redraw as a tick that took blocks causes it: the envelope of every shown channel,
// then the repaint the event loop does next. The plot at the size it opens with;
// arguments: the channels shown and the span in milliseconds.
void ScopeRedraw(benchmark::State& state)
{
    const auto shown = static_cast<int>(state.range(0));
    const double span = static_cast<double>(state.range(1)) / 1000.0;
    static FullHistory full;
    HeldHistory source{full.history};
    ScopeModel model(source, 1.0);
    for (int channel = 0; channel < ScopePlot::ChannelCount; ++channel) {
        model.setChannelShown(channel, channel < shown);
    }
    ScopePlot plot(model, full.window);
    plot.resize(plot.sizeHint());
    plot.show();
    const int64_t scans = TimeBase::scansIn(span, Rate);
    const int64_t end = full.history.endScan();
    const ScopePlot::View view{&full.history, end - scans, scans, end, Rate};
    plot.setView(ScopePlot::Shows::Waves, view);
    QCoreApplication::processEvents();

    measure(state, [&] {
        plot.setView(ScopePlot::Shows::Waves, view);
        QCoreApplication::processEvents();
    });
    state.counters["plot_width"] = plot.plotArea().width();
}

// The same redraw in lanes: every shown channel in a band of its own on its own scale,
// its name at the left edge; arguments: the channels shown and the span in milliseconds.
void LanesRedraw(benchmark::State& state)
{
    const auto shown = static_cast<int>(state.range(0));
    const double span = static_cast<double>(state.range(1)) / 1000.0;
    static FullHistory full;
    HeldHistory source{full.history};
    ScopeModel model(source, 1.0);
    model.setDisplayMode(ScopeModel::DisplayMode::Lanes);
    for (int channel = 0; channel < ScopePlot::ChannelCount; ++channel) {
        model.setChannelShown(channel, channel < shown);
        model.setChannelScale(channel, {0.5, 0.0});
    }
    // As large as a 1080-line screen's window gives it, so that all 32 lanes are on the
    // screen at once and none is spared its drawing by the scroll.
    ScopePlot plot(model, full.window);
    plot.resize(1800, 900);
    plot.show();
    plot.channelsChanged();
    const int64_t scans = TimeBase::scansIn(span, Rate);
    const int64_t end = full.history.endScan();
    const ScopePlot::View view{&full.history, end - scans, scans, end, Rate};
    plot.setView(ScopePlot::Shows::Waves, view);
    QCoreApplication::processEvents();

    measure(state, [&] {
        plot.setView(ScopePlot::Shows::Waves, view);
        QCoreApplication::processEvents();
    });
    state.counters["plot_width"] = plot.plotArea().width();
    state.counters["lane_rows"] = plot.laneLayout().bands.empty() ? 0 : plot.laneLayout().bands.front().height;
    state.counters["scrolls"] = plot.laneLayout().scrolls() ? 1 : 0;
}

// A triggered redraw as a tick causes it: the tick's 13 blocks come into the history
// (not timed: the window's feed does that), then, timed, the trigger reads them for edges
// and chooses the frame, the envelope of every shown channel is taken over it, the marks
// are set and the plot repaints. Channel 8, not shown with 4 channels, is a square of 65 ms
// the trigger fires on; arguments: the channels shown and the span in milliseconds.
void TriggeredRedraw(benchmark::State& state)
{
    const auto shown = static_cast<int>(state.range(0));
    const double span = static_cast<double>(state.range(1)) / 1000.0;
    constexpr int32_t TickScans = 13 * 300;
    constexpr int32_t Source = 8;
    // One tick's scans, repeating from tick to tick: every wave's period divides them.
    std::vector<int16_t> tickWords(static_cast<size_t>(TickScans) * 32);
    for (int32_t scan = 0; scan < TickScans; ++scan) {
        for (int32_t channel = 0; channel < 32; ++channel) {
            const double phase = 2.0 * std::numbers::pi * scan * (channel % 3 + 1) / TickScans;
            int code = 32768 + static_cast<int>(20000.0 * std::sin(phase)) + (scan * 31 + channel * 7) % 25;
            if (channel == Source) code = scan % 1300 < 650 ? 20000 : 45000;
            tickWords[static_cast<size_t>(scan) * 32 + channel] = static_cast<int16_t>(code >= 32768 ? code - 65536 : code);
        }
    }
    static FullHistory full;
    ScanHistory history;
    history.reset(32, 200100);
    for (int tick = 0; tick < 52; ++tick) history.append(tickWords.data(), TickScans, 32);

    HeldHistory source{history};
    ScopeModel model(source, 1.0);
    for (int channel = 0; channel < ScopePlot::ChannelCount; ++channel) {
        model.setChannelShown(channel, channel < shown);
    }
    ScopePlot plot(model, full.window);
    plot.resize(plot.sizeHint());
    plot.show();
    const int64_t scans = TimeBase::scansIn(span, Rate);
    ScopeTrigger trigger;
    ScopeTriggerSettings settings;
    settings.mode = TriggerMode::Normal;
    settings.channel = Source;
    settings.edge = {Slope::Rising, 32768, 655};
    trigger.setSettings(settings);
    trigger.follow(history, scans, Rate);
    // Time 0 at the view's middle, the level marked on the source's scale.
    const auto redraw = [&] {
        const auto frame = trigger.follow(history, scans, Rate);
        const int64_t zero = frame ? frame->zeroScan : history.endScan();
        const int64_t first = frame ? frame->firstScan : zero - scans;
        plot.setView(ScopePlot::Shows::Waves, {&history, first, scans, zero, Rate});
        plot.setTriggerMarks(ScopePlot::TriggerMarks{frame ? std::optional<int64_t>(zero) : std::nullopt,
                                                     Source, 0.0});
        QCoreApplication::processEvents();
        return frame.has_value();
    };
    redraw();

    double totalSeconds = 0;
    int64_t triggered = 0;
    for (auto _ : state) {
        history.append(tickWords.data(), TickScans, 32);
        const auto begin = std::chrono::steady_clock::now();
        triggered += redraw();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - begin;
        state.SetIterationTime(elapsed.count());
        totalSeconds += elapsed.count();
    }
    reportShare(state, totalSeconds);
    state.counters["triggered"] = benchmark::Counter(static_cast<double>(triggered), benchmark::Counter::kAvgIterations);
}

// Between two ticks 200 ms apart the window and everything else run: what a tick works
// on has left the cache by the next one. Touches far more than the cache holds.
void leaveTheCache()
{
    static std::vector<char> elsewhere(64 << 20);
    for (size_t i = 0; i < elsewhere.size(); i += 64) elsewhere[i] = static_cast<char>(elsewhere[i] + 1);
    benchmark::ClobberMemory();
}

// A tick's scans into a full history of ten seconds: 13 blocks of 300 scans of 32
// channels copied into the channels' rings, with their summary and sums, as the scope's
// feed does on every tick.
void HistoryAppend(benchmark::State& state)
{
    constexpr int64_t TickScans = 13 * 300;
    static FullHistory full;
    std::vector<int16_t> tick(static_cast<size_t>(TickScans) * 32);
    ScanHistory history;
    history.reset(32, 200100);
    int64_t place = 0;
    const auto nextTick = [&] {
        // Fresh scans each tick, taken in turn from the full history's codes.
        for (int32_t channel = 0; channel < 32; ++channel) {
            const CodeRun codes = full.history.run(channel, place, TickScans);
            for (size_t scan = 0; scan < codes.size(); ++scan) {
                tick[scan * 32 + static_cast<size_t>(channel)] = static_cast<int16_t>(codes[scan]);
            }
        }
        place = (place + TickScans) % (full.history.heldScans() - TickScans);
    };
    while (history.heldScans() < history.capacity()) {
        nextTick();
        history.append(tick.data(), TickScans, 32);
    }
    for (auto _ : state) {
        state.PauseTiming();
        nextTick();
        leaveTheCache();
        state.ResumeTiming();
        history.append(tick.data(), TickScans, 32);
    }
    benchmark::DoNotOptimize(history.code(0, history.endScan() - 1));
}

// The traces' image of a rolling picture in lanes, maximised (1635 x 766 px), written and
// painted into an image as the window's backing store is: each write moves the picture on
// by 159 columns, as a tick at 2 s a screen does, past a grid of a line every 163 columns
// that stays on the screen. `channels` sines, one a lane; the caches cold, as in a tick.
void TraceImageRolling(benchmark::State& state)
{
    const int channels = static_cast<int>(state.range(0));
    constexpr int Width = 1635;
    constexpr int Height = 766;
    constexpr int Shift = 159;
    QImage backdrop(Width, Height, QImage::Format_RGB32);
    backdrop.fill(qRgb(255, 255, 255));
    for (int y = 0; y < Height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(backdrop.scanLine(y));
        for (int x = 0; x < Width; x += 163) row[x] = qRgb(220, 220, 220);
        if (y % (Height / channels) == 0) std::fill(row, row + Width, qRgb(180, 180, 180));
    }
    TraceImage image;
    image.setBackdrop(backdrop);
    std::vector<TraceColumns> traces(static_cast<size_t>(channels));
    int64_t first = 0;  // the column number of the picture's left edge, in scan time
    const auto place = [&] {
        for (int k = 0; k < channels; ++k) {
            const int bandTop = k * Height / channels;
            const int bandEnd = (k + 1) * Height / channels;
            TraceColumns& trace = traces[static_cast<size_t>(k)];
            trace.clear(Width, bandTop, bandEnd);
            trace.colour = qRgb(31 * k % 256, 119, 180);
            for (int x = 0; x < Width; ++x) {
                const double phase = 2.0 * std::numbers::pi * static_cast<double>(first + x) / (400.0 + 37 * k);
                const int middle = (bandTop + bandEnd) / 2 + static_cast<int>(0.4 * (bandEnd - bandTop) * std::sin(phase));
                trace.set(x, middle - 2, middle + 3);
            }
        }
    };
    place();
    image.write(traces, {}, 0, 0);
    QImage window(Width, Height, QImage::Format_RGB32);  // what the window's backing store is
    window.fill(0);
    for (auto _ : state) {
        state.PauseTiming();
        first += Shift;
        place();
        leaveTheCache();
        state.ResumeTiming();
        image.write(traces, {}, 0, Shift);
        QPainter painter(&window);
        image.paint(painter, QPointF(0, 0));
    }
    benchmark::DoNotOptimize(window.constBits());
}

// The envelope alone: `channels` channels of the newest ten seconds into 800 columns.
void EnvelopeAlone(benchmark::State& state)
{
    const auto channels = static_cast<int32_t>(state.range(0));
    static FullHistory full;
    const int64_t scans = 200000;
    const int64_t first = full.history.endScan() - scans;
    std::vector<CodeRange> ranges(800);
    measure(state, [&] {
        for (int32_t channel = 0; channel < channels; ++channel) {
            runEnvelope(full.history.run(channel, first, scans), 0, scans, 800, ranges);
            benchmark::DoNotOptimize(ranges.data());
        }
    });
}

// The envelope of 32 channels' newest ten seconds into `columns` columns through the
// history's summary, in turns with the plain pass over every code in the same loop: the
// plot's width at the window's opening size (136) and maximised on 1920 x 1080 (1519).
void EnvelopeFromSummary(benchmark::State& state)
{
    const auto columns = static_cast<int32_t>(state.range(0));
    static FullHistory full;
    const int64_t scans = 200000;
    const int64_t first = full.history.endScan() - scans;
    std::vector<CodeRange> ranges(static_cast<size_t>(columns));
    const auto timed = [](const auto& pass) {
        const auto begin = std::chrono::steady_clock::now();
        pass();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - begin;
        return elapsed.count();
    };
    double plain = 0;
    double summary = 0;
    for (auto _ : state) {
        plain += timed([&] {
            for (int32_t channel = 0; channel < 32; ++channel) {
                runEnvelope(full.history.run(channel, first, scans), 0, scans, columns, ranges);
                benchmark::DoNotOptimize(ranges.data());
            }
        });
        const double seconds = timed([&] {
            for (int32_t channel = 0; channel < 32; ++channel) {
                historyEnvelope(full.history, channel, first, scans, columns, ranges);
                benchmark::DoNotOptimize(ranges.data());
            }
        });
        summary += seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["plain_pass_us"] = benchmark::Counter(plain * 1e6, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = summary / plain;
}

// ---- The main window's tick, with and without the scope ----

// The same block with channels 0 to 3 as waves of 100, 150, 60 and 300 scans a period
// (200, 133, 333 and 67 Hz), whole periods in a block, so the blocks join up.
std::vector<int16_t> waveBlock()
{
    std::vector<int16_t> block = sampleBlock();
    const int periods[] = {100, 150, 60, 300};
    for (int s = 0; s < 300; ++s) {
        for (int c = 0; c < 4; ++c) {
            const double phase = 2.0 * std::numbers::pi * s / periods[c];
            const int code = 32768 + static_cast<int>(20000.0 * std::sin(phase)) + (s * 7 + c) % 25;
            block[s * 32 + c] = static_cast<int16_t>(code >= 32768 ? code - 65536 : code);
        }
    }
    return block;
}

// The scope beside the window, its history full.
constexpr int TicksToFillTheHistory = 60;

void tickAndRepaint(benchmark::State& state, TickFixture& fixture)
{
    measure(state, [&] {
        fixture.tick();
        QCoreApplication::processEvents();
        // The fake card keeps a record of every call; keep it from growing between ticks.
        fixture.card.calls.clear();
    });
}

// The tick followed by the repaint of what it changed, as the event loop does next.
void TickWithoutScope(benchmark::State& state)
{
    TickFixture fixture;
    tickAndRepaint(state, fixture);
}

// The same with the scope open at its default span: it copies the 13 blocks into its
// history, redraws its four channels, hands the shown scans to its measuring thread, and
// both windows repaint; the figures of the tick before are put in the table.
void TickWithScope(benchmark::State& state)
{
    TickFixture fixture;
    fixture.openScope(TicksToFillTheHistory);
    tickAndRepaint(state, fixture);
}

// The same with the scope stopped: the history fills, the picture holds.
void TickWithScopeStopped(benchmark::State& state)
{
    TickFixture fixture;
    fixture.openScope(TicksToFillTheHistory);
    fixture.scope->setRunning(false);
    tickAndRepaint(state, fixture);
}

// The table of readings over ten seconds of the four channels shown by default: mean,
// minimum, maximum, peak to peak, RMS and frequency of 200 000 scans each, into the table.
void ReadingTable4Channels10Seconds(benchmark::State& state)
{
    TickFixture fixture(waveBlock());
    fixture.openScope(TicksToFillTheHistory);
    fixture.scope->setSpan(10.0);
    fixture.scope->setRunning(false);
    QCoreApplication::processEvents();
    // From the request to the figures in the table.
    measure(state, [&] {
        fixture.scope->readings()->updateMeasurements();
        while (fixture.scope->readings()->measuring()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    });
    state.counters["scans"] = static_cast<double>(fixture.scope->viewScans());
}

// The table with every measurement it can show, the pulse figures too, and their
// statistics on, over ten seconds of the first `channels` channels: from the request to
// the figures and the statistics in the tables.
void ReadingTableEveryMeasurement10Seconds(benchmark::State& state)
{
    const auto channels = static_cast<int>(state.range(0));
    TickFixture fixture(waveBlock());
    fixture.openScope(TicksToFillTheHistory);
    for (int channel = 0; channel < ScopeModel::ChannelCount; ++channel) {
        fixture.scope->toggle(channel)->setChecked(channel < channels);
    }
    for (size_t kind = 0; kind < MeasurementKindCount; ++kind) {
        fixture.scope->readings()->setMeasurementShown(static_cast<MeasurementKind>(kind), true);
    }
    fixture.scope->readings()->setStatisticsOn(true);
    fixture.scope->setSpan(10.0);
    fixture.scope->setRunning(false);
    QCoreApplication::processEvents();
    measure(state, [&] {
        fixture.scope->readings()->updateMeasurements();
        while (fixture.scope->readings()->measuring()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    });
    state.counters["scans"] = static_cast<double>(fixture.scope->viewScans());
    state.counters["rows"] = fixture.scope->readings()->table()->rowCount();
}

// The tick of `plain`, the window without the scope, and of `fixture`, beside it, in
// turns in one loop, 40 ms apart so that the threads' work falls between ticks as in the
// program; the iteration's time is the tick beside the scope, and the counters say the
// tick without it and the ratio of the two.
void ticksInTurns(benchmark::State& state, TickFixture& plain, TickFixture& fixture)
{
    const auto timed = [](TickFixture& which) {
        const auto begin = std::chrono::steady_clock::now();
        which.tick();
        QCoreApplication::processEvents();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - begin;
        which.card.calls.clear();
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        return elapsed.count();
    };
    double without = 0;
    double with = 0;
    for (auto _ : state) {
        without += timed(plain);
        const double seconds = timed(fixture);
        with += seconds;
        state.SetIterationTime(seconds);
    }
    reportShare(state, with);
    state.counters["without_scope_us"] =
        benchmark::Counter(without * 1e6, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = with / without;
}

// The tick with the scope recording its four channels to a file on disk, CSV (argument
// 1) or a session (2), or not recording (0), the display running or stopped, against the
// same tick of a window without the scope, in turns in one loop: the ratio is the
// budget's. The file is written on a thread of its own, a moment after each tick; between
// ticks the loop waits 40 ms, a fifth of the poll period, so that thread's work lands
// between ticks as it does in the program. The tick without the scope waits the same.
void TickWithScopeRecording(benchmark::State& state)
{
    TickFixture plain;
    TickFixture fixture;
    fixture.openScope(TicksToFillTheHistory);
    if (state.range(1) == 1) fixture.scope->setRunning(false);
    QTemporaryDir folder;
    const auto format = state.range(0) == 1 ? ScopeFiles::Format::Csv : ScopeFiles::Format::Session;
    if (state.range(0) != 0 &&
        !fixture.scope->recorder()->startRecording(folder.filePath(QStringLiteral("bench")), format)) {
        state.SkipWithError("the recording could not begin");
        return;
    }
    ticksInTurns(state, plain, fixture);
    state.counters["blocks_lost"] = static_cast<double>(fixture.scope->recorder()->blocksLost());
    fixture.scope->recorder()->stopRecording();
}

// ---- The window at the size it opens with and maximised ----

// The window's size: the one it opens with beside the main window, or a 1920 x 1080
// screen it is maximised on.
enum WindowSize : int64_t { OpeningSize = 0, FullHdScreen = 1 };

// A block of waves on all 32 channels, whole periods of 300, 150, 100, 75, 60 or 50 scans
// in a block so the blocks join up, each swinging over most of the screen at 1 V a
// division, as signals a user looks at do.
std::vector<int16_t> wavesOnEveryChannel()
{
    std::vector<int16_t> block(300 * 32);
    const int periods[] = {300, 150, 100, 75, 60, 50};
    for (int s = 0; s < 300; ++s) {
        for (int c = 0; c < 32; ++c) {
            const double phase = 2.0 * std::numbers::pi * s / periods[c % 6] + c * 0.3;
            const int code = 32768 + static_cast<int>((14000.0 + 300.0 * c) * std::sin(phase)) + (s * 7 + c) % 25;
            block[s * 32 + c] = static_cast<int16_t>(code >= 32768 ? code - 65536 : code);
        }
    }
    return block;
}

// The scope beside the window at `size`, `channels` channels shown at `span` seconds a
// screen, its ten seconds of history full.
void openScopeAt(TickFixture& fixture, int64_t size, int channels, double span)
{
    fixture.scope = std::make_unique<FrmScope>(*fixture.window);
    if (size == FullHdScreen) fixture.scope->resize(1920, 1080);
    fixture.scope->show();
    for (int channel = 0; channel < ScopePlot::ChannelCount; ++channel) {
        fixture.scope->toggle(channel)->setChecked(channel < channels);
    }
    fixture.scope->setSpan(span);
    for (int i = 0; i < TicksToFillTheHistory; ++i) fixture.tick();
    // The measuring those ticks asked for done, so that it does not fall into the figures.
    while (fixture.scope->readings()->measuring()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    fixture.card.calls.clear();
}

void reportWindow(benchmark::State& state, const FrmScope& scope)
{
    state.counters["plot_width"] = scope.plot()->plotArea().width();
    state.counters["plot_height"] = scope.plot()->plotArea().height();
}

// The plot's whole redraw in the window itself, as a held or triggered frame draws it:
// the envelope of every shown channel over every column of the window's own history,
// then the repaint. A view that follows the newest scans reads only the columns of new
// scans; TickBesideScope times that. Arguments: the window's size, the channels shown
// and the span in milliseconds.
void WindowRedraw(benchmark::State& state)
{
    TickFixture fixture(wavesOnEveryChannel());
    openScopeAt(fixture, state.range(0), static_cast<int>(state.range(1)), state.range(2) / 1000.0);
    ScopePlot& plot = *fixture.scope->plot();
    ScopePlot::View view = plot.view();
    view.followsNewest = false;
    measure(state, [&] {
        plot.setView(ScopePlot::Shows::Waves, view);
        QCoreApplication::processEvents();
    });
    reportWindow(state, *fixture.scope);
}

// The whole tick beside the scope against the tick of a window without it, in turns in
// one loop, 40 ms apart so that the measuring thread's work falls between ticks as in the
// program; the ratio is the budget's. Arguments: the window's size, the channels shown,
// the span in milliseconds, and overlaid (0) or in lanes (1).
void TickBesideScope(benchmark::State& state)
{
    TickFixture plain(wavesOnEveryChannel());
    TickFixture fixture(wavesOnEveryChannel());
    openScopeAt(fixture, state.range(0), static_cast<int>(state.range(1)), state.range(2) / 1000.0);
    if (state.range(3) != 0) {
        fixture.scope->setDisplayMode(ScopeModel::DisplayMode::Lanes);
        fixture.tick();
        QCoreApplication::processEvents();
    }
    ticksInTurns(state, plain, fixture);
    reportWindow(state, *fixture.scope);
}

// The recording alone, without the windows: the 13 blocks of a tick taken from the ring
// and written, four channels, to a file on disk (CSV, argument 0, or a session, 1).
void RecordingAlone(benchmark::State& state)
{
    DllDef::ModuleState module;
    module.BlockCount = 20;
    FakeCard card;
    startAcquisition(module, card);
    const std::vector<int16_t> block = sampleBlock();
    card.fillBlock = [&](int16_t* blockBuf) { std::copy(block.begin(), block.end(), blockBuf + 1); };
    DllDef::WindowState window;
    window.CodeSpan = 65536;
    window.CodeOffset = 32768;
    window.VoltSpan = 10.0f;
    QTemporaryDir folder;
    const auto format = state.range(0) == 0 ? ScopeFiles::Format::Csv : ScopeFiles::Format::Session;
    std::string error;
    const auto recording = Recording::open(
        ScopeFiles::recordingSetup(folder.filePath(QStringLiteral("alone")), format, {0, 1, 2, 3}, window, 20000),
        error);
    if (!recording) {
        state.SkipWithError(error.c_str());
        return;
    }
    TickRecording ticks(*recording, module, window);
    measure(state, [&] {
        drainBlocks(module, card, BlocksPerTick);
        window.BlocksReceived = countAnnounced(window.BlocksReceived, BlocksPerTick);
        ticks.blocksTaken(module, window);
        card.calls.clear();
    });
    recording->finish();
}

BENCHMARK(ScopeRedraw)
    ->ArgNames({"channels", "span_ms"})
    ->Args({32, 10000})
    ->Args({4, 2000})
    ->Args({4, 10000})
    ->UseManualTime()->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(LanesRedraw)
    ->ArgNames({"channels", "span_ms"})
    ->Args({32, 10000})
    ->Args({4, 10000})
    ->UseManualTime()->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(TriggeredRedraw)
    ->ArgNames({"channels", "span_ms"})
    ->Args({4, 200})
    ->Args({4, 2000})
    ->Args({32, 2000})
    ->Args({32, 10000})
    ->UseManualTime()->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(HistoryAppend)->Unit(benchmark::kMicrosecond);
BENCHMARK(TraceImageRolling)->ArgName("channels")->Arg(4)->Arg(32)->Unit(benchmark::kMicrosecond);
BENCHMARK(EnvelopeAlone)->Arg(4)->Arg(32)
    ->UseManualTime()->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(EnvelopeFromSummary)->ArgName("columns")->Arg(136)->Arg(1519)
    ->UseManualTime()->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(ReadingTable4Channels10Seconds)->UseManualTime()->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(ReadingTableEveryMeasurement10Seconds)->ArgName("channels")->Arg(4)->Arg(32)
    ->UseManualTime()->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(TickWithoutScope)->UseManualTime()->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(TickWithScope)->UseManualTime()->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(TickWithScopeStopped)->UseManualTime()->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(WindowRedraw)
    ->ArgNames({"screen", "channels", "span_ms"})
    ->Args({OpeningSize, 4, 2000})
    ->Args({OpeningSize, 32, 10000})
    ->Args({FullHdScreen, 4, 2000})
    ->Args({FullHdScreen, 32, 10000})
    ->UseManualTime()->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(TickBesideScope)
    ->ArgNames({"screen", "channels", "span_ms", "lanes"})
    ->Args({OpeningSize, 4, 2000, 0})
    ->Args({OpeningSize, 32, 10000, 0})
    ->Args({FullHdScreen, 4, 2000, 0})
    ->Args({FullHdScreen, 32, 10000, 0})
    ->Args({FullHdScreen, 4, 2000, 1})
    ->Args({FullHdScreen, 32, 10000, 1})
    ->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(40)->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(RecordingAlone)->ArgName("session")->Arg(0)->Arg(1)
    ->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300)->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(TickWithScopeRecording)->ArgNames({"recording", "stopped"})->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(60)->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The table of readings of 32 channels over the newest 10 s as the picture rolls: half a
// second of new scans between two requests, each channel a 3 V sine of 5 x (c + 1) Hz
// (the whole-program run's), from the request to the figures, the columns the table opens
// with. `rolling` 1: the requests' side kept from request to request, as in the window;
// 0: made afresh for each, its measurer too, as after a jump, or when a span's lowest or
// highest code moved its level.
void ReadingTableRolling32Channels(benchmark::State& state)
{
    const bool rolling = state.range(0) != 0;
    constexpr int32_t Channels = 32;
    constexpr int64_t Rate = 20000;  // scans a second
    constexpr int64_t Loop = 2 * Rate;  // whole periods of every sine
    constexpr int64_t Step = Rate / 2;
    std::vector<int16_t> words(static_cast<size_t>(Loop * Channels));
    for (int64_t scan = 0; scan < Loop; ++scan) {
        for (int32_t c = 0; c < Channels; ++c) {
            const double volts = 3.0 * std::sin(2.0 * std::numbers::pi * 5.0 * (c + 1) * static_cast<double>(scan) / Rate);
            words[static_cast<size_t>(scan * Channels + c)] = static_cast<int16_t>(std::lround(volts / 10.0 * 65536));
        }
    }
    ScanHistory history;
    history.reset(Channels, 10 * Rate);
    const auto appendStep = [&] {
        const int64_t place = history.endScan() % Loop;
        history.append(words.data() + place * Channels, Step, Channels);
    };
    while (history.heldScans() < history.capacity()) appendStep();
    std::vector<int32_t> rows(Channels);
    for (int32_t c = 0; c < Channels; ++c) rows[static_cast<size_t>(c)] = c;
    DllDef::WindowState scale;
    scale.CodeSpan = 65536;
    scale.CodeOffset = 32768;
    scale.VoltSpan = 10.0f;
    TableRequests requests;
    TableRequest request;
    TableMeasuring measuring;
    double totalSeconds = 0;
    for (auto _ : state) {
        appendStep();
        const auto begin = std::chrono::steady_clock::now();
        if (!rolling) requests = TableRequests{};
        requests.fill(request, {history, rows, history.firstScan(), history.heldScans(), true, false}, scale,
                      Rate);
        benchmark::DoNotOptimize(measuring.measure(request));
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - begin;
        state.SetIterationTime(elapsed.count());
        totalSeconds += elapsed.count();
    }
    reportShare(state, totalSeconds);
}
BENCHMARK(ReadingTableRolling32Channels)->ArgName("rolling")->Arg(0)->Arg(1)
    ->UseManualTime()->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) { return runWindowBenchmarks(argc, argv); }
