// The digital output panel: what each handler sends through the card, what it writes
// back, and that a box out of range stops the command before anything is sent.
#include "dio/DigitalOutput.h"

#include "common/NumberText.h"
#include "support/FakeCard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Calls = std::vector<FakeCard::Call>;

std::string caseName(const auto& info) { return std::string(info.param.name); }

// DoOut entries 1 to 8 are not the panel's; they are filled so a stray write shows.
DllDef::WindowState windowWithMarkedDoOut()
{
    DllDef::WindowState window;
    for (size_t i = 0; i < window.DoOut.size(); ++i) {
        window.DoOut[i] = static_cast<int16_t>(100 + i);
    }
    return window;
}

// --- Byte output ---------------------------------------------------------

struct ByteCase {
    const char* name;
    const char* txtswChn;
    const char* txtSWO_0;
    int16_t group;  // sent to Qal_DO
    int16_t byte;   // sent to Qal_DO and kept in DoOut[0]
};

void PrintTo(const ByteCase& c, std::ostream* out) { *out << c.name; }

}  // namespace

class ByteOutputTest : public ::testing::TestWithParam<ByteCase> {};

TEST_P(ByteOutputTest, SendsGroupAndLowByte)
{
    const ByteCase& c = GetParam();
    FakeCard card;
    DllDef::WindowState window = windowWithMarkedDoOut();
    const DllDef::WindowState before = window;

    const OutputOutcome outcome = byteOutput(window, card, c.txtswChn, c.txtSWO_0);

    EXPECT_EQ(card.calls, (Calls{{"Qal_DO", {c.group, c.byte}}}));
    EXPECT_EQ(window.DoOut[0], c.byte);
    for (size_t i = 1; i < window.DoOut.size(); ++i) EXPECT_EQ(window.DoOut[i], before.DoOut[i]);
    // Neither byte-mode box is rewritten, and the bit-value box is none of its business.
    EXPECT_FALSE(outcome.txtDOValue);
    EXPECT_FALSE(outcome.rangeError);
}

INSTANTIATE_TEST_SUITE_P(
    Group, ByteOutputTest,
    ::testing::Values(
        ByteCase{"AboveOneSendsOne", "5", "00", 1, 0},
        ByteCase{"OneAndAHalfRoundsToTwoSendsOne", "1.5", "00", 1, 0},
        ByteCase{"HalfRoundsToZero", "0.5", "00", 0, 0},
        ByteCase{"NegativeGoesUnchanged", "-1", "00", -1, 0},
        ByteCase{"NegativeHalfRoundsToEven", "-2.5", "00", -2, 0},
        ByteCase{"EmptySendsZero", "", "00", 0, 0},
        ByteCase{"LetterSendsZero", "x", "00", 0, 0},
        ByteCase{"LargestSixteenBitSendsOne", "32767", "00", 1, 0},
        ByteCase{"BlanksIgnored", " 1 ", "00", 1, 0}),
    [](const auto& info) { return caseName(info); });

INSTANTIATE_TEST_SUITE_P(
    Byte, ByteOutputTest,
    ::testing::Values(
        ByteCase{"UpperCase", "0", "A5", 0, 165},
        ByteCase{"LowerCase", "0", "a5", 0, 165},
        ByteCase{"ThreeDigitsKeepLastTwo", "0", "1FF", 0, 255},
        ByteCase{"SixteenBitMinusOne", "0", "FFFF", 0, 255},
        ByteCase{"EightDigits", "1", "FFFFFFFF", 1, 255},
        ByteCase{"EightDigitsLowByte", "1", "12345678", 1, 0x78},
        ByteCase{"StopsAtG", "0", "12G", 0, 18},
        ByteCase{"StopsAtX", "0", "0x1F", 0, 0},
        ByteCase{"StartsWithOtherCharacter", "0", "-5", 0, 0},
        ByteCase{"Empty", "0", "", 0, 0},
        ByteCase{"BlanksIgnored", "0", " A 5 ", 0, 165}),
    [](const auto& info) { return caseName(info); });

// --- Bit output ----------------------------------------------------------

namespace {

struct BitCase {
    const char* name;
    const char* txtDOValue;
    const char* txtDOChn;
    int16_t bitIndex;  // sent to Qal_DOBit, 0-based
    int16_t value;     // sent to Qal_DOBit and written back as " 0" or " 1"
};

void PrintTo(const BitCase& c, std::ostream* out) { *out << c.name; }

}  // namespace

class BitOutputTest : public ::testing::TestWithParam<BitCase> {};

TEST_P(BitOutputTest, SendsIndexAndValueAndRewritesTheValueBox)
{
    const BitCase& c = GetParam();
    FakeCard card;

    const OutputOutcome outcome = bitOutput(card, c.txtDOValue, c.txtDOChn);

    EXPECT_EQ(card.calls, (Calls{{"Qal_DOBit", {c.bitIndex, c.value}}}));
    EXPECT_EQ(outcome.txtDOValue, NumberText::leadingSpaceDecimal(c.value));
    EXPECT_FALSE(outcome.rangeError);
}

INSTANTIATE_TEST_SUITE_P(
    Value, BitOutputTest,
    ::testing::Values(
        BitCase{"FiveIsOne", "5", "1", 0, 1},
        BitCase{"NegativeIsOne", "-2", "1", 0, 1},
        BitCase{"BelowHalfIsZero", "0.4", "1", 0, 0},
        BitCase{"HalfRoundsToZero", "0.5", "1", 0, 0},
        BitCase{"AboveHalfIsOne", "0.6", "1", 0, 1},
        BitCase{"OneAndAHalfIsOne", "1.5", "1", 0, 1},
        BitCase{"EmptyIsZero", "", "1", 0, 0},
        BitCase{"LetterIsZero", "x", "1", 0, 0},
        BitCase{"RewrittenTextReadsBack", " 1", "1", 0, 1}),
    [](const auto& info) { return caseName(info); });

INSTANTIATE_TEST_SUITE_P(
    Number, BitOutputTest,
    ::testing::Values(
        BitCase{"SixteenIsIndexFifteen", "1", "16", 15, 1},
        BitCase{"ZeroIsIndexZero", "1", "0", 0, 1},
        BitCase{"NegativeIsIndexZero", "1", "-3", 0, 1},
        BitCase{"EmptyIsIndexZero", "1", "", 0, 1},
        BitCase{"LeadingSpaceDecimal", "0", " 8", 7, 0},
        // The bit-number edit never leaves such a text, but the driver still gets 0..15.
        BitCase{"AboveSixteenStaysAValidIndex", "1", "20", 15, 1}),
    [](const auto& info) { return caseName(info); });

// --- Boxes out of range --------------------------------------------------

namespace {

struct RangeCase {
    const char* name;
    const char* first;   // txtswChn or txtDOValue
    const char* second;  // txtSWO_0 or txtDOChn
    const char* box;     // the box the message names
    const char* boxName; // and its design name
};

void PrintTo(const RangeCase& c, std::ostream* out) { *out << c.name; }

}  // namespace

class ByteOutputRangeTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(ByteOutputRangeTest, SendsNothingKeepsDoOutAndNamesTheBox)
{
    const RangeCase& c = GetParam();
    FakeCard card;
    DllDef::WindowState window = windowWithMarkedDoOut();
    const DllDef::WindowState before = window;

    const OutputOutcome outcome = byteOutput(window, card, c.first, c.second);

    EXPECT_TRUE(card.calls.empty());
    EXPECT_EQ(window.DoOut, before.DoOut);
    EXPECT_FALSE(outcome.txtDOValue);
    ASSERT_TRUE(outcome.rangeError);
    EXPECT_EQ(*outcome.rangeError, std::string("“") + c.box + "”中的数值超出范围，未输出。");
    EXPECT_EQ(outcome.refusedBox, c.boxName);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ByteOutputRangeTest,
    ::testing::Values(
        RangeCase{"GroupAboveInt16", "32768", "A5", "通道组（0 或1）", "txtswChn"},
        RangeCase{"GroupRoundsAboveInt16", "32767.5", "A5", "通道组（0 或1）", "txtswChn"},
        RangeCase{"GroupBelowInt16", "-32769", "A5", "通道组（0 或1）", "txtswChn"},
        RangeCase{"GroupBeyondDouble", "1E400", "A5", "通道组（0 或1）", "txtswChn"},
        RangeCase{"ByteNineDigits", "0", "123456789", "开关量输出值(hex)", "txtSWO_0"},
        // A good group does not let a bad byte through, nor into DoOut.
        RangeCase{"ByteNineDigitsGroupOne", "1", "FFFFFFFFF", "开关量输出值(hex)", "txtSWO_0"},
        RangeCase{"BothBadNamesTheFirst", "1E400", "123456789", "通道组（0 或1）", "txtswChn"}),
    [](const auto& info) { return caseName(info); });

class BitOutputRangeTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(BitOutputRangeTest, SendsNothingRewritesNothingAndNamesTheBox)
{
    const RangeCase& c = GetParam();
    FakeCard card;

    const OutputOutcome outcome = bitOutput(card, c.first, c.second);

    EXPECT_TRUE(card.calls.empty());
    EXPECT_FALSE(outcome.txtDOValue);
    ASSERT_TRUE(outcome.rangeError);
    EXPECT_EQ(*outcome.rangeError, std::string("“") + c.box + "”中的数值超出范围，未输出。");
    EXPECT_EQ(outcome.refusedBox, c.boxName);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BitOutputRangeTest,
    ::testing::Values(
        RangeCase{"ValueAboveInt16", "40000", "1", "开关量输出值(0 /1)", "txtDOValue"},
        RangeCase{"ValueBeyondDouble", "-1E400", "1", "开关量输出值(0 /1)", "txtDOValue"},
        RangeCase{"NumberAboveInt16", "1", "1E10", "通道组数(1-16)", "txtDOChn"},
        RangeCase{"NumberBelowInt16", "0", "-32768.6", "通道组数(1-16)", "txtDOChn"}),
    [](const auto& info) { return caseName(info); });

// --- Bit-number box and up-down control ------------------------------------

namespace {

struct EditCase {
    const char* name;
    const char* txtDOChn;
    int32_t bitNumber;  // the up-down's new value; the box reads it in leading-space decimal
};

void PrintTo(const EditCase& c, std::ostream* out) { *out << c.name; }

}  // namespace

class BitNumberEditTest : public ::testing::TestWithParam<EditCase> {};

TEST_P(BitNumberEditTest, ClampsToOneToSixteen)
{
    const EditCase& c = GetParam();
    const BitNumberEdit edit = bitNumberEdit(c.txtDOChn);
    EXPECT_EQ(edit.upDownValue, c.bitNumber);
    EXPECT_EQ(edit.txtDOChn, " " + std::to_string(c.bitNumber));
}

// Whatever was typed, the rewritten text and the up-down value are a fixed point: editing
// the box's new text, or following the up-down's new value, writes that same text again,
// so the chain of change notifications stops whether or not the toolkit reports
// programmatic changes.
TEST_P(BitNumberEditTest, ItsOwnTextAndTheUpDownLeadBackToIt)
{
    const BitNumberEdit edit = bitNumberEdit(GetParam().txtDOChn);
    const BitNumberEdit again = bitNumberEdit(edit.txtDOChn);
    EXPECT_EQ(again.txtDOChn, edit.txtDOChn);
    EXPECT_EQ(again.upDownValue, edit.upDownValue);
    EXPECT_EQ(upDownFollow(edit.upDownValue), edit.txtDOChn);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BitNumberEditTest,
    ::testing::Values(
        EditCase{"AboveSixteen", "20", 16},
        EditCase{"Sixteen", "16", 16},
        EditCase{"Zero", "0", 1},
        EditCase{"Negative", "-3", 1},
        EditCase{"Letter", "x", 1},
        EditCase{"Empty", "", 1},
        EditCase{"OwnText", " 5", 5},
        EditCase{"HalfToEvenUp", "7.5", 8},
        EditCase{"HalfToEvenDown", "8.5", 8},
        EditCase{"HalfBelowOne", "0.5", 1},
        // Beyond the 16-bit range the box clamps the same way instead of refusing.
        EditCase{"RoundsAboveInt16", "32767.5", 16},
        EditCase{"HugeNumber", "99999999", 16},
        EditCase{"HugeNegative", "-99999999", 1},
        EditCase{"BeyondDouble", "1E400", 16},
        EditCase{"BeyondDoubleNegative", "-1E400", 1},
        EditCase{"HexMinusOne", "&HFFFF", 1},
        EditCase{"HexNineDigits", "&H123456789", 16}),
    [](const auto& info) { return caseName(info); });

TEST(UpDownFollow, WritesTheValueAsLeadingSpaceDecimal)
{
    EXPECT_EQ(upDownFollow(1), " 1");
    EXPECT_EQ(upDownFollow(16), " 16");
}

// --- Bit-value toggle --------------------------------------------------------

namespace {

struct ToggleCase {
    const char* name;
    const char* txtDOValue;
    const char* toggled;
};

void PrintTo(const ToggleCase& c, std::ostream* out) { *out << c.name; }

}  // namespace

class BitValueToggleTest : public ::testing::TestWithParam<ToggleCase> {};

TEST_P(BitValueToggleTest, ExactlyZeroGivesOneAnythingElseZero)
{
    EXPECT_EQ(bitValueToggle(GetParam().txtDOValue), GetParam().toggled);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BitValueToggleTest,
    ::testing::Values(
        ToggleCase{"Zero", "0", " 1"},
        ToggleCase{"RewrittenZero", " 0", " 1"},
        ToggleCase{"NegativeZero", "-0", " 1"},
        ToggleCase{"ZeroPointZero", "0.0", " 1"},
        ToggleCase{"Letter", "x", " 1"},
        ToggleCase{"Empty", "", " 1"},
        ToggleCase{"One", "1", " 0"},
        ToggleCase{"RewrittenOne", " 1", " 0"},
        // Not rounded first: 0.4 is not 0.
        ToggleCase{"BelowHalf", "0.4", " 0"},
        ToggleCase{"MinusOne", "-1", " 0"},
        ToggleCase{"BeyondDouble", "1E400", " 0"}),
    [](const auto& info) { return caseName(info); });

TEST(BitValueToggle, RepeatedDoubleClicksAlternate)
{
    std::string text = "0";
    std::vector<std::string> seen;
    for (int click = 0; click < 4; ++click) {
        text = bitValueToggle(text);
        seen.push_back(text);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{" 1", " 0", " 1", " 0"}));
}
