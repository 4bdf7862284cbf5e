// The scope's trigger panel offscreen on the fake card: its controls named and reached by
// the keyboard, the status it reads, Single holding the picture and re-arming, the marks on
// the plot, and a card of unknown resolution that leaves a level in volts unusable.
#include "QtPrinting.h"
#include "support/FakeCard.h"
#include "ui/FrmMultiBuf.h"
#include "ui/FrmScope.h"
#include "ui/ScopePlot.h"
#include "ui/TriggerPanel.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Channel 5 carries a square of 40 blocks' period: low for 20 blocks, high for 20, so
// rising edges fall on the first scan of blocks 20, 60, 100, ... since the start.
class TriggerScopeTest : public ::testing::Test {
protected:
    void open(uint8_t resolutionBits = 16)
    {
        card.cardRecord = {12, 34, 10, resolutionBits, 2};
        card.fillBlock = [this](int16_t* blockBuf) {
            const bool high = (blocksFilled++ / 20) % 2 == 1;
            for (int scan = 0; scan < 300; ++scan) {
                for (int channel = 0; channel < 32; ++channel) {
                    const int code = channel == 5 ? (high ? 45000 : 20000) : 32768;
                    blockBuf[1 + scan * 32 + channel] = static_cast<int16_t>(code);
                }
            }
        };
        window = std::make_unique<FrmMultiBuf>(module, card);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        scope = std::make_unique<FrmScope>(*window);
        scope->resize(1000, 700);
        scope->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(scope.get()));
        scope->setSpan(0.2);  // 4000 scans
        window->findChild<QTimer*>(QStringLiteral("TimerAD"))->stop();
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("cmdStart")), Qt::LeftButton);
    }

    // One tick of TimerAD on which the card delivers `blocks` blocks.
    void tick(int32_t blocks = 13)
    {
        card.queue("QueryBuf", {blocks});
        QMetaObject::invokeMethod(window->findChild<QTimer*>(QStringLiteral("TimerAD")), "timeout");
        QCoreApplication::processEvents();
    }

    TriggerPanel* panel() const { return scope->triggerPanel(); }
    template <typename Control = QWidget>
    Control* control(const char* name) const
    {
        auto* found = scope->findChild<Control*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QString status() const { return panel()->statusLabel()->text(); }

    int blocksFilled = 0;
    FakeCard card;
    DllDef::ModuleState module;
    std::unique_ptr<FrmMultiBuf> window;
    std::unique_ptr<FrmScope> scope;
};

TEST_F(TriggerScopeTest, EveryControlHasANameAndAKeyboardRoute)
{
    open();
    const char* controls[] = {"triggerMode", "triggerSource", "triggerSlope", "triggerLevel",
                              "triggerPosition", "triggerRearm"};
    for (const char* name : controls) {
        QWidget* widget = control(name);
        ASSERT_NE(widget, nullptr);
        EXPECT_FALSE(widget->accessibleName().isEmpty()) << name;
        EXPECT_TRUE(widget->focusPolicy() & Qt::TabFocus) << name;
    }
    EXPECT_EQ(control("triggerLevel")->accessibleName(), QStringLiteral("触发电平"));
    EXPECT_EQ(panel()->statusLabel()->accessibleName(), QStringLiteral("触发状态"));

    // T reaches the mode from anywhere in the window, and Tab goes on to the source.
    scope->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(scope.get()));
    scope->plot()->setFocus();
    QTest::keyClick(scope->plot(), Qt::Key_T);
    EXPECT_EQ(QApplication::focusWidget(), control("triggerMode"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), control("triggerSource"));
    // The keys choose a mode: Down from Off is Auto.
    QTest::keyClick(control("triggerMode"), Qt::Key_Down);
    EXPECT_EQ(panel()->mode(), TriggerMode::Auto);
}

TEST_F(TriggerScopeTest, NormalStandsTheEdgeAtTimeZeroWithItsMarks)
{
    open();
    EXPECT_EQ(status(), QStringLiteral("触发关闭"));
    panel()->setTrigger(TriggerMode::Normal, 5, Slope::Rising, 0.0);
    EXPECT_EQ(status(), QStringLiteral("等待触发"));
    tick();
    tick();  // 26 blocks: the edge at block 20, but not yet the 2000 scans after it
    EXPECT_EQ(status(), QStringLiteral("等待触发"));
    tick();
    EXPECT_EQ(status(), QStringLiteral("已触发"));
    const int64_t zero = scope->viewZeroScan();
    EXPECT_EQ(zero, 20 * 300);
    EXPECT_EQ(scope->viewFirstScan(), zero - 2000);
    ASSERT_TRUE(scope->plot()->triggerColumn());
    EXPECT_NEAR(*scope->plot()->triggerColumn(), scope->plot()->plotArea().width() / 2, 1);

    // No new frame complete: the frame stays, while the history goes on.
    for (int k = 0; k < 2; ++k) tick();
    EXPECT_EQ(scope->viewZeroScan(), zero);
    EXPECT_EQ(status(), QStringLiteral("已触发"));

    // At the left edge, position 0: the frame starts at the trigger.
    panel()->setPosition(0.0);
    EXPECT_EQ(scope->viewFirstScan(), zero);
    EXPECT_EQ(scope->plot()->triggerColumn(), 0);
}

TEST_F(TriggerScopeTest, SingleHoldsThePictureUntilReArmed)
{
    open();
    panel()->setTrigger(TriggerMode::Single, 5, Slope::Rising, 0.0);
    auto* rearm = control<QPushButton>("triggerRearm");
    EXPECT_TRUE(rearm->isEnabled());
    for (int k = 0; k < 3; ++k) tick();
    EXPECT_FALSE(scope->running()) << "held as Stop holds it";
    EXPECT_EQ(status(), QStringLiteral("单次已触发，画面定格"));
    EXPECT_EQ(scope->viewZeroScan(), 20 * 300);
    for (int k = 0; k < 10; ++k) tick();  // past the next rising edge at block 60
    EXPECT_EQ(scope->viewZeroScan(), 20 * 300);

    // R re-arms: running again, waiting for an edge that comes after now.
    scope->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(scope.get()));
    QTest::keyClick(scope.get(), Qt::Key_R);
    EXPECT_TRUE(scope->running());
    EXPECT_EQ(status(), QStringLiteral("等待触发"));
    for (int k = 0; k < 6 && scope->running(); ++k) tick();
    EXPECT_FALSE(scope->running());
    EXPECT_EQ(scope->viewZeroScan(), 180 * 300) << "the first rising edge after the re-arm";
}

// A new level typed while Single holds: the picture and both status lines stay held and
// say so, no edge fires until R, and the next edge after R fires with the new settings.
TEST_F(TriggerScopeTest, SingleHeldKeepsItsPictureThroughNewSettingsUntilReArmed)
{
    open();
    panel()->setTrigger(TriggerMode::Single, 5, Slope::Rising, 0.0);
    for (int k = 0; k < 3; ++k) tick();
    ASSERT_FALSE(scope->running());
    ASSERT_EQ(scope->viewZeroScan(), 20 * 300);

    auto* level = control<QDoubleSpinBox>("triggerLevel");
    level->setValue(1.0);
    control<QComboBox>("triggerSlope")->setCurrentIndex(1);  // falling
    EXPECT_FALSE(scope->running());
    EXPECT_TRUE(status().startsWith(QStringLiteral("单次已触发，画面定格"))) << status().toStdString();
    EXPECT_TRUE(scope->statusLine()->text().startsWith(QStringLiteral("已停止"))) << "the two lines agree";
    for (int k = 0; k < 10; ++k) tick();  // edges of both slopes go by
    EXPECT_EQ(scope->viewZeroScan(), 20 * 300) << "nothing fires while held";
    EXPECT_FALSE(scope->running());

    scope->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(scope.get()));
    QTest::keyClick(scope.get(), Qt::Key_R);
    EXPECT_TRUE(scope->running());
    EXPECT_EQ(status(), QStringLiteral("等待触发"));
    for (int k = 0; k < 6 && scope->running(); ++k) tick();
    EXPECT_FALSE(scope->running()) << "the next edge fired";
    EXPECT_EQ(scope->viewZeroScan() % (40 * 300), 0) << "a falling edge, at a block 40 apart from the start";
    EXPECT_GE(scope->viewZeroScan(), 160 * 300);
}

// The status changing its length leaves the plot's width as it was.
TEST_F(TriggerScopeTest, AStatusOfAnyLengthLeavesThePlotItsWidth)
{
    open();
    tick();
    QCoreApplication::processEvents();
    const int width = scope->plot()->plotArea().width();
    panel()->setTrigger(TriggerMode::Single, 5, Slope::Rising, 0.0);
    for (int k = 0; k < 3; ++k) tick();
    control<QDoubleSpinBox>("triggerLevel")->setValue(1.0);  // the longest status: held, settings waiting
    QCoreApplication::processEvents();
    ASSERT_GT(status().size(), 20) << status().toStdString();
    EXPECT_EQ(scope->plot()->plotArea().width(), width);
    EXPECT_EQ(panel()->statusLabel()->toolTip(), status());
}

TEST_F(TriggerScopeTest, AutoSaysSoWhenItDrawsUntriggered)
{
    open();
    panel()->setTrigger(TriggerMode::Auto, 5, Slope::Rising, 4.9);  // never reached
    tick();
    tick();  // 0.39 s: within the time-out of 0.5 s
    EXPECT_EQ(status(), QStringLiteral("等待触发"));
    tick();
    EXPECT_EQ(status(), QStringLiteral("自动：无触发，画面未触发"));
    EXPECT_EQ(scope->viewZeroScan(), 39 * 300) << "the newest scans";
    EXPECT_FALSE(scope->plot()->triggerColumn()) << "no trigger to mark";
}

TEST_F(TriggerScopeTest, AnUnknownResolutionLeavesALevelInVoltsUnusable)
{
    open(14);
    panel()->setTrigger(TriggerMode::Normal, 5, Slope::Rising, 0.0);
    tick();
    tick();
    EXPECT_EQ(status(), QStringLiteral("板卡精度未知：电平无法换算成代码，不能触发"));
    EXPECT_FALSE(panel()->levelVolts());
}

}  // namespace
