// The recording window's readings over a span with no display: each shown channel's
// lowest, highest, peak to peak, mean and RMS over the scans that hold values, gaps left
// out; and a long span's lowest and highest from the summary alone.
#include "recording/SpanReadings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

const float Gap = std::nanf("");

struct Expected {
    std::optional<double> minimum, maximum, mean, rms;
};

struct SpanCase {
    const char* name;
    size_t fileChannels;
    std::vector<float> values;  // scan by scan
    std::vector<size_t> shown;
    std::vector<Expected> rows;
};

void PrintTo(const SpanCase& c, std::ostream* out)
{
    *out << c.name;
}

class SpanReadingsTest : public ::testing::TestWithParam<SpanCase> {};

void expectRow(const SpanReading& reading, size_t channel, const Expected& expected, const std::string& where)
{
    EXPECT_EQ(reading.channel, channel) << where;
    EXPECT_EQ(reading.minimum, expected.minimum) << where;
    EXPECT_EQ(reading.maximum, expected.maximum) << where;
    ASSERT_EQ(reading.mean.has_value(), expected.mean.has_value()) << where;
    if (expected.mean) {
        EXPECT_NEAR(*reading.mean, *expected.mean, 1e-12) << where;
    }
    ASSERT_EQ(reading.rms.has_value(), expected.rms.has_value()) << where;
    if (expected.rms) {
        EXPECT_NEAR(*reading.rms, *expected.rms, 1e-12) << where;
    }
    if (expected.minimum && expected.maximum) {
        EXPECT_EQ(reading.peakToPeak(), *expected.maximum - *expected.minimum) << where;
    } else {
        EXPECT_FALSE(reading.peakToPeak()) << where;
    }
}

TEST_P(SpanReadingsTest, MeasureTheScansThatHoldValues)
{
    const SpanCase& c = GetParam();
    const std::vector<SpanReading> readings = readSpan(c.values, c.fileChannels, c.shown);
    ASSERT_EQ(readings.size(), c.rows.size()) << c.name;
    for (size_t row = 0; row < readings.size(); ++row) {
        expectRow(readings[row], c.shown[row], c.rows[row], std::string(c.name) + ", row " + std::to_string(row));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Spans, SpanReadingsTest,
    ::testing::Values(
        SpanCase{"one channel", 1, {1, 2, 3, 4}, {0}, {{1, 4, 2.5, std::sqrt(7.5)}}},
        // The file's second channel alone: the first is never read into its figures.
        SpanCase{"the second of two", 2, {1, 10, 2, 20, 3, 30, 4, 40}, {1}, {{10, 40, 25, std::sqrt(750.0)}}},
        SpanCase{"rows in the order shown", 2, {1, -2, 3, 2}, {1, 0},
                 {{-2, 2, 0, 2}, {1, 3, 2, std::sqrt(5.0)}}},
        // A gap is no value: not 0, not a minimum.
        SpanCase{"a gap left out", 1, {1, Gap, 3}, {0}, {{1, 3, 2, std::sqrt(5.0)}}},
        SpanCase{"a channel all gap reads none", 2, {Gap, 5, Gap, 7}, {0, 1},
                 {{std::nullopt, std::nullopt, std::nullopt, std::nullopt}, {5, 7, 6, std::sqrt(37.0)}}},
        SpanCase{"no scans", 2, {}, {0, 1}, {{}, {}}},
        SpanCase{"a channel the file lacks", 1, {1, 2}, {3}, {{}}},
        // Sums of floats in double: a small wobble on a large value keeps its mean.
        SpanCase{"large values keep their digits", 1, {100000.5f, 100001.5f}, {0},
                 {{100000.5, 100001.5, 100001.0, std::sqrt((100000.5 * 100000.5 + 100001.5 * 100001.5) / 2)}}}),
    [](const auto& info) {
        std::string name;
        for (const char ch : std::string(info.param.name)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

// ---- Frequency, period and pulses by the live table's rules, gaps no edges ----

// A square from 1 to 3, `half` scans each way, starting low; `gaps` scans in NaN.
std::vector<float> square(size_t scans, size_t half, std::vector<std::pair<size_t, size_t>> gaps = {})
{
    std::vector<float> values(scans);
    for (size_t scan = 0; scan < scans; ++scan) values[scan] = (scan / half) % 2 == 0 ? 1.0f : 3.0f;
    for (const auto& [first, count] : gaps) std::fill_n(values.begin() + first, count, Gap);
    return values;
}

struct WaveCase {
    const char* name;
    std::vector<float> values;
    std::optional<double> frequency;  // Hz at 1000 scans a second
    std::optional<int64_t> risingEdges;
    std::optional<double> positiveDutyCycle;
    std::optional<double> positiveWidth;  // s
};

void PrintTo(const WaveCase& c, std::ostream* out)
{
    *out << c.name;
}

class SpanWaveReadings : public ::testing::TestWithParam<WaveCase> {};

TEST_P(SpanWaveReadings, MeasureFrequencyAndPulsesWithGapsNoEdges)
{
    const WaveCase& c = GetParam();
    const std::vector<size_t> shown{0};
    const std::vector<SpanReading> readings = readSpan(c.values, 1, shown, 1000.0);
    ASSERT_EQ(readings.size(), 1u) << c.name;
    const SpanReading& reading = readings[0];
    ASSERT_EQ(reading.frequency.has_value(), c.frequency.has_value()) << c.name;
    ASSERT_EQ(reading.period.has_value(), c.frequency.has_value()) << c.name;
    if (c.frequency) {
        EXPECT_NEAR(*reading.frequency, *c.frequency, 1e-9) << c.name;
        EXPECT_NEAR(*reading.period, 1.0 / *c.frequency, 1e-12) << c.name;
    }
    EXPECT_EQ(reading.pulses.risingEdges, c.risingEdges) << c.name;
    ASSERT_EQ(reading.pulses.positiveDutyCycle.has_value(), c.positiveDutyCycle.has_value()) << c.name;
    if (c.positiveDutyCycle) {
        EXPECT_NEAR(*reading.pulses.positiveDutyCycle, *c.positiveDutyCycle, 1e-9) << c.name;
    }
    ASSERT_EQ(reading.pulses.positiveWidth.has_value(), c.positiveWidth.has_value()) << c.name;
    if (c.positiveWidth) {
        EXPECT_NEAR(*reading.pulses.positiveWidth, *c.positiveWidth, 1e-12) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Waves, SpanWaveReadings,
    ::testing::Values(
        // Crossings at 49.5, 149.5, ...: 100 scans apart, 10 Hz; high half the time.
        WaveCase{"a square", square(1000, 50), 10.0, 10, 50.0, 0.05},
        // A gap inside a high half moves no crossing and adds none.
        WaveCase{"a gap inside a half", square(1000, 50, {{160, 20}}), 10.0, 10, 50.0, 0.05},
        // Every step of the wave lies in a gap: no crossing is seen, so none is counted.
        WaveCase{"steps only across gaps", square(400, 50, {{40, 20}, {90, 20}, {140, 20}, {190, 20}, {240, 20}, {290, 20}, {340, 20}}), std::nullopt,
                 0, std::nullopt, std::nullopt},
        // Under two periods of scans: no frequency, though a whole period shows.
        WaveCase{"less than two periods", square(180, 50), std::nullopt, 2, 50.0, 0.05},
        WaveCase{"a steady value", std::vector<float>(100, 2.0f), std::nullopt, 0, std::nullopt, std::nullopt},
        WaveCase{"all gap", std::vector<float>(100, Gap), std::nullopt, std::nullopt, std::nullopt, std::nullopt}),
    [](const auto& info) {
        std::string name;
        for (const char ch : std::string(info.param.name)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

TEST(SpanRangeReadings, GiveTheLowestAndHighestAloneAndNoneBeyondTheRanges)
{
    MinMax first;
    first.add(-1.5f);
    first.add(2.25f);
    const MinMax gap;  // a stretch that holds no value
    const std::vector<MinMax> ranges{first, gap};
    const std::vector<size_t> shown{4, 0, 7};
    const std::vector<SpanReading> readings = rangeReadings(ranges, shown);
    ASSERT_EQ(readings.size(), 3u);
    expectRow(readings[0], 4, {-1.5, 2.25, std::nullopt, std::nullopt}, "a range");
    expectRow(readings[1], 0, {}, "a gap's range");
    expectRow(readings[2], 7, {}, "past the ranges");
}

// ---- Clipping: a file of codes at the card's ends, as the live view marks it ----

struct ClipCase {
    const char* name;
    std::vector<float> values;  // one channel, at 1000 scans a second
    ValueUnit unit;
    bool clippedLow, clippedHigh;
    // The marks of the mean, minimum, maximum, peak to peak and frequency ("" for none).
    const char* marks[5];
    bool pulses;  // whether the pulse figures are measured
};

void PrintTo(const ClipCase& c, std::ostream* out)
{
    *out << c.name;
}

// A square between two codes, 50 scans each way, with a gap in it.
std::vector<float> squareBetween(float low, float high)
{
    std::vector<float> values = square(1000, 50, {{160, 20}});
    for (float& value : values) {
        if (!std::isnan(value)) value = value < 2.0f ? low : high;
    }
    return values;
}

class SpanClipping : public ::testing::TestWithParam<ClipCase> {};

TEST_P(SpanClipping, CodesAtTheCardsEndsAreMarkedAsTheLiveViewMarksThem)
{
    const ClipCase& c = GetParam();
    const std::vector<size_t> shown{0};
    const std::vector<ValueUnit> units{c.unit};
    const SpanReading reading = readSpan(c.values, 1, shown, 1000.0, true, {}, units).at(0);
    EXPECT_EQ(reading.clippedLow, c.clippedLow);
    EXPECT_EQ(reading.clippedHigh, c.clippedHigh);
    EXPECT_TRUE(reading.mean && reading.minimum && reading.maximum && reading.frequency) << "figures are still given";
    const MeasurementKind kinds[] = {MeasurementKind::Mean, MeasurementKind::Minimum, MeasurementKind::Maximum,
                                     MeasurementKind::PeakToPeak, MeasurementKind::Frequency};
    for (size_t k = 0; k < std::size(kinds); ++k) {
        const char* mark = clipMarkOf(reading, kinds[k]);
        EXPECT_EQ(std::string(mark ? mark : ""), c.marks[k]) << "figure " << k;
    }
    EXPECT_EQ(clipMarkOf(reading, MeasurementKind::RiseTime), nullptr);
    EXPECT_EQ(reading.pulses.risingEdges.has_value(), c.pulses);
    EXPECT_EQ(reading.pulses.positiveDutyCycle.has_value(), c.pulses);

    // A span read from the summary alone marks its range the same way.
    MinMax range;
    for (const float value : c.values) range.add(value);
    const SpanReading summarised = rangeReadings(std::vector<MinMax>{range}, shown, units).at(0);
    EXPECT_EQ(summarised.clippedLow, c.clippedLow);
    EXPECT_EQ(summarised.clippedHigh, c.clippedHigh);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SpanClipping,
    ::testing::Values(
        ClipCase{"codes from end to end", squareBetween(0, 65535), ValueUnit::Code, true, true,
                 {"~", "<", ">", ">", "~"}, false},
        ClipCase{"codes at the highest", squareBetween(100, 65535), ValueUnit::Code, false, true,
                 {">", "", ">", ">", "~"}, false},
        ClipCase{"codes at the lowest", squareBetween(0, 30000), ValueUnit::Code, true, false,
                 {"<", "<", "", ">", "~"}, false},
        ClipCase{"codes within the range", squareBetween(1, 65534), ValueUnit::Code, false, false,
                 {"", "", "", "", ""}, true},
        // Volts carry no range: 0 and 65535 V are values like any other.
        ClipCase{"volts of the same numbers", squareBetween(0, 65535), ValueUnit::Volts, false, false,
                 {"", "", "", "", ""}, true}),
    [](const auto& info) {
        std::string name;
        for (const char ch : std::string(info.param.name)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

}  // namespace
