// What the simulated card's blocks carry: the sequence channel, the four waveforms at
// known times, the steady levels, the codes at each resolution, the noise seed, and
// the clamp at 0 and full scale.
#include "LoadedSimCard.h"

#include "simcard/SimSignals.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace {

using SimCardSignals = LoadedSimCard;

TEST_F(SimCardSignals, SequenceChannelNumbersEveryScanOfEveryBlock)
{
    startAsTheProgramDoes();
    advance(20 * BlockPeriodMs);
    for (int block = 1; block <= 20; ++block) {
        const std::vector<int16_t> table = takeBlock();
        ASSERT_FALSE(table.empty());
        for (int32_t scan = 0; scan < ScansPerBlock; ++scan) {
            ASSERT_EQ(code(table, scan, SequenceChannel), block) << "scan " << scan;
        }
    }
}

struct WaveCase {
    const char* name;
    int block;             // 1 is the first block after the start
    int32_t scan;          // within the block; 20000 scans per second, 300 per block
    int32_t expected[4];   // codes of channels 0 to 3 at 16 bits, 32768 at 0 V
};

void PrintTo(const WaveCase& row, std::ostream* out) { *out << row.name; }

class SimCardWaveforms : public LoadedSimCard, public ::testing::WithParamInterface<WaveCase> {};

// Sine 1 Hz 4 V, square 0.5 Hz 3 V, triangle 0.25 Hz 4 V, sawtooth 0.2 Hz 4 V, all
// starting their period at the start of acquisition.
TEST_P(SimCardWaveforms, ChannelsZeroToThreeCarryTheirWaves)
{
    const WaveCase& row = GetParam();
    startAsTheProgramDoes();
    const std::vector<int16_t> table = takeBlockNumber(row.block);
    ASSERT_FALSE(table.empty());
    for (int32_t channel = 0; channel < 4; ++channel) {
        EXPECT_EQ(code(table, row.scan, channel), row.expected[channel]) << "channel " << channel;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SimCardWaveforms,
    ::testing::Values(
        // sine 0 V, square +3 V, triangle and sawtooth at their bottom, -4 V
        WaveCase{"AtTheStart", 1, 0, {32768, 52429, 6554, 6554}},
        // 0.25 s: sine at its +4 V peak, square +3 V, triangle -3 V, sawtooth -3.6 V
        WaveCase{"AtAQuarterSecond", 17, 200, {58982, 52429, 13107, 9175}},
        // 1.5 s: sine back at 0 V, square -3 V, triangle +2 V, sawtooth -1.6 V
        WaveCase{"AtOneAndAHalfSeconds", 101, 0, {32768, 13107, 45875, 22282}}),
    [](const auto& info) { return std::string(info.param.name); });

// QALSIM_WAVES=4 runs the waves four times as fast: at 0.0625 s they stand where they
// stand at a quarter second by default.
TEST_F(SimCardSignals, WaveFactorRunsTheWavesOnAFasterClock)
{
    restartWith({{"QALSIM_WAVES", "4"}});
    startAsTheProgramDoes();
    // Block 5 starts at scan 1200; scan 50 of it is scan 1250, 0.0625 s in.
    const std::vector<int16_t> table = takeBlockNumber(5);
    ASSERT_FALSE(table.empty());
    const int32_t atAQuarterSecond[4] = {58982, 52429, 13107, 9175};
    for (int32_t channel = 0; channel < 4; ++channel) {
        EXPECT_EQ(code(table, 50, channel), atAQuarterSecond[channel]) << "channel " << channel;
    }
    EXPECT_EQ(code(table, 50, SequenceChannel), 5) << "the sequence channel keeps its numbers";
}

// Mean code of one channel over a block.
double meanCode(const std::vector<int16_t>& table, int32_t channel, int32_t channels,
                int32_t scans)
{
    double sum = 0.0;
    for (int32_t scan = 0; scan < scans; ++scan) {
        sum += static_cast<uint16_t>(table[1 + scan * channels + channel]);
    }
    return sum / scans;
}

TEST_F(SimCardSignals, SteadyChannelsSitAtATenthOfAVoltPerChannelNumber)
{
    startAsTheProgramDoes();
    advance(BlockPeriodMs);
    const std::vector<int16_t> table = takeBlock();
    ASSERT_FALSE(table.empty());
    for (int32_t channel = 4; channel < SequenceChannel; ++channel) {
        const double expected = 32768 + channel / 10.0 / 10.0 * 65536;  // c/10 V of a 10 V span
        EXPECT_NEAR(meanCode(table, channel, ChannelCount, ScansPerBlock), expected, 2.0)
            << "channel " << channel;
        for (int32_t scan = 0; scan < ScansPerBlock; ++scan) {
            // A little noise: 2 mV is 13 codes at 16 bits.
            ASSERT_NEAR(code(table, scan, channel), expected, 14.0) << "channel " << channel;
            // A positive voltage is a code above 32767: the word reads negative.
            ASSERT_LT(table[1 + scan * ChannelCount + channel], 0);
        }
    }
}

TEST_F(SimCardSignals, EverySteadyChannelOfAFullScanHasItsOwnLevel)
{
    const int16_t channels = 66;
    ASSERT_EQ(card->Initial(0, 0, 0, 0), 1);
    ASSERT_EQ(card->StartIntr(10, ScansPerBlock, 0, channels, ScansPerSecond, 0, 1), 1);
    advance(BlockPeriodMs);
    const std::vector<int16_t> table = takeBlock(channels * ScansPerBlock);
    ASSERT_FALSE(table.empty());

    std::set<long> levels;
    for (int32_t channel = 4; channel < channels - 1; ++channel) {
        const double mean = meanCode(table, channel, channels, ScansPerBlock);
        EXPECT_GT(mean, 0.0);
        EXPECT_LT(mean, 65535.0) << "channel " << channel << " stays within the span";
        levels.insert(std::lround(mean / 100.0));  // levels lie 655 codes apart
    }
    EXPECT_EQ(levels.size(), 61u) << "a channel mix-up would show as a repeated level";
    EXPECT_EQ(code(table, 0, channels - 1, channels), 1) << "the last channel is the sequence";
}

TEST_F(SimCardSignals, WithFewerThanFiveChannelsTheWavesKeepEveryChannel)
{
    for (int16_t channels : {int16_t{4}, int16_t{5}}) {
        ASSERT_EQ(card->Initial(0, 0, 0, 0), 1);
        ASSERT_EQ(card->StartIntr(10, ScansPerBlock, 0, channels, ScansPerSecond, 0, 1), 1);
        advance(BlockPeriodMs);
        const std::vector<int16_t> table = takeBlock(channels * ScansPerBlock);
        ASSERT_FALSE(table.empty());
        EXPECT_EQ(code(table, 0, 3, channels), 6554) << channels << " channels: sawtooth on 3";
        if (channels == 5) {
            EXPECT_EQ(code(table, 0, 4, channels), 1) << "sequence on 4";
        }
    }
}

struct ResolutionCase {
    const char* name;
    const char* resolution;
    int32_t codeCount;
};

void PrintTo(const ResolutionCase& row, std::ostream* out) { *out << row.name; }

class SimCardResolution : public LoadedSimCard,
                          public ::testing::WithParamInterface<ResolutionCase> {};

TEST_P(SimCardResolution, CodesSpanTheConverterOfTheStatedResolution)
{
    const ResolutionCase& row = GetParam();
    restartWith({{"QALSIM_RESOLUTION", row.resolution}});
    startAsTheProgramDoes();
    advance(BlockPeriodMs);
    const std::vector<int16_t> table = takeBlock();
    ASSERT_FALSE(table.empty());

    // Channel 10 sits at 1 V: a tenth of the span above the middle code.
    const double expected = row.codeCount / 2.0 + row.codeCount / 10.0;
    EXPECT_NEAR(meanCode(table, 10, ChannelCount, ScansPerBlock), expected, 2.0);
    for (size_t word = 1; word <= static_cast<size_t>(SamplesPerBlock); ++word) {
        ASSERT_LT(static_cast<uint16_t>(table[word]), row.codeCount) << "word " << word;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SimCardResolution,
    ::testing::Values(ResolutionCase{"TwelveBits", "12", 4096},
                      ResolutionCase{"SixteenBits", "16", 65536},
                      ResolutionCase{"FourteenBitsUnknownToTheProgram", "14", 16384},
                      ResolutionCase{"ZeroFallsBackToSixteenBits", "0", 65536},
                      ResolutionCase{"TwoHundredFallsBackToSixteenBits", "200", 65536}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimCardSignals, TheSeedFixesTheNoise)
{
    auto firstBlockWithSeed = [this](const char* seed) {
        restartWith({{"QALSIM_SEED", seed}});
        startAsTheProgramDoes();
        advance(BlockPeriodMs);
        return takeBlock();
    };
    const std::vector<int16_t> first = firstBlockWithSeed("7");
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(firstBlockWithSeed("7"), first) << "the same seed gives the same samples";
    const std::vector<int16_t> other = firstBlockWithSeed("8");
    ASSERT_FALSE(other.empty());
    EXPECT_NE(other, first);
    EXPECT_NEAR(meanCode(other, 10, ChannelCount, ScansPerBlock),
                meanCode(first, 10, ChannelCount, ScansPerBlock), 3.0)
        << "only the noise differs";
}

struct ClampCase {
    const char* name;
    uint8_t resolution;
    double volts;
    int32_t expectedCode;
};

void PrintTo(const ClampCase& row, std::ostream* out) { *out << row.name; }

class SimSignalsCodes : public ::testing::TestWithParam<ClampCase> {};

TEST_P(SimSignalsCodes, RoundAndClampAtZeroAndFullScale)
{
    const ClampCase& row = GetParam();
    EXPECT_EQ(SimSignals(row.resolution, 1).codeOf(row.volts), row.expectedCode);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SimSignalsCodes,
    ::testing::Values(ClampCase{"ZeroVoltsIsTheMiddleCode", 16, 0.0, 32768},
                      ClampCase{"BottomOfTheSpan", 16, -5.0, 0},
                      ClampCase{"BelowTheSpanClampsAtZero", 16, -6.0, 0},
                      ClampCase{"TopRoundsPastFullScaleAndClamps", 16, 4.99999, 65535},
                      ClampCase{"AboveTheSpanClampsAtFullScale", 16, 6.0, 65535},
                      ClampCase{"TwelveBitMiddle", 12, 0.0, 2048},
                      ClampCase{"TwelveBitFullScale", 12, 5.0, 4095},
                      ClampCase{"TwelveBitBelowZero", 12, -7.5, 0},
                      // Exactly half a code (10 V / 131072) rounds away from zero.
                      ClampCase{"HalfACodeAboveZeroRoundsUp", 16, 10.0 / 131072, 32769},
                      ClampCase{"HalfACodeBelowZeroRoundsUpToZeroVolts", 16, -10.0 / 131072, 32768},
                      ClampCase{"TwoAndAHalfCodesRoundUp", 16, 25.0 / 65536, 32771},
                      ClampCase{"TwelveBitHalfACode", 12, 10.0 / 8192, 2049},
                      ClampCase{"FarAboveTheSpanClampsAtFullScale", 16, 1e300, 65535},
                      ClampCase{"FarBelowTheSpanClampsAtZero", 16, -1e300, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Whole blocks, code for code, as the card has always made them: a digest of every word
// for each resolution, seed, wave speed, shape and rate below. A faster generation must
// leave every code of every block as it was, so programs tested against the card see
// the same samples.
struct BlockCase {
    const char* name;
    uint8_t resolution;
    uint32_t seed;
    double waveFactor;
    BlockShape shape;
    uint64_t blockNumber;
    uint64_t digest;  // FNV-1a over the block's words, low byte first
};

void PrintTo(const BlockCase& row, std::ostream* out) { *out << row.name; }

uint64_t digestOf(const std::vector<int16_t>& words)
{
    uint64_t digest = 0xCBF29CE484222325u;
    for (const int16_t word : words) {
        const auto bits = static_cast<uint16_t>(word);
        for (const uint8_t byte : {static_cast<uint8_t>(bits & 0xFF), static_cast<uint8_t>(bits >> 8)}) {
            digest = (digest ^ byte) * 0x100000001B3u;
        }
    }
    return digest;
}

class SimSignalsBlocks : public ::testing::TestWithParam<BlockCase> {};

TEST_P(SimSignalsBlocks, EveryCodeOfABlockIsAsBefore)
{
    const BlockCase& row = GetParam();
    const SimSignals signals(row.resolution, row.seed, row.waveFactor);
    std::vector<int16_t> block(size_t(row.shape.channelCount) * row.shape.scansPerBlock);
    signals.produceBlock(row.shape, row.blockNumber, block.data());
    EXPECT_EQ(digestOf(block), row.digest);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SimSignalsBlocks,
    ::testing::Values(
        BlockCase{"TheProgramsBlock", 16, 1u, 1, {32, 300, 20000}, 1, 0xbd1b0b8e3fcd604du},
        BlockCase{"TheTopRateLater", 16, 1u, 1, {32, 300, 250000}, 977, 0x3e7420140e6b3185u},
        BlockCase{"AllSixtySixChannels", 16, 4410u, 1, {66, 300, 250000}, 3, 0x8363a0e060465c6cu},
        BlockCase{"OneChannelSine", 16, 1u, 1, {1, 1000, 250000}, 12, 0xe4527e0c186bb560u},
        BlockCase{"FourWavesNoSequence", 16, 7u, 1, {4, 500, 20000}, 41, 0x7ae491e13414ebfeu},
        BlockCase{"FiveChannels", 16, 7u, 1, {5, 300, 20000}, 2, 0x032468b2da0d34d6u},
        BlockCase{"TwelveBits", 12, 1u, 1, {32, 300, 20000}, 5000, 0xc8d6f003a6329267u},
        BlockCase{"EightBits", 8, 99u, 1, {8, 256, 1000}, 7, 0x8923cce05c2d9d5bu},
        BlockCase{"OneBit", 1, 3u, 1, {6, 300, 20000}, 2, 0xc477fb83bcfee045u},
        BlockCase{"UnknownResolutionIs16", 0, 1u, 1, {32, 300, 20000}, 9, 0x0ed349ee119c4b62u},
        BlockCase{"LargestSeed", 16, 4294967295u, 1, {32, 300, 250000}, 1, 0x4591ce97bbb01320u},
        BlockCase{"FasterWaves", 16, 1u, 4, {32, 300, 250000}, 321, 0xe6fbb2374fab59dbu},
        BlockCase{"OddRate", 16, 5u, 2.5, {17, 123, 7919}, 6000, 0x9c56f436b00a411eu},
        BlockCase{"SlowestRate", 16, 2u, 1, {32, 1, 1}, 86400, 0xbe947c27011d288du},
        BlockCase{"BlockPastTwoToThe32", 16, 1u, 1, {32, 300, 250000}, 4294967301, 0xc935fd196e2a0b6cu},
        BlockCase{"SequenceWrapsAt12Bits", 12, 1u, 1, {32, 300, 250000}, 12289, 0x6365f1be4729d4d1u}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
