// The recording window's view rules as tables: its spans from a few scans to the whole
// file, zoom about the pointer, pans and jumps held within the file, cursors on screen.
#include "recording/RecordingView.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct SpanRow {
    const char* name;
    double rate;
    uint64_t scans;
    double shortest;
    double longest;
    size_t steps;
};

void PrintTo(const SpanRow& row, std::ostream* out) { *out << row.name; }

const SpanRow spanRows[] = {
    // 10 scans at 20 kHz are 0.5 ms; 120 s need the 200 s step.
    {"TwoMinutesAt20kHz", 20000.0, 2'400'000, 0.0005, 200.0, 18},
    // An hour: 3600 s needs 5000 s.
    {"AnHourAt20kHz", 20000.0, 72'000'000, 0.0005, 5000.0, 22},
    // A file exactly one step long ends at that step.
    {"ExactlyTenSeconds", 20000.0, 200'000, 0.0005, 10.0, 14},
    // A few scans: a single screen of the shortest step.
    {"FiveScans", 1000.0, 5, 0.01, 0.01, 1},
};

class RecordingViewSpans : public ::testing::TestWithParam<SpanRow> {};

TEST_P(RecordingViewSpans, RunInOneTwoFiveStepsFromTenScansToTheWholeFile)
{
    const SpanRow& row = GetParam();
    const RecordingView view(row.rate, row.scans);
    const auto& spans = view.spans();
    ASSERT_EQ(spans.size(), row.steps);
    EXPECT_DOUBLE_EQ(spans.front(), row.shortest);
    EXPECT_DOUBLE_EQ(spans.back(), row.longest);
    for (size_t step = 1; step < spans.size(); ++step) {
        const double ratio = spans[step] / spans[step - 1];
        EXPECT_TRUE(std::abs(ratio - 2.0) < 1e-9 || std::abs(ratio - 2.5) < 1e-9) << step;
    }
    // It opens on the whole file.
    EXPECT_EQ(view.spanStep(), static_cast<int>(spans.size()) - 1);
    EXPECT_EQ(view.firstScan(), 0u);
    EXPECT_GE(view.viewScans(), row.scans);
}

INSTANTIATE_TEST_SUITE_P(Rows, RecordingViewSpans, ::testing::ValuesIn(spanRows),
                         [](const auto& info) { return std::string(info.param.name); });

// 100 s at 1 kHz: 100 000 scans; the spans go 10 ms (10 scans) ... 100 s.
constexpr double Rate = 1000.0;
constexpr uint64_t Scans = 100'000;

struct ActRow {
    const char* name;
    void (*act)(RecordingView& view);
    uint64_t first;  // expected
    uint64_t screen;
};

void PrintTo(const ActRow& row, std::ostream* out) { *out << row.name; }

// Every act starts from 1 s a screen (1000 scans) at scan 50 000.
const ActRow actRows[] = {
    {"ZoomInKeepsTheAnchorAtItsPlace", [](RecordingView& v) { v.zoom(1, 50'250); }, 50'125, 500},
    {"ZoomOutKeepsTheAnchorAtItsPlace", [](RecordingView& v) { v.zoom(-1, 50'500); }, 49'500, 2000},
    {"ZoomOutPastTheStartStopsAtScanZero", [](RecordingView& v) { v.zoom(-9, 50'000); }, 0, 100'000},
    {"ZoomInPastTheShortestStaysThere", [](RecordingView& v) { v.zoom(40, 50'000); }, 50'000, 10},
    {"PanLater", [](RecordingView& v) { v.pan(300); }, 50'300, 1000},
    {"PanBeforeTheStartStopsAtIt", [](RecordingView& v) { v.pan(-60'000); }, 0, 1000},
    {"PanPastTheEndShowsTheLastScreen", [](RecordingView& v) { v.pan(60'000); }, 99'000, 1000},
    {"Home", [](RecordingView& v) { v.goToEnd(false); }, 0, 1000},
    {"End", [](RecordingView& v) { v.goToEnd(true); }, 99'000, 1000},
    {"CentreOn", [](RecordingView& v) { v.centreOn(70'000); }, 69'500, 1000},
    {"CentreOnTheLastScanShowsTheLastScreen", [](RecordingView& v) { v.centreOn(99'999); }, 99'000, 1000},
    {"ALongerSpanKeepsTheMiddle", [](RecordingView& v) { v.setSpanStep(v.spanStep() + 1); }, 49'500, 2000},
    {"TheScrollBarsPlace", [](RecordingView& v) { v.setFirstScan(1234); }, 1234, 1000},
};

class RecordingViewActs : public ::testing::TestWithParam<ActRow> {};

TEST_P(RecordingViewActs, MoveTheScreenWithinTheFile)
{
    RecordingView view(Rate, Scans);
    view.setSpanStep(6);  // 10 20 50 100 200 500 1000 ms
    ASSERT_DOUBLE_EQ(view.span(), 1.0);
    view.setFirstScan(50'000);
    GetParam().act(view);
    EXPECT_EQ(view.firstScan(), GetParam().first);
    EXPECT_EQ(view.viewScans(), GetParam().screen);
}

INSTANTIATE_TEST_SUITE_P(Rows, RecordingViewActs, ::testing::ValuesIn(actRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RecordingViewCursors, StandAtAQuarterAndThreeQuartersAndStayOnTheScreen)
{
    RecordingView view(Rate, Scans);
    view.setSpanStep(6);
    view.setFirstScan(10'000);
    EXPECT_FALSE(view.cursors());
    view.setCursorsShown(true);
    ASSERT_TRUE(view.cursors());
    EXPECT_EQ((*view.cursors())[0], 10'250u);
    EXPECT_EQ((*view.cursors())[1], 10'750u);
    // A cursor dragged past the edge stops at it.
    view.setCursor(1, 99'999);
    EXPECT_EQ((*view.cursors())[1], 10'999u);
    // The keys step a cursor, held on the screen.
    view.stepCursor(0, -300);
    EXPECT_EQ((*view.cursors())[0], 10'000u);
    // The screen moves on: both come along, apart in their order, as on the live view.
    view.pan(5000);
    EXPECT_EQ((*view.cursors())[0], 15'250u);
    EXPECT_EQ((*view.cursors())[1], 15'750u);
    view.setCursorsShown(false);
    EXPECT_FALSE(view.cursors());
}

}  // namespace
