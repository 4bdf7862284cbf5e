// The digital input display: one read per run, the four captions built exactly.
#include "dio/DigitalInput.h"

#include "support/FakeCard.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct InputCase {
    const char* name;
    int16_t group0;
    int16_t group1;
    const char* lblDI;
    const char* lblDI_0;
    const char* lblDI_1;
};

void PrintTo(const InputCase& c, std::ostream* out) { *out << c.name; }

// Twelve spaces, 7, then three spaces before each further bit number.
const std::string bitNumberLine = "            7   6   5   4   3   2   1   0";

}  // namespace

class DigitalInputTest : public ::testing::TestWithParam<InputCase> {};

TEST_P(DigitalInputTest, ReadsBothGroupsOnceAndShowsThem)
{
    const InputCase& c = GetParam();
    FakeCard card;
    card.inputGroup0 = c.group0;
    card.inputGroup1 = c.group1;
    DllDef::WindowState window;
    window.DiIn[2] = 77;  // not the display's: left as it is

    const DigitalInputCaptions captions = readDigitalInputs(window, card);

    EXPECT_EQ(card.calls, (std::vector<FakeCard::Call>{{"Qal_DI", {2, 1}}}));
    EXPECT_EQ(window.DiIn[0], c.group0);
    EXPECT_EQ(window.DiIn[1], c.group1);
    EXPECT_EQ(window.DiIn[2], 77);
    EXPECT_EQ(captions.lblDI, c.lblDI);
    EXPECT_EQ(captions.lblDI_0, c.lblDI_0);
    EXPECT_EQ(captions.lblBit, bitNumberLine);
    EXPECT_EQ(captions.lblDI_1, c.lblDI_1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DigitalInputTest,
    ::testing::Values(
        InputCase{"WorkedExample", 165, 15, "A5  F",
                  "A5      1   0   1   0   0   1   0   1",
                  "F      0   0   0   0   1   1   1   1"},
        InputCase{"Zero", 0, 0, "0  0",
                  "0      0   0   0   0   0   0   0   0",
                  "0      0   0   0   0   0   0   0   0"},
        // Bits above 7 show in hex only.
        InputCase{"BitsAboveSeven", 421, 256, "1A5  100",
                  "1A5      1   0   1   0   0   1   0   1",
                  "100      0   0   0   0   0   0   0   0"},
        InputCase{"NegativeIsTwosComplement", -1, -32768, "FFFF  8000",
                  "FFFF      1   1   1   1   1   1   1   1",
                  "8000      0   0   0   0   0   0   0   0"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DigitalInput, EveryRunReadsAfreshAndWritesTheBitLineAgain)
{
    FakeCard card;
    DllDef::WindowState window;
    card.inputGroup0 = 0xA5;
    readDigitalInputs(window, card);
    card.inputGroup0 = 0x0F;
    const DigitalInputCaptions second = readDigitalInputs(window, card);

    EXPECT_EQ(card.callsOf("Qal_DI").size(), 2u);
    EXPECT_EQ(second.lblDI_0, "F      0   0   0   0   1   1   1   1");
    EXPECT_EQ(second.lblBit, bitNumberLine);
}
