// The scope window offscreen beside the real main window on the fake card: what it says
// before there is anything to draw, the unknown resolution, the channel toggles, the
// volts and the columns the traces stand at, redrawing only on ticks that took blocks,
// how it opens and closes beside the main window; the time base, Run and Stop, zoom and
// pan, the vertical scale, the cursors, and what assistive tools are told.
#include "PlotLegend.h"
#include "QtPrinting.h"
#include "support/FakeCard.h"
#include "ui/FrmMultiBuf.h"
#include "ui/FrmScope.h"
#include "ui/ScopePlot.h"
#include "ui/ScopeReadings.h"

#include <QApplication>
#include <QAccessible>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QTableWidget>
#include <QWheelEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

namespace {

const std::vector<uint8_t> sixteenBitCard{12, 34, 10, 16, 2};
const std::vector<uint8_t> twelveBitCard{12, 34, 10, 12, 2};
const std::vector<uint8_t> fourteenBitCard{12, 34, 10, 14, 2};

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

class ScopeTest : public ::testing::Test {
protected:
    void open(const std::vector<uint8_t>& cardRecord = sixteenBitCard)
    {
        card.cardRecord = cardRecord;
        // Every block: channel c steady at levels[c], 0 V unless set.
        card.fillBlock = [this](int16_t* blockBuf) {
            for (int scan = 0; scan < 300; ++scan) {
                for (int channel = 0; channel < 32; ++channel) {
                    blockBuf[1 + scan * 32 + channel] = static_cast<int16_t>(levels[channel]);
                }
            }
            // Channel 5: a square wave of 400 scans a period (50 Hz), from -1 V to +1 V.
            if (squareOnChannel5) {
                for (int scan = 0; scan < 300; ++scan) {
                    const bool high = (scansFilled + scan) % 400 < 200;
                    blockBuf[1 + scan * 32 + 5] = static_cast<int16_t>(high ? 32768 + 6554 - 65536 : 32768 - 6554);
                }
            }
            scansFilled += 300;
            // A spike of one scan, the block's last, on channel 0.
            if (spikeInNextBlock) blockBuf[1 + 299 * 32] = static_cast<int16_t>(-1);
            spikeInNextBlock = false;
        };
        window = std::make_unique<FrmMultiBuf>(module, card);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        scope = std::make_unique<FrmScope>(*window);
        scope->resize(900, 700);
        scope->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(scope.get()));
        // 4000 scans a screen: the 20 blocks of one full ring more than fill it.
        scope->setSpan(0.2);
        // The ticks come from the test alone.
        window->findChild<QTimer*>(QStringLiteral("TimerAD"))->stop();
    }

    void start() { QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("cmdStart")), Qt::LeftButton); }

    // One tick of TimerAD on which the card announces `blocks` blocks, then the repaint.
    void tick(int32_t blocks)
    {
        card.queue("QueryBuf", {blocks});
        QMetaObject::invokeMethod(window->findChild<QTimer*>(QStringLiteral("TimerAD")), "timeout");
        QCoreApplication::processEvents();
    }

    ScopePlot* plot() const { return scope->plot(); }

    // A control of the window itself or of one of its rows of controls: the vertical
    // scale, the readings, the channel toggles.
    bool inWindowRow(const QWidget* control) const
    {
        const QWidget* parent = control->parentWidget();
        return parent == scope.get() ||
               (parent != nullptr && parent->parentWidget() == scope.get() &&
                (parent->objectName() == QLatin1String("verticalScale") || parent == scope->readings() ||
                 parent->objectName() == QLatin1String("channelToggles")));
    }

    // The rows of the plot area's column `x` painted in `channel`'s colour.
    std::vector<int> rowsOf(int channel, int x) const
    {
        const QImage image = plot()->grab().toImage();
        const qreal ratio = image.devicePixelRatio();
        const QRgb colour = ScopePlot::channelColour(channel).rgb();
        std::vector<int> rows;
        const QRect area = plot()->plotArea();
        for (int y = area.top(); y <= area.bottom(); ++y) {
            if (image.pixel(static_cast<int>((area.left() + x) * ratio), static_cast<int>(y * ratio)) == colour) {
                rows.push_back(y);
            }
        }
        return rows;
    }

    // The highest row of column `x` in `channel`'s colour; -1000 when it has none.
    int topRow(int channel, int x) const
    {
        const std::vector<int> rows = rowsOf(channel, x);
        return rows.empty() ? -1000 : rows.front();
    }

    // The row of the plot area where `volts` lies, +5 V at the top and -5 V at the bottom.
    int rowOf(double volts) const
    {
        const QRect area = plot()->plotArea();
        return area.top() + static_cast<int>(std::lround((5.0 - volts) / 10.0 * (area.height() - 1)));
    }

    std::array<int32_t, 32> levels{};  // codes; 0 is set to 32768 (0 V) in SetUp
    bool spikeInNextBlock = false;      // code 65535 in the next block's last scan, channel 0
    bool squareOnChannel5 = false;
    int64_t scansFilled = 0;
    FakeCard card;
    DllDef::ModuleState module;
    std::unique_ptr<FrmMultiBuf> window;
    std::unique_ptr<FrmScope> scope;

    void SetUp() override { levels.fill(32768); }
};

TEST_F(ScopeTest, SaysSoBeforeTheFirstStartAndWhileNoBlockHasCome)
{
    open();
    EXPECT_EQ(plot()->shows(), ScopePlot::Shows::NotStarted);
    EXPECT_FALSE(plot()->message().isEmpty());
    EXPECT_EQ(plot()->spanSeconds(), 0.0) << "no scan rate before the first start";
    tick(3);  // blocks announced before any start: no ring to hold them
    EXPECT_EQ(plot()->shows(), ScopePlot::Shows::NotStarted);

    start();
    EXPECT_EQ(plot()->shows(), ScopePlot::Shows::NoBlockYet);
    EXPECT_NE(plot()->message(), QString());
    // 4000 scans at StartArg5 = 20000 scans a second.
    EXPECT_DOUBLE_EQ(plot()->spanSeconds(), 0.2);
    tick(0);
    EXPECT_EQ(plot()->shows(), ScopePlot::Shows::NoBlockYet);
    // Blocks announced that ADResult does not hand over put nothing in the ring.
    card.queue("ADResult", {0, 0});
    tick(2);
    EXPECT_EQ(plot()->shows(), ScopePlot::Shows::NoBlockYet) << "no block was handed over";

    tick(1);
    EXPECT_EQ(plot()->shows(), ScopePlot::Shows::Waves);
    EXPECT_EQ(plot()->message(), QString());
}

TEST_F(ScopeTest, UnknownResolutionDrawsNothingAndSaysWhy)
{
    open(fourteenBitCard);
    start();
    levels[0] = 60000;
    tick(13);
    EXPECT_EQ(plot()->shows(), ScopePlot::Shows::UnknownScale);
    EXPECT_TRUE(plot()->message().contains(QStringLiteral("精度")));
    for (const int x : {0, plot()->plotArea().width() / 2}) {
        for (int channel = 0; channel < 4; ++channel) {
            EXPECT_TRUE(rowsOf(channel, x).empty()) << "channel " << channel << " drawn at " << x;
        }
    }
}

struct LevelCase {
    const char* name;
    std::vector<uint8_t> cardRecord;
    int32_t code;
    double volts;  // the code through the card's scale
};

void PrintTo(const LevelCase& row, std::ostream* out) { *out << row.name; }

class ScopeLevelTest : public ScopeTest, public ::testing::WithParamInterface<LevelCase> {};

// The trace of a steady channel lies on the row of its voltage, by the window's rule.
TEST_P(ScopeLevelTest, TracesStandAtTheVoltageOfTheirCodes)
{
    const LevelCase& row = GetParam();
    open(row.cardRecord);
    start();
    levels[2] = row.code;
    for (const int other : {0, 1, 3}) scope->toggle(other)->setChecked(false);
    tick(20);
    const std::vector<int> rows = rowsOf(2, plot()->plotArea().width() / 2);
    ASSERT_FALSE(rows.empty());
    EXPECT_NEAR(rows.front(), rowOf(row.volts), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ScopeLevelTest,
    ::testing::Values(LevelCase{"SixteenBitsPlusTwoAndAHalf", sixteenBitCard, -16384, 2.5},
                      LevelCase{"SixteenBitsMinusTwoAndAHalf", sixteenBitCard, 16384, -2.5},
                      LevelCase{"SixteenBitsZeroVolts", sixteenBitCard, -32768, 0.0},
                      LevelCase{"SixteenBitsLowestCode", sixteenBitCard, 0, -5.0},
                      LevelCase{"SixteenBitsHighestCode", sixteenBitCard, -1, 65535.0 / 65536 * 10 - 5},
                      LevelCase{"TwelveBitsPlusTwoAndAHalf", twelveBitCard, 3072, 2.5},
                      LevelCase{"TwelveBitsZeroVolts", twelveBitCard, 2048, 0.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScopeTest, TogglesShowAndHideAnyOfTheThirtyTwoChannels)
{
    open();
    for (int channel = 0; channel < 32; ++channel) {
        EXPECT_EQ(scope->toggle(channel)->isChecked(), channel < 4) << "channel " << channel;
        EXPECT_EQ(scope->toggle(channel)->text(), QString::number(channel + 1));
    }
    EXPECT_EQ(ScopePlot::channelName(0), QStringLiteral("通道1"));
    EXPECT_EQ(ScopePlot::channelName(31), QStringLiteral("通道32"));

    start();
    levels[0] = -16384;  // code 49152, +2.5 V
    levels[17] = 16384;  // -2.5 V
    levels[31] = 8192;   // -3.75 V
    tick(20);
    const int middle = plot()->plotArea().width() / 2;
    EXPECT_FALSE(rowsOf(0, middle).empty());
    EXPECT_TRUE(rowsOf(17, middle).empty()) << "channel 17 is hidden by default";

    QTest::mouseClick(scope->toggle(17), Qt::LeftButton);
    QTest::mouseClick(scope->toggle(31), Qt::LeftButton);
    QTest::mouseClick(scope->toggle(0), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(plot()->channelShown(17));
    EXPECT_NEAR(rowsOf(17, middle).front(), rowOf(-2.5), 1);
    EXPECT_NEAR(rowsOf(31, middle).front(), rowOf(-3.75), 1);
    EXPECT_TRUE(rowsOf(0, middle).empty()) << "channel 0 was toggled off";
    // Distinct colours: the four default channels and the rest.
    std::set<QRgb> colours;
    for (int channel = 0; channel < 32; ++channel) colours.insert(ScopePlot::channelColour(channel).rgb());
    EXPECT_EQ(colours.size(), 32u);
}

TEST_F(ScopeTest, HistoryStillFillingGrowsFromTheRight)
{
    open();
    start();
    levels[1] = -16384;
    tick(5);  // 1500 of the screen's 4000 scans, the newest at the right edge
    const int width = plot()->plotArea().width();
    EXPECT_FALSE(rowsOf(1, width - 1).empty());
    EXPECT_FALSE(rowsOf(1, width * 3 / 4).empty());
    EXPECT_TRUE(rowsOf(1, width / 2).empty()) << "scans from before the start are no signal";
    EXPECT_TRUE(rowsOf(1, 0).empty());
    EXPECT_TRUE(scope->statusLine()->text().contains(QStringLiteral("历史只有 75.0 ms")))
        << scope->statusLine()->text().toStdString();
    tick(10);
    EXPECT_FALSE(rowsOf(1, 0).empty());
    EXPECT_FALSE(scope->statusLine()->text().contains(QStringLiteral("历史只有")));
}

TEST_F(ScopeTest, AResizedPlotTakesTheEnvelopeAgainForItsWidth)
{
    open();
    start();
    levels[1] = -16384;  // +2.5 V
    tick(20);
    const int wide = plot()->plotArea().width();
    scope->resize(600, 360);
    QCoreApplication::processEvents();
    const int narrow = plot()->plotArea().width();
    ASSERT_LT(narrow, wide);
    for (const int x : {0, narrow / 2, narrow - 1}) {
        const std::vector<int> rows = rowsOf(1, x);
        ASSERT_FALSE(rows.empty()) << "column " << x;
        EXPECT_NEAR(rows.front(), rowOf(2.5), 1) << "column " << x;
    }
}

TEST_F(ScopeTest, RedrawnOnlyOnTicksThatTookBlocks)
{
    open();
    start();
    tick(13);
    PaintCounter counter(plot());
    tick(0);
    tick(0);
    EXPECT_EQ(counter.paints, 0);
    tick(13);
    EXPECT_EQ(counter.paints, 1);
}

TEST_F(ScopeTest, OpensWithoutTakingTheFocusAndClosesWithoutEndingTheProgram)
{
    card.cardRecord = sixteenBitCard;
    window = std::make_unique<FrmMultiBuf>(module, card);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);

    scope = std::make_unique<FrmScope>(*window);
    scope->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(scope.get()));
    // The offscreen platform activates every window it shows; the desktop's window
    // system is asked not to (scope_process.sh checks it there). The main window keeps
    // its own focus control either way.
    EXPECT_TRUE(scope->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(window->focusWidget(), focused);

    // The program's event loop, ended by `close` or else by the test after half a second.
    auto runClosing = [](QWidget* closing) {
        QTimer::singleShot(0, closing, [closing] { closing->close(); });
        // A timer of this call's own, so that it cannot end a later test's event loop.
        QTimer stillRunning;
        stillRunning.setSingleShot(true);
        QObject::connect(&stillRunning, &QTimer::timeout, [] { QCoreApplication::exit(5); });
        stillRunning.start(500);
        return QApplication::exec();
    };
    EXPECT_EQ(runClosing(scope.get()), 5) << "closing the scope ended the program";
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->findChild<QTimer*>(QStringLiteral("TimerAD"))->isActive());

    scope->show();
    EXPECT_EQ(runClosing(window.get()), 0) << "closing the main window did not end the program";
}

// ---- Time base, Run and Stop, zoom and pan ----

// The newest scan is drawn in the rightmost column at every span: a spike there of a
// single scan reaches the top of that column, and no column left of it.
TEST_F(ScopeTest, ASpikeInTheNewestScanIsDrawnInTheRightmostColumn)
{
    open();
    // The other channels, at 0 V too, would be drawn over channel 0.
    for (const int other : {1, 2, 3}) scope->toggle(other)->setChecked(false);
    start();
    for (int i = 0; i < 3; ++i) tick(20);
    const int right = plot()->plotArea().width() - 1;
    for (const double span : {0.001, 0.02, 0.2, 2.0, 10.0}) {
        scope->setSpan(span);
        tick(20);  // the spike of the span before, well left of the right edge
        spikeInNextBlock = true;
        tick(1);
        const std::vector<int> rows = rowsOf(0, right);
        ASSERT_FALSE(rows.empty()) << span << " s";
        EXPECT_LE(rows.front(), rowOf(5.0) + 1) << span << " s: the spike reaches the top";
        // At 1 ms a screen each of the 20 scans fills 1/20 of the columns.
        const int left = span < 0.01 ? right - plot()->plotArea().width() / 20 - 1 : right - 1;
        const std::vector<int> before = rowsOf(0, left);
        ASSERT_FALSE(before.empty());
        EXPECT_GT(before.front(), rowOf(0.5)) << span << " s: the column before holds 0 V only";
    }
}

TEST_F(ScopeTest, TheTimeBaseRunsFromAMillisecondToTenSecondsAndSaysWhenTheHistoryIsShort)
{
    open();
    auto* timeBase = scope->findChild<QComboBox*>(QStringLiteral("timeBase"));
    ASSERT_NE(timeBase, nullptr);
    EXPECT_EQ(timeBase->count(), 13);
    EXPECT_EQ(timeBase->itemText(0), QStringLiteral("1 ms"));
    EXPECT_EQ(timeBase->itemText(12), QStringLiteral("10 s"));
    EXPECT_EQ(timeBase->currentText(), QStringLiteral("200 ms"));
    scope->setSpan(0.3);
    EXPECT_DOUBLE_EQ(scope->span(), 0.2) << "the nearest step";

    for (const int other : {1, 2, 3}) scope->toggle(other)->setChecked(false);
    start();
    scope->setSpan(10.0);
    EXPECT_EQ(scope->viewScans(), 200000);
    tick(20);
    EXPECT_TRUE(scope->statusLine()->text().contains(QStringLiteral("历史只有 300 ms，不满每屏 10 s")))
        << scope->statusLine()->text().toStdString();
    // 667 blocks of 300 scans hold ten seconds: 34 full rings.
    for (int i = 0; i < 34; ++i) tick(20);
    EXPECT_FALSE(scope->statusLine()->text().contains(QStringLiteral("历史只有")))
        << scope->statusLine()->text().toStdString();
    EXPECT_GE(scope->feed().history().heldScans(), 200000);
    levels[0] = -16384;  // +2.5 V in the newest blocks only
    tick(20);
    EXPECT_FALSE(rowsOf(0, 0).empty()) << "the oldest of the ten seconds is drawn";
    EXPECT_NEAR(rowsOf(0, plot()->plotArea().width() - 1).front(), rowOf(2.5), 1);
}

TEST_F(ScopeTest, BlocksTheRingOverwroteBeforeTheScopeSawThemAreSaid)
{
    open();
    start();
    tick(10);
    tick(25);
    EXPECT_EQ(scope->feed().lostBlocks(), 5);
    EXPECT_TRUE(scope->statusLine()->text().contains(QStringLiteral("丢失 5 块")))
        << scope->statusLine()->text().toStdString();
}

// Stopped, the picture holds what it showed while the ticks go on; nothing of the card
// or the main window changes, and Run shows the newest scans again.
TEST_F(ScopeTest, StopHoldsThePictureAndLeavesTheCardAndTheMainWindowAlone)
{
    open();
    start();
    levels[1] = -16384;  // +2.5 V
    tick(20);
    const int middle = plot()->plotArea().width() / 2;
    ASSERT_NEAR(topRow(1, middle), rowOf(2.5), 1);

    card.calls.clear();
    auto* runStop = scope->findChild<QPushButton*>(QStringLiteral("runStop"));
    ASSERT_NE(runStop, nullptr);
    EXPECT_EQ(runStop->text(), QStringLiteral("停止"));
    scope->activateWindow();
    QTest::keyClick(scope.get(), Qt::Key_S);
    EXPECT_FALSE(scope->running());
    EXPECT_EQ(runStop->text(), QStringLiteral("运行"));
    EXPECT_EQ(runStop->accessibleName(), QStringLiteral("运行"));
    EXPECT_TRUE(card.calls.empty()) << "stopping the display called the card";

    levels[1] = 16384;  // -2.5 V from now on
    const QString blockCaption = window->findChild<QLabel*>(QStringLiteral("lblBlock"))->text();
    tick(20);
    EXPECT_NEAR(topRow(1, middle), rowOf(2.5), 1) << "the held picture moved";
    EXPECT_NE(window->findChild<QLabel*>(QStringLiteral("lblBlock"))->text(), blockCaption)
        << "the main window went on counting";
    EXPECT_EQ(scope->feed().history().endScan(), 40 * 300) << "the history went on filling";
    for (const FakeCard::Call& call : card.calls) {
        EXPECT_TRUE(call.operation == "QueryBuf" || call.operation == "ADResult" || call.operation == "Qal_DI")
            << call.operation;
    }

    QTest::mouseClick(runStop, Qt::LeftButton);
    EXPECT_TRUE(scope->running());
    EXPECT_NEAR(topRow(1, middle), rowOf(-2.5), 1);
}

TEST_F(ScopeTest, AHeldPictureZoomsAndPansByWheelDragAndKeysAndTheLiveButtonReturns)
{
    open();
    start();
    for (int i = 0; i < 5; ++i) tick(20);  // 30 000 scans, 1.5 s
    scope->setRunning(false);
    const int64_t newest = scope->feed().history().endScan();
    ASSERT_EQ(scope->viewFirstScan(), newest - 4000);
    const QRect area = plot()->plotArea();

    // One notch of the wheel in: 100 ms a screen, the scan under the pointer kept there.
    const QPoint at(area.left() + area.width() / 4, area.center().y());
    const int64_t under = plot()->scanAt(at.x());
    QWheelEvent wheelIn(at, plot()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(plot(), &wheelIn);
    EXPECT_DOUBLE_EQ(scope->span(), 0.1);
    EXPECT_NEAR(static_cast<double>(plot()->scanAt(at.x())), static_cast<double>(under), 4.0);
    QWheelEvent wheelOut(at, plot()->mapToGlobal(at), QPoint(), QPoint(0, -240), Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(plot(), &wheelOut);
    EXPECT_DOUBLE_EQ(scope->span(), 0.5);

    // Dragging right shows earlier scans, by the scans the pointer moved over.
    const int64_t before = scope->viewFirstScan();
    QTest::mousePress(plot(), Qt::LeftButton, Qt::NoModifier, area.center());
    QTest::mouseMove(plot(), area.center() + QPoint(area.width() / 10, 0));
    QTest::mouseRelease(plot(), Qt::LeftButton, Qt::NoModifier, area.center() + QPoint(area.width() / 10, 0));
    EXPECT_NEAR(static_cast<double>(before - scope->viewFirstScan()), 1000.0, 20.0);

    // Keys on the plot: a division left, Home to the oldest, + to zoom in, End.
    plot()->setFocus();
    const int64_t dragged = scope->viewFirstScan();
    QTest::keyClick(plot(), Qt::Key_Left);
    EXPECT_EQ(scope->viewFirstScan(), dragged - 1000);
    QTest::keyClick(plot(), Qt::Key_Home);
    EXPECT_EQ(scope->viewFirstScan(), scope->feed().history().firstScan());
    QTest::keyClick(plot(), Qt::Key_Plus);
    EXPECT_DOUBLE_EQ(scope->span(), 0.2);
    QTest::keyClick(plot(), Qt::Key_End);
    EXPECT_EQ(scope->viewFirstScan() + scope->viewScans(), newest);
    // Panning stops at the held scans: a tenth of the screen keeps them.
    for (int i = 0; i < 40; ++i) QTest::keyClick(plot(), Qt::Key_PageDown);
    EXPECT_EQ(scope->viewFirstScan(), newest - 400);
    EXPECT_FALSE(scope->running());

    tick(20);
    QTest::mouseClick(scope->findChild<QPushButton*>(QStringLiteral("live")), Qt::LeftButton);
    EXPECT_TRUE(scope->running());
    EXPECT_EQ(scope->viewFirstScan() + scope->viewScans(), newest + 6000);
}

// ---- Vertical scale, cursors and readings ----

TEST_F(ScopeTest, EachChannelHasItsOwnVoltsPerDivisionAndOffsetAndAutoscaleFitsThem)
{
    open();
    start();
    levels[0] = 32768 + 3277;   // +0.5 V
    levels[1] = 32768 - 6554;   // -1.0 V
    for (const int other : {2, 3}) scope->toggle(other)->setChecked(false);
    tick(20);
    auto* perDivision = scope->findChild<QComboBox*>(QStringLiteral("perDivision"));
    auto* offset = scope->findChild<QDoubleSpinBox*>(QStringLiteral("offset"));
    ASSERT_NE(perDivision, nullptr);
    ASSERT_NE(offset, nullptr);
    EXPECT_EQ(perDivision->currentText(), QStringLiteral("1 V/格"));

    // Channel 1 at 200 mV a division around -1 V: on the middle line; channel 0 stays.
    auto* scaleChannel = scope->findChild<QComboBox*>(QStringLiteral("scaleChannel"));
    scaleChannel->setCurrentIndex(1);
    perDivision->setCurrentIndex(perDivision->findText(QStringLiteral("200 mV/格")));
    offset->setValue(-1.0);
    QCoreApplication::processEvents();
    const int middle = plot()->plotArea().width() / 2;
    EXPECT_NEAR(topRow(1, middle), rowOf(0.0), 1);
    EXPECT_NEAR(topRow(0, middle), rowOf(0.5), 1);
    // 0.5 V above the offset at 200 mV a division is 2.5 divisions up: +2.5 on the ±5 grid.
    offset->setValue(-1.5);
    QCoreApplication::processEvents();
    EXPECT_NEAR(topRow(1, middle), rowOf(2.5), 1);
    EXPECT_EQ(plot()->axisChannel(), 1);

    // Autoscale by its key: each shown channel's level on the middle line.
    scope->activateWindow();
    QTest::keyClick(scope.get(), Qt::Key_A);
    QCoreApplication::processEvents();
    // Both on the middle line, channel 1 drawn over channel 0.
    const std::vector<int> rows = rowsOf(1, middle);
    ASSERT_FALSE(rows.empty());
    // Within a tenth of a division: the offset is the level rounded to a tenth of one.
    EXPECT_NEAR(rows.front(), rowOf(0.0), plot()->plotArea().height() / 100 + 1);
    for (const int channel : {0, 1}) {
        EXPECT_DOUBLE_EQ(plot()->channelScale(channel).voltsPerDivision, 0.001) << "a steady level";
    }
    EXPECT_NEAR(plot()->channelScale(0).offsetVolts, 0.5, 1e-3);
    EXPECT_NEAR(offset->value(), -1.0, 1e-3) << "the controls show the chosen channel's scale";
}

TEST_F(ScopeTest, CursorsReadTheirTimesTheirDifferenceAndEachChannelsVolts)
{
    open();
    start();
    levels[0] = -16384;  // +2.5 V
    tick(20);
    scope->activateWindow();
    QTest::keyClick(scope.get(), Qt::Key_C);
    ASSERT_TRUE(scope->cursorsShown());
    // A quarter and three quarters of the 4000-scan screen: -150 ms and -50 ms.
    EXPECT_EQ(scope->cursor(0), -3000);
    EXPECT_EQ(scope->cursor(1), -1000);
    const auto textOf = [this](const char* name) {
        return scope->findChild<QLabel*>(QString::fromLatin1(name))->text();
    };
    EXPECT_EQ(textOf("cursorA"), QStringLiteral("A: -150.0 ms"));
    EXPECT_EQ(textOf("cursorB"), QStringLiteral("B: -50.00 ms"));
    EXPECT_EQ(textOf("cursorDelta"), QStringLiteral("Δt: 100.0 ms"));
    EXPECT_EQ(textOf("cursorInverse"), QStringLiteral("1/Δt: 10.00 Hz"));
    QTableWidget* table = scope->readings()->table();
    ASSERT_EQ(table->rowCount(), 4);
    EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("通道1"));
    EXPECT_EQ(table->item(0, 1)->text(), QStringLiteral("2.500 V"));
    EXPECT_EQ(table->item(1, 2)->text(), QStringLiteral("0 V"));

    // Shift and the arrows step A one column of 5 scans; Ctrl steps B.
    plot()->setFocus();
    QTest::keyClick(plot(), Qt::Key_Right, Qt::ShiftModifier);
    const int64_t perColumn = std::llround(4000.0 / plot()->plotArea().width());
    EXPECT_EQ(scope->cursor(0), -3000 + perColumn);
    QTest::keyClick(plot(), Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(scope->cursor(1), -1000 - perColumn);

    // Dragged: B taken at its line and put at the screen's right edge.
    const QRect area = plot()->plotArea();
    const int bx = area.left() + plot()->columnOf(scope->viewZeroScan() + scope->cursor(1));
    QTest::mousePress(plot(), Qt::LeftButton, Qt::NoModifier, QPoint(bx, area.center().y()));
    QTest::mouseMove(plot(), QPoint(area.right(), area.center().y()));
    QTest::mouseRelease(plot(), Qt::LeftButton, Qt::NoModifier, QPoint(area.right(), area.center().y()));
    EXPECT_NEAR(static_cast<double>(scope->cursor(1)), 0.0, static_cast<double>(perColumn + 1));
    EXPECT_EQ(scope->viewFirstScan() + scope->viewScans(), scope->feed().history().endScan())
        << "dragging a cursor is not panning";

    QTest::keyClick(scope.get(), Qt::Key_C);
    EXPECT_FALSE(scope->cursorsShown());
    EXPECT_TRUE(table->isColumnHidden(1));
}

// The vertical axis never reads in a hidden channel's volts, and the cursors never
// stand off the screen after the time base changes under them.
TEST_F(ScopeTest, TheAxisAndTheCursorsFollowWhatTheScreenShows)
{
    open();
    start();
    tick(20);
    auto* scaleChannel = scope->findChild<QComboBox*>(QStringLiteral("scaleChannel"));
    scope->toggle(16)->setChecked(true);
    scaleChannel->setCurrentIndex(16);
    EXPECT_EQ(plot()->axisChannel(), 16);
    scope->toggle(16)->setChecked(false);
    EXPECT_EQ(plot()->axisChannel(), 0) << "the first shown channel, not the hidden one";
    for (int channel = 0; channel < 4; ++channel) scope->toggle(channel)->setChecked(false);
    EXPECT_EQ(plot()->axisChannel(), std::nullopt);
    scope->toggle(2)->setChecked(true);

    scope->setSpan(2.0);
    scope->setCursorsShown(true);
    scope->setRunning(false);
    scope->setSpan(0.01);
    const int64_t left = scope->viewFirstScan() - scope->viewZeroScan();
    for (int cursor = 0; cursor < 2; ++cursor) {
        EXPECT_GE(scope->cursor(cursor), left) << cursor;
        EXPECT_LT(scope->cursor(cursor), left + scope->viewScans()) << cursor;
    }
    EXPECT_LT(scope->cursor(0), scope->cursor(1));
}

TEST_F(ScopeTest, TheTableMeasuresTheShownSpanOfEveryShownChannel)
{
    open();
    squareOnChannel5 = true;
    levels[1] = 32768 + 16384;  // +2.5 V
    scope->toggle(5)->setChecked(true);
    start();
    tick(20);
    QTableWidget* table = scope->readings()->table();
    ASSERT_EQ(table->rowCount(), 5);
    // The figures come from a thread of their own, once they are ready.
    const auto row = [this, table](int r) {
        EXPECT_TRUE(QTest::qWaitFor([this] { return !scope->readings()->measuring(); }, 5000));
        QStringList cells;
        for (int column = 0; column < table->columnCount(); ++column) {
            if (!table->isColumnHidden(column)) cells << table->item(r, column)->text();
        }
        return cells;
    };
    // 4000 scans at 200 ms a screen: ten periods of the square.
    EXPECT_EQ(row(4), (QStringList{QStringLiteral("通道6"), QStringLiteral("0 V"), QStringLiteral("-1.000 V"),
                                   QStringLiteral("1.000 V"), QStringLiteral("2.000 V"), QStringLiteral("1.000 V"),
                                   QStringLiteral("50.00 Hz"), QStringLiteral("20.00 ms")}))
        << row(4).join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(row(1).mid(1, 5), (QStringList{QStringLiteral("2.500 V"), QStringLiteral("2.500 V"),
                                             QStringLiteral("2.500 V"), QStringLiteral("0 V"),
                                             QStringLiteral("2.500 V")}));
    EXPECT_EQ(row(1)[6], QStringLiteral("—")) << "a steady level has no frequency";
    EXPECT_EQ(row(1)[7], QStringLiteral("—")) << "nor a period";

    // 20 ms a screen is one period: no frequency.
    scope->setSpan(0.02);
    EXPECT_EQ(row(4)[6], QStringLiteral("—"));
    scope->setSpan(0.05);
    EXPECT_EQ(row(4)[6], QStringLiteral("50.00 Hz"));

    // Held and zoomed, the table measures what the screen shows.
    scope->setRunning(false);
    levels[1] = 32768;
    tick(20);
    EXPECT_EQ(row(1)[1], QStringLiteral("2.500 V"));
}

// ---- Assistive tools and scale ----

TEST_F(ScopeTest, TheWindowIsAWindowAndEveryControlHasANameAndTakesTheKeyboard)
{
    open();
    QAccessibleInterface* windowInterface = QAccessible::queryAccessibleInterface(scope.get());
    ASSERT_NE(windowInterface, nullptr);
    EXPECT_EQ(windowInterface->role(), QAccessible::Window);
    EXPECT_EQ(windowInterface->text(QAccessible::Name), QStringLiteral("QAL4410波形显示"));

    const auto controls = scope->findChildren<QWidget*>();
    int checked = 0;
    for (QWidget* control : controls) {
        const bool isControl = qobject_cast<QAbstractButton*>(control) || qobject_cast<QComboBox*>(control) ||
                               qobject_cast<QAbstractSpinBox*>(control) || control == plot() ||
                               control == scope->readings()->table();
        if (!isControl || !inWindowRow(control)) continue;
        ++checked;
        QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(control);
        ASSERT_NE(interface, nullptr);
        EXPECT_FALSE(interface->text(QAccessible::Name).isEmpty()) << control->objectName().toStdString();
        EXPECT_NE(control->focusPolicy() & Qt::TabFocus, 0) << control->objectName().toStdString();
    }
    EXPECT_GE(checked, 32 + 9);
}

TEST_F(ScopeTest, ReadingsAndControlsStayWhollyInsideASmallWindow)
{
    open();
    start();
    tick(20);
    scope->resize(scope->minimumSizeHint());
    QCoreApplication::processEvents();
    const QRect inside = scope->rect();
    for (QWidget* control : scope->findChildren<QWidget*>()) {
        if (!control->isVisible() || !inWindowRow(control)) continue;
        const QRect where(control->mapTo(scope.get(), QPoint()), control->size());
        EXPECT_TRUE(inside.contains(where)) << control->objectName().toStdString();
        // The texts fit their controls at this scale.
        if (auto* label = qobject_cast<QLabel*>(control); label && !label->wordWrap()) {
            EXPECT_GE(label->width(), label->sizeHint().width() - 1) << label->objectName().toStdString();
        }
    }
    EXPECT_GT(plot()->plotArea().height(), plot()->fontMetrics().height() * 4);
}

// However many channels are shown overlaid, the legend beside the plot leaves it most of
// the widget, and still tells each shown channel's colour and scale.
TEST_F(ScopeTest, PlotKeepsItsRoomBesideTheLegendOfEveryShownChannel)
{
    struct Row {
        const char* name;
        QSize window;
        int shown;  // channels 1 to `shown`; all 32 by Ctrl+A
    };
    const Row rows[] = {
        {"OpeningSizeOneChannel", {900, 700}, 1},
        {"OpeningSizeFourChannels", {900, 700}, 4},
        {"OpeningSizeAllChannels", {900, 700}, 32},
        {"BesideTheMainWindowOnALaptopOneChannel", {848, 700}, 1},
        {"BesideTheMainWindowOnALaptopFourChannels", {848, 700}, 4},
        {"BesideTheMainWindowOnALaptopAllChannels", {848, 700}, 32},
        {"LaptopScreenOneChannel", {1366, 768}, 1},
        {"LaptopScreenFourChannels", {1366, 768}, 4},
        {"LaptopScreenAllChannels", {1366, 768}, 32},
    };
    // The plot area's least share of the plot widget's width and height.
    constexpr double leastWidth = 0.6;
    constexpr double leastHeight = 0.6;
    open();
    start();
    tick(20);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        scope->resize(row.window);
        if (row.shown == 32) {
            scope->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(scope.get()));
            QTest::keyClick(scope.get(), Qt::Key_A, Qt::ControlModifier);
            // The shortcut clicks 全部 as a press shown for a moment.
            ASSERT_TRUE(QTest::qWaitFor([&] { return scope->toggle(31)->isChecked(); }, 30'000));
        } else {
            for (int channel = 0; channel < 32; ++channel) scope->toggle(channel)->setChecked(channel < row.shown);
        }
        tick(1);
        ASSERT_EQ(plot()->drawnChannels().size(), static_cast<size_t>(row.shown));
        const QRect area = plot()->plotArea();
        EXPECT_GE(area.width(), leastWidth * plot()->width()) << "plot " << area.width() << " of " << plot()->width();
        EXPECT_GE(area.height(), leastHeight * plot()->height())
            << "plot " << area.height() << " of " << plot()->height();
        EXPECT_EQ(legendFaults(*plot(), scope->model()), "");
    }
}

// ---- Lanes ----

TEST_F(ScopeTest, EachLaneDrawsItsChannelOnItsOwnScaleInItsOwnBand)
{
    open();
    levels[1] = 32768 + 16384;  // +2.5 V
    levels[2] = 32768 - 6554;   // -1 V
    start();
    tick(20);
    scope->setChannelScale(2, {0.5, 0.0});
    scope->setDisplayMode(ScopeModel::DisplayMode::Lanes);
    const LaneLayout& lanes = plot()->laneLayout();
    ASSERT_EQ(lanes.bands.size(), 4u);
    struct Row {
        const char* name;
        int channel;
        double voltsPerDivision;
        double volts;
    };
    const Row rows[] = {
        {"0 V on the lane's middle", 0, 1.0, 0.0},
        {"+2.5 V a quarter of the lane above it", 1, 1.0, 2.5},
        {"-1 V at 0.5 V a division, a fifth below it", 2, 0.5, -1.0},
    };
    // Across the whole width: the plot area is wider in lanes, which have no legend.
    const int width = plot()->plotArea().width();
    for (const Row& row : rows) {
        const LaneBand& band = lanes.bands[static_cast<size_t>(row.channel)];
        ASSERT_EQ(band.channel, row.channel) << row.name;
        const int expected = plot()->plotArea().top() +
                             static_cast<int>(std::lround(band.top + band.height / 2.0 -
                                                          row.volts / row.voltsPerDivision * band.height / 10.0));
        for (const int x : {width / 4, width / 2, width - 1}) {  // clear of the ground markers
            const int top = topRow(row.channel, x);
            EXPECT_NEAR(top, expected, 1) << row.name << ", column " << x;
            EXPECT_GE(top, plot()->plotArea().top() + band.top) << row.name << ": within its band";
            EXPECT_LT(top, plot()->plotArea().top() + band.top + band.height) << row.name;
        }
    }
    // Overlaid again, the same channel stands on the one graticule.
    scope->setDisplayMode(ScopeModel::DisplayMode::Overlaid);
    EXPECT_TRUE(plot()->laneLayout().bands.empty());
    EXPECT_NEAR(topRow(1, plot()->plotArea().width() - 1), rowOf(2.5), 1);
}

TEST_F(ScopeTest, ThirtyTwoLanesStayAsTallAsTheirNamesAndScroll)
{
    open();
    start();
    tick(20);
    for (int channel = 0; channel < 32; ++channel) scope->toggle(channel)->setChecked(true);
    scope->setDisplayMode(ScopeModel::DisplayMode::Lanes);
    struct Row {
        const char* name;
        int height;
    };
    // A 1080-line screen's window, and a short one where the lanes must scroll.
    for (const Row& row : {Row{"a 1080-line screen", 1040}, Row{"a short window", 560}}) {
        scope->resize(1100, row.height);
        QCoreApplication::processEvents();
        const LaneLayout& lanes = plot()->laneLayout();
        ASSERT_EQ(lanes.bands.size(), 32u) << row.name;
        for (const LaneBand& band : lanes.bands) {
            EXPECT_GE(band.height, plot()->fontMetrics().height()) << row.name << ", lane " << band.channel;
        }
        EXPECT_EQ(plot()->laneScrollBar()->isVisible(), lanes.scrolls()) << row.name;
        if (!lanes.scrolls()) continue;
        plot()->laneScrollBar()->setValue(plot()->laneScrollBar()->maximum());
        const LaneBand& last = plot()->laneLayout().bands.back();
        EXPECT_EQ(last.top + last.height, plot()->plotArea().height()) << row.name << ": the last lane scrolled in";
    }
}

TEST_F(ScopeTest, LanesMoveByTheirNamesAndKeysAndTheTableFollows)
{
    open();
    start();
    tick(20);
    scope->setDisplayMode(ScopeModel::DisplayMode::Lanes);
    const auto nameOf = [this](int lane) {
        const LaneBand& band = plot()->laneLayout().bands.at(static_cast<size_t>(lane));
        return QPoint(plot()->plotArea().left() / 2, plot()->plotArea().top() + band.top + band.height / 2);
    };
    const auto order = [this] {
        std::vector<int> lanes;
        for (const LaneBand& band : plot()->laneLayout().bands) lanes.push_back(band.channel);
        return lanes;
    };
    // 通道4's name dragged onto the first lane.
    QTest::mousePress(plot(), Qt::LeftButton, {}, nameOf(3));
    QTest::mouseMove(plot(), nameOf(0));
    QTest::mouseRelease(plot(), Qt::LeftButton, {}, nameOf(0));
    EXPECT_EQ(order(), (std::vector<int>{3, 0, 1, 2}));
    EXPECT_EQ(scope->readings()->table()->item(0, 0)->text(), QStringLiteral("通道4")) << "the table in the lanes' order";
    EXPECT_EQ(scope->model().scaleChannel(), 3) << "the name picked its lane for the vertical controls";
    // Alt+Down moves the picked lane one place down.
    plot()->setFocus();
    QTest::keyClick(plot(), Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(order(), (std::vector<int>{0, 3, 1, 2}));
    // A double click on a name fits its lane alone.
    levels[2] = 32768 + 16384;
    tick(20);
    QTest::mouseDClick(plot(), Qt::LeftButton, {}, nameOf(2));
    EXPECT_LT(scope->model().channelScale(1).voltsPerDivision, 1.0) << "通道2's lane, third now, fitted";
    EXPECT_EQ(scope->model().channelScale(0).voltsPerDivision, 1.0) << "another lane kept its scale";
}

// ---- The table's choice and the statistics ----

TEST_F(ScopeTest, TheTableShowsTheChosenMeasurementsAndRows)
{
    open();
    squareOnChannel5 = true;
    scope->toggle(5)->setChecked(true);
    start();
    tick(20);
    for (const MeasurementKind kind : {MeasurementKind::PositiveDutyCycle, MeasurementKind::PositiveWidth,
                                       MeasurementKind::RiseTime, MeasurementKind::RisingEdges}) {
        scope->readings()->setMeasurementShown(kind, true);
    }
    scope->readings()->setMeasurementShown(MeasurementKind::Mean, false);
    scope->readings()->setMeasurementRow(1, false);
    QTableWidget* table = scope->readings()->table();
    ASSERT_EQ(table->rowCount(), 4) << "通道2 keeps no row";
    ASSERT_TRUE(QTest::qWaitFor([this] { return !scope->readings()->measuring(); }, 5000));
    EXPECT_FALSE(scope->readings()->measurementColumn(MeasurementKind::Mean));
    struct Row {
        const char* name;
        int row;
        MeasurementKind kind;
        QString text;
    };
    // 4000 scans a screen: ten periods of 400 scans, high for 200.
    const Row rows[] = {
        {"the square's duty cycle", 3, MeasurementKind::PositiveDutyCycle, QStringLiteral("50.00 %")},
        {"its pulse width", 3, MeasurementKind::PositiveWidth, QStringLiteral("10.00 ms")},
        // The screen starts on a rise, which has no scan before it to rise from.
        {"its rising edges", 3, MeasurementKind::RisingEdges, QStringLiteral("9")},
        {"a steady level has no rise", 0, MeasurementKind::RiseTime, QStringLiteral("—")},
        {"nor edges", 0, MeasurementKind::RisingEdges, QStringLiteral("0")},
    };
    EXPECT_EQ(table->item(3, 0)->text(), QStringLiteral("通道6"));
    for (const Row& row : rows) {
        const auto column = scope->readings()->measurementColumn(row.kind);
        ASSERT_TRUE(column) << row.name;
        EXPECT_EQ(table->item(row.row, *column)->text(), row.text) << row.name;
        EXPECT_EQ(table->horizontalHeaderItem(*column)->text(),
                  QString::fromUtf8(measurementTitle(row.kind).data(), measurementTitle(row.kind).size()));
    }
}

TEST_F(ScopeTest, TheTableShowsEveryRowWhileThereIsRoom)
{
    open();
    start();
    tick(20);
    for (int channel = 0; channel < 32; ++channel) scope->toggle(channel)->setChecked(true);
    for (const int height : {1040, 800}) {
        scope->resize(1100, height);
        QCoreApplication::processEvents();
        QTableWidget* table = scope->readings()->table();
        ASSERT_EQ(table->rowCount(), 32);
        const int last = table->rowViewportPosition(31) + table->rowHeight(31);
        EXPECT_LE(last, table->viewport()->height()) << height << ": the last row shows";
        EXPECT_FALSE(table->verticalScrollBar()->isVisible()) << height;
        EXPECT_GT(plot()->plotArea().height(), plot()->fontMetrics().height() * 4) << height;
    }
}

TEST_F(ScopeTest, StatisticsCountTheFramesSinceSwitchedOnOrReset)
{
    open();
    squareOnChannel5 = true;
    scope->toggle(5)->setChecked(true);
    scope->readings()->setMeasurementShown(MeasurementKind::PositiveDutyCycle, true);
    start();
    tick(20);
    const auto settle = [this] { ASSERT_TRUE(QTest::qWaitFor([this] { return !scope->readings()->measuring(); }, 5000)); };
    settle();
    EXPECT_FALSE(scope->readings()->statistics()->isVisible()) << "off at first";
    scope->readings()->setStatisticsOn(true);
    EXPECT_TRUE(scope->readings()->statistics()->isVisible());
    // The statistics' row of a channel and a measurement: its texts from the mean on.
    const auto statisticsOf = [this](int channel, MeasurementKind kind) {
        QTableWidget* table = scope->readings()->statistics();
        const QString name = ScopePlot::channelName(channel);
        const QString title = QString::fromUtf8(measurementTitle(kind).data(), measurementTitle(kind).size());
        for (int row = 0; row < table->rowCount(); ++row) {
            if (table->item(row, 0)->text() == name && table->item(row, 1)->text() == title) {
                QStringList cells;
                for (int column = 2; column < table->columnCount(); ++column) cells << table->item(row, column)->text();
                return cells;
            }
        }
        return QStringList{};
    };
    for (int frame = 0; frame < 3; ++frame) {
        tick(5);  // a quarter of a screen later: a new frame
        settle();
    }
    EXPECT_EQ(statisticsOf(5, MeasurementKind::PositiveDutyCycle),
              (QStringList{QStringLiteral("50.00 %"), QStringLiteral("0.00 %"), QStringLiteral("50.00 %"),
                           QStringLiteral("50.00 %"), QStringLiteral("3")}))
        << statisticsOf(5, MeasurementKind::PositiveDutyCycle).join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(statisticsOf(0, MeasurementKind::Frequency).last(), QStringLiteral("0")) << "frames reading — not counted";
    EXPECT_EQ(statisticsOf(0, MeasurementKind::Mean).last(), QStringLiteral("3"));

    // A held picture counts no frame, however often it is drawn.
    scope->setRunning(false);
    tick(5);
    scope->setSpan(0.1);
    settle();
    EXPECT_EQ(statisticsOf(0, MeasurementKind::Mean).last(), QStringLiteral("3"));
    scope->setRunning(true);
    settle();

    scope->readings()->resetStatistics();
    settle();
    EXPECT_EQ(statisticsOf(0, MeasurementKind::Mean).last(), QStringLiteral("0")) << "重置 forgets";
    tick(5);
    settle();
    EXPECT_EQ(statisticsOf(0, MeasurementKind::Mean).last(), QStringLiteral("1")) << "and counts from the next frame";
    scope->readings()->setStatisticsOn(false);
    EXPECT_FALSE(scope->readings()->statistics()->isVisible());
}

TEST_F(ScopeTest, LanesReadAsPartsOfTheChart)
{
    open();
    start();
    tick(20);
    QAccessibleInterface* chart = QAccessible::queryAccessibleInterface(plot());
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->role(), QAccessible::Chart);
    const auto laneNames = [chart] {
        QStringList names;
        for (int index = 0; index < chart->childCount(); ++index) {
            QAccessibleInterface* part = chart->child(index);
            if (part != nullptr && part->role() == QAccessible::Graphic) names << part->text(QAccessible::Name);
        }
        return names;
    };
    EXPECT_TRUE(laneNames().isEmpty()) << "overlaid, the chart has no lanes";
    scope->setDisplayMode(ScopeModel::DisplayMode::Lanes);
    scope->setChannelScale(2, {0.5, 1.0});
    EXPECT_EQ(laneNames(), (QStringList{QStringLiteral("通道1"), QStringLiteral("通道2"), QStringLiteral("通道3"),
                                        QStringLiteral("通道4")}));
    QAccessibleInterface* third = chart->child(2);
    EXPECT_EQ(third->text(QAccessible::Description), QStringLiteral("分道，500 mV/格，中线 1.000 V"));
    EXPECT_EQ(chart->indexOfChild(third), 2);
    EXPECT_EQ(third->parent(), chart);
    const QRect band = third->rect();
    EXPECT_EQ(chart->childAt(band.center().x(), band.center().y()), third);
    scope->moveLane(2, 0);
    EXPECT_EQ(laneNames().front(), QStringLiteral("通道3")) << "the parts in the lanes' order";
    EXPECT_EQ(chart->child(0), third) << "the same part for the same lane";
    scope->toggle(2)->setChecked(false);
    EXPECT_FALSE(third->isValid()) << "a hidden lane's part is gone";
}

}  // namespace
