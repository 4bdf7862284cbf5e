// A whole session as a user has it, in process: the real window on the simulated card
// loaded by name, driven by mouse and key events from the card line at start to 退出.
// The card's manual clock makes every tick's blocks known: 200 ms of card time finish
// 13 or 14 blocks of 15 ms each.
#include "UserSession.h"

namespace {

using Program::blocksAfter;
using Program::SamplesPerBlock;

// The ring position after `taken` blocks in all: one block on each, back to 0 after 20.
int32_t ringPosAfter(int64_t taken)
{
    return static_cast<int32_t>(taken % Program::BlockCount) * SamplesPerBlock;
}

// The averages list: the heading and one line per channel; the sequence channel's
// average is the number of the block it was worked out on, and a steady channel shows
// its level.
void expectAveragesOf(const UserSession& user, int64_t newestBlock)
{
    const QStringList lines = user.infoLines();
    ASSERT_EQ(lines.size(), 1 + Program::ChannelCount) << user.infoText().toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("Sample Information:"));
    for (int channel = 0; channel < Program::ChannelCount; ++channel) {
        const std::optional<InfoLine> line = parseInfoLine(lines[channel + 1]);
        ASSERT_TRUE(line.has_value()) << lines[channel + 1].toStdString();
        EXPECT_EQ(line->channel, channel);
        ASSERT_TRUE(shownNumber(line->volts).has_value()) << lines[channel + 1].toStdString();
    }
    EXPECT_EQ(user.infoLineOf(Program::SequenceChannel).code, newestBlock);
    // Steady channels sit at their number / 10 V, with a noise of 2 mV at most.
    EXPECT_NEAR(numberOrNaN(user.infoLineOf(17).volts), 1.7, 0.002);
    EXPECT_NEAR(numberOrNaN(user.infoLineOf(30).volts), 3.0, 0.002);
}

TEST(Session, FromTheCardLineThroughAcquisitionOutputsStopAndRestartToExit)
{
    UserSession user;
    ASSERT_NO_FATAL_FAILURE(user.open());

    // ---- At start: the card line, the design's texts, and the timer already polling.
    EXPECT_EQ(user.caption("lblCardInfo"),
              QStringLiteral("卡名: 44 10 类型: 1  速度: 250K  精度: 16位"));
    EXPECT_EQ(user.caption("lblBlock"), QStringLiteral("Label2"));
    EXPECT_EQ(user.caption("lblptr"), QStringLiteral("Label3"));
    EXPECT_EQ(user.infoText(), QStringLiteral("Info"));
    EXPECT_TRUE(user.timerTicks(2)) << "the timer ticks before any start";
    user.poll(1000);  // no start yet: the card has nothing to give
    EXPECT_EQ(user.caption("lblBlock"), QStringLiteral("Label2"));
    EXPECT_EQ(user.caption("lblDI"), QStringLiteral("00"));

    // ---- 开始采集: buffers for 32 channels of 300 scans, a ring of 20 blocks.
    user.click("cmdStart");
    ASSERT_EQ(user.module.BlockBuf.size(), size_t{SamplesPerBlock + 2});
    ASSERT_EQ(user.module.RingBuf.size(), size_t{Program::RingSpan + 1});

    int64_t runMs = 0;  // card time since the last start
    // Blocks taken over every run: each is counted and put in the ring, and the count
    // never comes near 32000 here.
    int64_t taken = 0;
    // One poll period of card time, then a tick; every block finished by then is taken.
    const auto pollPeriod = [&] {
        const int64_t before = blocksAfter(runMs);
        runMs += 200;
        user.poll(200);
        taken += blocksAfter(runMs) - before;
    };

    pollPeriod();  // blocks 1 to 13
    EXPECT_EQ(user.caption("lblBlock"), QStringLiteral(" 13"));
    EXPECT_EQ(user.caption("lblptr"), QStringLiteral(" 124800"));
    ASSERT_NO_FATAL_FAILURE(expectNewestScan(user, 13));
    ASSERT_NO_FATAL_FAILURE(expectAveragesOf(user, 13));
    EXPECT_EQ(user.caption("lblDI"), QStringLiteral("0  0"));

    // The next tick moves everything on; the ring has gone round once.
    const QString firstVoltage = user.caption("lblAD_0");
    const QString firstList = user.infoText();
    pollPeriod();  // blocks 14 to 26
    EXPECT_EQ(user.caption("lblBlock"), QStringLiteral(" 26"));
    EXPECT_EQ(user.caption("lblptr"), QStringLiteral(" 57600"));
    ASSERT_NO_FATAL_FAILURE(expectNewestScan(user, 26));
    ASSERT_NO_FATAL_FAILURE(expectAveragesOf(user, 26));
    EXPECT_NE(user.caption("lblAD_0"), firstVoltage);
    EXPECT_NE(user.infoText(), firstList);
    // The ring holds blocks 7 to 26, the newest just before RingPos, the oldest at it.
    ASSERT_NO_FATAL_FAILURE(expectRingEndsWith(user, 26, 20));

    // ---- Byte mode: group 1, hex 5A, 输出. The loopback shows it at the next tick with blocks.
    user.typeInto("txtswChn", QStringLiteral("1"));
    user.typeInto("txtSWO_0", QStringLiteral("5A"));
    user.click("cmdSWO");
    EXPECT_EQ(user.window->windowState().DoOut[0], 0x5A);
    user.tick();  // no block has finished: the inputs are not read
    EXPECT_EQ(user.caption("lblDI"), QStringLiteral("0  0"));
    pollPeriod();
    EXPECT_EQ(user.caption("lblDI"), QStringLiteral("0  5A"));
    EXPECT_EQ(user.caption("lblDI_0"), QStringLiteral("0      0   0   0   0   0   0   0   0"));
    EXPECT_EQ(user.caption("lblDI_1"), QStringLiteral("5A      0   1   0   1   1   0   1   0"));
    EXPECT_EQ(user.caption("lblBit"), QStringLiteral("            7   6   5   4   3   2   1   0"));

    // ---- Bit mode: bit 3 (group 0, bit 2) set by typing its number and double-clicking
    // the value; then bit 16 (group 1, bit 7), reached with the up-down's upper arrow.
    user.typeInto("txtDOChn", QStringLiteral("3"));
    EXPECT_EQ(user.boxText("txtDOChn"), QStringLiteral(" 3"));
    EXPECT_EQ(user.control<UpDownControl>("UpDownBitNum")->value(), 3);
    user.doubleClick("txtDOValue");
    EXPECT_EQ(user.boxText("txtDOValue"), QStringLiteral(" 1"));
    user.click("cmdDOOutput");
    user.typeInto("txtDOChn", QStringLiteral("15"));
    QTest::mouseClick(user.control<UpDownControl>("UpDownBitNum")->upArrow(), Qt::LeftButton);
    EXPECT_EQ(user.boxText("txtDOChn"), QStringLiteral(" 16"));
    user.click("cmdDOOutput");
    pollPeriod();
    EXPECT_EQ(user.caption("lblDI"), QStringLiteral("4  DA"));
    EXPECT_EQ(user.caption("lblDI_0"), QStringLiteral("4      0   0   0   0   0   1   0   0"));
    EXPECT_EQ(user.caption("lblDI_1"), QStringLiteral("DA      1   1   0   1   1   0   1   0"));

    // A second double-click turns the value to 0: bit 16 is cleared again.
    user.doubleClick("txtDOValue");
    EXPECT_EQ(user.boxText("txtDOValue"), QStringLiteral(" 0"));
    user.click("cmdDOOutput");
    pollPeriod();
    EXPECT_EQ(user.caption("lblDI"), QStringLiteral("4  5A"));

    // ---- Unticking chkDisp freezes the list while the counters go on.
    user.toggle("chkDisp");
    ASSERT_EQ(user.control<QCheckBox>("chkDisp")->checkState(), Qt::Unchecked);
    const QString frozen = user.infoText();
    pollPeriod();
    EXPECT_EQ(user.caption("lblBlock"), leadingSpace(taken));
    EXPECT_EQ(user.infoText(), frozen);
    // Ticked again, the list follows from the next tick that finds blocks.
    user.toggle("chkDisp");
    ASSERT_EQ(user.control<QCheckBox>("chkDisp")->checkState(), Qt::Checked);
    user.tick();
    EXPECT_EQ(user.infoText(), frozen);
    pollPeriod();
    ASSERT_NO_FATAL_FAILURE(expectAveragesOf(user, blocksAfter(runMs)));

    // ---- 停止采集: the card stops; the timer goes on and the counters stay.
    user.click("cmdStop");
    const QString countAtStop = user.caption("lblBlock");
    const QString ptrAtStop = user.caption("lblptr");
    const int32_t ringPosAtStop = user.module.RingPos;
    EXPECT_EQ(countAtStop, leadingSpace(taken));
    EXPECT_EQ(ptrAtStop, leadingSpace(ringPosAfter(taken)));
    EXPECT_TRUE(user.cardIsStopped());
    user.tick();
    EXPECT_TRUE(user.timerTicks(3)) << "the timer stopped with the card";
    EXPECT_EQ(user.caption("lblBlock"), countAtStop);
    EXPECT_EQ(user.caption("lblptr"), ptrAtStop);
    EXPECT_EQ(user.module.RingPos, ringPosAtStop);

    // ---- 开始采集 again: fresh zero-filled buffers, the ring position and count kept;
    // the card numbers its blocks from 1 again.
    user.click("cmdStart");
    EXPECT_EQ(user.module.RingPos, ringPosAtStop);
    EXPECT_EQ(user.caption("lblptr"), ptrAtStop);
    EXPECT_EQ(user.caption("lblBlock"), countAtStop);
    ASSERT_EQ(user.module.RingBuf.size(), size_t{Program::RingSpan + 1});
    EXPECT_TRUE(std::all_of(user.module.RingBuf.begin(), user.module.RingBuf.end(),
                            [](int16_t word) { return word == 0; }));
    runMs = 0;
    pollPeriod();  // blocks 1 to 13 of the new run
    EXPECT_EQ(user.caption("lblBlock"), leadingSpace(taken));
    EXPECT_EQ(user.caption("lblptr"), leadingSpace(ringPosAfter(taken)));
    ASSERT_NO_FATAL_FAILURE(expectNewestScan(user, 13));
    ASSERT_NO_FATAL_FAILURE(expectAveragesOf(user, 13));
    ASSERT_NO_FATAL_FAILURE(expectRingEndsWith(user, 13, 13));
    EXPECT_EQ(user.sequenceAt(user.blockStartBack(14)), 0) << "the rest of the ring was zero-filled";

    // ---- 退出: the window closes, its timer with it, and the card has been stopped.
    user.advance(30);  // two more blocks finish on the running card
    ASSERT_EQ(user.waitingOnCard(), 2);
    user.click("cmdExit");
    EXPECT_FALSE(user.window->isVisible());
    EXPECT_FALSE(user.timer()->isActive());
    EXPECT_EQ(user.ticksWithin(500), 0);
    EXPECT_TRUE(user.cardIsStopped());
    EXPECT_EQ(user.waitingOnCard(), 2) << "the blocks finished before the stop still wait";
}

}  // namespace
