// Measurements on small runs whose figures are known by hand: the edge cases (an empty
// run, a constant channel, an unknown scale, too few periods, the ring's seam), the
// text of a table row with its units in every locale.
#include "waveform/Measurements.h"
#include "waveform/ScanHistory.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <array>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace {

// The toolkit sets the locale of the environment when the program starts; so do these
// tests, which the suite runs again under locales whose decimal point is not ".".
class UserLocale : public ::testing::Environment {
public:
    void SetUp() override { std::setlocale(LC_ALL, ""); }
};
const auto* const userLocale = ::testing::AddGlobalTestEnvironment(new UserLocale);

DllDef::WindowState scaleOf(int32_t codeSpan)
{
    DllDef::WindowState scale;
    scale.CodeSpan = codeSpan;
    scale.CodeOffset = codeSpan / 2;
    scale.VoltSpan = 10.0f;
    return scale;
}

const DllDef::WindowState Scale16 = scaleOf(65536);
constexpr double Rate = 20000.0;
constexpr double Volts16PerCode = 10.0 / 65536.0;

CodeRun whole(const std::vector<uint16_t>& codes) { return CodeRun{codes, {}}; }

// `periods` periods of a square wave between `low` and `high`, `halfPeriod` scans of each.
std::vector<uint16_t> squareWave(int periods, int halfPeriod, uint16_t low, uint16_t high)
{
    std::vector<uint16_t> codes;
    for (int p = 0; p < periods; ++p) {
        codes.insert(codes.end(), static_cast<size_t>(halfPeriod), low);
        codes.insert(codes.end(), static_cast<size_t>(halfPeriod), high);
    }
    return codes;
}

void expectNoValues(const Measurements& m)
{
    EXPECT_FALSE(m.mean);
    EXPECT_FALSE(m.minimum);
    EXPECT_FALSE(m.maximum);
    EXPECT_FALSE(m.peakToPeak);
    EXPECT_FALSE(m.rms);
}

TEST(Measurements, AnEmptyRunHasNoValueAtAll)
{
    const ChannelMeasurer measurer(Scale16, Rate);
    const Measurements m = measurer.measure(CodeRun{});
    expectNoValues(m);
    EXPECT_FALSE(m.frequency);
}

TEST(Measurements, AConstantChannelHasItsLevelAndNoFrequency)
{
    // 1.25 V on the 16-bit scale: 32768 + 1.25 / 10 x 65536 = 40960.
    const std::vector<uint16_t> codes(5000, 40960);
    const Measurements m = ChannelMeasurer(Scale16, Rate).measure(whole(codes));
    EXPECT_DOUBLE_EQ(*m.mean, 1.25);
    EXPECT_DOUBLE_EQ(*m.minimum, 1.25);
    EXPECT_DOUBLE_EQ(*m.maximum, 1.25);
    EXPECT_DOUBLE_EQ(*m.peakToPeak, 0.0);
    EXPECT_DOUBLE_EQ(*m.rms, 1.25);
    EXPECT_FALSE(m.frequency);
}

TEST(Measurements, TheFiguresOfAKnownRun)
{
    // -1 V, 0 V, +1 V, +2 V: codes 32768 + k x 6553.6 are not whole, so the figures are
    // those of the codes' own voltages, each within one code of the round number.
    const std::vector<uint16_t> codes{26214, 32768, 39322, 45875};
    const Measurements m = ChannelMeasurer(Scale16, Rate).measure(whole(codes));
    auto volts = [](uint16_t code) { return (code - 32768) * Volts16PerCode; };
    const double v[4] = {volts(26214), volts(32768), volts(39322), volts(45875)};
    EXPECT_NEAR(*m.mean, (v[0] + v[1] + v[2] + v[3]) / 4, 1e-6);
    EXPECT_NEAR(*m.minimum, v[0], 1e-6);
    EXPECT_NEAR(*m.maximum, v[3], 1e-6);
    EXPECT_NEAR(*m.peakToPeak, v[3] - v[0], 1e-6);
    EXPECT_NEAR(*m.rms, std::sqrt((v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3]) / 4),
                1e-6);
    EXPECT_NEAR(*m.mean, 0.5, Volts16PerCode);
    EXPECT_NEAR(*m.rms, std::sqrt(1.5), Volts16PerCode);
}

TEST(Measurements, AnUnknownScaleGivesNoVoltsButStillAFrequency)
{
    const std::vector<uint16_t> codes = squareWave(4, 50, 1000, 3000);
    const ChannelMeasurer measurer(DllDef::WindowState{}, Rate);
    EXPECT_FALSE(measurer.scaleKnown());
    const Measurements m = measurer.measure(whole(codes));
    expectNoValues(m);
    // A frequency is a count of crossings over time and needs no volts.
    ASSERT_TRUE(m.frequency);
    EXPECT_DOUBLE_EQ(*m.frequency, Rate / 100);
}

TEST(Measurements, TheSameSamplesGiveTheSameFiguresWhereverTheSeamFalls)
{
    // A few periods of a wave with noise. On the program's scales every voltage is a
    // multiple of 10 V / 2^16 (or 2^12), and sums of those are exact in double in any
    // order; a span of 9.7 V makes the sums round, so an order that followed the seam
    // would show in the last bits.
    std::vector<uint16_t> codes;
    for (int scan = 0; scan < 1003; ++scan) {
        codes.push_back(static_cast<uint16_t>(32768 + 20000 * std::sin(scan * 0.0314) +
                                              (scan * 7919) % 13));
    }
    DllDef::WindowState roundingScale = Scale16;
    roundingScale.VoltSpan = 9.7f;
    const ChannelMeasurer measurer(roundingScale, Rate);
    const Measurements reference = measurer.measure(whole(codes));
    ASSERT_TRUE(reference.frequency);
    for (size_t seam = 0; seam <= codes.size(); ++seam) {
        const std::span<const uint16_t> all(codes);
        const CodeRun run{all.first(seam), all.subspan(seam)};
        const Measurements m = measurer.measure(run);
        // Bit for bit: a table that changed in its last digit as the ring turned would flicker.
        EXPECT_EQ(m.mean, reference.mean) << seam;
        EXPECT_EQ(m.minimum, reference.minimum) << seam;
        EXPECT_EQ(m.maximum, reference.maximum) << seam;
        EXPECT_EQ(m.rms, reference.rms) << seam;
        EXPECT_EQ(m.frequency, reference.frequency) << seam;
    }
}

TEST(Measurements, AStretchOfTheWindowsHistoryAcrossItsSeam)
{
    // The history as the window keeps it: a ring of 1000 scans that has turned, so its
    // newest 1000 scans come in two pieces. They measure as the same codes in one piece.
    std::vector<int16_t> words;
    for (int scan = 0; scan < 1600; ++scan) {
        // A sample word holds its code's 16 bits: codes above 32767 read negative.
        const auto code = static_cast<uint16_t>(std::lround(32768 + 20000 * std::sin(scan * 0.05)));
        words.push_back(static_cast<int16_t>(code));
    }
    ScanHistory history;
    history.reset(1, 1000);
    history.append(words.data(), static_cast<int64_t>(words.size()), 1);
    const CodeRun run = history.run(0, history.firstScan(), history.heldScans());
    ASSERT_FALSE(run.older.empty());
    ASSERT_FALSE(run.newer.empty());
    std::vector<uint16_t> newest;
    for (size_t scan = words.size() - 1000; scan < words.size(); ++scan) {
        newest.push_back(static_cast<uint16_t>(words[scan]));
    }
    const ChannelMeasurer measurer(Scale16, Rate);
    const Measurements ours = measurer.measure(run);
    const Measurements whole = measurer.measure(CodeRun{newest, {}});
    EXPECT_EQ(ours.mean, whole.mean);
    EXPECT_EQ(ours.minimum, whole.minimum);
    EXPECT_EQ(ours.maximum, whole.maximum);
    EXPECT_EQ(ours.rms, whole.rms);
    ASSERT_TRUE(ours.frequency);
    EXPECT_EQ(ours.frequency, whole.frequency);
    EXPECT_NEAR(*ours.frequency, Rate * 0.05 / (2 * std::numbers::pi), 1e-3);
}

TEST(Measurements, TheLevelSitsMidwayWithATenthOfThePeakToPeakBelowIt)
{
    struct Case {
        uint16_t lowest, highest;
        int32_t codeSpan;
        uint16_t level, hysteresis;
    };
    const Case cases[] = {
        {0, 0, 65536, 0, 65},                // constant: nothing lies below the level
        {1000, 3000, 65536, 2000, 200},
        {1000, 3001, 65536, 2001, 200},      // a half rounds up
        {0, 65535, 65536, 32768, 6553},      // full scale does not overflow
        {6554, 58982, 65536, 32768, 5242},   // the simulated card's 4 V sine
        {100, 200, 65536, 150, 65},          // a small wave: the noise floor, 10 mV
        {100, 200, 4096, 150, 10},           // the same codes on a 12-bit card: a tenth
        {100, 110, 4096, 105, 4},            // its floor, 4 codes
        {100, 200, 0, 150, 65},              // an unknown scale: a floor of 65536 codes
    };
    for (const Case& c : cases) {
        const CrossingLevel level = crossingLevelOf(c.lowest, c.highest, c.codeSpan);
        EXPECT_EQ(level.level, c.level) << c.lowest << ".." << c.highest << " of " << c.codeSpan;
        EXPECT_EQ(level.hysteresis, c.hysteresis) << c.lowest << ".." << c.highest << " of " << c.codeSpan;
    }
}

TEST(Measurements, FrequencyNeedsTwoPeriodsInTheRun)
{
    const ChannelMeasurer measurer(Scale16, Rate);
    struct Case {
        const char* name;
        std::vector<uint16_t> codes;
        std::optional<double> hertz;
    };
    // 200 scans a period at 20 000 scans a second: 100 Hz.
    std::vector<uint16_t> twoAndAHalf = squareWave(3, 100, 1000, 3000);
    twoAndAHalf.resize(500);
    std::vector<uint16_t> justUnderTwo = squareWave(2, 100, 1000, 3000);
    justUnderTwo.pop_back();
    // A steady level with noise of +-13 codes, 2 mV, as on the simulated card's steady channels.
    std::vector<uint16_t> noise;
    for (int scan = 0; scan < 4000; ++scan) {
        noise.push_back(static_cast<uint16_t>(40000 + (scan * 7919 + scan / 3 * 104729) % 27 - 13));
    }
    const Case cases[] = {
        {"five periods", squareWave(5, 100, 1000, 3000), 100.0},
        {"two and a half periods", twoAndAHalf, 100.0},
        // Two periods but only two rising crossings: one period between them, and
        // the run is two periods long.
        {"two periods", squareWave(2, 100, 1000, 3000), 100.0},
        {"one scan short of two periods", justUnderTwo, std::nullopt},
        {"one period", squareWave(1, 100, 1000, 3000), std::nullopt},
        {"a wave just above the noise floor", squareWave(5, 100, 1000, 1131), 100.0},
        {"a wave at the noise floor", squareWave(5, 100, 1000, 1130), std::nullopt},
        {"noise on a steady level", noise, std::nullopt},
    };
    for (const Case& c : cases) {
        const Measurements m = measurer.measure(whole(c.codes));
        ASSERT_EQ(m.frequency.has_value(), c.hertz.has_value()) << c.name;
        if (c.hertz) {
            EXPECT_DOUBLE_EQ(*m.frequency, *c.hertz) << c.name;
        }
    }
    EXPECT_FALSE(ChannelMeasurer(Scale16, 0.0).measure(whole(squareWave(5, 100, 0, 9))).frequency)
        << "no rate, no frequency";
}

TEST(Measurements, HysteresisKeepsNoiseAtTheLevelFromCounting)
{
    // A square wave of 100 Hz whose every half period begins with noise of a few codes
    // about the level, smaller than the hysteresis of a tenth of its 2000 codes.
    std::vector<uint16_t> codes;
    for (int period = 0; period < 6; ++period) {
        for (int scan = 0; scan < 100; ++scan) {
            codes.push_back(scan < 10 ? static_cast<uint16_t>(2000 + (scan % 2 ? 50 : -50)) : 1000);
        }
        for (int scan = 0; scan < 100; ++scan) {
            codes.push_back(scan < 10 ? static_cast<uint16_t>(2000 + (scan % 2 ? -50 : 50)) : 3000);
        }
    }
    const Measurements m = ChannelMeasurer(Scale16, Rate).measure(whole(codes));
    ASSERT_TRUE(m.frequency);
    EXPECT_NEAR(*m.frequency, 100.0, 1e-9);
}

TEST(MeasurementText, ARowOfTheTableWithItsUnits)
{
    // Written as the cursor readings are, "." in every locale (the test runs again under
    // ps_AF and de_DE), and the mark where a figure has none.
    Measurements m;
    m.mean = 1.2345;
    m.minimum = -0.5;
    m.maximum = 4.99984741;
    m.peakToPeak = 0.0;
    m.rms = std::numeric_limits<double>::quiet_NaN();
    m.frequency = 50.0;
    m.period = 0.02;
    const std::array<std::string, 7> expected{"1.235 V", "-500.0 mV", "5.000 V", "0 V",
                                              "\u2014", "50.00 Hz", "20.00 ms"};
    EXPECT_EQ(measurementTexts(m), expected);

    m.frequency = 0.2;
    EXPECT_EQ(measurementTexts(m)[5], "200.0 mHz");
    m.frequency = 1250.0;
    EXPECT_EQ(measurementTexts(m)[5], "1.250 kHz");
    EXPECT_EQ(measurementTexts(Measurements{}),
              (std::array<std::string, 7>{"\u2014", "\u2014", "\u2014", "\u2014", "\u2014",
                                          "\u2014", "\u2014"}));
    EXPECT_EQ(measurementText(std::numeric_limits<double>::infinity(), "Hz"), NoMeasurementMark);
}

// A ±10 V square on the ±5 V card, and other clipped inputs: the figures say which way
// the truth lies; an input within the range is marked nowhere.
TEST(MeasurementText, ClippedSamplesMarkTheFiguresTheyBound)
{
    DllDef::WindowState scale;
    scale.CodeSpan = 65536;
    scale.CodeOffset = 32768;
    scale.VoltSpan = 10.0f;
    const ChannelMeasurer measurer(scale, 20000.0);
    struct Row {
        const char* name;
        uint16_t low;
        uint16_t high;
        std::array<const char*, 7> marks;  // the text each figure starts with
    };
    const Row rows[] = {
        {"clipped both ways", 0, 65535, {"~", "<", ">", ">", ">", "~", "~"}},
        {"clipped at the top", 30000, 65535, {">", "", ">", ">", ">", "~", "~"}},
        {"clipped at the bottom", 0, 30000, {"<", "<", "", ">", ">", "~", "~"}},
        {"within the range", 1, 65534, {"", "", "", "", "", "", ""}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // 50 Hz: 200 scans low, 200 high, over 0.2 s.
        std::vector<uint16_t> codes(4000);
        for (size_t scan = 0; scan < codes.size(); ++scan) codes[scan] = scan % 400 < 200 ? row.low : row.high;
        const Measurements m = measurer.measure(CodeRun{codes, {}});
        EXPECT_EQ(m.clippedLow, row.low == 0);
        EXPECT_EQ(m.clippedHigh, row.high == 65535);
        const std::array<std::string, 7> texts = measurementTexts(m);
        for (size_t k = 0; k < texts.size(); ++k) {
            const std::string mark = row.marks[k];
            EXPECT_EQ(texts[k].substr(0, mark.size()), mark) << texts[k];
            // A figure of its own after the mark; none at all where none is due.
            EXPECT_NE(texts[k][mark.size()], '>') << texts[k];
            if (mark.empty()) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(texts[k][0])) || texts[k][0] == '-') << texts[k];
        }
    }
    EXPECT_EQ(measurementTexts(measurer.measure(CodeRun{std::vector<uint16_t>(400, 65535), {}}))[2], ">5.000 V");
}

// Bursts of a 1 kHz square, 10 ms once a second, over 10 s: the frequency is the burst's
// own, read from the median period, not the crossings spread over the quiet seconds.
TEST(Measurements, ABurstReadsItsOwnFrequency)
{
    DllDef::WindowState scale;
    scale.CodeSpan = 65536;
    scale.CodeOffset = 32768;
    scale.VoltSpan = 10.0f;
    const ChannelMeasurer measurer(scale, 20000.0);
    std::vector<uint16_t> codes(200000, 32768);
    for (size_t scan = 0; scan < codes.size(); ++scan) {
        const size_t inSecond = scan % 20000;
        if (inSecond < 200) codes[scan] = inSecond % 20 < 10 ? 20000 : 45000;
    }
    const Measurements m = measurer.measure(CodeRun{codes, {}});
    ASSERT_TRUE(m.frequency);
    EXPECT_NEAR(*m.frequency, 1000.0, 1e-6);
    ASSERT_TRUE(m.period);
    EXPECT_NEAR(*m.period, 0.001, 1e-12);
    EXPECT_EQ(measurementTexts(m)[5], "1.000 kHz");
    EXPECT_EQ(measurementTexts(m)[6], "1.000 ms");
}

}  // namespace
