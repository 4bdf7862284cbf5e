// A stretch of a ring read in two pieces: indexing and parts across the seam.
#include "waveform/CodeRun.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

std::vector<uint16_t> codesOf(const CodeRun& run)
{
    std::vector<uint16_t> codes;
    for (size_t scan = 0; scan < run.size(); ++scan) codes.push_back(run[scan]);
    return codes;
}

TEST(CodeRun, PartsAcrossTheSeamReadTheSameCodesAsTheWhole)
{
    const std::array<uint16_t, 3> older{1, 2, 3};
    const std::array<uint16_t, 4> newer{4, 5, 6, 7};
    const CodeRun run{older, newer};
    ASSERT_EQ(codesOf(run), (std::vector<uint16_t>{1, 2, 3, 4, 5, 6, 7}));

    struct Case {
        size_t first, count;
        std::vector<uint16_t> codes;
    };
    const Case cases[] = {
        {0, 2, {1, 2}},          // inside the older piece
        {2, 3, {3, 4, 5}},       // across the seam
        {3, 4, {4, 5, 6, 7}},    // the newer piece alone
        {5, 10, {6, 7}},         // clipped at the end
        {9, 1, {}},              // past the end
        {0, 7, {1, 2, 3, 4, 5, 6, 7}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(codesOf(run.part(c.first, c.count)), c.codes) << c.first << "+" << c.count;
    }
}

}  // namespace
