// The scope window offscreen beside the real main window on the fake card: what it says
// before there is anything to draw, the unknown resolution, the channel toggles, the
// volts and the columns the traces stand at, redrawing only on ticks that took blocks,
// and how it opens and closes beside the main window.
#include "QtPrinting.h"
#include "support/FakeCard.h"
#include "ui/FrmMultiBuf.h"
#include "ui/FrmScope.h"
#include "ui/ScopePlot.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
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

    // The row of the plot area where `volts` lies, +5 V at the top and -5 V at the bottom.
    int rowOf(double volts) const
    {
        const QRect area = plot()->plotArea();
        return area.top() + static_cast<int>(std::lround((5.0 - volts) / 10.0 * (area.height() - 1)));
    }

    std::array<int32_t, 32> levels{};  // codes; 0 is set to 32768 (0 V) in SetUp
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

}  // namespace
