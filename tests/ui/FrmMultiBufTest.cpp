// The main window driven offscreen on the fake card: its controls as designed, focus
// and tab order, labels fitting their text, the ways the program ends, and the wiring
// of every handler to the logic.
#include "QtPrinting.h"
#include "ScopeAlongside.h"
#include "support/FakeCard.h"
#include "ui/FrmMultiBuf.h"
#include "ui/UpDownControl.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// The card record of a 16-bit card: name 12 34, speed 100K, type 2.
const std::vector<uint8_t> sixteenBitCard{12, 34, 10, 16, 2};
const QString sixteenBitCardLine = QStringLiteral("卡名: 12 34 类型: 2  速度: 100K  精度: 16位");

// The design's twips at 15 to the pixel, rounded.
int px(int twips)
{
    return static_cast<int>(std::lround(twips / 15.0));
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        card.cardRecord = sixteenBitCard;
        window = std::make_unique<FrmMultiBuf>(module, card);
        scope = scopeAlongside(*window);
    }

    template <typename Control = QWidget>
    Control* control(const char* name) const
    {
        auto* found = window->findChild<Control*>(QString::fromLatin1(name));
        if (found == nullptr) ADD_FAILURE() << "no control named " << name;
        return found;
    }

    QString caption(const char* label) const { return control<QLabel>(label)->text(); }

    void showAndActivate()
    {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // One tick of TimerAD, through the timer's own signal so the wiring is part of it.
    void tick() { QMetaObject::invokeMethod(control<QTimer>("TimerAD"), "timeout"); }

    void click(const char* button) { QTest::mouseClick(control<QPushButton>(button), Qt::LeftButton); }

    // Starts acquisition on a card that accepts it, then forgets the calls so far.
    void startAcquisition()
    {
        click("cmdStart");
        ASSERT_FALSE(module.BlockBuf.empty()) << "the start sequence allocated no buffers";
        card.calls.clear();
    }

    FakeCard card;
    DllDef::ModuleState module;
    std::unique_ptr<FrmMultiBuf> window;
    std::unique_ptr<FrmScope> scope;  // only in the run with the scope open
};

// ---- The controls as designed ----

struct ControlRow {
    const char* name;
    const char* className;
    const char* parent;  // "" for the window itself
    int left, top, width, height;  // twips
    QString text;
    bool fitsText;
};

const std::vector<ControlRow>& designTable()
{
    static const std::vector<ControlRow> rows{
        {"Label1_0", "QLabel", "", 384, 192, 552, 180, "通道1:", true},
        {"Label1_1", "QLabel", "", 384, 456, 552, 180, "通道2:", true},
        {"Label1_2", "QLabel", "", 360, 744, 552, 180, "通道3:", true},
        {"Label1_3", "QLabel", "", 336, 1032, 552, 180, "通道4:", true},
        {"lblAD_0", "QLabel", "", 1245, 165, 930, 180, "0.000", false},
        {"lblAD_1", "QLabel", "", 1230, 480, 930, 180, "0.000", false},
        {"lblAD_2", "QLabel", "", 1245, 795, 870, 180, "0.000", false},
        {"lblAD_3", "QLabel", "", 1245, 1050, 900, 180, "0.000", false},
        {"Label4", "QLabel", "", 72, 1416, 1176, 180, "接收数据块数:", true},
        {"lblBlock", "QLabel", "", 1350, 1410, 570, 180, "Label2", true},
        {"Label5", "QLabel", "", 150, 1680, 990, 180, "缓冲区指针:", true},
        {"lblptr", "QLabel", "", 1320, 1680, 570, 180, "Label3", true},
        {"Label1_12", "QLabel", "", 120, 2070, 990, 180, "开关量输入:", true},
        {"lblDI", "QLabel", "", 2190, 1920, 450, 435, "00", true},
        {"Frame2", "QGroupBox", "", 120, 2430, 6105, 1845, "开关量输入", false},
        {"Frame1", "QGroupBox", "", 120, 4365, 4140, 1335, "开关量输出--按字节输出模式", false},
        {"Frame3", "QGroupBox", "", 180, 5805, 4095, 1335, "开关量输出--按位输出模式", false},
        {"Label1_5", "QLabel", "", 6210, 180, 1530, 180, "信息显示(平均值):", true},
        {"txtInfo", "QPlainTextEdit", "", 6240, 390, 2835, 6585, "Info", false},
        {"chkDisp", "QCheckBox", "", 6600, 6960, 2295, 255, "Information显示更新", false},
        {"Label2", "QLabel", "", 135, 7155, 810, 180, "板卡信息:", true},
        // The load handler has already replaced the design's "lblCardInfo".
        {"lblCardInfo", "QLabel", "", 1125, 7200, 990, 180, sixteenBitCardLine, true},
        {"cmdStart", "QPushButton", "", 5805, 7380, 936, 444, "开始采集", false},
        {"cmdStop", "QPushButton", "", 6930, 7380, 936, 444, "停止采集", false},
        {"cmdExit", "QPushButton", "", 8055, 7380, 936, 444, "退出", false},

        {"Label1_4", "QLabel", "Frame2", 168, 336, 180, 192, "位:", true},
        {"lblBit", "QLabel", "Frame2", 930, 300, 180, 195, "Bit", true},
        {"Label1_6", "QLabel", "Frame2", 168, 696, 948, 192, "开关量输入0：", true},
        {"lblDI_0", "QLabel", "Frame2", 1320, 690, 240, 195, "DI0", true},
        {"Label1_7", "QLabel", "Frame2", 144, 1056, 948, 192, "开关量输入1：", true},
        {"lblDI_1", "QLabel", "Frame2", 1320, 1050, 240, 195, "DI1", true},

        {"Label1_9", "QLabel", "Frame1", 195, 330, 1545, 180, "通道组（0 或1）：", true},
        {"txtswChn", "QLineEdit", "Frame1", 2040, 270, 516, 300, "0", false},
        {"Label1_8", "QLabel", "Frame1", 45, 750, 1740, 180, "开关量输出值(hex)：", true},
        {"txtSWO_0", "QLineEdit", "Frame1", 2064, 675, 516, 288, "00", false},
        {"cmdSWO", "QPushButton", "Frame1", 2700, 450, 768, 336, "输出", false},

        {"Label1_11", "QLabel", "Frame3", 90, 360, 1800, 180, "开关量输出值(0 /1)：", true},
        {"txtDOValue", "QLineEdit", "Frame3", 2040, 270, 516, 300, "0", false},
        {"Label1_13", "QLabel", "Frame3", 2655, 270, 900, 180, "(双击改变)", true},
        {"Label1_10", "QLabel", "Frame3", 90, 765, 1440, 180, "通道组数(1-16)：", true},
        {"txtDOChn", "QLineEdit", "Frame3", 2064, 675, 516, 288, "1", false},
        {"UpDownBitNum", "UpDownControl", "Frame3", 2565, 675, 240, 285, "", false},
        {"cmdDOOutput", "QPushButton", "Frame3", 3015, 585, 768, 510, "输出", false},
    };
    return rows;
}

QString textOf(QWidget* control)
{
    if (auto* label = qobject_cast<QLabel*>(control)) return label->text();
    if (auto* box = qobject_cast<QLineEdit*>(control)) return box->text();
    if (auto* info = qobject_cast<QPlainTextEdit*>(control)) return info->toPlainText();
    if (auto* button = qobject_cast<QAbstractButton*>(control)) return button->text();
    if (auto* group = qobject_cast<QGroupBox*>(control)) return group->title();
    return {};
}

TEST_F(WindowTest, EveryControlHasItsKindPlaceAndStartingText)
{
    for (const ControlRow& row : designTable()) {
        SCOPED_TRACE(row.name);
        QWidget* widget = control(row.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_STREQ(widget->metaObject()->className(), row.className);
        const QWidget* expectedParent =
            *row.parent == '\0' ? window.get() : control(row.parent);
        EXPECT_EQ(widget->parentWidget(), expectedParent);
        EXPECT_EQ(textOf(widget), row.text);
        EXPECT_EQ(widget->pos(), QPoint(px(row.left), px(row.top)));
        if (row.fitsText) {
            // Sized to its text, whatever size the design font gave it.
            EXPECT_EQ(widget->size(), widget->sizeHint());
        } else {
            EXPECT_EQ(widget->size(), QSize(px(row.width), px(row.height)));
        }
    }
}

TEST_F(WindowTest, TheTableNamesEveryControlOfTheWindow)
{
    QStringList named;
    for (const ControlRow& row : designTable()) named << QString::fromLatin1(row.name);
    const QList<QWidget*> containers{window.get(), control("Frame1"), control("Frame2"),
                                     control("Frame3")};
    for (QWidget* child : window->findChildren<QWidget*>()) {
        if (!containers.contains(child->parentWidget()) || child->isWindow()) continue;
        EXPECT_TRUE(named.contains(child->objectName()))
            << "a control not in the design: " << child->metaObject()->className() << " '"
            << child->objectName().toStdString() << "'";
    }
}

TEST_F(WindowTest, WindowHasItsCaptionAFixedClientAreaAndNoLayouts)
{
    EXPECT_EQ(window->windowTitle(), QStringLiteral("QAL4410测试及编程源程序"));
    EXPECT_EQ(window->size(), QSize(612, 529));
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_EQ(window->layout(), nullptr);
    for (const char* frame : {"Frame1", "Frame2", "Frame3"}) {
        EXPECT_EQ(control(frame)->layout(), nullptr) << frame;
    }
}

TEST_F(WindowTest, ControlsHaveTheirDesignSettings)
{
    for (int i = 0; i < 4; ++i) {
        const std::string name = "lblAD_" + std::to_string(i);
        auto* label = control<QLabel>(name.c_str());
        EXPECT_TRUE(label->autoFillBackground()) << name;
        EXPECT_EQ(label->palette().color(label->backgroundRole()), QColor(255, 192, 128)) << name;
    }

    const QFont inputFont = control("lblDI")->font();
    EXPECT_EQ(inputFont.family(), QStringLiteral("宋体"));
    EXPECT_DOUBLE_EQ(inputFont.pointSizeF(), 21.75);
    EXPECT_EQ(inputFont.weight(), QFont::Normal);
    EXPECT_FALSE(inputFont.italic() || inputFont.underline() || inputFont.strikeOut());
    // Where SimSun is not installed a Song/Ming face draws it, not a sans-serif one.
    const QString drawnWith = QFontInfo(inputFont).family();
    EXPECT_TRUE(drawnWith == QStringLiteral("SimSun") || drawnWith == QStringLiteral("宋体") ||
                drawnWith.startsWith(QStringLiteral("AR PL UMing")))
        << drawnWith.toStdString();

    auto* info = control<QPlainTextEdit>("txtInfo");
    EXPECT_EQ(info->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(info->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(info->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    EXPECT_EQ(control<QCheckBox>("chkDisp")->checkState(), Qt::Checked);

    auto* upDown = control<UpDownControl>("UpDownBitNum");
    EXPECT_EQ(upDown->minimum(), 1);
    EXPECT_EQ(upDown->maximum(), 16);
    EXPECT_EQ(upDown->increment(), 1);
    EXPECT_EQ(upDown->value(), 1);

    for (auto* button : window->findChildren<QPushButton*>()) {
        EXPECT_FALSE(button->autoDefault() || button->isDefault()) << button->objectName().toStdString();
    }
    for (auto* label : window->findChildren<QLabel*>()) {
        EXPECT_TRUE(label->alignment() & Qt::AlignLeft) << label->objectName().toStdString();
    }

    auto* timer = control<QTimer>("TimerAD");
    EXPECT_TRUE(timer->isActive()) << "the timer is on from the moment the window exists";
    EXPECT_EQ(timer->interval(), 200);
}

TEST_F(WindowTest, NoControlIsDisabledOrHidden)
{
    window->show();
    for (const ControlRow& row : designTable()) {
        QWidget* widget = control(row.name);
        EXPECT_TRUE(widget->isVisible() && widget->isEnabled()) << row.name;
    }
}

// ---- Text that shows whole ----

// The pixels that differ from the label's background: the ink of its text.
int inkPixels(QLabel* label)
{
    const QImage image = label->grab().toImage();
    const QRgb background = label->palette().color(label->backgroundRole()).rgb();
    int ink = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) ink += image.pixel(x, y) != background;
    }
    return ink;
}

TEST_F(WindowTest, FixedVoltageLabelsShowTheirDigitsUnclipped)
{
    auto* voltage = control<QLabel>("lblAD_2");  // the narrowest of the four
    for (const QString& text : {QStringLiteral("-5.000"), QStringLiteral("0.000"), QStringLiteral(".313")}) {
        SCOPED_TRACE(text.toStdString());
        voltage->setText(text);
        // The same text in a label of the same width but ample height, same font and colours.
        QLabel roomy(text);
        roomy.setFont(voltage->font());
        roomy.setPalette(voltage->palette());
        roomy.setAutoFillBackground(true);
        roomy.resize(voltage->width(), 40);
        EXPECT_GT(inkPixels(voltage), 0);
        EXPECT_EQ(inkPixels(voltage), inkPixels(&roomy)) << "part of the text is cut off";
    }
}

TEST_F(WindowTest, CaptionsOfButtonsAndCheckBoxFitTheirControls)
{
    for (auto* button : window->findChildren<QAbstractButton*>()) {
        if (qobject_cast<QPushButton*>(button) == nullptr && qobject_cast<QCheckBox*>(button) == nullptr) continue;
        SCOPED_TRACE(button->objectName().toStdString());
        const QFontMetrics metrics(button->font());
        int needed = metrics.horizontalAdvance(button->text());
        if (qobject_cast<QCheckBox*>(button) != nullptr) {
            needed += button->style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                      button->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
        }
        EXPECT_LE(needed, button->width());
        EXPECT_LE(metrics.height(), button->height());
    }
}

// ---- Start-up ----

TEST_F(WindowTest, CardLineIsInPlaceBeforeTheWindowIsFirstShown)
{
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(caption("lblCardInfo"), sixteenBitCardLine);
    // Only the card was asked before the window showed; the timer had not ticked yet.
    EXPECT_EQ(card.operations(), std::vector<std::string>{"IOCtl"});
    EXPECT_EQ(window->windowState().CodeSpan, 65536);
}

TEST_F(WindowTest, FocusStartsOnExitAndTabVisitsTheControlsInDesignOrder)
{
    showAndActivate();
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("cmdExit"));

    const QStringList order{"cmdStart", "cmdSWO",     "txtSWO_0", "cmdStop",     "txtswChn",
                            "txtInfo",  "chkDisp",    "txtDOValue", "txtDOChn", "cmdDOOutput",
                            "cmdExit"};
    for (const QString& next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), next);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("cmdDOOutput"));
}

TEST_F(WindowTest, LabelsFramesAndTheUpDownTakeNoFocus)
{
    for (auto* label : window->findChildren<QLabel*>()) {
        EXPECT_EQ(label->focusPolicy(), Qt::NoFocus) << label->objectName().toStdString();
    }
    for (auto* frame : window->findChildren<QGroupBox*>()) {
        EXPECT_EQ(frame->focusPolicy(), Qt::NoFocus) << frame->objectName().toStdString();
    }
    auto* upDown = control<UpDownControl>("UpDownBitNum");
    for (auto* part : upDown->findChildren<QWidget*>()) EXPECT_EQ(part->focusPolicy(), Qt::NoFocus);
}

TEST_F(WindowTest, TimerTicksBeforeAnyStart)
{
    // Real ticks, 200 ms apart: two within a generous wait, and no start was given.
    EXPECT_TRUE(QTest::qWaitFor([&] { return card.callsOf("QueryBuf").size() >= 2; }, 5000));
    EXPECT_TRUE(card.callsOf("StartIntr").empty());
}

// ---- Ending the program ----

struct EndingCase {
    const char* name;
    void (*end)(FrmMultiBuf& window);
    size_t stops;  // StopIntr calls: the exit command stops the card, and so does the unload
};

const EndingCase endings[] = {
    {"SpaceBarRightAfterStartUp",
     [](FrmMultiBuf& window) { QTest::keyClick(window.windowHandle(), Qt::Key_Space); }, 2},
    {"CloseBox",
     [](FrmMultiBuf& window) {
         QCloseEvent closeRequest;
         QCoreApplication::sendEvent(window.windowHandle(), &closeRequest);
     },
     1},
};

class EndingTest : public WindowTest, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(EndingTest, UnloadStopsTheCardAndEndsTheProgram)
{
    showAndActivate();
    card.calls.clear();

    // The program's event loop, ended by the window closing; the guard ends a hung one.
    QTimer::singleShot(0, window.get(), [this] { GetParam().end(*window); });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(10000);
    EXPECT_EQ(QApplication::exec(), 0) << "the program did not end";

    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(card.operations(), std::vector<std::string>(GetParam().stops, "StopIntr"));
    EXPECT_FALSE(control<QTimer>("TimerAD")->isActive()) << "a closed window polls no more";
}

INSTANTIATE_TEST_SUITE_P(Ways, EndingTest, ::testing::ValuesIn(endings),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowTest, ExitButtonStopsTheCardBeforeTheUnload)
{
    showAndActivate();
    card.calls.clear();
    click("cmdExit");
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(card.operations(), (std::vector<std::string>{"StopIntr", "StopIntr"}));
}

// ---- Acquisition handlers ----

TEST_F(WindowTest, StartClickRunsTheStartSequence)
{
    click("cmdStart");
    EXPECT_EQ(card.operations(), (std::vector<std::string>{"IOCtl", "StopIntr", "Initial", "StartIntr"}));
    EXPECT_EQ(module.BlockBuf.size(), 9602u);
    EXPECT_TRUE(control<QTimer>("TimerAD")->isActive());
    EXPECT_EQ(caption("lblBlock"), QStringLiteral("Label2")) << "a start that succeeds writes no caption";
}

TEST_F(WindowTest, RefusedStartShowsTheErrorInTheBlockLabel)
{
    card.queue("Initial", {0});
    card.queue("GetLastADError", {7});
    auto* label = control<QLabel>("lblBlock");
    const QPoint corner = label->pos();
    click("cmdStart");
    EXPECT_EQ(label->text(), QStringLiteral("Error=7"));
    EXPECT_EQ(label->pos(), corner);
    EXPECT_EQ(label->size(), label->sizeHint());
}

TEST_F(WindowTest, StartClickLeavesARunningTimersRemainingTimeAlone)
{
    // Switching on a timer that is on changes nothing; restarting it would put off
    // the next poll by a whole period at every click.
    auto* timer = control<QTimer>("TimerAD");
    // A tick between the two readings would start a period of its own: on a busy
    // machine the reading is taken again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return timer->remainingTime() < 100; }, 5000));
        QSignalSpy ticks(timer, &QTimer::timeout);
        const int remaining = timer->remainingTime();
        click("cmdStart");
        const int remainingAfterClick = timer->remainingTime();
        if (ticks.count() != 0) continue;
        ASSERT_TRUE(timer->isActive());
        EXPECT_LE(remainingAfterClick, remaining) << "the start click restarted the period";
        return;
    }
    FAIL() << "the timer ticked during every click";
}

TEST_F(WindowTest, StopClickStopsTheCard)
{
    card.calls.clear();
    click("cmdStop");
    EXPECT_EQ(card.operations(), std::vector<std::string>{"StopIntr"});
    EXPECT_TRUE(control<QTimer>("TimerAD")->isActive()) << "polling goes on after a stop";
}

// A block whose every scan holds, for channels 0 to 3, the codes 32768, 16384, 49152
// and 34816 (0, -2.5, 2.5 and 0.3125 volts on the 16-bit scale), the rest 0.
void fillTestBlock(int16_t* blockBuf)
{
    const int16_t scan[4] = {-32768, 16384, -16384, -30720};
    for (int s = 0; s < 300; ++s) {
        for (int c = 0; c < 32; ++c) blockBuf[1 + s * 32 + c] = c < 4 ? scan[c] : 0;
    }
}

TEST_F(WindowTest, TickWithABlockShowsEveryCaptionAndTheInformationText)
{
    startAcquisition();
    card.queue("QueryBuf", {1});
    card.fillBlock = fillTestBlock;
    card.inputGroup0 = 165;
    card.inputGroup1 = 15;
    tick();

    EXPECT_EQ(caption("lblBlock"), QStringLiteral(" 1"));
    EXPECT_EQ(caption("lblptr"), QStringLiteral(" 9600"));
    EXPECT_EQ(caption("lblAD_0"), QStringLiteral(".000"));
    EXPECT_EQ(caption("lblAD_1"), QStringLiteral("-2.500"));
    EXPECT_EQ(caption("lblAD_2"), QStringLiteral("2.500"));
    EXPECT_EQ(caption("lblAD_3"), QStringLiteral(".313"));
    EXPECT_EQ(caption("lblDI"), QStringLiteral("A5  F"));
    EXPECT_EQ(caption("lblDI_0"), QStringLiteral("A5      1   0   1   0   0   1   0   1"));
    EXPECT_EQ(caption("lblBit"), QStringLiteral("            7   6   5   4   3   2   1   0"));
    EXPECT_EQ(caption("lblDI_1"), QStringLiteral("F      0   0   0   0   1   1   1   1"));

    // Line by line, with no carriage returns left over from the CR LF endings.
    const QString info = control<QPlainTextEdit>("txtInfo")->toPlainText();
    EXPECT_FALSE(info.contains(QLatin1Char('\r')));
    const QStringList lines = info.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 34);  // 33 lines, the last one ended too
    EXPECT_EQ(lines[0], QStringLiteral("Sample Information:"));
    EXPECT_EQ(lines[1], QStringLiteral("Ch 0=8000   V: 0.000"));
    EXPECT_EQ(lines[33], QString());
    EXPECT_EQ(control<QPlainTextEdit>("txtInfo")->document()->blockCount(), 34);
}

TEST_F(WindowTest, BitColumnsStandUnderTheBitNumbers)
{
    startAcquisition();
    card.queue("QueryBuf", {1});
    card.fillBlock = fillTestBlock;
    card.inputGroup0 = 0xA5;
    card.inputGroup1 = 0x3C;
    tick();

    // Where character `index` of a label's caption starts, in window pixels.
    const auto columnOf = [this](const char* name, int index) {
        auto* label = control<QLabel>(name);
        const QFontMetricsF metrics(label->font());
        return label->mapTo(window.get(), QPoint()).x() +
               metrics.horizontalAdvance(label->text().left(index));
    };
    const QFontMetricsF metrics(control("lblBit")->font());
    const double columnPitch = metrics.horizontalAdvance(QStringLiteral("   0"));
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE("bit " + std::to_string(7 - k));
        const double number = columnOf("lblBit", 12 + 4 * k);  // twelve spaces, then 7
        EXPECT_NEAR(columnOf("lblDI_0", 8 + 4 * k), number, columnPitch / 4);  // "A5", six spaces
        EXPECT_NEAR(columnOf("lblDI_1", 8 + 4 * k), number, columnPitch / 4);  // "3C", six spaces
    }
}

TEST_F(WindowTest, TickWithoutBlocksChangesNothing)
{
    startAcquisition();
    tick();  // the fake card reports no finished block
    EXPECT_EQ(card.operations(), std::vector<std::string>{"QueryBuf"});
    for (const ControlRow& row : designTable()) {
        EXPECT_EQ(textOf(control(row.name)), row.text) << row.name;
    }
}

TEST_F(WindowTest, TickWithBlocksButNoBuffersKeepsTheVoltagesAndTheInformationText)
{
    // A first start refused at Initial sizes no buffer; then the card reports blocks.
    card.queue("Initial", {0});
    card.queue("GetLastADError", {7});
    click("cmdStart");
    ASSERT_TRUE(module.BlockBuf.empty());
    card.queue("QueryBuf", {3});
    tick();

    EXPECT_EQ(caption("lblBlock"), QStringLiteral(" 3"));
    EXPECT_EQ(caption("lblptr"), QStringLiteral(" 0"));
    EXPECT_EQ(caption("lblDI"), QStringLiteral("0  0")) << "the inputs are the card's own";
    // Nothing from the zero-filled tables: code 0 would read as -5 V.
    for (const char* voltage : {"lblAD_0", "lblAD_1", "lblAD_2", "lblAD_3"}) {
        EXPECT_EQ(caption(voltage), QStringLiteral("0.000")) << voltage;
    }
    EXPECT_EQ(control<QPlainTextEdit>("txtInfo")->toPlainText(), QStringLiteral("Info"));
}

TEST_F(WindowTest, SixtySixChannelsAreAllListed)
{
    // The start writes 32 channels; the tables have room for 66, and 66 are allowed.
    startAcquisition();
    module.ChannelCount = 66;
    module.ScansPerBlock = 2;
    module.BlockBuf.assign(66 * 2 + 2, 0);
    module.RingBuf.assign(66 * 2 * 20 + 1, 0);
    card.fillBlock = [](int16_t* blockBuf) {
        for (int k = 1; k <= 66 * 2; ++k) blockBuf[k] = -1;  // code 65535 in every channel
    };
    card.queue("QueryBuf", {1});
    tick();

    const QStringList lines =
        control<QPlainTextEdit>("txtInfo")->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 67);
    EXPECT_EQ(lines[66], QStringLiteral("Ch 65=FFFF   V: 5.000"));
    EXPECT_EQ(caption("lblAD_3"), QStringLiteral("5.000"));
}

TEST_F(WindowTest, InformationTextFollowsTheCheckBox)
{
    startAcquisition();
    card.fillBlock = fillTestBlock;
    card.defaultResults["QueryBuf"] = 1;
    auto* info = control<QPlainTextEdit>("txtInfo");
    auto* display = control<QCheckBox>("chkDisp");

    QTest::mouseClick(display, Qt::LeftButton, {}, QPoint(5, display->height() / 2));
    ASSERT_EQ(display->checkState(), Qt::Unchecked);
    tick();
    EXPECT_EQ(info->toPlainText(), QStringLiteral("Info")) << "a clear box freezes the text";

    display->setCheckState(Qt::PartiallyChecked);  // the greyed value 2 counts as ticked
    tick();
    EXPECT_TRUE(info->toPlainText().startsWith(QStringLiteral("Sample Information:")));
}

TEST_F(WindowTest, FittingLabelsGrowAndShrinkFromTheirLeftEdgeWhileVoltagesKeepTheirSize)
{
    startAcquisition();
    card.fillBlock = fillTestBlock;
    auto* blocks = control<QLabel>("lblBlock");
    auto* bits = control<QLabel>("lblBit");
    auto* voltage = control<QLabel>("lblAD_1");
    const QPoint blocksCorner = blocks->pos();
    const QPoint bitsCorner = bits->pos();
    const QRect voltageRect = voltage->geometry();
    const int designWidth = blocks->width();

    card.queue("QueryBuf", {1});
    tick();  // "Label2" becomes " 1"
    EXPECT_LT(blocks->width(), designWidth);
    EXPECT_EQ(blocks->pos(), blocksCorner);
    EXPECT_GT(bits->width(), px(180)) << "the bit-number line widens its label";
    EXPECT_EQ(bits->pos(), bitsCorner);
    EXPECT_EQ(voltage->text(), QStringLiteral("-2.500"));
    EXPECT_EQ(voltage->geometry(), voltageRect);

    const int shortWidth = blocks->width();
    card.queue("QueryBuf", {4000});
    card.defaultResults["ADResult"] = 0;  // announced, none delivered
    tick();  // " 1" becomes " 4001"
    EXPECT_EQ(blocks->text(), QStringLiteral(" 4001"));
    EXPECT_GT(blocks->width(), shortWidth);
    EXPECT_EQ(blocks->pos(), blocksCorner);
    EXPECT_EQ(blocks->size(), blocks->sizeHint());
    EXPECT_EQ(voltage->geometry(), voltageRect);
}

// ---- Digital output handlers ----

TEST_F(WindowTest, ByteOutputSendsTheGroupAndByteOfItsBoxes)
{
    control<QLineEdit>("txtswChn")->setText(QStringLiteral("5"));
    control<QLineEdit>("txtSWO_0")->setText(QStringLiteral("a5"));
    card.calls.clear();
    click("cmdSWO");
    EXPECT_EQ(card.calls, (std::vector<FakeCard::Call>{{"Qal_DO", {1, 165}}}));
    EXPECT_EQ(window->windowState().DoOut[0], 165);
    EXPECT_EQ(control<QLineEdit>("txtswChn")->text(), QStringLiteral("5"));
    EXPECT_EQ(control<QLineEdit>("txtSWO_0")->text(), QStringLiteral("a5"));
}

TEST_F(WindowTest, BitOutputSendsTheBitAndRewritesTheValueBox)
{
    control<QLineEdit>("txtDOValue")->setText(QStringLiteral("5"));
    control<QLineEdit>("txtDOChn")->setText(QStringLiteral("16"));
    card.calls.clear();
    click("cmdDOOutput");
    EXPECT_EQ(card.calls, (std::vector<FakeCard::Call>{{"Qal_DOBit", {15, 1}}}));
    EXPECT_EQ(control<QLineEdit>("txtDOValue")->text(), QStringLiteral(" 1"));
}

TEST_F(WindowTest, ValueOutOfRangeIsToldWithoutBlockingAndNothingIsSent)
{
    showAndActivate();
    control<QLineEdit>("txtSWO_0")->setText(QStringLiteral("123456789"));
    card.calls.clear();
    click("cmdSWO");  // returns: the message does not hold up the event loop
    EXPECT_TRUE(card.callsOf("Qal_DO").empty());
    EXPECT_EQ(window->windowState().DoOut[0], 0);

    auto* message = window->findChild<QMessageBox*>(QStringLiteral("rangeErrorBox"));
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->isVisible());
    EXPECT_FALSE(message->text().isEmpty());

    // Polling goes on while the message is open.
    tick();
    EXPECT_EQ(card.callsOf("QueryBuf").size(), 1u);

    // It holds nothing: no modal window, and 退出 unloads the window with the box up.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    click("cmdExit");
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(message->isVisible()) << "the box goes with its window";
}

struct BitNumberCase {
    const char* typed;
    const char* shown;
    int32_t upDown;
};

void PrintTo(const BitNumberCase& c, std::ostream* out) { *out << '"' << c.typed << '"'; }

class BitNumberBoxTest : public WindowTest, public ::testing::WithParamInterface<BitNumberCase> {};

TEST_P(BitNumberBoxTest, EditIsClampedAndSetsTheUpDown)
{
    auto* box = control<QLineEdit>("txtDOChn");
    QSignalSpy changes(box, &QLineEdit::textChanged);
    box->setText(QString::fromLatin1(GetParam().typed));
    EXPECT_EQ(box->text(), QString::fromLatin1(GetParam().shown));
    EXPECT_EQ(control<UpDownControl>("UpDownBitNum")->value(), GetParam().upDown);
    // The written text and at most one rewrite of it: the handler, brought back by its
    // own rewrite, finds the text in step and writes nothing more.
    EXPECT_EQ(changes.count(), GetParam().typed == std::string(GetParam().shown) ? 1 : 2);
}

INSTANTIATE_TEST_SUITE_P(Texts, BitNumberBoxTest,
                         ::testing::Values(BitNumberCase{"20", " 16", 16}, BitNumberCase{"0", " 1", 1},
                                           BitNumberCase{"x", " 1", 1}, BitNumberCase{"", " 1", 1},
                                           BitNumberCase{"7", " 7", 7}, BitNumberCase{"16", " 16", 16},
                                           BitNumberCase{" 9", " 9", 9}, BitNumberCase{"3.5", " 4", 4}));

TEST_F(WindowTest, TypingIntoTheBitNumberBoxKeepsTheUpDownInStep)
{
    showAndActivate();
    auto* box = control<QLineEdit>("txtDOChn");
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("20"));  // "2" is rewritten " 2", then " 20" becomes " 16"
    EXPECT_EQ(box->text(), QStringLiteral(" 16"));
    EXPECT_EQ(control<UpDownControl>("UpDownBitNum")->value(), 16);
}

TEST_F(WindowTest, ArrowClicksOfTheUpDownRewriteTheBitNumberBox)
{
    showAndActivate();
    auto* upDown = control<UpDownControl>("UpDownBitNum");
    auto* box = control<QLineEdit>("txtDOChn");

    QTest::mouseClick(upDown->upArrow(), Qt::LeftButton);
    EXPECT_EQ(upDown->value(), 2);
    EXPECT_EQ(box->text(), QStringLiteral(" 2"));

    QTest::mouseClick(upDown->downArrow(), Qt::LeftButton);
    EXPECT_EQ(box->text(), QStringLiteral(" 1"));

    // At the lower end the value stays, and so does the text.
    box->setText(QStringLiteral("1"));
    QTest::mouseClick(upDown->downArrow(), Qt::LeftButton);
    EXPECT_EQ(upDown->value(), 1);
    EXPECT_EQ(box->text(), QStringLiteral(" 1"));

    box->setText(QStringLiteral("16"));
    QTest::mouseClick(upDown->upArrow(), Qt::LeftButton);
    EXPECT_EQ(upDown->value(), 16);
    EXPECT_EQ(box->text(), QStringLiteral(" 16"));
}

TEST_F(WindowTest, ArrowClickRewritesTheBitNumberBoxOnce)
{
    auto* box = control<QLineEdit>("txtDOChn");
    QSignalSpy changes(box, &QLineEdit::textChanged);
    QTest::mouseClick(control<UpDownControl>("UpDownBitNum")->upArrow(), Qt::LeftButton);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(box->text(), QStringLiteral(" 2"));
}

// The window handles no key of its own in the bit-number box: typing moves the up-down
// only through the box's change handler, and the arrows of the keyboard move nothing.
TEST_F(WindowTest, UpAndDownKeysInTheBitNumberBoxMoveNeitherTheNumberNorTheUpDown)
{
    showAndActivate();
    auto* box = control<QLineEdit>("txtDOChn");
    auto* upDown = control<UpDownControl>("UpDownBitNum");
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("7"));
    ASSERT_EQ(box->text(), QStringLiteral(" 7"));
    ASSERT_EQ(upDown->value(), 7);
    QSignalSpy changes(box, &QLineEdit::textChanged);
    QSignalSpy steps(upDown, &UpDownControl::changed);
    for (const Qt::Key key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Up, Qt::Key_Up}) {
        for (const Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(Qt::NoModifier),
                                                      Qt::KeyboardModifiers(Qt::KeypadModifier)}) {
            QTest::keyClick(box, key, modifiers);
        }
    }
    EXPECT_EQ(box->text(), QStringLiteral(" 7"));
    EXPECT_EQ(upDown->value(), 7);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(steps.count(), 0);
    EXPECT_EQ(QApplication::focusWidget(), box) << "the keys move no focus either";

    // The keyboard's route to the bit number is typing it.
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("12"));
    EXPECT_EQ(box->text(), QStringLiteral(" 12"));
    EXPECT_EQ(upDown->value(), 12);
}

TEST_F(WindowTest, AVeryLongPasteIsReadWhole)
{
    showAndActivate();
    // Longer than QLineEdit's default limit of 32767: cut there, only blanks would be left.
    const QString blanks(40000, QLatin1Char(' '));
    const auto paste = [&](const char* name, const QString& text) {
        auto* box = control<QLineEdit>(name);
        box->setFocus();
        box->selectAll();
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        return box;
    };

    EXPECT_EQ(paste("txtswChn", blanks + QStringLiteral("1"))->text().size(), 40001);
    paste("txtSWO_0", QStringLiteral("A5") + blanks);
    card.calls.clear();
    click("cmdSWO");
    EXPECT_EQ(card.calls, (std::vector<FakeCard::Call>{{"Qal_DO", {1, 165}}}));

    EXPECT_EQ(paste("txtDOChn", blanks + QStringLiteral("12"))->text(), QStringLiteral(" 12"));
    paste("txtDOValue", blanks + QStringLiteral("1"));
    card.calls.clear();
    click("cmdDOOutput");
    EXPECT_EQ(card.calls, (std::vector<FakeCard::Call>{{"Qal_DOBit", {11, 1}}}));
}

TEST_F(WindowTest, DoubleClicksToggleTheBitValue)
{
    showAndActivate();
    auto* box = control<QLineEdit>("txtDOValue");
    QTest::mouseDClick(box, Qt::LeftButton);
    EXPECT_EQ(box->text(), QStringLiteral(" 1"));
    QTest::mouseDClick(box, Qt::LeftButton);
    EXPECT_EQ(box->text(), QStringLiteral(" 0"));
    QTest::mouseDClick(box, Qt::LeftButton);
    EXPECT_EQ(box->text(), QStringLiteral(" 1"));
    QTest::mouseDClick(box, Qt::RightButton);
    EXPECT_EQ(box->text(), QStringLiteral(" 1")) << "only the left button's double-click toggles";
}

// ---- Assistive tools ----

QString spokenName(QWidget* control)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
    return accessible != nullptr ? accessible->text(QAccessible::Name) : QString();
}

TEST_F(WindowTest, EveryTextBoxIsNamedAfterItsOwnCaption)
{
    const struct {
        const char* box;
        const char* caption;
        QString name;
    } rows[] = {
        {"txtswChn", "Label1_9", QStringLiteral("通道组（0 或1）")},
        {"txtSWO_0", "Label1_8", QStringLiteral("开关量输出值(hex)")},
        {"txtDOValue", "Label1_11", QStringLiteral("开关量输出值(0 /1)")},
        {"txtDOChn", "Label1_10", QStringLiteral("通道组数(1-16)")},
        {"txtInfo", "Label1_5", QStringLiteral("信息显示(平均值)")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.box);
        EXPECT_EQ(spokenName(control(row.box)), row.name);
        EXPECT_EQ(control<QLabel>(row.caption)->buddy(), control(row.box));
        // The caption labels the box, as a tool reads the relation (beside the frame
        // around the box, which the toolkit reports as well).
        QAccessibleInterface* box = QAccessible::queryAccessibleInterface(control(row.box));
        QObjectList labelledBy;
        for (const auto& [label, relation] : box->relations(QAccessible::Label)) {
            labelledBy << label->object();
        }
        EXPECT_TRUE(labelledBy.contains(control(row.caption)));
    }
}

TEST_F(WindowTest, LabelsAreNamedByTheirCaptionsAndEveryControlHasAName)
{
    for (auto* label : window->findChildren<QLabel*>()) {
        EXPECT_EQ(spokenName(label), label->text()) << label->objectName().toStdString();
    }
    for (const ControlRow& row : designTable()) {
        EXPECT_FALSE(spokenName(control(row.name)).isEmpty()) << row.name;
    }
    EXPECT_EQ(spokenName(control<QLineEdit>("txtDOValue")), QStringLiteral("开关量输出值(0 /1)"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(control("txtDOValue"))->text(QAccessible::Description),
              QStringLiteral("双击改变"));
}

TEST_F(WindowTest, WindowIsAWindowNamedByItsCaption)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(window.get());
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Window);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("QAL4410测试及编程源程序"));
}

TEST_F(WindowTest, UpDownIsASpinButtonWithNamedArrows)
{
    auto* upDown = control<UpDownControl>("UpDownBitNum");
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(upDown);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::SpinBox);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("通道组数(1-16)"));
    EXPECT_EQ(spokenName(upDown->upArrow()), QStringLiteral("增加"));
    EXPECT_EQ(spokenName(upDown->downArrow()), QStringLiteral("减少"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(upDown->upArrow())->role(), QAccessible::Button);

    QAccessibleValueInterface* value = accessible->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->minimumValue().toInt(), 1);
    EXPECT_EQ(value->maximumValue().toInt(), 16);
    EXPECT_EQ(value->currentValue().toInt(), 1);
    // A value set by the tool is the user's: the box follows, as after arrow clicks.
    value->setCurrentValue(9);
    EXPECT_EQ(upDown->value(), 9);
    EXPECT_EQ(control<QLineEdit>("txtDOChn")->text(), QStringLiteral(" 9"));
    value->setCurrentValue(99);
    EXPECT_EQ(control<QLineEdit>("txtDOChn")->text(), QStringLiteral(" 16"));
}

// ---- In the user's locale ----

// scripts/test.sh runs these tests again under ps_AF.UTF-8 and de_DE.UTF-8; the
// toolkit has set the locale of the environment, and the captions above stay the same.
TEST(ToolkitLocale, TheLocaleNamedByLcAllIsInEffect)
{
    const char* named = std::getenv("LC_ALL");
    if (named == nullptr || *named == '\0') GTEST_SKIP() << "LC_ALL names no locale";
    EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), named);
}

}  // namespace
