// The simulated card's test tone: malformed settings refused at Initial, the tone's
// samples on channels 0 to 3 a quarter period apart, the other channels as they were.
#include "LoadedSimCard.h"

#include <cmath>
#include <numbers>

namespace {

using SimCardTone = LoadedSimCard;

struct MalformedCase {
    const char* name;
    const char* variable;
    const char* value;
};

void PrintTo(const MalformedCase& row, std::ostream* out) { *out << row.name; }

class SimCardMalformedTone : public LoadedSimCard,
                             public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(SimCardMalformedTone, InitialRefusesWithTen)
{
    const MalformedCase& row = GetParam();
    testing::internal::CaptureStderr();
    restartWith({{row.variable, row.value}});
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(row.variable), std::string::npos) << said;
    EXPECT_NE(said.find("Initial refuses with error 10"), std::string::npos) << said;
    EXPECT_EQ(card->Initial(0, 0, 0, 0), 0);
    EXPECT_EQ(card->GetLastADError(), 10);
    EXPECT_EQ(card->StartIntr(10, ScansPerBlock, 0, ChannelCount, ScansPerSecond, 0, 1), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SimCardMalformedTone,
    ::testing::Values(MalformedCase{"FrequencyOnly", "QALSIM_TONE", "1000"},
                      MalformedCase{"NotANumber", "QALSIM_TONE", "1k:1"},
                      MalformedCase{"ZeroFrequency", "QALSIM_TONE", "0:1"},
                      MalformedCase{"NegativeAmplitude", "QALSIM_TONE", "1000:-1"},
                      MalformedCase{"NegativeNoise", "QALSIM_TONE", "1000:1:-0.001"},
                      MalformedCase{"HarmonicAboveTheTone", "QALSIM_TONE", "1000:1:0:6"},
                      MalformedCase{"SixFields", "QALSIM_TONE", "1000:1:0:-60:-70:-80"},
                      MalformedCase{"EmptyLastField", "QALSIM_TONE", "1000:1:"},
                      MalformedCase{"Blank", "QALSIM_TONE", "1000: 1"},
                      MalformedCase{"CrosstalkNotANumber", "QALSIM_CROSSTALK", "low"},
                      MalformedCase{"CrosstalkAboveZero", "QALSIM_CROSSTALK", "3"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimCardTone, WellFormedSettingsAreAccepted)
{
    for (const char* tone : {"1000:4.5", "1000:4.5:0.001", "997.5:1:0.001:-60",
                             "1000:4.5:0.001:-60:-70", "1e3:0"}) {
        restartWith({{"QALSIM_TONE", tone}, {"QALSIM_CROSSTALK", "-90"}});
        EXPECT_EQ(card->Initial(0, 0, 0, 0), 1) << tone;
    }
}

// The code of a voltage at 16 bits, as the card rounds it.
int32_t codeAt16Bits(double volts)
{
    return static_cast<int32_t>(std::lround(32768.0 + volts / 10.0 * 65536.0));
}

TEST_F(SimCardTone, ChannelsZeroToThreeCarryTheToneAQuarterPeriodApart)
{
    // 50 Hz at 20000 scans per second: 400 scans a period, so block 2's scans 100 apart
    // are quarter periods. No noise and no harmonics: every code is the sine's own.
    restartWith({{"QALSIM_TONE", "50:4"}});
    startAsTheProgramDoes();
    const std::vector<int16_t> table = takeBlockNumber(2);
    ASSERT_FALSE(table.empty());
    for (int32_t scan = 0; scan < ScansPerBlock; ++scan) {
        const double seconds = (ScansPerBlock + scan) / double{ScansPerSecond};
        for (int32_t channel = 0; channel < 4; ++channel) {
            const double volts =
                4.0 * std::sin(2.0 * std::numbers::pi * 50.0 * seconds + channel * std::numbers::pi / 2);
            ASSERT_EQ(code(table, scan, channel), codeAt16Bits(volts))
                << "scan " << scan << ", channel " << channel;
        }
        // The steady channels and the block number stay as they were.
        ASSERT_NEAR(code(table, scan, 17), codeAt16Bits(1.7), 14) << "scan " << scan;
        ASSERT_EQ(code(table, scan, SequenceChannel), 2) << "scan " << scan;
    }
}

TEST_F(SimCardTone, HarmonicsAddAtTheirLevelBelowTheTone)
{
    // -20 dBc is a tenth of the amplitude: 0.4 V at twice, 0.04 V (-40 dBc) at three times.
    restartWith({{"QALSIM_TONE", "50:4:0:-20:-40"}});
    startAsTheProgramDoes();
    const std::vector<int16_t> table = takeBlockNumber(1);
    ASSERT_FALSE(table.empty());
    for (int32_t scan = 0; scan < ScansPerBlock; ++scan) {
        const double phase = 2.0 * std::numbers::pi * 50.0 * scan / ScansPerSecond;
        const double volts =
            4.0 * std::sin(phase) + 0.4 * std::sin(2 * phase) + 0.04 * std::sin(3 * phase);
        ASSERT_NEAR(code(table, scan, 0), codeAt16Bits(volts), 1) << "scan " << scan;
    }
}

TEST_F(SimCardTone, NoiseHasItsRmsAndTheSeedFixesIt)
{
    // A tone of 0 V: what is left is the noise, 1 mV RMS, 6.55 codes at 16 bits.
    auto noiseCodes = [this](const char* seed) {
        restartWith({{"QALSIM_TONE", "50:0:0.001"}, {"QALSIM_SEED", seed}});
        startAsTheProgramDoes();
        std::vector<int32_t> codes;
        advance(20 * BlockPeriodMs);
        for (int block = 0; block < 20; ++block) {
            const std::vector<int16_t> table = takeBlock();
            for (int32_t scan = 0; scan < ScansPerBlock; ++scan) {
                for (int32_t channel = 0; channel < 4; ++channel) {
                    codes.push_back(code(table, scan, channel) - 32768);
                }
            }
        }
        return codes;
    };
    const std::vector<int32_t> first = noiseCodes("7");
    double squares = 0.0;
    for (int32_t value : first) squares += static_cast<double>(value) * value;
    const double rmsVolts = std::sqrt(squares / first.size()) * 10.0 / 65536.0;
    // 24000 samples: the RMS within 2 %, quantisation included.
    EXPECT_NEAR(rmsVolts, 0.001, 2e-5);
    EXPECT_EQ(noiseCodes("7"), first);
    EXPECT_NE(noiseCodes("8"), first);
}

}  // namespace
