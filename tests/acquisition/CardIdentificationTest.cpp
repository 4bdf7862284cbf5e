// Card identification: starting state, the card query, the card line and the scale.
#include "acquisition/CardIdentification.h"
#include "support/FakeCard.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

struct CardCase {
    const char* name;
    std::vector<uint8_t> record;  // bytes 0..4 as IOCtl leaves them; empty: untouched
    const char* cardLine;
    int32_t codeSpan;
    int32_t codeOffset;
};

void PrintTo(const CardCase& c, std::ostream* out) { *out << c.name; }

class CardLineTest : public ::testing::TestWithParam<CardCase> {};

TEST_P(CardLineTest, BuildsTheCardLineAndFixesTheScale)
{
    const CardCase& c = GetParam();
    FakeCard card;
    card.cardRecord = c.record;
    DllDef::ModuleState module;
    DllDef::WindowState window;

    EXPECT_EQ(identifyCard(module, window, card), c.cardLine);
    EXPECT_EQ(window.CodeSpan, c.codeSpan);
    EXPECT_EQ(window.CodeOffset, c.codeOffset);
}

INSTANTIATE_TEST_SUITE_P(
    Records, CardLineTest,
    ::testing::Values(
        CardCase{"WorkedExample12Bit", {12, 34, 10, 12, 2},
                 "卡名: 12 34 类型: 2  速度: 100K  精度: 12位", 4096, 2048},
        CardCase{"SixteenBit", {1, 2, 25, 16, 3},
                 "卡名: 1 2 类型: 3  速度: 250K  精度: 16位", 65536, 32768},
        CardCase{"ZeroByteShowsSpaceZero", {0, 7, 10, 12, 0},
                 "卡名: 0 7 类型: 0  速度: 100K  精度: 12位", 4096, 2048},
        CardCase{"FastestSpeedByte", {12, 34, 255, 16, 2},
                 "卡名: 12 34 类型: 2  速度: 2550K  精度: 16位", 65536, 32768},
        CardCase{"UnknownResolutionLeavesScaleAtZero", {12, 34, 10, 14, 2},
                 "卡名: 12 34 类型: 2  速度: 100K  精度: 14位", 0, 0},
        CardCase{"UntouchedRecord", {},
                 "卡名: 0 0 类型: 0  速度: 0K  精度: 0位", 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CardIdentification, PutsTheStateIntoItsStartingConditionAndAsksForTheRecord)
{
    FakeCard card;
    card.cardRecord = {12, 34, 10, 12, 2};
    DllDef::ModuleState module;
    module.BlockCount = 5;
    module.RingPos = 9600;
    DllDef::WindowState window;
    window.BlocksReceived = 17;

    identifyCard(module, window, card);

    EXPECT_EQ(module.BlockCount, 20);
    EXPECT_EQ(module.RingPos, 0);
    EXPECT_EQ(window.BlocksReceived, 0);
    EXPECT_EQ(window.VoltSpan, 10.0f);
    EXPECT_EQ(card.lastQuery, (std::vector<uint8_t>{70, 64, 0}));
    EXPECT_EQ(card.calls, (std::vector<FakeCard::Call>{{"IOCtl", {100, 1, 100, 1}}}));
    // The settings and buffers wait for the first start.
    EXPECT_EQ(module.ChannelCount, 0);
    EXPECT_TRUE(module.BlockBuf.empty());
    EXPECT_TRUE(module.RingBuf.empty());
}

TEST(CardIdentification, UnknownResolutionKeepsTheScaleItHad)
{
    FakeCard card;
    card.cardRecord = {1, 1, 1, 8, 1};
    DllDef::ModuleState module;
    DllDef::WindowState window;
    window.CodeSpan = 4096;
    window.CodeOffset = 2048;

    identifyCard(module, window, card);

    EXPECT_EQ(window.CodeSpan, 4096);
    EXPECT_EQ(window.CodeOffset, 2048);
}

}  // namespace
