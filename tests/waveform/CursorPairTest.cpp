// The two cursors' rules, which the live view and the recording window both keep: where
// they stand when shown, a drag or a key stopped at the screen's edge, and a screen that
// moved bringing them back in their order.
#include "waveform/CursorPair.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// A screen of 1000 scans from scan 10 000; the cursors shown on it stand at 10 250 and 10 750.
constexpr CursorPair::Screen Shown{10'000, 1000};

struct PairRow {
    const char* name;
    std::function<void(CursorPair&)> act;
    int64_t a;  // expected
    int64_t b;
};

void PrintTo(const PairRow& row, std::ostream* out) { *out << row.name; }

const PairRow pairRows[] = {
    {"ShownAtAQuarterAndThreeQuarters", [](CursorPair&) {}, 10'250, 10'750},
    {"ShownAgainStaysPut",
     [](CursorPair& pair) {
         pair.place(0, 10'100, Shown);
         pair.show({50'000, 10});
     },
     10'100, 10'750},
    {"HiddenAndShownAgainOnAnotherScreen",
     [](CursorPair& pair) {
         pair.hide();
         pair.show({0, 100});
     },
     25, 75},
    {"DraggedPastTheRightEdgeStopsAtItsLastScan", [](CursorPair& pair) { pair.place(1, 99'999, Shown); }, 10'250,
     10'999},
    {"DraggedPastTheLeftEdgeStopsAtItsFirstScan", [](CursorPair& pair) { pair.place(1, -5, Shown); }, 10'250,
     10'000},
    {"SteppedByAKey", [](CursorPair& pair) { pair.step(0, -3, Shown); }, 10'247, 10'750},
    {"SteppedPastTheEdge", [](CursorPair& pair) { pair.step(1, 10'000'000, Shown); }, 10'250, 10'999},
    {"AShorterScreenAroundBothKeepsThem", [](CursorPair& pair) { pair.keepOnScreen({10'200, 600}); }, 10'250,
     10'750},
    {"AScreenThatLeftOneBringsItToTheEdge", [](CursorPair& pair) { pair.keepOnScreen({10'500, 1000}); }, 10'500,
     10'750},
    // Both on one edge would hide A under B: they stand apart again, in their order.
    {"AScreenThatLeftBothSpreadsThemInTheirOrder", [](CursorPair& pair) { pair.keepOnScreen({15'000, 1000}); },
     15'250, 15'750},
    {"BLeftOfAStaysLeftOfIt",
     [](CursorPair& pair) {
         pair.place(0, 10'750, Shown);
         pair.place(1, 10'250, Shown);
         pair.keepOnScreen({0, 1000});
     },
     750, 250},
    {"OnOneScanTheyStayTogether",
     [](CursorPair& pair) {
         pair.place(1, 10'250, Shown);
         pair.keepOnScreen({0, 1000});
     },
     999, 999},
};

class CursorPairRules : public ::testing::TestWithParam<PairRow> {};

TEST_P(CursorPairRules, Hold)
{
    const PairRow& row = GetParam();
    CursorPair pair;
    pair.show(Shown);
    row.act(pair);
    ASSERT_TRUE(pair.places());
    EXPECT_EQ(pair.at(0), row.a);
    EXPECT_EQ(pair.at(1), row.b);
}

INSTANTIATE_TEST_SUITE_P(Rows, CursorPairRules, ::testing::ValuesIn(pairRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CursorPairHidden, HasNoPlacesAndStaysHiddenWhenTheScreenMoves)
{
    CursorPair pair;
    EXPECT_FALSE(pair.shown());
    EXPECT_FALSE(pair.places());
    pair.keepOnScreen(Shown);
    EXPECT_FALSE(pair.places());
    // A drag or a key shows both, the other at its place.
    pair.step(1, 10, Shown);
    ASSERT_TRUE(pair.places());
    EXPECT_EQ(pair.at(0), 10'250);
    EXPECT_EQ(pair.at(1), 10'760);
    pair.hide();
    EXPECT_FALSE(pair.places());
}

}  // namespace
