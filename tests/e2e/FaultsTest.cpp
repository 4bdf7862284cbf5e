// Faults, one row each: the simulated card is given the settings of the fault, the user
// acts at the real window, and the row checks what the window shows. Every row then
// ends the same way: the timer still ticks, every caption holds a sane text, the ring
// position is a block boundary inside the ring, and 退出 closes the window and leaves
// the card stopped. Under the sanitizers the same rows show that nothing is read or
// written outside a buffer.
#include "UserSession.h"

namespace {

using Program::blocksAfter;
using Program::SamplesPerBlock;

QString cardLine(int resolutionBits)
{
    return QStringLiteral("卡名: 44 10 类型: 1  速度: 250K  精度: %1位").arg(resolutionBits);
}

// The range message, by the label of the box that holds the value.
QString rangeMessageFor(const QString& box)
{
    return QStringLiteral("“%1”中的数值超出范围，未输出。").arg(box);
}

// 开始采集 on a card that accepts it, and the first 200 ms: blocks 1 to 13.
void startAndPoll(UserSession& user)
{
    user.click("cmdStart");
    user.poll(200);
    ASSERT_EQ(user.caption("lblBlock"), QStringLiteral(" 13"));
    ASSERT_EQ(user.caption("lblptr"), QStringLiteral(" 124800"));
}

// Once the card is fit again, a start works and the window's own timer, which polled
// on through the refusals, takes the blocks.
void recoverWithTheTimer(UserSession& user)
{
    user.restartCard({});
    user.click("cmdStart");
    user.advance(200);
    ASSERT_TRUE(user.timerTicks(1));
    EXPECT_EQ(user.caption("lblBlock"), QStringLiteral(" 13"));
    EXPECT_EQ(user.caption("lblptr"), QStringLiteral(" 124800"));
}

// The output panel's message is up, naming the box; OK closes it.
void expectRangeMessageAndClose(UserSession& user, const QString& box)
{
    QMessageBox* message = user.rangeMessage();
    ASSERT_NE(message, nullptr) << "no message for " << box.toStdString();
    EXPECT_TRUE(message->isVisible());
    EXPECT_EQ(message->text(), rangeMessageFor(box));
    QTest::mouseClick(message->button(QMessageBox::Ok), Qt::LeftButton);
    EXPECT_FALSE(message->isVisible());
}

bool noRangeMessage(const UserSession& user)
{
    return user.rangeMessage() == nullptr || !user.rangeMessage()->isVisible();
}

// ---- Refusals of the start sequence ----

// The card refuses Initial from the start: the code, no buffers, and the window waits on.
void initialRefused(UserSession& user, const QString& caption)
{
    user.click("cmdStart");
    EXPECT_EQ(user.caption("lblBlock"), caption);
    EXPECT_TRUE(user.module.BlockBuf.empty());
    EXPECT_TRUE(user.module.RingBuf.empty());

    user.poll(1000);  // the card never started: nothing to take, nothing changes
    EXPECT_TRUE(user.timerTicks(2));
    EXPECT_EQ(user.caption("lblBlock"), caption);
    EXPECT_EQ(user.caption("lblptr"), QStringLiteral("Label3"));
    EXPECT_EQ(voltageCaptions(user), QStringList(4, QStringLiteral("0.000")));
    EXPECT_EQ(user.infoText(), QStringLiteral("Info"));
    EXPECT_EQ(user.caption("lblDI"), QStringLiteral("00"));

    user.click("cmdStart");  // the same refusal again
    EXPECT_EQ(user.caption("lblBlock"), caption);
    EXPECT_TRUE(user.module.RingBuf.empty());

    ASSERT_NO_FATAL_FAILURE(recoverWithTheTimer(user));
}

// The card refuses StartIntr: the code, and the buffers this start sized stay, zero-filled.
void startRefused(UserSession& user, const QString& caption)
{
    user.click("cmdStart");
    EXPECT_EQ(user.caption("lblBlock"), caption);
    ASSERT_EQ(user.module.BlockBuf.size(), size_t{SamplesPerBlock + 2});
    ASSERT_EQ(user.module.RingBuf.size(), size_t{Program::RingSpan + 1});
    EXPECT_TRUE(std::all_of(user.module.RingBuf.begin(), user.module.RingBuf.end(),
                            [](int16_t word) { return word == 0; }));

    user.poll(1000);
    EXPECT_TRUE(user.timerTicks(2));
    EXPECT_EQ(user.caption("lblBlock"), caption);
    EXPECT_EQ(user.caption("lblptr"), QStringLiteral("Label3"));
    EXPECT_EQ(user.infoText(), QStringLiteral("Info"));

    ASSERT_NO_FATAL_FAILURE(recoverWithTheTimer(user));
}

// A run first, then the card turns faulty and the user starts again. `settings` makes
// it refuse; `buffersReplaced` says whether the refusal came after the buffers were
// sized (StartIntr) or before (Initial).
void refusedAfterARun(UserSession& user, const std::vector<Setting>& settings,
                      const QString& caption, bool buffersReplaced)
{
    ASSERT_NO_FATAL_FAILURE(startAndPoll(user));
    user.poll(200);  // blocks 14 to 26: the ring has gone round
    ASSERT_EQ(user.caption("lblptr"), QStringLiteral(" 57600"));
    const std::vector<int16_t> ringOfTheRun = user.module.RingBuf;
    const QStringList voltagesOfTheRun = voltageCaptions(user);
    const QString listOfTheRun = user.infoText();

    user.restartCard(settings);
    user.click("cmdStart");
    EXPECT_EQ(user.caption("lblBlock"), caption);
    EXPECT_EQ(user.module.RingPos, 57600);
    EXPECT_EQ(user.module.RingBuf.size(), ringOfTheRun.size());
    if (buffersReplaced) {
        EXPECT_TRUE(std::all_of(user.module.RingBuf.begin(), user.module.RingBuf.end(),
                                [](int16_t word) { return word == 0; }));
    } else {
        EXPECT_EQ(user.module.RingBuf, ringOfTheRun) << "a refused Initial replaces nothing";
    }

    user.poll(1000);
    EXPECT_TRUE(user.timerTicks(2));
    EXPECT_EQ(user.caption("lblBlock"), caption);
    EXPECT_EQ(user.caption("lblptr"), QStringLiteral(" 57600"));
    EXPECT_EQ(user.window->windowState().BlocksReceived, 26);
    EXPECT_EQ(voltageCaptions(user), voltagesOfTheRun) << "the last values stay on screen";
    EXPECT_EQ(user.infoText(), listOfTheRun);
}

// ---- Resolutions ----

// A resolution the program has no scale for: the card line says so, and after a start
// every voltage is the clear mark while the codes, which need no scale, are listed.
void unknownResolution(UserSession& user, int resolutionByte, int codeBits)
{
    EXPECT_EQ(user.caption("lblCardInfo"), cardLine(resolutionByte));
    EXPECT_EQ(user.window->windowState().CodeSpan, 0);
    ASSERT_NO_FATAL_FAILURE(startAndPoll(user));
    EXPECT_EQ(voltageCaptions(user), QStringList(4, QStringLiteral("---")));

    const QStringList lines = user.infoLines();
    ASSERT_EQ(lines.size(), 1 + Program::ChannelCount);
    const int codes = 1 << codeBits;
    for (int channel = 0; channel < Program::ChannelCount; ++channel) {
        const std::optional<InfoLine> line = parseInfoLine(lines[channel + 1]);
        ASSERT_TRUE(line.has_value()) << lines[channel + 1].toStdString();
        EXPECT_EQ(line->volts, QStringLiteral("---")) << lines[channel + 1].toStdString();
        EXPECT_LT(line->code, codes) << lines[channel + 1].toStdString();
    }
    EXPECT_EQ(user.infoLineOf(Program::SequenceChannel).code, 13);
    // Channel 17 at 1.7 V: 17 % of the codes above the middle, give or take the noise.
    EXPECT_NEAR(user.infoLineOf(17).code, codes / 2 + 0.17 * codes, 3);

    user.poll(200);  // the next tick: still the mark, never a number made up
    EXPECT_EQ(voltageCaptions(user), QStringList(4, QStringLiteral("---")));
}

// ---- The table ----

struct FaultCase {
    const char* name;
    std::vector<Setting> settings;  // the card's QALSIM_* variables from the start
    void (*session)(UserSession& user);
};

// A row in GoogleTest's messages: its name.
void PrintTo(const FaultCase& fault, std::ostream* out)
{
    *out << fault.name;
}

const FaultCase faultCases[] = {
    // lblBlock "Error=7"; no buffers; the other captions keep the design's texts.
    {"InitialRefused", {{"QALSIM_INITIAL_ERROR", "7"}},
     [](UserSession& user) { initialRefused(user, QStringLiteral("Error=7")); }},
    {"InitialRefusedWithTheLowestCode", {{"QALSIM_INITIAL_ERROR", "-2147483648"}},
     [](UserSession& user) { initialRefused(user, QStringLiteral("Error=-2147483648")); }},
    // lblBlock "Error=-2"; zero-filled buffers of this start; nothing else changes.
    {"StartRefused", {{"QALSIM_START_ERROR", "-2"}},
     [](UserSession& user) { startRefused(user, QStringLiteral("Error=-2")); }},
    {"StartRefusedWithTheHighestCode", {{"QALSIM_START_ERROR", "2147483647"}},
     [](UserSession& user) { startRefused(user, QStringLiteral("Error=2147483647")); }},
    // After a run: "Error=7" over the count; ring, position, voltages and list as they were.
    {"InitialRefusedAfterARun", {},
     [](UserSession& user) {
         refusedAfterARun(user, {{"QALSIM_INITIAL_ERROR", "7"}}, QStringLiteral("Error=7"),
                          /*buffersReplaced=*/false);
     }},
    // After a run: "Error=-2"; a zero-filled ring, its position kept; the last values stay.
    {"StartRefusedAfterARun", {},
     [](UserSession& user) {
         refusedAfterARun(user, {{"QALSIM_START_ERROR", "-2"}}, QStringLiteral("Error=-2"),
                          /*buffersReplaced=*/true);
     }},

    // "精度: 14位"; lblAD "---"; the list "Ch n=XXXX   V: ---" with 14-bit codes.
    {"ResolutionOf14Bits", {{"QALSIM_RESOLUTION", "14"}},
     [](UserSession& user) { unknownResolution(user, 14, 14); }},
    // "精度: 0位" and "精度: 255位": the card delivers 16-bit codes; the mark as for 14.
    {"ResolutionOf0Bits", {{"QALSIM_RESOLUTION", "0"}},
     [](UserSession& user) { unknownResolution(user, 0, 16); }},
    {"ResolutionOf255Bits", {{"QALSIM_RESOLUTION", "255"}},
     [](UserSession& user) { unknownResolution(user, 255, 16); }},
    // Not a fault, the contrast: "精度: 12位" has its scale, and numbers are shown.
    {"ResolutionOf12BitsHasVoltages", {{"QALSIM_RESOLUTION", "12"}},
     [](UserSession& user) {
         EXPECT_EQ(user.caption("lblCardInfo"), cardLine(12));
         ASSERT_NO_FATAL_FAILURE(startAndPoll(user));
         // One code of the 12-bit scale is 2.4 mV.
         ASSERT_NO_FATAL_FAILURE(expectNewestScan(user, 13, 0.003));
         EXPECT_NEAR(numberOrNaN(user.infoLineOf(17).volts), 1.7, 0.005);
         EXPECT_LT(user.infoLineOf(17).code, 4096);
     }},

    // Ten times the pace, and a minute without a poll: the card keeps the newest 256
    // blocks and drops the rest. The count grows by the 256 announced, the ring holds
    // the newest 20 of them, and the voltages are those of the newest block.
    {"OverrunAfterAPauseAtTenTimesThePace", {{"QALSIM_SPEED", "10"}},
     [](UserSession& user) {
         user.click("cmdStart");
         user.poll(200);  // 2 s of card time: 133 blocks
         ASSERT_EQ(user.caption("lblBlock"), QStringLiteral(" 133"));
         user.advance(60'000);  // the program is not polled for a minute
         user.tick();
         const int64_t newest = blocksAfter(602'000);  // 40133
         EXPECT_EQ(user.droppedBlocks(), newest - 133 - 256);
         EXPECT_EQ(user.caption("lblBlock"), leadingSpace(133 + 256));
         EXPECT_EQ(user.caption("lblptr"), leadingSpace((133 + 256) % 20 * SamplesPerBlock));
         ASSERT_NO_FATAL_FAILURE(expectRingEndsWith(user, newest, Program::BlockCount));
         ASSERT_NO_FATAL_FAILURE(expectNewestScan(user, newest, 0.001));
         EXPECT_EQ(user.infoLineOf(Program::SequenceChannel).code, newest);
         EXPECT_NEAR(numberOrNaN(user.infoLineOf(17).volts), 1.7, 0.002);

         // Polled again, the counts go on from there with nothing more dropped.
         user.poll(200);
         const int64_t next = blocksAfter(604'000);
         EXPECT_EQ(user.caption("lblBlock"), leadingSpace(133 + 256 + (next - newest)));
         EXPECT_EQ(user.droppedBlocks(), newest - 133 - 256);
         ASSERT_NO_FATAL_FAILURE(expectRingEndsWith(user, next, Program::BlockCount));
         ASSERT_NO_FATAL_FAILURE(expectNewestScan(user, next, 0.001));
     }},
    // A thousand times the pace: every tick finds the queue full (13333 blocks finish in
    // 200 ms). Each tick counts 256; the sequence channel wraps with the 16-bit codes.
    {"OverrunOnEveryTickAtTheHighestPace", {{"QALSIM_SPEED", "1000"}},
     [](UserSession& user) {
         user.click("cmdStart");
         for (int tick = 1; tick <= 6; ++tick) {
             user.poll(200);
             const int64_t newest = blocksAfter(int64_t{tick} * 200'000);
             EXPECT_EQ(user.caption("lblBlock"), leadingSpace(256 * tick)) << "tick " << tick;
             EXPECT_EQ(user.module.RingPos, 256 * tick % 20 * SamplesPerBlock);
             ASSERT_NO_FATAL_FAILURE(expectRingEndsWith(user, newest, Program::BlockCount));
             EXPECT_EQ(user.infoLineOf(Program::SequenceChannel).code, newest % 65536);
             ASSERT_NO_FATAL_FAILURE(expectNewestScan(user, newest, 0.001));
         }
     }},

    // ---- Found while trying it ----

    // 停止采集 before any start: nothing to stop, nothing changes; a start then works.
    {"StopBeforeAnyStart", {},
     [](UserSession& user) {
         user.click("cmdStop");
         user.poll(1000);
         EXPECT_EQ(user.caption("lblBlock"), QStringLiteral("Label2"));
         EXPECT_EQ(user.caption("lblptr"), QStringLiteral("Label3"));
         EXPECT_EQ(user.infoText(), QStringLiteral("Info"));
         ASSERT_NO_FATAL_FAILURE(startAndPoll(user));
     }},
    // 退出 straight away: the design's texts until the end.
    {"ExitBeforeAnyStart", {},
     [](UserSession& user) {
         EXPECT_EQ(user.caption("lblCardInfo"), cardLine(16));
         EXPECT_EQ(user.caption("lblBlock"), QStringLiteral("Label2"));
         EXPECT_TRUE(user.module.RingBuf.empty());
     }},
    // Blocks finished between the last tick and 停止采集 still wait on the card: the
    // first tick after the stop takes them, and only then do the counters freeze.
    {"StopWithBlocksWaiting", {},
     [](UserSession& user) {
         ASSERT_NO_FATAL_FAILURE(startAndPoll(user));
         user.advance(100);  // 300 ms since the start: blocks 14 to 20 finish
         user.click("cmdStop");
         user.tick();
         EXPECT_EQ(user.caption("lblBlock"), QStringLiteral(" 20"));
         EXPECT_EQ(user.caption("lblptr"), QStringLiteral(" 0"));
         user.poll(1000);
         EXPECT_EQ(user.caption("lblBlock"), QStringLiteral(" 20"));
         EXPECT_TRUE(user.cardIsStopped());
     }},
    // 开始采集 clicked over and over: each click restarts the card, which drops what had
    // finished since the click before; the ring position and count carry on.
    {"StartClickedManyTimesQuickly", {},
     [](UserSession& user) {
         ASSERT_NO_FATAL_FAILURE(startAndPoll(user));
         for (int i = 0; i < 10; ++i) {
             user.advance(20);  // one block finishes, and the next click discards it
             user.click("cmdStart");
         }
         user.doubleClick("cmdStart");  // two more restarts
         user.tick();
         EXPECT_EQ(user.caption("lblBlock"), QStringLiteral(" 13"));
         user.poll(200);  // the last start's blocks 1 to 13
         EXPECT_EQ(user.caption("lblBlock"), QStringLiteral(" 26"));
         EXPECT_EQ(user.caption("lblptr"), QStringLiteral(" 57600"));
         EXPECT_EQ(user.infoLineOf(Program::SequenceChannel).code, 13);
         ASSERT_NO_FATAL_FAILURE(expectRingEndsWith(user, 13, 13));
         EXPECT_EQ(user.sequenceAt(user.blockStartBack(14)), 0);
         ASSERT_NO_FATAL_FAILURE(expectNewestScan(user, 13, 0.001));
     }},
    // 停止采集 and 开始采集 in turns, fast.
    {"StopAndStartInTurns", {},
     [](UserSession& user) {
         ASSERT_NO_FATAL_FAILURE(startAndPoll(user));
         for (int i = 0; i < 10; ++i) {
             user.click("cmdStop");
             user.click("cmdStart");
         }
         user.poll(200);
         EXPECT_EQ(user.caption("lblBlock"), QStringLiteral(" 26"));
         EXPECT_EQ(user.infoLineOf(Program::SequenceChannel).code, 13);
     }},

    // A hex text of nine or a thousand digits: the message names the byte box, nothing
    // is sent and DoOut keeps the byte before; eight digits are taken (their last two).
    {"HugeHexInTheByteBox", {},
     [](UserSession& user) {
         ASSERT_NO_FATAL_FAILURE(startAndPoll(user));
         user.typeInto("txtswChn", QStringLiteral("1"));
         user.typeInto("txtSWO_0", QStringLiteral("5A"));
         user.click("cmdSWO");
         user.poll(200);
         ASSERT_EQ(user.caption("lblDI"), QStringLiteral("0  5A"));

         for (const QString& huge : {QStringLiteral("123456789"), QString(1000, u'F')}) {
             user.typeInto("txtSWO_0", huge);
             user.click("cmdSWO");
             ASSERT_NO_FATAL_FAILURE(
                 expectRangeMessageAndClose(user, QStringLiteral("开关量输出值(hex)")));
             EXPECT_EQ(user.window->windowState().DoOut[0], 0x5A);
             EXPECT_EQ(user.boxText("txtSWO_0"), huge) << "the box is not rewritten";
             user.poll(200);
             EXPECT_EQ(user.caption("lblDI"), QStringLiteral("0  5A")) << "nothing was sent";
         }

         user.typeInto("txtSWO_0", QStringLiteral("123456C3"));
         user.click("cmdSWO");
         EXPECT_TRUE(noRangeMessage(user));
         user.poll(200);
         EXPECT_EQ(user.caption("lblDI"), QStringLiteral("0  C3"));
     }},
    // A group beyond 16 bits: the message names the group box and nothing is sent.
    {"HugeGroupNumber", {},
     [](UserSession& user) {
         ASSERT_NO_FATAL_FAILURE(startAndPoll(user));
         user.typeInto("txtswChn", QStringLiteral("40000"));
         user.typeInto("txtSWO_0", QStringLiteral("5A"));
         user.click("cmdSWO");
         ASSERT_NO_FATAL_FAILURE(
             expectRangeMessageAndClose(user, QStringLiteral("通道组（0 或1）")));
         EXPECT_EQ(user.window->windowState().DoOut[0], 0);
         user.poll(200);
         EXPECT_EQ(user.caption("lblDI"), QStringLiteral("0  0"));
     }},
    // A negative group goes to the card as it is; the card ignores it. No message, and
    // the inputs show no change, though DoOut holds the byte.
    {"NegativeGroupNumber", {},
     [](UserSession& user) {
         ASSERT_NO_FATAL_FAILURE(startAndPoll(user));
         user.typeInto("txtswChn", QStringLiteral("-1"));
         user.typeInto("txtSWO_0", QStringLiteral("5A"));
         user.click("cmdSWO");
         EXPECT_TRUE(noRangeMessage(user));
         EXPECT_EQ(user.window->windowState().DoOut[0], 0x5A);
         user.poll(200);
         EXPECT_EQ(user.caption("lblDI"), QStringLiteral("0  0"));
     }},
    // A bit value beyond 16 bits: the message names the value box, which keeps its text.
    {"HugeBitValue", {},
     [](UserSession& user) {
         ASSERT_NO_FATAL_FAILURE(startAndPoll(user));
         user.typeInto("txtDOValue", QStringLiteral("99999"));
         user.click("cmdDOOutput");
         ASSERT_NO_FATAL_FAILURE(
             expectRangeMessageAndClose(user, QStringLiteral("开关量输出值(0 /1)")));
         EXPECT_EQ(user.boxText("txtDOValue"), QStringLiteral("99999"));
         user.poll(200);
         EXPECT_EQ(user.caption("lblDI"), QStringLiteral("0  0"));
     }},
    // A bit number typed far beyond 16 is held at 16 as it is typed: bit 16 is written.
    {"HugeBitNumber", {},
     [](UserSession& user) {
         ASSERT_NO_FATAL_FAILURE(startAndPoll(user));
         user.typeInto("txtDOChn", QStringLiteral("99999"));
         EXPECT_EQ(user.boxText("txtDOChn"), QStringLiteral(" 16"));
         EXPECT_EQ(user.control<UpDownControl>("UpDownBitNum")->value(), 16);
         user.doubleClick("txtDOValue");
         user.click("cmdDOOutput");
         EXPECT_TRUE(noRangeMessage(user));
         user.poll(200);
         EXPECT_EQ(user.caption("lblDI"), QStringLiteral("0  80"));
     }},
    // The close box while acquiring: the same unload as 退出.
    {"CloseBoxWhileAcquiring", {},
     [](UserSession& user) {
         ASSERT_NO_FATAL_FAILURE(startAndPoll(user));
         user.window->close();  // what the title bar's close box sends
         EXPECT_FALSE(user.window->isVisible());
     }},
};

// ---- The end every row comes to ----

bool isCount(const QString& text)
{
    const std::optional<double> number = shownNumber(text);
    return text.startsWith(u' ') && number && *number >= 0 && *number <= 32000;
}

void expectClearState(UserSession& user)
{
    const DllDef::ModuleState& module = user.module;
    if (!module.RingBuf.empty()) {
        EXPECT_EQ(module.RingBuf.size(), size_t{Program::RingSpan + 1});
        EXPECT_EQ(module.BlockBuf.size(), size_t{SamplesPerBlock + 2});
        EXPECT_EQ(module.RingPos % SamplesPerBlock, 0);
        EXPECT_GE(module.RingPos, 0);
        EXPECT_LT(module.RingPos, Program::RingSpan);
    }

    const QString block = user.caption("lblBlock");
    EXPECT_TRUE(block == QStringLiteral("Label2") || isCount(block) ||
                QRegularExpression(QStringLiteral("^Error=-?\\d+$")).match(block).hasMatch())
        << block.toStdString();
    const QString ptr = user.caption("lblptr");
    EXPECT_TRUE(ptr == QStringLiteral("Label3") || leadingSpace(module.RingPos) == ptr)
        << ptr.toStdString();
    for (const QString& voltage : voltageCaptions(user)) {
        const std::optional<double> volts = shownNumber(voltage);
        EXPECT_TRUE(voltage == QStringLiteral("---") || (volts && std::abs(*volts) <= 5.0))
            << voltage.toStdString();
    }

    if (user.window->isVisible()) {
        EXPECT_TRUE(user.timer()->isActive());
        EXPECT_TRUE(user.timerTicks(2)) << "polling has stopped";
        user.click("cmdExit");
    }
    EXPECT_FALSE(user.window->isVisible());
    EXPECT_FALSE(user.timer()->isActive());
    EXPECT_TRUE(user.cardIsStopped());
}

class CardFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(CardFaults, EndInAClearState)
{
    const FaultCase& fault = GetParam();
    UserSession user;
    ASSERT_NO_FATAL_FAILURE(user.open(fault.settings));
    ASSERT_NO_FATAL_FAILURE(fault.session(user));
    expectClearState(user);
}

INSTANTIATE_TEST_SUITE_P(OnTheSimulatedCard, CardFaults, ::testing::ValuesIn(faultCases),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
