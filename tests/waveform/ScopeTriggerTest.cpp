// The window's trigger over its history: frames with the edge at time 0 and the screen's
// share before it, the newest complete one per tick, Normal keeping its frame past the
// history's reach, Auto's time-out, Single's hold and re-arm, a start again.
#include "waveform/ScopeTrigger.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

constexpr int32_t Channels = 32;
constexpr double Rate = 20000;
constexpr int64_t Screen = 4000;  // 0.2 s a screen
constexpr uint16_t Low = 20000;
constexpr uint16_t High = 45000;

// A history being filled tick by tick with 13 blocks of 300 scans; channel `source` carries
// `signal(scan)`, every other channel 0 V.
struct Filling {
    explicit Filling(int32_t source = 9) : source(source) { history.reset(Channels, 200100); }

    void tick(int64_t scans = 3900)
    {
        std::vector<int16_t> words(static_cast<size_t>(scans) * Channels, static_cast<int16_t>(-32768));
        for (int64_t k = 0; k < scans; ++k) {
            words[k * Channels + source] = static_cast<int16_t>(signal(history.endScan() + k));
        }
        history.append(words.data(), scans, Channels);
    }

    int32_t source;
    std::function<uint16_t(int64_t)> signal = [](int64_t scan) { return scan % 1000 < 500 ? Low : High; };
    ScanHistory history;
};

ScopeTriggerSettings risingOn(int32_t channel, TriggerMode mode)
{
    ScopeTriggerSettings settings;
    settings.mode = mode;
    settings.channel = channel;
    settings.edge = {Slope::Rising, 32768, 655};
    return settings;
}

TEST(ScopeTrigger, AFrameHasTheNewestCompleteEdgeAtTimeZero)
{
    Filling filling;  // rising edges at 500, 1500, 2500, ...
    ScopeTrigger trigger;
    trigger.setSettings(risingOn(9, TriggerMode::Normal));
    // Armed on the empty history: every edge from the first scan on counts.
    EXPECT_FALSE(trigger.follow(filling.history, Screen, Rate));
    EXPECT_EQ(trigger.status(), TriggerStatus::Armed);

    for (int tick = 1; tick <= 5; ++tick) {
        filling.tick();
        const auto frame = trigger.follow(filling.history, Screen, Rate);
        ASSERT_TRUE(frame) << tick;
        EXPECT_EQ(trigger.status(), TriggerStatus::Triggered);
        EXPECT_EQ(frame->zeroScan % 1000, 500) << "at a rising edge";
        EXPECT_EQ(frame->firstScan, frame->zeroScan - Screen / 2) << "the trigger in the middle";
        // The whole frame has come, and no later edge's frame has.
        const int64_t end = filling.history.endScan();
        EXPECT_LE(frame->zeroScan + Screen / 2, end);
        EXPECT_GT(frame->zeroScan + 1000 + Screen / 2, end);
        EXPECT_LT(filling.signal(frame->zeroScan - 1), 32768);
        EXPECT_GE(filling.signal(frame->zeroScan), 32768);
    }

    // The place on the screen: a tenth before the trigger.
    ScopeTriggerSettings early = risingOn(9, TriggerMode::Normal);
    early.position = 0.1;
    trigger.setSettings(early);
    filling.tick();
    const auto frame = trigger.follow(filling.history, Screen, Rate);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->firstScan, frame->zeroScan - 400);
    EXPECT_LE(frame->zeroScan + 3600, filling.history.endScan());
}

TEST(ScopeTrigger, NormalKeepsItsLastFrameAfterTheSignalStopsEvenPastTheHistorysReach)
{
    Filling filling;
    ScopeTrigger trigger;
    trigger.setSettings(risingOn(9, TriggerMode::Normal));
    trigger.follow(filling.history, Screen, Rate);
    filling.tick();
    ASSERT_TRUE(trigger.follow(filling.history, Screen, Rate));
    // Flat from here on, for far longer than the history's 10 s; the edge at 3500 still
    // had its frame to come.
    filling.signal = [](int64_t) { return Low; };
    filling.tick();
    const auto last = trigger.follow(filling.history, Screen, Rate);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->zeroScan, 3500);
    bool copied = false;
    for (int tick = 0; tick < 80; ++tick) {
        filling.tick();
        const auto frame = trigger.follow(filling.history, Screen, Rate);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->zeroScan, last->zeroScan);
        EXPECT_EQ(trigger.status(), TriggerStatus::Triggered);
        const ScanHistory* drawn = trigger.keptHistory() ? trigger.keptHistory() : &filling.history;
        copied = copied || trigger.keptHistory() != nullptr;
        ASSERT_TRUE(drawn->holds(frame->firstScan)) << "tick " << tick;
        EXPECT_GE(drawn->code(9, frame->zeroScan), 32768);
        EXPECT_LT(drawn->code(9, frame->zeroScan - 1), 32768);
    }
    EXPECT_TRUE(copied);
    EXPECT_FALSE(filling.history.holds(last->zeroScan)) << "the live history has let it go";

    // The next edge draws from the live history again.
    filling.signal = [](int64_t scan) { return scan % 1000 < 500 ? Low : High; };
    filling.tick();
    const auto next = trigger.follow(filling.history, Screen, Rate);
    ASSERT_TRUE(next);
    EXPECT_GT(next->zeroScan, last->zeroScan);
    EXPECT_EQ(trigger.keptHistory(), nullptr);
}

TEST(ScopeTrigger, AutoDrawsUntriggeredAfterItsTimeOutAndTriggersAgainOnTheNextEdge)
{
    Filling filling;
    filling.signal = [](int64_t) { return Low; };
    ScopeTrigger trigger;
    trigger.setSettings(risingOn(9, TriggerMode::Auto));
    trigger.follow(filling.history, Screen, Rate);
    filling.tick(3000);  // 0.15 s: within the time-out of 0.5 s
    EXPECT_FALSE(trigger.follow(filling.history, Screen, Rate));
    EXPECT_EQ(trigger.status(), TriggerStatus::Armed);
    filling.tick(8000);  // 0.55 s in all
    EXPECT_FALSE(trigger.follow(filling.history, Screen, Rate));
    EXPECT_EQ(trigger.status(), TriggerStatus::Auto);

    filling.signal = [](int64_t scan) { return scan % 1000 < 500 ? Low : High; };
    filling.tick();
    ASSERT_TRUE(trigger.follow(filling.history, Screen, Rate));
    EXPECT_EQ(trigger.status(), TriggerStatus::Triggered);
}

TEST(ScopeTrigger, SingleHoldsTheFirstEdgeAfterArmingUntilArmedAgain)
{
    Filling filling;
    ScopeTrigger trigger;
    filling.tick();  // edges before the arming do not count
    trigger.setSettings(risingOn(9, TriggerMode::Single));
    const int64_t armedAt = filling.history.endScan();  // 3900: the next edge is at 4500
    EXPECT_FALSE(trigger.follow(filling.history, Screen, Rate));
    EXPECT_FALSE(trigger.takeHoldRequest());
    filling.tick();
    filling.tick();  // edges at 4500 ... 11500: the first of them wins, not the newest
    const auto frame = trigger.follow(filling.history, Screen, Rate);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->zeroScan, 4500);
    EXPECT_GT(frame->zeroScan, armedAt);
    EXPECT_EQ(trigger.status(), TriggerStatus::Held);
    EXPECT_TRUE(trigger.takeHoldRequest());
    EXPECT_FALSE(trigger.takeHoldRequest()) << "once";

    trigger.rearm();
    EXPECT_EQ(trigger.status(), TriggerStatus::Armed);
    EXPECT_FALSE(trigger.follow(filling.history, Screen, Rate)) << "only later scans";
    filling.tick();
    const auto again = trigger.follow(filling.history, Screen, Rate);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->zeroScan, 12500);
}

TEST(ScopeTrigger, ASourceThatIsNotShownOrNotHeld)
{
    // Channel 31 triggers whatever the window shows; a history of 4 channels has no 31.
    Filling filling(31);
    ScopeTrigger trigger;
    trigger.setSettings(risingOn(31, TriggerMode::Normal));
    trigger.follow(filling.history, Screen, Rate);
    filling.tick();
    ASSERT_TRUE(trigger.follow(filling.history, Screen, Rate));

    ScanHistory narrow;
    narrow.reset(4, 100000);
    std::vector<int16_t> words(3900 * 4, 0);
    narrow.append(words.data(), 3900, 4);
    ScopeTrigger none;
    none.setSettings(risingOn(31, TriggerMode::Normal));
    EXPECT_FALSE(none.follow(narrow, Screen, Rate));
    EXPECT_EQ(none.status(), TriggerStatus::Armed);
}

TEST(ScopeTrigger, AHistoryStartedAgainIsReadFromItsFirstScan)
{
    Filling filling;
    ScopeTrigger trigger;
    trigger.setSettings(risingOn(9, TriggerMode::Normal));
    trigger.follow(filling.history, Screen, Rate);
    for (int tick = 0; tick < 4; ++tick) filling.tick();
    ASSERT_TRUE(trigger.follow(filling.history, Screen, Rate));
    // A start: the history numbers from 0 again, with a shorter stretch than was read.
    filling.history.reset(Channels, 200100);
    filling.tick();
    const auto frame = trigger.follow(filling.history, Screen, Rate);
    ASSERT_TRUE(frame);
    EXPECT_LT(frame->zeroScan, 3900);
    EXPECT_EQ(frame->zeroScan % 1000, 500);
}

TEST(ScopeTrigger, OffFollowsTheNewestScans)
{
    Filling filling;
    ScopeTrigger trigger;
    filling.tick();
    EXPECT_FALSE(trigger.follow(filling.history, Screen, Rate));
    EXPECT_EQ(trigger.status(), TriggerStatus::Off);
}

}  // namespace
