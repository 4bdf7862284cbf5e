// The table of readings' requests and their measuring with no display: each row measures
// the shown span of its own channel wherever the history's seam splits it, in the rows'
// order, with the measurers of the scale and rate given; buffers reused shrink to the new
// request; the statistics count each new frame once, and follow the switch and 重置.
#include "waveform/TableMeasuring.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr int32_t Channels = DllDef::ScanChannels;
constexpr double Rate = 20000;

DllDef::WindowState card16()
{
    DllDef::WindowState window;
    window.CodeSpan = 65536;
    window.CodeOffset = 32768;
    window.VoltSpan = 10.0f;
    return window;
}

// Channel c carries a square of 40 + 20 c scans a period between two levels of its own;
// the history holds `capacity` scans of the `appended`, so a long one has wrapped.
ScanHistory squares(int64_t capacity, int64_t appended)
{
    ScanHistory history;
    history.reset(Channels, capacity);
    std::vector<int16_t> words(static_cast<size_t>(appended) * Channels);
    for (int64_t scan = 0; scan < appended; ++scan) {
        for (int32_t channel = 0; channel < Channels; ++channel) {
            const int64_t period = 40 + 20 * channel;
            const bool high = scan % period < period / 2;
            const int code = high ? 40000 + 100 * channel : 20000 - 100 * channel;
            words[scan * Channels + channel] = static_cast<int16_t>(code >= 32768 ? code - 65536 : code);
        }
    }
    history.append(words.data(), appended, Channels);
    return history;
}

// The figures measured straight from the history, as the request should give them.
RowFigures direct(const ScanHistory& history, int32_t channel, int64_t first, int64_t scans, double rate)
{
    const ChannelMeasurer measurer(card16(), rate);
    const PulseMeasurer pulses(card16().CodeSpan, rate);
    const CodeRun run = history.run(channel, first, scans);
    return {measurer.measure(run), pulses.measure(run), {}};
}

struct SpanCase {
    const char* name;
    int64_t capacity;
    int64_t appended;
    std::vector<int32_t> rows;
    int64_t firstFromEnd;  // the span's first scan, counted back from the newest
    int64_t scans;
};

void PrintTo(const SpanCase& c, std::ostream* out)
{
    *out << c.name;
}

class TableSpanTest : public ::testing::TestWithParam<SpanCase> {};

TEST_P(TableSpanTest, EachRowMeasuresItsChannelOverTheShownSpan)
{
    const SpanCase& c = GetParam();
    const ScanHistory history = squares(c.capacity, c.appended);
    const int64_t first = history.endScan() - c.firstFromEnd;
    TableRequests requests;
    TableRequest request;
    requests.fill(request, {history, c.rows, first, c.scans, true}, card16(), Rate);
    TableMeasuring measuring;
    const std::vector<RowFigures> figures = measuring.measure(request);
    ASSERT_EQ(figures.size(), c.rows.size());
    for (size_t row = 0; row < c.rows.size(); ++row) {
        const RowFigures expected = direct(history, c.rows[row], first, c.scans, Rate);
        const std::string where = std::string(c.name) + ", row " + std::to_string(row);
        EXPECT_EQ(request.codes[row].size(), history.run(c.rows[row], first, c.scans).size()) << where;
        EXPECT_EQ(figures[row].readings.mean, expected.readings.mean) << where;
        EXPECT_EQ(figures[row].readings.minimum, expected.readings.minimum) << where;
        EXPECT_EQ(figures[row].readings.frequency, expected.readings.frequency) << where;
        ASSERT_TRUE(figures[row].readings.frequency) << where;
        EXPECT_NEAR(*figures[row].readings.frequency, Rate / (40 + 20 * c.rows[row]), 1e-6) << where;
        EXPECT_EQ(figures[row].pulses.positiveWidth, expected.pulses.positiveWidth) << where;
        EXPECT_EQ(figures[row].pulses.risingEdges, expected.pulses.risingEdges) << where;
        EXPECT_EQ(figures[row].statistics[0].count(), 0) << where << ": statistics off";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Spans, TableSpanTest,
    ::testing::Values(
        SpanCase{"one row", 10'000, 8'000, {0}, 4'000, 4'000},
        // The span lies across the seam of a history that has wrapped.
        SpanCase{"across the seam", 10'000, 25'000, {1, 2}, 9'000, 8'000},
        // More rows than threads, in the lanes' order rather than the channels'.
        SpanCase{"rows in the lanes' order", 10'000, 12'000, {7, 0, 31, 3, 12, 5, 9, 2, 20}, 6'000, 6'000},
        // A span reaching before the oldest scan held measures the scans held.
        SpanCase{"before the oldest held", 5'000, 20'000, {4}, 8'000, 8'000}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& ch : name) {
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return name;
    });

TEST(TableRequestsTest, AReusedRequestHoldsTheNewSpanAlone)
{
    const ScanHistory history = squares(10'000, 10'000);
    TableRequests requests;
    TableRequest request;
    const std::vector<int32_t> many{0, 1, 2, 3, 4};
    requests.fill(request, {history, many, 0, 8'000, true}, card16(), Rate);
    const std::vector<int32_t> few{6, 2};
    requests.fill(request, {history, few, 9'000, 400, true}, card16(), Rate);
    EXPECT_EQ(request.channels, few);
    ASSERT_EQ(request.codes.size(), 2u);
    for (size_t row = 0; row < few.size(); ++row) {
        EXPECT_EQ(request.codes[row].size(), 400u) << row;
        EXPECT_EQ(request.codes[row].front(), history.code(few[row], 9'000)) << row;
    }
    // A screen with no waves measures no scans: every figure reads none.
    requests.fill(request, {history, few, 9'000, 400, false}, card16(), Rate);
    const std::vector<RowFigures> figures = TableMeasuring().measure(request);
    EXPECT_TRUE(request.codes[0].empty());
    EXPECT_FALSE(figures[0].readings.mean);
    EXPECT_FALSE(figures[1].pulses.riseTime);
}

TEST(TableRequestsTest, TheMeasurersFollowTheScaleAndTheRate)
{
    const ScanHistory history = squares(10'000, 10'000);
    const std::vector<int32_t> rows{0};
    TableRequests requests;
    TableRequest request;
    TableMeasuring measuring;
    struct Row {
        const char* name;
        double rate;
        float voltSpan;
        double frequency;  // of channel 0's square of 40 scans
        double maximum;    // its high level, 40000, in volts
    };
    const Row steps[] = {
        {"at first", Rate, 10.0f, 500.0, (40000.0 - 32768.0) * 10.0 / 65536.0},
        {"the rate halved", Rate / 2, 10.0f, 250.0, (40000.0 - 32768.0) * 10.0 / 65536.0},
        {"the span doubled", Rate / 2, 20.0f, 250.0, (40000.0 - 32768.0) * 20.0 / 65536.0},
    };
    for (const Row& row : steps) {
        DllDef::WindowState window = card16();
        window.VoltSpan = row.voltSpan;
        requests.fill(request, {history, rows, 0, 8'000, true}, window, row.rate);
        const std::vector<RowFigures> figures = measuring.measure(request);
        ASSERT_TRUE(figures[0].readings.frequency) << row.name;
        EXPECT_NEAR(*figures[0].readings.frequency, row.frequency, 1e-6) << row.name;
        ASSERT_TRUE(figures[0].readings.maximum) << row.name;
        EXPECT_NEAR(*figures[0].readings.maximum, row.maximum, 1e-3) << row.name;
        ASSERT_TRUE(figures[0].pulses.positiveWidth) << row.name;
        EXPECT_NEAR(*figures[0].pulses.positiveWidth, 20.0 / row.rate, 1e-9) << row.name;
    }
}

// The pulses are measured only while a shown column or the statistics need them; the
// readings come out the same either way.
TEST(TableRequestsTest, ThePulsesAreMeasuredOnlyWhenNeeded)
{
    const ScanHistory history = squares(10'000, 10'000);
    const std::vector<int32_t> rows{0, 5};
    using K = MeasurementKind;
    struct Row {
        const char* name;
        std::vector<MeasurementKind> columns;
        bool statisticsOn;
        bool pulses;
    };
    const Row cases[] = {
        {"the readings' columns alone", {K::Mean, K::Minimum, K::Maximum, K::PeakToPeak, K::Rms, K::Frequency, K::Period},
         false, false},
        {"no column", {}, false, false},
        {"a duty cycle shown", {K::Mean, K::NegativeDutyCycle}, false, true},
        {"the rise time shown", {K::RiseTime}, false, true},
        {"the edges counted", {K::Frequency, K::RisingEdges}, false, true},
        {"the statistics on", {K::Mean}, true, true},
    };
    for (const Row& c : cases) {
        TableRequests requests;
        requests.setStatisticsOn(c.statisticsOn);
        TableRequest request;
        requests.fill(request, {history, rows, 1'000, 8'000, true, needsPulses(c.columns)}, card16(), Rate);
        EXPECT_EQ(request.measurePulses, c.pulses) << c.name;
        const std::vector<RowFigures> figures = TableMeasuring().measure(request);
        for (size_t row = 0; row < rows.size(); ++row) {
            const RowFigures expected = direct(history, rows[row], 1'000, 8'000, Rate);
            EXPECT_EQ(figures[row].readings.rms, expected.readings.rms) << c.name << ", row " << row;
            EXPECT_EQ(figures[row].readings.frequency, expected.readings.frequency) << c.name << ", row " << row;
            EXPECT_EQ(figures[row].pulses.positiveWidth,
                      c.pulses ? expected.pulses.positiveWidth : std::optional<double>{})
                << c.name << ", row " << row;
            EXPECT_EQ(figures[row].pulses.risingEdges, c.pulses ? expected.pulses.risingEdges : std::optional<int64_t>{})
                << c.name << ", row " << row;
        }
    }
}

// The statistics through a run of the window's acts: each step, then a request, and the
// frames counted for the mean of the row's channel after it.
enum class Act { Request, NewFrame, NewFrameNoWaves, SwitchOn, SwitchOff, Reset };
struct StatisticsStep {
    Act act;
    int64_t counted;  // after the step's request
};
struct StatisticsCase {
    const char* name;
    std::vector<StatisticsStep> steps;
};

void PrintTo(const StatisticsCase& c, std::ostream* out)
{
    *out << c.name;
}

class TableStatisticsTest : public ::testing::TestWithParam<StatisticsCase> {};

TEST_P(TableStatisticsTest, CountEachNewFrameOnceWhileOn)
{
    const ScanHistory history = squares(10'000, 10'000);
    const std::vector<int32_t> rows{3};
    TableRequests requests;
    TableRequest request;
    TableMeasuring measuring;
    int index = 0;
    for (const StatisticsStep& step : GetParam().steps) {
        bool waves = true;
        switch (step.act) {
        case Act::Request: break;
        case Act::NewFrame: requests.frameArrived(); break;
        case Act::NewFrameNoWaves:
            requests.frameArrived();
            waves = false;
            break;
        case Act::SwitchOn: requests.setStatisticsOn(true); break;
        case Act::SwitchOff: requests.setStatisticsOn(false); break;
        case Act::Reset: requests.resetStatistics(); break;
        }
        requests.fill(request, {history, rows, 1'000, 4'000, waves}, card16(), Rate);
        const std::vector<RowFigures> figures = measuring.measure(request);
        EXPECT_EQ(figures[0].statistics[static_cast<size_t>(MeasurementKind::Mean)].count(), step.counted)
            << GetParam().name << ", step " << index;
        ++index;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Acts, TableStatisticsTest,
    ::testing::Values(
        StatisticsCase{"off counts nothing", {{Act::NewFrame, 0}, {Act::NewFrame, 0}}},
        StatisticsCase{"on, each new frame once",
                       {{Act::SwitchOn, 0}, {Act::NewFrame, 1}, {Act::Request, 1}, {Act::NewFrame, 2}}},
        // A held picture drawn again, or a screen with no waves, is no frame.
        StatisticsCase{"no new frame, no count",
                       {{Act::SwitchOn, 0}, {Act::Request, 0}, {Act::NewFrameNoWaves, 0}, {Act::Request, 0}}},
        StatisticsCase{"重置 forgets, counts from the next frame",
                       {{Act::SwitchOn, 0}, {Act::NewFrame, 1}, {Act::NewFrame, 2}, {Act::Reset, 0},
                        {Act::NewFrame, 1}}},
        StatisticsCase{"off and on again starts afresh",
                       {{Act::SwitchOn, 0}, {Act::NewFrame, 1}, {Act::SwitchOff, 0}, {Act::NewFrame, 0},
                        {Act::SwitchOn, 0}, {Act::NewFrame, 1}}},
        // A frame that came while off is not counted once switched on.
        StatisticsCase{"a frame while off stays uncounted",
                       {{Act::NewFrame, 0}, {Act::SwitchOn, 0}, {Act::Request, 0}}}),
    [](const auto& info) {
        std::string name;
        for (const char ch : std::string(info.param.name)) {
            name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        }
        return name;
    });

}  // namespace
