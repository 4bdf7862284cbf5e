// Reading a command line against an option table: every form an option may take, every
// usage error in its exact words, and the help lines' columns.
#include "common/OptionTable.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

enum class Id { Output, Quiet, Trigger };

constexpr OptionTable::Option<Id> table[] = {
    {Id::Output, "output", 'o', "FILE", "write to FILE"},
    {Id::Quiet, "quiet", 'q', nullptr, "no progress line"},
    {Id::Trigger, "trigger", 0, "CH:SLOPE:LEVEL", "wait for the trigger"},
};

struct ReadCase {
    const char* name;
    std::vector<const char*> arguments;
    std::string words;  // each word read: "output=a" for an option, "'x'" for no option
    std::string error;
};

void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

std::string wordsText(const OptionTable::Reading<Id>& reading)
{
    std::string text;
    for (const auto& word : reading.words) {
        if (!text.empty()) text += ' ';
        text += word.option ? std::string(word.option->longName) + "=" + word.text : "'" + word.text + "'";
    }
    return text;
}

class OptionTableReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(OptionTableReadTest, ReadsEachWordOrNamesTheSlip)
{
    const ReadCase& c = GetParam();
    const OptionTable::Reading<Id> reading = OptionTable::read<Id>(table, c.arguments);
    EXPECT_EQ(wordsText(reading), c.words);
    EXPECT_EQ(reading.error, c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OptionTableReadTest,
    ::testing::Values(
        ReadCase{"Nothing", {}, "", ""},
        ReadCase{"LongWithSeparateArgument", {"--output", "a.csv"}, "output=a.csv", ""},
        ReadCase{"LongWithEquals", {"--output=a.csv"}, "output=a.csv", ""},
        ReadCase{"LongWithEmptyEquals", {"--output="}, "output=", ""},
        ReadCase{"ShortWithSeparateArgument", {"-o", "a.csv"}, "output=a.csv", ""},
        ReadCase{"ShortWithJoinedArgument", {"-oa.csv"}, "output=a.csv", ""},
        ReadCase{"ArgumentThatLooksLikeAnOption", {"-o", "-q"}, "output=-q", ""},
        ReadCase{"Flags", {"-q", "--quiet"}, "quiet= quiet=", ""},
        ReadCase{"WordsThatAreNoOptions", {"run.csv", "-", "--"}, "'run.csv' '-' '--'", ""},
        ReadCase{"UnknownLong", {"-q", "--bogus", "-q"}, "quiet=", "unknown option --bogus"},
        ReadCase{"UnknownLongWithValue", {"--bogus=1"}, "", "unknown option --bogus"},
        ReadCase{"DashesAndEquals", {"--=x"}, "", "unknown option --"},
        ReadCase{"UnknownShort", {"-z"}, "", "unknown option -z"},
        ReadCase{"FlagWithValue", {"--quiet=yes"}, "", "--quiet takes no argument"},
        ReadCase{"ShortFlagsTogether", {"-qq"}, "", "unknown option -qq (write each option on its own)"},
        ReadCase{"MissingArgumentLong", {"--trigger"}, "", "--trigger needs an argument CH:SLOPE:LEVEL"},
        ReadCase{"MissingArgumentShort", {"-q", "-o"}, "quiet=", "--output needs an argument FILE"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OptionTableHelpTest, NamesPaddedToOneColumnAndLongOnesOnALineOfTheirOwn)
{
    EXPECT_EQ(OptionTable::helpLines<Id>(table),
              "  -o, --output FILE         write to FILE\n"
              "  -q, --quiet               no progress line\n"
              "      --trigger CH:SLOPE:LEVEL\n"
              "                            wait for the trigger\n");
}

struct NumberCase {
    const char* name;
    const char* text;
    std::optional<int> number;
};

void PrintTo(const NumberCase& c, std::ostream* out) { *out << c.name; }

class OptionTableNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(OptionTableNumberTest, TakesTheWholeTextOrNothing)
{
    EXPECT_EQ(OptionTable::wholeNumber<int>(GetParam().text), GetParam().number);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OptionTableNumberTest,
    ::testing::Values(NumberCase{"Plain", "300", 300}, NumberCase{"Negative", "-5", -5},
                      NumberCase{"Empty", "", std::nullopt}, NumberCase{"TrailingText", "30s", std::nullopt},
                      NumberCase{"LeadingSpace", " 3", std::nullopt},
                      NumberCase{"TooLarge", "99999999999", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct WithinCase {
    const char* name;
    const char* text;
    double least, most;
    std::optional<double> number;
};

void PrintTo(const WithinCase& c, std::ostream* out) { *out << c.name; }

class OptionTableWithinTest : public ::testing::TestWithParam<WithinCase> {};

TEST_P(OptionTableWithinTest, TakesANumberFromTheLeastToTheMostBothIncluded)
{
    const WithinCase& c = GetParam();
    EXPECT_EQ(OptionTable::numberWithin(c.text, c.least, c.most), c.number);
}

constexpr double Largest = std::numeric_limits<double>::max();

INSTANTIATE_TEST_SUITE_P(
    Cases, OptionTableWithinTest,
    ::testing::Values(WithinCase{"Inside", "2.5", 0.0, 10.0, 2.5},
                      WithinCase{"TheLeast", "0", 0.0, 10.0, 0.0},
                      WithinCase{"TheMost", "10", 0.0, 10.0, 10.0},
                      WithinCase{"BelowTheLeast", "-0.5", 0.0, 10.0, std::nullopt},
                      WithinCase{"AboveTheMost", "10.5", 0.0, 10.0, std::nullopt},
                      WithinCase{"NotANumber", "nan", -Largest, Largest, std::nullopt},
                      WithinCase{"Infinite", "inf", -Largest, Largest, std::nullopt},
                      WithinCase{"MinusInfinite", "-inf", -Largest, Largest, std::nullopt},
                      WithinCase{"TrailingText", "2.5V", 0.0, 10.0, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OptionTableWithinTest, AWholeNumberOnlyFromTheLeastByDefault)
{
    EXPECT_EQ(OptionTable::numberWithin<int>("1", 1), 1);
    EXPECT_EQ(OptionTable::numberWithin<int>("0", 1), std::nullopt);
    EXPECT_EQ(OptionTable::numberWithin<int>("2147483647", 1), 2147483647);
}

TEST(OptionTableArgumentErrorTest, NamesTheOptionTheArgumentAndWhatItTakes)
{
    EXPECT_EQ(OptionTable::argumentError(table[0], "", "a file name"), "--output: '' is not a file name");
    EXPECT_EQ(OptionTable::argumentError(table[2], "0:up", "a trigger"), "--trigger: '0:up' is not a trigger");
}

}  // namespace
