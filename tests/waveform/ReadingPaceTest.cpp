// When the table of readings measures: one request at a time, the newest view next, live
// ones spaced by the interval, held ones at once.
#include "waveform/ReadingPace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One act on the pace at a time in seconds, and what it should answer.
enum class Act { Ask, AskHeld, Shown, MeasureWaiting };
struct Step {
    Act act;
    double time;
    bool measuresNow;  // what asked() or shown() answers; for MeasureWaiting, ignored
    bool busyAfter;
};
struct PaceCase {
    const char* name;
    std::vector<Step> steps;
};

class ReadingPaceTest : public ::testing::TestWithParam<PaceCase> {};

TEST_P(ReadingPaceTest, MeasuresWhenTheRuleSays)
{
    ReadingPace pace;
    int index = 0;
    for (const Step& step : GetParam().steps) {
        bool answer = false;
        switch (step.act) {
        case Act::Ask: answer = pace.asked(step.time, true); break;
        case Act::AskHeld: answer = pace.asked(step.time, false); break;
        case Act::Shown: answer = pace.shown(step.time); break;
        case Act::MeasureWaiting:
            ASSERT_TRUE(pace.waitsToMeasure()) << "step " << index;
            EXPECT_LE(pace.measureAt(), step.time) << "step " << index;
            pace.measuredNow(step.time);
            answer = step.measuresNow;
            break;
        }
        EXPECT_EQ(answer, step.measuresNow) << "step " << index;
        EXPECT_EQ(pace.busy(), step.busyAfter) << "step " << index;
        ++index;
    }
}

constexpr double Interval = ReadingPace::LiveInterval;

INSTANTIATE_TEST_SUITE_P(
    Rules, ReadingPaceTest,
    ::testing::Values(
        PaceCase{"TheFirstRequestIsMeasuredAtOnce",
                 {{Act::Ask, 0.0, true, true}, {Act::Shown, 0.1, false, false}}},
        PaceCase{"LiveTicksBetweenAreNotMeasured",
                 {{Act::Ask, 0.0, true, true},
                  {Act::Shown, 0.05, false, false},
                  {Act::Ask, 0.1, false, true},
                  {Act::Ask, 0.2, false, true},
                  {Act::Ask, Interval, true, true}}},
        PaceCase{"AWaitingLiveViewIsDueAfterTheInterval",
                 {{Act::Ask, 0.0, true, true},
                  {Act::Shown, 0.05, false, false},
                  {Act::Ask, 0.1, false, true},
                  {Act::MeasureWaiting, Interval, true, true},
                  {Act::Shown, Interval + 0.05, false, false}}},
        PaceCase{"NoQueueBehindTheOneMeasured",
                 {{Act::AskHeld, 0.0, true, true},
                  {Act::AskHeld, 0.01, false, true},
                  {Act::AskHeld, 0.02, false, true},
                  {Act::Shown, 0.5, true, true},  // the newest view, once
                  {Act::Shown, 0.6, false, false}}},
        PaceCase{"AHeldViewIsMeasuredAtOnceHoweverSoon",
                 {{Act::Ask, 0.0, true, true},
                  {Act::Shown, 0.01, false, false},
                  {Act::AskHeld, 0.02, true, true},
                  {Act::Shown, 0.03, false, false},
                  {Act::AskHeld, 0.04, true, true}}},
        PaceCase{"ALiveViewWaitingWhenTheFiguresComeWaitsForItsTime",
                 {{Act::Ask, 0.0, true, true},
                  {Act::Ask, 0.05, false, true},
                  {Act::Shown, 0.1, false, true},
                  {Act::MeasureWaiting, Interval, true, true}}},
        PaceCase{"ALiveViewWaitingWhenTheFiguresComeLateIsMeasuredThen",
                 {{Act::Ask, 0.0, true, true},
                  {Act::Ask, 0.05, false, true},
                  {Act::Shown, 2 * Interval, true, true},
                  {Act::Shown, 3 * Interval, false, false}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
