// The short soak, part of every test run: the card on its manual clock, sped up so each
// 200 ms tick finds 250 blocks, ticked 150 times (37500 blocks) as fast as the machine
// goes; the block counter passes 32000 and starts again at 0.
#include "SoakSession.h"

namespace {

using ShortSoak = SoakSession;

constexpr int TickPeriodMs = 200;
constexpr int Ticks = 150;
constexpr int BlocksPerTick = 250;  // 200 ms x 18.75 of card time, at 15 ms a block

TEST_F(ShortSoak, CounterWrapsAndEveryBlockIsTakenOnceOnTheManualClock)
{
    ASSERT_NO_FATAL_FAILURE(open("18.75", /*manualClock=*/true));
    click("cmdStart");
    ASSERT_EQ(module_.RingBuf.size(), static_cast<size_t>(RingWords + 1));

    int64_t memoryAfterFirstPart = 0;
    for (int i = 1; i <= Ticks && !HasFailure(); ++i) {
        ASSERT_EQ(advanceClock_(TickPeriodMs), 1);
        tick();
        if (i == Ticks / 4) memoryAfterFirstPart = residentBytes();
    }
    const int64_t memoryAtEnd = residentBytes();
    printFigures("short soak", memoryAfterFirstPart, memoryAtEnd);

    EXPECT_EQ(checker_.announced, int64_t{Ticks} * BlocksPerTick);
    EXPECT_EQ(checker_.delivered, checker_.announced);
    EXPECT_EQ(checker_.missing, 0);
    EXPECT_EQ(droppedBlocks_(), 0);
    EXPECT_EQ(checker_.wraps, 1);
    // 37500 blocks: 32250 wrapped to 0 at tick 129, then 21 more ticks of 250.
    EXPECT_EQ(window_->windowState().BlocksReceived, 21 * BlocksPerTick);
    expectSteadyMemory(memoryAfterFirstPart, memoryAtEnd);

    click("cmdExit");
    EXPECT_FALSE(window_->isVisible());
}

}  // namespace
