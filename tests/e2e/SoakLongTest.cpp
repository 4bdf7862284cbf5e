// The long soak, run on demand (ctest -L soak-long): the card on the wall clock at 18
// times its speed, 1200 blocks a second, the window's own timer polling for five
// minutes. The counter wraps every 27 s or so; resident memory at the end is compared
// with its value after the first minute.
#include "SoakSession.h"

#include <QElapsedTimer>

namespace {

using LongSoak = SoakSession;

constexpr qint64 RunMs = 5 * 60 * 1000;
constexpr qint64 FirstPartMs = 60 * 1000;

TEST_F(LongSoak, FiveMinutesOnTheWallClock)
{
    ASSERT_NO_FATAL_FAILURE(open("18", /*manualClock=*/false));
    click("cmdStart");
    ASSERT_EQ(module_.RingBuf.size(), static_cast<size_t>(RingWords + 1));

    QElapsedTimer elapsed;
    elapsed.start();
    int64_t memoryAfterFirstPart = 0;
    while (elapsed.elapsed() < RunMs && !HasFailure()) {
        QTest::qWait(500);
        if (memoryAfterFirstPart == 0 && elapsed.elapsed() >= FirstPartMs) {
            memoryAfterFirstPart = residentBytes();
        }
    }
    const int64_t memoryAtEnd = residentBytes();
    click("cmdExit");
    printFigures("long soak", memoryAfterFirstPart, memoryAtEnd);

    // Five ticks a second for five minutes, give or take the timer's slack.
    EXPECT_GT(checker_.ticks, 1400);
    EXPECT_GE(checker_.wraps, 2);
    EXPECT_EQ(checker_.delivered, checker_.announced);
    // Blocks the card dropped when a tick came late are gaps in the sequence, no more.
    EXPECT_EQ(checker_.missing, droppedBlocks_());
    expectSteadyMemory(memoryAfterFirstPart, memoryAtEnd);
    EXPECT_FALSE(window_->isVisible());
}

}  // namespace
