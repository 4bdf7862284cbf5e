// Opening a library on first use: the function found is the library's own, and a library
// or a function that can't be had ends the process with a message naming it.
#include "common/LibraryOnFirstUse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

TEST(LibraryOnFirstUseTest, FindsTheLibrarysFunction)
{
    const auto cosine = LibraryOnFirstUse::resolve<double (*)(double)>("libm.so.6", "cos");
    ASSERT_NE(cosine, nullptr);
    EXPECT_EQ(cosine(0.5), std::cos(0.5));
    // A second call finds the library already mapped, and the same function.
    EXPECT_EQ(LibraryOnFirstUse::resolve<double (*)(double)>("libm.so.6", "cos"), cosine);
}

struct MissingCase {
    const char* name;
    const char* soname;
    const char* function;
    const char* message;  // what stderr must say, a regular expression
};

void PrintTo(const MissingCase& c, std::ostream* out) { *out << c.name; }

class LibraryOnFirstUseMissingTest : public ::testing::TestWithParam<MissingCase> {};

TEST_P(LibraryOnFirstUseMissingTest, EndsTheProcessNamingWhatIsMissing)
{
    const MissingCase& c = GetParam();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(LibraryOnFirstUse::function(c.soname, c.function), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LibraryOnFirstUseMissingTest,
    ::testing::Values(
        MissingCase{"NoSuchLibrary", "libqal4410-none.so.9", "anything",
                    "libqal4410-none\\.so\\.9 could not be loaded: .*libqal4410-none\\.so\\.9"},
        MissingCase{"NoSuchFunction", "libm.so.6", "qal4410_no_such_function",
                    "libm\\.so\\.6 lacks a function: .*qal4410_no_such_function"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
