// The simulated card's digital I/O, loaded as the program loads it: outputs read back
// through the loopback plug by byte and by bit, out-of-range writes ignored, the
// input table's bounds, and the counting pattern.
#include "LoadedSimCard.h"

#include <algorithm>
#include <array>
#include <functional>

namespace {

class SimCardDigitalIo : public LoadedSimCard {
protected:
    // Both input groups as Qal_DI leaves them in a table like the program's DiIn.
    std::array<int16_t, 2> readInputs()
    {
        std::array<int16_t, 129> diIn{};
        card->Qal_DI(2, diIn.data());
        return {diIn[0], diIn[1]};
    }
};

struct OutputCase {
    const char* name;
    std::function<void(CardDriver&)> write;
    std::array<int16_t, 2> expectedInputs;
};

void PrintTo(const OutputCase& row, std::ostream* out) { *out << row.name; }

class SimCardLoopback : public SimCardDigitalIo, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(SimCardLoopback, InputsReadBackTheOutputs)
{
    GetParam().write(*card);
    EXPECT_EQ(readInputs(), GetParam().expectedInputs);
}

using Inputs = std::array<int16_t, 2>;

INSTANTIATE_TEST_SUITE_P(
    Rows, SimCardLoopback,
    ::testing::Values(
        OutputCase{"NothingWrittenReadsZero", [](CardDriver&) {}, Inputs{0, 0}},
        OutputCase{"ByteToGroup0", [](CardDriver& c) { c.Qal_DO(0, 0xA5); }, Inputs{0xA5, 0}},
        OutputCase{"ByteToGroup1", [](CardDriver& c) { c.Qal_DO(1, 0x0F); }, Inputs{0, 0x0F}},
        OutputCase{"OnlyTheLowEightBits", [](CardDriver& c) { c.Qal_DO(0, 0x1FF); },
                   Inputs{0xFF, 0}},
        OutputCase{"Group2IsIgnored", [](CardDriver& c) { c.Qal_DO(2, 0x55); }, Inputs{0, 0}},
        OutputCase{"NegativeGroupIsIgnored", [](CardDriver& c) { c.Qal_DO(-1, 0x55); },
                   Inputs{0, 0}},
        OutputCase{"Bit0IsGroup0Bit0", [](CardDriver& c) { c.Qal_DOBit(0, 1); }, Inputs{1, 0}},
        OutputCase{"Bit7IsGroup0Bit7", [](CardDriver& c) { c.Qal_DOBit(7, 1); },
                   Inputs{0x80, 0}},
        OutputCase{"Bit8IsGroup1Bit0", [](CardDriver& c) { c.Qal_DOBit(8, 1); }, Inputs{0, 1}},
        OutputCase{"Bit15IsGroup1Bit7", [](CardDriver& c) { c.Qal_DOBit(15, 1); },
                   Inputs{0, 0x80}},
        OutputCase{"Bit16IsIgnored", [](CardDriver& c) { c.Qal_DOBit(16, 1); }, Inputs{0, 0}},
        OutputCase{"NegativeBitIsIgnored", [](CardDriver& c) { c.Qal_DOBit(-1, 1); },
                   Inputs{0, 0}},
        OutputCase{"ClearingABitKeepsTheOthers",
                   [](CardDriver& c) {
                       c.Qal_DO(0, 0xFF);
                       c.Qal_DO(1, 0xFF);
                       c.Qal_DOBit(3, 0);
                       c.Qal_DOBit(12, 0);
                   },
                   Inputs{0xF7, 0xEF}},
        OutputCase{"ByteAfterBitsReplacesTheGroup",
                   [](CardDriver& c) {
                       c.Qal_DOBit(0, 1);
                       c.Qal_DOBit(9, 1);
                       c.Qal_DO(0, 0x30);
                   },
                   Inputs{0x30, 0x02}},
        OutputCase{"IgnoredWritesChangeNothing",
                   [](CardDriver& c) {
                       c.Qal_DO(0, 0x3C);
                       c.Qal_DO(5, 0xFF);
                       c.Qal_DOBit(20, 0);
                   },
                   Inputs{0x3C, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimCardDigitalIo, OutputsHoldAcrossAStartOfAcquisition)
{
    card->Qal_DO(1, 0x42);
    startAsTheProgramDoes();
    card->StopIntr();
    EXPECT_EQ(readInputs(), (Inputs{0, 0x42}));
}

TEST_F(SimCardDigitalIo, InputReadFillsEntriesZeroAndOneOnly)
{
    card->Qal_DO(0, 0x11);
    card->Qal_DO(1, 0x22);
    constexpr int16_t untouched = 0x7777;
    std::array<int16_t, 129> diIn;
    diIn.fill(untouched);
    EXPECT_EQ(card->Qal_DI(2, diIn.data()), 2);
    EXPECT_EQ(diIn[0], 0x11);
    EXPECT_EQ(diIn[1], 0x22);
    EXPECT_TRUE(std::all_of(diIn.begin() + 2, diIn.end(), [](int16_t e) { return e == untouched; }));

    diIn.fill(untouched);
    EXPECT_EQ(card->Qal_DI(1, diIn.data()), 1) << "one group asked for, one filled";
    EXPECT_EQ(diIn[1], untouched);
    EXPECT_EQ(card->Qal_DI(0, diIn.data()), 0);
    EXPECT_EQ(card->Qal_DI(2, nullptr), 0);
}

TEST_F(SimCardDigitalIo, CountingPatternMovesOnEveryRead)
{
    restartWith({{"QALSIM_INPUTS", "count"}});
    card->Qal_DO(0, 0xA5);  // no effect on a counting pattern
    EXPECT_EQ(readInputs(), (Inputs{0, 255}));
    EXPECT_EQ(readInputs(), (Inputs{1, 254}));
    EXPECT_EQ(readInputs(), (Inputs{2, 253}));
    for (int read = 3; read < 256; ++read) readInputs();
    EXPECT_EQ(readInputs(), (Inputs{0, 255})) << "an 8-bit count wraps";
}

}  // namespace
