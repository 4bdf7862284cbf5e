// The scope's traces as pixels: spans written into the plot's image against the same
// rectangles filled through the painter, overlaid and in lanes, with their clip marks;
// and the whole plot on known signals against the envelope's spans drawn that way, at 1
// and 32 channels, empty and clipped columns included. Offscreen.
#include "PlotLegend.h"
#include "acquisition/ChannelValues.h"
#include "ui/ScopePlot.h"
#include "ui/ScopeTraces.h"
#include "waveform/Envelope.h"
#include "waveform/ScanHistory.h"
#include "waveform/ScopeModel.h"

#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The first pixel where two pictures differ inside `area` (device pixels), and how many
// do; "" when none.
std::string differences(const QImage& drawn, const QImage& expected, const QRect& area)
{
    int count = 0;
    std::string first;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (drawn.pixel(x, y) == expected.pixel(x, y)) continue;
            if (count++ == 0) {
                first = "at (" + std::to_string(x) + ", " + std::to_string(y) + ") " +
                        QColor(drawn.pixel(x, y)).name().toStdString() + " instead of " +
                        QColor(expected.pixel(x, y)).name().toStdString();
            }
        }
    }
    return count == 0 ? std::string() : std::to_string(count) + " pixels differ, first " + first;
}

QColor colourOf(int channel)
{
    return ScopePlot::channelColour(channel);
}

// ---- The spans against the painter's rectangles ----

struct SpanCase {
    const char* name;
    int channels;
    bool lanes;  // each channel in a band of its own, as a lane; else all over the image
};

void PrintTo(const SpanCase& row, std::ostream* out)
{
    *out << row.name;
}

class TraceSpansScopeTest : public ::testing::TestWithParam<SpanCase> {};

TEST_P(TraceSpansScopeTest, WriteTheSamePixelsAsThePaintersRectangles)
{
    const SpanCase& row = GetParam();
    constexpr int Width = 317;
    constexpr int Height = 233;
    // A grid on white, as the frame gives it.
    QImage backdrop(Width, Height, QImage::Format_RGB32);
    backdrop.fill(Qt::white);
    {
        QPainter grid(&backdrop);
        grid.setPen(QColor(224, 224, 224));
        for (int y = 0; y < Height; y += 23) grid.drawLine(0, y, Width - 1, y);
        for (int x = 0; x < Width; x += 31) grid.drawLine(x, 0, x, Height - 1);
    }
    QImage expected = backdrop.copy();
    QPainter painter(&expected);
    painter.setPen(Qt::NoPen);

    std::vector<TraceColumns> traces(static_cast<size_t>(row.channels));
    std::vector<QRect> marks;
    std::vector<QRect> markBands;
    for (int channel = 0; channel < row.channels; ++channel) {
        const int bandTop = row.lanes ? channel * Height / row.channels : 0;
        const int bandEnd = row.lanes ? (channel + 1) * Height / row.channels : Height;
        const QRect band(0, bandTop, Width, bandEnd - bandTop);
        TraceColumns& trace = traces[static_cast<size_t>(channel)];
        trace.clear(Width, bandTop, bandEnd);
        trace.colour = colourOf(channel).rgb();
        // A sine of the channel's own period that swings past its band's edges, a column
        // now and then left empty, a steady stretch two pixels high, and marks beyond
        // the ends of every fifth column, some of them off the band.
        std::vector<QRect> columns;
        const double middle = (bandTop + bandEnd) / 2.0;
        const double swing = (bandEnd - bandTop) * 0.6 + 3.0;
        for (int x = 0; x < Width; ++x) {
            if ((x + channel) % 41 == 0) continue;
            const double phase = 2.0 * std::numbers::pi * x / (20.0 + 3.0 * channel);
            const int a = static_cast<int>(std::lround(middle + swing * std::sin(phase)));
            const int b = static_cast<int>(std::lround(middle + swing * std::sin(phase + 0.4)));
            const int top = x > 250 && x < 270 ? static_cast<int>(middle) : std::min(a, b);
            const int height = x > 250 && x < 270 ? 2 : std::abs(a - b) + 2;
            columns.emplace_back(x, top, 1, height);
            trace.set(x, top, top + height);
            if (x % 5 == 0) {
                marks.emplace_back(x, top - 4, 1, 3);
                marks.emplace_back(x, top + height + 1, 1, 3);
                markBands.push_back(band);
                markBands.push_back(band);
            }
        }
        painter.setClipRect(band);
        painter.setBrush(colourOf(channel));
        painter.drawRects(columns.data(), static_cast<int>(columns.size()));
    }
    // The marks over every trace, each within its own channel's band.
    painter.setBrush(QColor(208, 0, 0));
    for (size_t k = 0; k < marks.size(); ++k) {
        painter.setClipRect(markBands[k]);
        painter.drawRect(marks[k]);
    }
    painter.end();

    QImage drawn(Width, Height, QImage::Format_RGB32);
    drawn.fill(Qt::black);  // all of it from the backdrop and the traces
    writeTraces(drawn, backdrop, traces);
    for (size_t k = 0; k < marks.size(); ++k) fillMarks(drawn, {&marks[k], 1}, qRgb(208, 0, 0), markBands[k]);
    EXPECT_EQ(differences(drawn, expected, drawn.rect()), "");
}

INSTANTIATE_TEST_SUITE_P(
    Traces, TraceSpansScopeTest,
    ::testing::Values(SpanCase{"OneChannelOverlaid", 1, false}, SpanCase{"ThirtyTwoChannelsOverlaid", 32, false},
                      SpanCase{"OneChannelInALane", 1, true}, SpanCase{"ThirtyTwoChannelsInLanes", 32, true}),
    [](const ::testing::TestParamInfo<SpanCase>& info) { return std::string(info.param.name); });

// ---- The kept image against the image written whole ----

// Two writes one after the other into a kept TraceImage: the second must give what
// writeTraces() and fillMarks() give over the whole image.
struct KeptImageCase {
    const char* name;
    int shift;       // columns the second write moves the first one's picture
    int moveTraces;  // columns the second traces are the first ones moved left
    bool marksFirst;
    bool marksSecond;
    bool recolour;  // the second write's traces in other colours
};

void PrintTo(const KeptImageCase& row, std::ostream* out)
{
    *out << row.name;
}

class KeptImageScopeTest : public ::testing::TestWithParam<KeptImageCase> {};

TEST_P(KeptImageScopeTest, ShowsWhatTheWholeImageShows)
{
    const KeptImageCase& row = GetParam();
    constexpr int Width = 211;
    constexpr int Height = 97;
    QImage backdrop(Width, Height, QImage::Format_RGB32);
    backdrop.fill(Qt::white);
    {
        QPainter grid(&backdrop);
        grid.setPen(QColor(224, 224, 224));
        for (int y = 0; y < Height; y += 19) grid.drawLine(0, y, Width - 1, y);
        for (int x = 0; x < Width; x += 23) grid.drawLine(x, 0, x, Height - 1);
    }
    // Three traces, a slow sine each, and a mark over every seventh column.
    const auto tracesFrom = [&](int first, bool recolour) {
        std::vector<TraceColumns> traces(3);
        for (int k = 0; k < 3; ++k) {
            traces[static_cast<size_t>(k)].clear(Width, 0, Height);
            traces[static_cast<size_t>(k)].colour = colourOf(recolour ? k + 5 : k).rgb();
            for (int x = 0; x < Width; ++x) {
                const double phase = (first + x) / (9.0 + 4.0 * k);
                const int top = static_cast<int>(std::lround(Height / 2.0 + 30.0 * std::sin(phase)));
                traces[static_cast<size_t>(k)].set(x, top, top + 3 + k);
            }
        }
        return traces;
    };
    const auto marksFrom = [&](const std::vector<TraceColumns>& traces, bool any) {
        std::vector<QRect> marks;
        for (int x = 0; any && x < Width; x += 7) marks.emplace_back(x, traces[0].top[static_cast<size_t>(x)] - 4, 1, 3);
        return marks;
    };
    TraceImage kept;
    kept.setBackdrop(backdrop);
    const std::vector<TraceColumns> first = tracesFrom(0, false);
    kept.write(first, marksFrom(first, row.marksFirst), qRgb(208, 0, 0), 0);
    const std::vector<TraceColumns> second = tracesFrom(row.moveTraces, row.recolour);
    const std::vector<QRect> marks = marksFrom(second, row.marksSecond);
    kept.write(second, marks, qRgb(208, 0, 0), row.shift);

    QImage whole(Width, Height, QImage::Format_RGB32);
    writeTraces(whole, backdrop, second);
    fillMarks(whole, marks, qRgb(208, 0, 0), whole.rect());
    QImage painted(Width, Height, QImage::Format_RGB32);
    painted.fill(Qt::black);
    {
        QPainter painter(&painted);
        kept.paint(painter, QPointF(0, 0));
    }
    EXPECT_EQ(differences(painted, whole, whole.rect()), "");
}

INSTANTIATE_TEST_SUITE_P(
    Traces, KeptImageScopeTest,
    ::testing::Values(KeptImageCase{"TheSameTraces", 0, 0, true, true, false},
                      KeptImageCase{"MovedOnAsTheyMoved", 17, 17, false, false, false},
                      KeptImageCase{"MovedOnOverTheGridWithMarks", 23, 23, true, true, false},
                      KeptImageCase{"MovedOtherThanTheyMoved", 5, 17, true, true, false},
                      KeptImageCase{"MarksGoneFromTheSameTraces", 0, 0, true, false, false},
                      KeptImageCase{"OtherColours", 0, 0, false, false, true},
                      KeptImageCase{"MovedFurtherThanTheImage", 400, 400, false, false, false}),
    [](const ::testing::TestParamInfo<KeptImageCase>& info) { return std::string(info.param.name); });

// ---- The whole plot against the envelope's spans ----

// A history handed to the model as its source.
struct HeldHistory : HistorySource {
    explicit HeldHistory(const ScanHistory& held) : held(held) {}
    const ScanHistory& history() const override { return held; }
    double rate() const override { return 20000.0; }
    int64_t lostBlocks() const override { return 0; }
    const ScanHistory& held;
};

struct PlotCase {
    const char* name;
    int shown;      // channels 0 up to this one
    int64_t scans;  // the view's scans; the history holds 3000, the newest at the right
    QSize size;
};

void PrintTo(const PlotCase& row, std::ostream* out)
{
    *out << row.name;
}

class TracePictureScopeTest : public ::testing::TestWithParam<PlotCase> {};

// The picture as the plot drew it when each column was a rectangle through the painter:
// the envelope's lowest and highest code of the column on the channel's scale, reaching
// to the neighbour's nearest end, two pixels high at least, clipped columns marked.
void paintEnvelopeRectangles(QPainter& painter, const ScopePlot& plot, const ScopeModel& model,
                             const DllDef::WindowState& window)
{
    const QRect area = plot.plotArea();
    const ScopePlot::View& view = plot.view();
    const auto yOf = [&](int channel, double volts) {
        const VerticalScale::Scale& scale = model.channelScale(channel);
        const double divisions = (volts - scale.offsetVolts) / scale.voltsPerDivision;
        const double fromTop = (5.0 - divisions) / 10.0 * (area.height() - 1);
        return area.top() + static_cast<int>(std::lround(std::clamp(fromTop, 0.0, area.height() - 1.0)));
    };
    std::vector<CodeRange> ranges(static_cast<size_t>(area.width()));
    std::vector<QRect> clips;
    painter.setClipRect(area);
    painter.setPen(Qt::NoPen);
    for (const int32_t channel : plot.drawnChannels()) {
        const CodeRun run = view.history->run(channel, view.firstScan, view.scans);
        const int64_t offset = std::max(view.firstScan, view.history->firstScan()) - view.firstScan;
        runEnvelope(run, offset, view.scans, area.width(), ranges);
        std::vector<QRect> columns;
        std::optional<std::pair<int, int>> previous;
        for (int x = 0; x < area.width(); ++x) {
            const CodeRange range = ranges[static_cast<size_t>(x)];
            if (!holdsScans(range)) {
                previous.reset();
                continue;
            }
            const int top = yOf(channel, codeToVolts(range.high, window));
            const int bottom = yOf(channel, codeToVolts(range.low, window));
            const int drawnTop = previous ? std::min(top, previous->second) : top;
            const int drawnBottom = previous ? std::max(bottom, previous->first) : bottom;
            columns.emplace_back(area.left() + x, drawnTop, 1, drawnBottom - drawnTop + 2);
            if (range.high >= 65535) clips.emplace_back(area.left() + x, drawnTop - 4, 1, 3);
            if (range.low == 0) clips.emplace_back(area.left() + x, drawnBottom + 3, 1, 3);
            previous = {top, bottom};
        }
        painter.setBrush(ScopePlot::channelColour(channel));
        painter.drawRects(columns.data(), static_cast<int>(columns.size()));
    }
    painter.setBrush(QColor(208, 0, 0));
    painter.drawRects(clips.data(), static_cast<int>(clips.size()));
}

TEST_P(TracePictureScopeTest, ShowsTheEnvelopesSpansPixelForPixel)
{
    const PlotCase& row = GetParam();
    DllDef::WindowState window;
    window.CodeSpan = 65536;
    window.CodeOffset = 32768;
    window.VoltSpan = 10.0f;
    // 32 channels, each a sine of its own period and amplitude around its own level, the
    // loudest clipped at both ends of the card's range for a stretch.
    constexpr int64_t Held = 3000;
    ScanHistory history;
    history.reset(32, Held);
    std::vector<int16_t> words(static_cast<size_t>(Held) * 32);
    for (int64_t scan = 0; scan < Held; ++scan) {
        for (int channel = 0; channel < 32; ++channel) {
            const double phase = 2.0 * std::numbers::pi * static_cast<double>(scan) / (60.0 + 37.0 * channel);
            const double amplitude = channel % 8 == 0 ? 40000.0 : 2000.0 + 900.0 * channel;
            const int level = 32768 + (channel % 5 - 2) * 6000;
            const int code = std::clamp(level + static_cast<int>(amplitude * std::sin(phase)), 0, 65535);
            words[static_cast<size_t>(scan * 32 + channel)] = static_cast<int16_t>(static_cast<uint16_t>(code));
        }
    }
    history.append(words.data(), Held, 32);

    HeldHistory source{history};
    ScopeModel model(source, 1.0);
    for (int channel = 0; channel < 32; ++channel) {
        model.setChannelShown(channel, channel < row.shown);
        // Scales of their own, some pushing the trace off the screen's top or bottom.
        model.setChannelScale(channel, {channel % 3 == 0 ? 1.0 : 0.5, (channel % 7 - 3) * 0.8});
    }
    ScopePlot plot(model, window);
    plot.resize(row.size);
    plot.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&plot));
    const int64_t end = history.endScan();
    const ScopePlot::View view{&history, end - row.scans, row.scans, end, 20000.0};
    // The frame without traces: the same axes, legend and ground markers.
    plot.setView(ScopePlot::Shows::Waves, {nullptr, view.firstScan, view.scans, view.zeroScan, view.rate});
    plot.channelsChanged();
    QImage expected = plot.grab().toImage();
    plot.setView(ScopePlot::Shows::Waves, view);
    const QImage drawn = plot.grab().toImage();
    {
        QPainter painter(&expected);
        paintEnvelopeRectangles(painter, plot, model, window);
    }
    ASSERT_EQ(plot.drawnChannels().size(), static_cast<size_t>(row.shown));

    // The ground markers stand over the traces at the area's left edge: compared beyond them.
    const qreal ratio = drawn.devicePixelRatio();
    const QRect area = plot.plotArea();
    const int markers = plot.groundMarkerSize() + 2;
    const QRect compared(static_cast<int>(std::lround((area.left() + markers) * ratio)),
                         static_cast<int>(std::lround(area.top() * ratio)),
                         static_cast<int>(std::lround((area.width() - markers) * ratio)),
                         static_cast<int>(std::lround(area.height() * ratio)));
    EXPECT_EQ(differences(drawn, expected, compared), "");
    // And the traces are there to compare: most of the plot's columns hold some.
    int columnsWithTrace = 0;
    for (int x = compared.left(); x <= compared.right(); ++x) {
        for (int y = compared.top(); y <= compared.bottom(); ++y) {
            if (drawn.pixel(x, y) == colourOf(0).rgb()) {
                ++columnsWithTrace;
                break;
            }
        }
    }
    EXPECT_GT(columnsWithTrace, compared.width() / 4);
}

INSTANTIATE_TEST_SUITE_P(
    Plot, TracePictureScopeTest,
    ::testing::Values(
        // More scans than columns; the history shorter than the view: empty columns at the left.
        PlotCase{"OneChannelNarrow", 1, 4000, {420, 300}},
        PlotCase{"ThirtyTwoChannelsNarrow", 32, 4000, {900, 600}},
        PlotCase{"ThirtyTwoChannelsWide", 32, 2900, {1900, 1000}},
        // Fewer scans than columns: a scan fills several columns.
        PlotCase{"ThirtyTwoChannelsZoomedIn", 32, 300, {1200, 700}}),
    [](const ::testing::TestParamInfo<PlotCase>& info) { return std::string(info.param.name); });

// ---- A rolling picture against the same picture drawn whole ----

// The words of `scans` scans from scan `first` of 32 channels: sines of their own periods
// around their own levels, channel 0 clipped at both ends of the card's range for a
// stretch of each period.
// With `clipScan`, channel 0 stands one code below the card's top instead, and reaches
// the top at that scan alone.
std::vector<int16_t> rollingWords(int64_t first, int64_t scans, int64_t clipScan)
{
    std::vector<int16_t> words(static_cast<size_t>(scans) * 32);
    for (int64_t k = 0; k < scans; ++k) {
        const auto scan = static_cast<double>(first + k);
        for (int channel = 0; channel < 32; ++channel) {
            const double phase = 2.0 * std::numbers::pi * scan / (700.0 + 211.0 * channel);
            const double amplitude = channel == 0 ? 40000.0 : 2000.0 + 900.0 * channel;
            const int level = 32768 + (channel % 5 - 2) * 6000;
            int code = std::clamp(level + static_cast<int>(amplitude * std::sin(phase)), 0, 65535);
            if (channel == 0 && clipScan >= 0) code = first + k == clipScan ? 65535 : 65534;
            words[static_cast<size_t>(k * 32 + channel)] = static_cast<int16_t>(static_cast<uint16_t>(code));
        }
    }
    return words;
}

struct RollingCase {
    const char* name;
    int shown;
    bool lanes;
    int64_t viewScans;
    QSize size;
    std::vector<int64_t> ticks;  // scans each tick brings
    // Done after the given tick, to the model and the rolling plot, as the window does.
    int actionAfter = 0;
    std::function<void(ScopeModel&, ScopePlot&, ScanHistory&)> action = nullptr;
    int64_t clipScan = -1;
};

void PrintTo(const RollingCase& row, std::ostream* out)
{
    *out << row.name;
}

class RollingPictureScopeTest : public ::testing::TestWithParam<RollingCase> {};

TEST_P(RollingPictureScopeTest, IsAtEveryTickThePictureDrawnWhole)
{
    const RollingCase& row = GetParam();
    DllDef::WindowState window;
    window.CodeSpan = 65536;
    window.CodeOffset = 32768;
    window.VoltSpan = 10.0f;
    ScanHistory history;
    history.reset(32, 30'000);
    HeldHistory source{history};
    ScopeModel model(source, 1.0);
    if (row.lanes) model.setDisplayMode(ScopeModel::DisplayMode::Lanes);
    for (int channel = 0; channel < 32; ++channel) {
        model.setChannelShown(channel, channel < row.shown);
        model.setChannelScale(channel, {channel % 3 == 0 ? 1.0 : 0.5, (channel % 7 - 3) * 0.8});
    }
    ScopePlot rolling(model, window);
    rolling.resize(row.size);
    rolling.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&rolling));
    rolling.channelsChanged();

    int tick = 0;
    for (const int64_t scans : row.ticks) {
        ++tick;
        const std::vector<int16_t> words = rollingWords(history.endScan(), scans, row.clipScan);
        history.append(words.data(), scans, 32);
        const int64_t end = history.endScan();
        const ScopePlot::View view{&history, end - row.viewScans, row.viewScans, end, 20000.0, true};
        rolling.setView(ScopePlot::Shows::Waves, view);
        const QImage drawn = rolling.grab().toImage();

        // The same state drawn by a plot that has drawn nothing before.
        ScopePlot whole(model, window);
        whole.resize(row.size);
        whole.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&whole));
        whole.channelsChanged();
        whole.setView(ScopePlot::Shows::Waves, view);
        const QImage expected = whole.grab().toImage();
        ASSERT_EQ(drawn.size(), expected.size());
        // Within the plot area, in device pixels: focus, which one of them holds, is
        // drawn round it.
        const qreal ratio = drawn.devicePixelRatio();
        const QRect area = rolling.plotArea();
        const QRect compared(static_cast<int>(std::lround(area.left() * ratio)),
                             static_cast<int>(std::lround(area.top() * ratio)),
                             static_cast<int>(std::lround(area.width() * ratio)),
                             static_cast<int>(std::lround(area.height() * ratio)));
        EXPECT_EQ(differences(drawn, expected, compared), "") << "tick " << tick;
        EXPECT_EQ(rolling.columnOf(end - 1), rolling.plotArea().width() - 1) << "the newest scan at the right edge";
        if (row.clipScan >= 0 && history.holds(row.clipScan) && history.holds(row.clipScan - 1)) {
            EXPECT_EQ(rolling.columnOf(row.clipScan), rolling.columnOf(row.clipScan - 1))
                << "the clipped scan in a column the tick before had begun";
        }

        if (tick == row.actionAfter) row.action(model, rolling, history);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Plot, RollingPictureScopeTest,
    ::testing::Values(
        // Over more than a screen of ticks: the picture moved back to its image's start.
        RollingCase{"ThirtyTwoOverlaidTicksOfThirteenBlocks", 32, false, 20'000, {1300, 700},
                    {20'000, 3'900, 3'900, 3'900, 3'900, 3'900, 3'900, 3'900}},
        RollingCase{"FourLanesOneClipped", 4, true, 20'000, {1100, 600}, {3'900, 3'900, 3'900, 3'900}},
        RollingCase{"ThirtyTwoLanes", 32, true, 10'000, {900, 1000}, {12'000, 3'900, 3'900}},
        RollingCase{"AScaleChangedBetweenTicks", 8, false, 20'000, {1000, 600}, {20'000, 3'900, 3'900, 3'900}, 2,
                    [](ScopeModel& model, ScopePlot& plot, ScanHistory&) {
                        model.setChannelScale(2, {0.2, 0.5});
                        plot.channelsChanged();
                    }},
        RollingCase{"AChannelHiddenBetweenTicks", 8, false, 20'000, {1000, 600}, {20'000, 3'900, 3'900, 3'900}, 2,
                    [](ScopeModel& model, ScopePlot& plot, ScanHistory&) {
                        model.setChannelShown(5, false);
                        plot.channelsChanged();
                    }},
        RollingCase{"ScansLostBetweenTicks", 4, false, 20'000, {1000, 600}, {20'000, 3'900, 3'900, 3'900}, 2,
                    [](ScopeModel&, ScopePlot&, ScanHistory& history) { history.skip(6'000); }},
        RollingCase{"LessThanAScreenHeld", 4, false, 20'000, {1000, 600}, {3'900, 3'900, 3'900, 3'900}},
        // The newest column's rows stay, a scan at the card's top comes into it: marked.
        RollingCase{"AColumnClippedByItsLastScans", 1, false, 20'000, {1000, 600}, {20'001, 3'900, 3'900}, 0, nullptr,
                    23'901}),
    [](const ::testing::TestParamInfo<RollingCase>& info) { return std::string(info.param.name); });


// ---- The legend ----

// The legend of channels at scales of their own: the plot keeps its room at every size
// the window is used at, and each drawn channel's colour and scale stay readable, the
// shared scale written once and only the differing ones per entry.
struct LegendCase {
    const char* name;
    QSize size;  // of the plot widget
    int shown;   // channels 1 to `shown`
    std::function<double(int)> voltsPerDivision;
    bool compact;
};

void PrintTo(const LegendCase& row, std::ostream* out) { *out << row.name; }

class LegendScopeTest : public ::testing::TestWithParam<LegendCase> {};

TEST_P(LegendScopeTest, LeavesThePlotItsRoomAndTellsEachChannelsColourAndScale)
{
    const LegendCase& row = GetParam();
    DllDef::WindowState window;
    window.CodeSpan = 65536;
    window.CodeOffset = 32768;
    window.VoltSpan = 10.0f;
    ScanHistory history;
    history.reset(32, 3000);
    const std::vector<int16_t> words(3000 * 32, 0);
    history.append(words.data(), 3000, 32);
    HeldHistory source{history};
    ScopeModel model(source, 1.0);
    for (int channel = 0; channel < 32; ++channel) {
        model.setChannelShown(channel, channel < row.shown);
        model.setChannelScale(channel, {row.voltsPerDivision(channel), 0.0});
    }
    ScopePlot plot(model, window);
    plot.resize(row.size);
    plot.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&plot));
    const int64_t end = history.endScan();
    plot.setView(ScopePlot::Shows::Waves, {&history, end - 2000, 2000, end, 20000.0});
    plot.channelsChanged();

    ASSERT_EQ(plot.drawnChannels().size(), static_cast<size_t>(row.shown));
    EXPECT_EQ(plot.legend().compact, row.compact);
    // The least share of the widget the plot area keeps beside the legend.
    EXPECT_GE(plot.plotArea().width(), 0.6 * plot.width()) << plot.plotArea().width() << " of " << plot.width();
    EXPECT_EQ(legendFaults(plot, model), "");
}

const auto allAtOneVolt = [](int) { return 1.0; };
const auto twoOfTheirOwn = [](int channel) { return channel == 4 ? 2.0 : channel == 16 ? 0.5 : 1.0; };
const auto halfAndHalf = [](int channel) { return channel % 2 == 0 ? 0.2 : 0.05; };

INSTANTIATE_TEST_SUITE_P(
    Legend, LegendScopeTest,
    ::testing::Values(
        LegendCase{"OneChannelInFull", {706, 420}, 1, allAtOneVolt, false},
        LegendCase{"FourChannelsInFullEachWithItsScale", {706, 420}, 4, twoOfTheirOwn, false},
        LegendCase{"AllChannelsShareOneScale", {706, 420}, 32, allAtOneVolt, true},
        LegendCase{"AllChannelsTwoOfTheirOwnScale", {706, 420}, 32, twoOfTheirOwn, true},
        LegendCase{"AllChannelsHalfAtAnotherScale", {706, 420}, 32, halfAndHalf, true},
        LegendCase{"AllChannelsBesideTheMainWindowOnALaptop", {654, 330}, 32, twoOfTheirOwn, true},
        LegendCase{"AllChannelsOnAFullHdScreenInFull", {1660, 520}, 32, twoOfTheirOwn, false}),
    [](const ::testing::TestParamInfo<LegendCase>& info) { return std::string(info.param.name); });

}  // namespace
