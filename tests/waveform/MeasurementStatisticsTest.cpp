// The measurements' statistics over frames, beside figures worked out by hand: frames with
// no reading not counted, a small spread on a large value kept to its digits, switching on
// and reset starting afresh; and the table's choice of columns and rows with each
// column's value and text, "." for the point in every locale.
#include "waveform/MeasurementSelection.h"
#include "waveform/MeasurementStatistics.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace {

// The toolkit sets the locale of the environment when the program starts; so do these
// tests, which the suite runs again under locales whose decimal point is not ".".
class UserLocale : public ::testing::Environment {
public:
    void SetUp() override { std::setlocale(LC_ALL, ""); }
};
const auto* const userLocale = ::testing::AddGlobalTestEnvironment(new UserLocale);

constexpr double None = std::numeric_limits<double>::quiet_NaN();  // a frame without a reading

struct StatisticsCase {
    const char* name;
    std::vector<double> frames;  // None for a frame that read "—"
    int64_t count;
    std::optional<double> mean, deviation, minimum, maximum;
    double tolerance;
};

TEST(MeasurementStatistics, OverTheFramesCounted)
{
    const double inf = std::numeric_limits<double>::infinity();
    const StatisticsCase cases[] = {
        {"no frame yet", {}, 0, {}, {}, {}, {}, 0},
        {"frames without a reading only", {None, None}, 0, {}, {}, {}, {}, 0},
        {"one frame: no spread yet", {2.5}, 1, 2.5, {}, 2.5, 2.5, 1e-15},
        {"two frames", {1.0, 3.0}, 2, 2.0, std::sqrt(2.0), 1.0, 3.0, 1e-15},
        {"frames without a reading among them", {None, 4.0, None, 7.0, 13.0, None, 16.0}, 4, 10.0,
         std::sqrt(30.0), 4.0, 16.0, 1e-12},
        {"a value that is no number is no reading", {4.0, inf, 7.0, -inf, 13.0, 16.0}, 4, 10.0,
         std::sqrt(30.0), 4.0, 16.0, 1e-12},
        // The sum of squares less the square of the sum loses every digit of this spread.
        {"a small spread on a large value", {1e9 + 4, 1e9 + 7, 1e9 + 13, 1e9 + 16}, 4, 1e9 + 10,
         std::sqrt(30.0), 1e9 + 4, 1e9 + 16, 1e-6},
        {"negative values", {-0.5, -1.5, -1.0}, 3, -1.0, 0.5, -1.5, -0.5, 1e-15},
    };
    for (const StatisticsCase& c : cases) {
        SCOPED_TRACE(c.name);
        RunningStatistics statistics;
        for (const double frame : c.frames) {
            statistics.add(std::isnan(frame) ? std::nullopt : std::optional(frame));
        }
        EXPECT_EQ(statistics.count(), c.count);
        auto expectNear = [&](const char* what, std::optional<double> ours, std::optional<double> wanted) {
            ASSERT_EQ(ours.has_value(), wanted.has_value()) << what;
            if (wanted) {
                EXPECT_NEAR(*ours, *wanted, c.tolerance) << what;
            }
        };
        expectNear("mean", statistics.mean(), c.mean);
        expectNear("standard deviation", statistics.standardDeviation(), c.deviation);
        expectNear("minimum", statistics.minimum(), c.minimum);
        expectNear("maximum", statistics.maximum(), c.maximum);
    }
}

// A channel's figures for one frame: a frequency and a rise time, or none of either.
void addFrame(MeasurementStatistics& statistics, int32_t channel, std::optional<double> hertz,
              std::optional<double> riseTime)
{
    Measurements readings;
    readings.frequency = hertz;
    PulseMeasurements pulses;
    pulses.riseTime = riseTime;
    statistics.addFrame(channel, readings, pulses);
}

TEST(MeasurementStatistics, SwitchedOnResetAndPerChannel)
{
    MeasurementStatistics statistics;
    EXPECT_FALSE(statistics.on());
    addFrame(statistics, 0, 50.0, 1e-3);
    EXPECT_EQ(statistics.of(0, MeasurementKind::Frequency).count(), 0) << "counted while off";

    statistics.switchOn();
    addFrame(statistics, 0, 49.0, std::nullopt);
    addFrame(statistics, 0, 51.0, 2e-3);
    addFrame(statistics, 1, 10.0, std::nullopt);
    EXPECT_EQ(statistics.of(0, MeasurementKind::Frequency).count(), 2);
    EXPECT_DOUBLE_EQ(*statistics.of(0, MeasurementKind::Frequency).mean(), 50.0);
    // Each measurement counts its own frames: the rise time read "—" once.
    EXPECT_EQ(statistics.of(0, MeasurementKind::RiseTime).count(), 1);
    // The period follows the frequency, frame by frame.
    EXPECT_NEAR(*statistics.of(0, MeasurementKind::Period).mean(), (1 / 49.0 + 1 / 51.0) / 2, 1e-15);
    EXPECT_EQ(statistics.of(1, MeasurementKind::Frequency).count(), 1);
    EXPECT_EQ(statistics.of(1, MeasurementKind::Mean).count(), 0);

    statistics.switchOff();
    addFrame(statistics, 0, 70.0, 1e-3);
    EXPECT_EQ(statistics.of(0, MeasurementKind::Frequency).count(), 2) << "switching off keeps them";

    statistics.switchOn();
    EXPECT_EQ(statistics.of(0, MeasurementKind::Frequency).count(), 0) << "switching on starts afresh";
    addFrame(statistics, 0, 60.0, std::nullopt);
    statistics.reset();
    EXPECT_TRUE(statistics.on());
    EXPECT_EQ(statistics.of(0, MeasurementKind::Frequency).count(), 0);
    EXPECT_FALSE(statistics.of(0, MeasurementKind::Frequency).mean());
    addFrame(statistics, 0, 61.0, std::nullopt);
    EXPECT_EQ(statistics.of(0, MeasurementKind::Frequency).count(), 1) << "counting goes on after reset";

    // Channels outside 0 to 31 are no channel of the card.
    addFrame(statistics, 32, 1.0, 1.0);
    addFrame(statistics, -1, 1.0, 1.0);
    EXPECT_EQ(statistics.of(32, MeasurementKind::Frequency).count(), 0);
}

TEST(MeasurementSelection, ColumnsAndRows)
{
    MeasurementSelection selection;
    const std::vector<MeasurementKind> first = {
        MeasurementKind::Mean,      MeasurementKind::Minimum, MeasurementKind::Maximum,
        MeasurementKind::PeakToPeak, MeasurementKind::Rms,    MeasurementKind::Frequency,
        MeasurementKind::Period};
    EXPECT_EQ(selection.columns(), first);

    // Columns keep the table's order whatever the order they were chosen in.
    selection.setShown(MeasurementKind::RisingEdges, true);
    selection.setShown(MeasurementKind::RiseTime, true);
    selection.setShown(MeasurementKind::Minimum, false);
    EXPECT_EQ(selection.columns(),
              (std::vector<MeasurementKind>{MeasurementKind::Mean, MeasurementKind::Maximum,
                                            MeasurementKind::PeakToPeak, MeasurementKind::Rms,
                                            MeasurementKind::Frequency, MeasurementKind::Period,
                                            MeasurementKind::RiseTime, MeasurementKind::RisingEdges}));

    // Rows: the shown channels that have one, in the lanes' order.
    const std::vector<int32_t> shown = {5, 0, 31, 2};
    EXPECT_EQ(selection.rows(shown), shown);
    selection.setRow(31, false);
    selection.setRow(40, true);  // no such channel: nothing changes
    EXPECT_EQ(selection.rows(shown), (std::vector<int32_t>{5, 0, 2}));
    EXPECT_FALSE(selection.hasRow(31));
    EXPECT_FALSE(selection.hasRow(-1));
    EXPECT_FALSE(selection.hasRow(32));
    // A hidden channel has no row, even when it may have one.
    EXPECT_EQ(selection.rows(std::vector<int32_t>{0}), (std::vector<int32_t>{0}));
}

TEST(MeasurementSelection, EachColumnsValueAndText)
{
    Measurements readings;
    readings.mean = 1.25;
    readings.frequency = 50.0;
    PulseMeasurements pulses;
    pulses.positiveDutyCycle = 25.0;
    pulses.negativeDutyCycle = 75.0;
    pulses.riseTime = 40e-6;
    pulses.risingEdges = 5;
    struct Row {
        MeasurementKind kind;
        const char* title;
        const char* text;
    };
    const Row rows[] = {
        {MeasurementKind::Mean, "平均值", "1.250 V"},
        {MeasurementKind::Minimum, "最小值", "—"},
        {MeasurementKind::Frequency, "频率", "50.00 Hz"},
        {MeasurementKind::Period, "周期", "20.00 ms"},
        {MeasurementKind::PositiveDutyCycle, "正占空比", "25.00 %"},
        {MeasurementKind::NegativeDutyCycle, "负占空比", "75.00 %"},
        {MeasurementKind::PositiveWidth, "正脉宽", "—"},
        {MeasurementKind::RiseTime, "上升时间", "40.00 µs"},
        {MeasurementKind::FallTime, "下降时间", "—"},
        {MeasurementKind::RisingEdges, "上升沿数", "5"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.title);
        EXPECT_EQ(measurementTitle(row.kind), row.title);
        EXPECT_EQ(columnText(measurementValue(row.kind, readings, pulses), row.kind), row.text);
    }
    // The statistics of a count are no whole numbers; a frequency of 0 has no period.
    EXPECT_EQ(columnText(4.5, MeasurementKind::RisingEdges), "4.500");
    readings.frequency = 0.0;
    EXPECT_FALSE(measurementValue(MeasurementKind::Period, readings, pulses));
}

TEST(MeasurementSelection, EveryRowShowsWhileItCan)
{
    // Rows of the window's one line of text and a third (22 pixels), readable down to 12.
    struct Row {
        const char* name;
        int rows, height;
        TableRowFit fit;
    };
    const Row rows[] = {
        {"4 rows at their own height", 4, 300, {22, false}},
        {"exactly filling the height", 9, 220, {22, false}},
        {"32 rows share 500 pixels: smaller text, no scroll bar", 32, 500, {15, false}},
        {"32 rows in 300 pixels: the smallest text, then a scroll bar", 32, 300, {12, true}},
        {"no rows: the header alone", 0, 300, {22, false}},
        {"no height at all", 4, 0, {12, true}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const TableRowFit fit = fitTableRows(row.rows, row.height, 22, 12);
        EXPECT_EQ(fit.rowHeight, row.fit.rowHeight);
        EXPECT_EQ(fit.scrolls, row.fit.scrolls);
        // Whatever fits shows whole: no scroll bar while every line has its height.
        EXPECT_EQ(fit.scrolls, (row.rows + 1) * fit.rowHeight > row.height);
    }
}

}  // namespace
