// The recording window's readings over a span with no display: each shown channel's
// lowest, highest, peak to peak, mean and RMS over the scans that hold values, gaps left
// out; and a long span's lowest and highest from the summary alone.
#include "recording/SpanReadings.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <optional>
#include <ostream>
#include <string>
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

}  // namespace
