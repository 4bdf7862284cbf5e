// The window's readings as numbers and texts: the time base's steps, quantities with
// their units, the vertical scale's steps and autoscale, and the two cursors.
#include "waveform/Cursors.h"
#include "waveform/TimeBase.h"
#include "waveform/VerticalScale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <cmath>
#include <optional>
#include <vector>

namespace {

TEST(TimeBase, SpansRunInOneTwoFiveStepsFromAMillisecondToTenSeconds)
{
    const std::vector<double> spans(TimeBase::spans().begin(), TimeBase::spans().end());
    EXPECT_EQ(spans, (std::vector<double>{0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1,
                                          2, 5, 10}));
    const struct {
        double seconds;
        double step;
    } nearest[] = {{0.3, 0.2}, {0.4, 0.5}, {2, 2}, {1e-6, 0.001}, {100, 10}, {0.0015, 0.002}, {7.5, 10}};
    for (const auto& row : nearest) {
        EXPECT_EQ(spans[TimeBase::nearestStep(row.seconds)], row.step) << row.seconds;
    }
    EXPECT_EQ(TimeBase::stepFrom(0, -1), 0);
    EXPECT_EQ(TimeBase::stepFrom(11, 5), 12);
    EXPECT_EQ(TimeBase::scansIn(0.001, 20000), 20);
    EXPECT_EQ(TimeBase::scansIn(10, 20000), 200000);
    EXPECT_EQ(TimeBase::scansIn(0.001, 0), 2);
}

TEST(QuantityText, PrefixUnitAndDigitsInEveryLocale)
{
    // A locale whose point is "," must change nothing; the one the test runs in is put back.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    const struct {
        double value;
        const char* unit;
        const char* text;
        const char* shortText;
    } rows[] = {
        {0.012345, "s", "12.35 ms", "12.35 ms"},  {81, "Hz", "81.00 Hz", "81 Hz"},
        {-0.5, "V", "-500.0 mV", "-500 mV"},      {1.2345678, "V", "1.235 V", "1.235 V"},
        {0.0009999, "s", "999.9 µs", "999.9 µs"}, {0.99996, "V", "1.000 V", "1 V"},
        {2, "s", "2.000 s", "2 s"},               {0, "V", "0 V", "0 V"},
        {20000, "Hz", "20.00 kHz", "20 kHz"},     {-0.00001, "V", "-10.00 µV", "-10 µV"},
        {NAN, "V", "—", "—"},                     {INFINITY, "Hz", "—", "—"},
        {5e9, "Hz", "5000 MHz", "5000 MHz"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(quantityText(row.value, row.unit), row.text) << row.value;
        EXPECT_EQ(shortQuantityText(row.value, row.unit), row.shortText) << row.value;
    }
    EXPECT_EQ(quantityText(-0.00004, "V", 1), "-40 µV");
    std::setlocale(LC_NUMERIC, before.c_str());
}

TEST(VerticalScale, AutoscaleFitsEightDivisionsAroundTheMiddle)
{
    const struct {
        double low, high;
        double perDivision, offset;
    } rows[] = {
        {-5, 5, 2, 0},            // 10 V over 8 divisions: 1.25 V, so 2 V
        {-4, 4, 1, 0},            // exactly 1 V a division
        {2.4, 2.6, 0.05, 2.5},    // 0.2 V: 25 mV, so 50 mV
        {1.5, 1.5, 0.001, 1.5},   // a steady level: the finest step, on the middle line
        {-3.99, 3.0, 1, -0.5},    // the middle rounded to a tenth of a division
        {-100, 100, 5, 0},        // beyond the coarsest step: the coarsest
    };
    for (const auto& row : rows) {
        const VerticalScale::Scale scale = VerticalScale::autoscale(row.low, row.high);
        EXPECT_DOUBLE_EQ(scale.voltsPerDivision, row.perDivision) << row.low << ".." << row.high;
        EXPECT_NEAR(scale.offsetVolts, row.offset, 1e-9) << row.low << ".." << row.high;
    }
    EXPECT_EQ(VerticalScale::steps().front(), 0.001);
    EXPECT_EQ(VerticalScale::steps().back(), 5.0);
    EXPECT_EQ(VerticalScale::steps()[VerticalScale::nearestStep(0.3)], 0.2);
}

TEST(VerticalScale, AutoscaleOfCodesFitsByTheSameRule)
{
    const struct {
        const char* name;
        double low, high;
        double perDivision, offset;
    } rows[] = {
        {"EveryCode", 0, 65535, 10000, 33000},   // 8192 a division: 10 000; the middle to 1000
        {"HalfTheRange", 16384, 49152, 5000, 33000},  // the middle to 500
        {"AFewCodes", 100, 108, 1, 104},
        {"ASteadyCode", 32768, 32768, 1, 32768},  // the finest step, on the middle line
    };
    for (const auto& row : rows) {
        const VerticalScale::Scale scale = VerticalScale::autoscale(row.low, row.high, VerticalScale::codeSteps());
        EXPECT_DOUBLE_EQ(scale.voltsPerDivision, row.perDivision) << row.name;
        EXPECT_NEAR(scale.offsetVolts, row.offset, 1e-9) << row.name;
    }
    // Eight divisions of the coarsest step hold every code of the card.
    EXPECT_GE(VerticalScale::codeSteps().back() * 8, 65536.0);
}

TEST(Cursors, TimesBetweenAndTheValuesUnderEach)
{
    DllDef::WindowState scale;
    scale.CodeSpan = 65536;
    scale.CodeOffset = 32768;
    scale.VoltSpan = 10.0f;
    ScanHistory history;
    history.reset(2, 1000);
    // Channel 0 climbs one code a scan from 32768 (0 V); channel 1 stays at 49152 (+2.5 V).
    std::vector<int16_t> words;
    for (int scan = 0; scan < 1000; ++scan) {
        words.push_back(static_cast<int16_t>(static_cast<uint16_t>(32768 + scan)));
        words.push_back(static_cast<int16_t>(static_cast<uint16_t>(49152)));
    }
    history.append(words.data(), 1000, 2);

    const std::vector<int32_t> channels{0, 1, 5};
    const CursorPlaces places{200, 700, 1000, 20000.0};
    const CursorReadings readings = readCursors(history, places, channels, scale);
    EXPECT_DOUBLE_EQ(readings.secondsA, -0.04);
    EXPECT_DOUBLE_EQ(readings.secondsB, -0.015);
    EXPECT_DOUBLE_EQ(readings.deltaSeconds, 0.025);
    ASSERT_TRUE(readings.inverseDelta);
    EXPECT_DOUBLE_EQ(*readings.inverseDelta, 40.0);
    ASSERT_EQ(readings.channels.size(), 3u);
    EXPECT_NEAR(*readings.channels[0].voltsA, 200.0 / 65536 * 10, 1e-6);
    EXPECT_NEAR(*readings.channels[0].voltsB, 700.0 / 65536 * 10, 1e-6);
    EXPECT_DOUBLE_EQ(*readings.channels[1].voltsA, 2.5);
    EXPECT_FALSE(readings.channels[2].voltsA) << "a channel the history does not hold";

    EXPECT_EQ(cursorTimeText('A', readings.secondsA), "A: -40.00 ms");
    EXPECT_EQ(deltaText(readings), "Δt: 25.00 ms");
    EXPECT_EQ(inverseDeltaText(readings), "1/Δt: 40.00 Hz");
    EXPECT_EQ(cursorValueText(readings.channels[1].voltsB), "2.500 V");
    EXPECT_EQ(cursorValueText(readings.channels[2].voltsB), "—");

    // B left of A: Δt negative, its inverse the same; both on one scan: no inverse.
    const CursorReadings swapped = readCursors(history, {700, 200, 1000, 20000.0}, channels, scale);
    EXPECT_DOUBLE_EQ(swapped.deltaSeconds, -0.025);
    EXPECT_DOUBLE_EQ(*swapped.inverseDelta, 40.0);
    const CursorReadings together = readCursors(history, {300, 300, 1000, 20000.0}, channels, scale);
    EXPECT_FALSE(together.inverseDelta);
    EXPECT_EQ(inverseDeltaText(together), "1/Δt: —");
    // A cursor off the held scans reads no value; an unknown scale none either.
    const CursorReadings outside = readCursors(history, {-5, 1000, 1000, 20000.0}, channels, scale);
    EXPECT_FALSE(outside.channels[0].voltsA);
    EXPECT_FALSE(outside.channels[0].voltsB);
    DllDef::WindowState unknown;
    EXPECT_FALSE(readCursors(history, places, channels, unknown).channels[0].voltsA);
}

// A recording's cursors: the file's own times, which may jump over a lost stretch, and
// values in the file's unit, written as the live view writes volts.
struct FileCursorRow {
    const char* name;
    int64_t scanA;
    double secondsA;
    int64_t scanB;
    double secondsB;
    std::optional<double> value;
    const char* unit;
    const char* delta;     // expected texts
    const char* inverse;
    const char* valueText;
};

void PrintTo(const FileCursorRow& row, std::ostream* out) { *out << row.name; }

const FileCursorRow fileCursorRows[] = {
    {"VoltsAsOnTheLiveView", 100, 0.01, 600, 0.06, 1.2345, "V", "Δt: 50.00 ms", "1/Δt: 20.00 Hz", "1.235 V"},
    // The time column jumped a second between the scans: Δt is the file's.
    {"AcrossAJumpOfTheTimeColumn", 100, 0.01, 200, 1.02, 0.5, "V", "Δt: 1.010 s", "1/Δt: 990.1 mHz", "500.0 mV"},
    {"CodesHaveNoUnit", 0, 0.0, 10, 0.001, 40000.0, "", "Δt: 1.000 ms", "1/Δt: 1.000 kHz", "40.00 k"},
    {"OneScanHasNoInverse", 7, 0.5, 7, 0.5, std::nullopt, "V", "Δt: 0 s", "1/Δt: —", "—"},
};

class FileCursors : public testing::TestWithParam<FileCursorRow> {};

TEST_P(FileCursors, ReadTheFilesTimesAndValues)
{
    const FileCursorRow& row = GetParam();
    const std::vector<int32_t> channels{3};
    std::vector<int64_t> asked;
    const CursorReadings readings =
        readCursors(row.scanA, row.secondsA, row.scanB, row.secondsB, channels, [&](int32_t channel, int64_t scan) {
            EXPECT_EQ(channel, 3);
            asked.push_back(scan);
            return row.value;
        });
    EXPECT_EQ(asked, (std::vector<int64_t>{row.scanA, row.scanB}));
    EXPECT_EQ(cursorTimeText('A', readings.secondsA), cursorTimeText('A', row.secondsA));
    EXPECT_EQ(deltaText(readings), row.delta);
    EXPECT_EQ(inverseDeltaText(readings), row.inverse);
    ASSERT_EQ(readings.channels.size(), 1u);
    EXPECT_EQ(cursorValueText(readings.channels[0].voltsB, row.unit), row.valueText);
}

INSTANTIATE_TEST_SUITE_P(Rows, FileCursors, testing::ValuesIn(fileCursorRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
