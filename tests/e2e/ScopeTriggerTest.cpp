// The waveform window triggered on the simulated card's square wave, in process: the real
// windows, the card loaded by name on its manual clock, the picture read back pixel by
// pixel. A trigger stands the edge still: frames a second apart draw it in the same column,
// the one the trigger's marker stands at.
#include "UserSession.h"

#include "ui/FrmScope.h"
#include "ui/ScopePlot.h"
#include "ui/TriggerPanel.h"

#include <QImage>

namespace {

// Channel 1, the square: 0.5 Hz times QALSIM_WAVES=40, a period of 50 ms, +3 V in its first half.
constexpr int Square = 1;

struct TriggeredScope {
    UserSession user;
    std::unique_ptr<FrmScope> scope;

    void open()
    {
        user.open({{"QALSIM_WAVES", "40"}});
        scope = std::make_unique<FrmScope>(*user.window);
        scope->resize(1000, 700);
        scope->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(scope.get()));
        scope->setSpan(0.02);  // 400 scans: one rising edge, no falling one, on a screen
        scope->triggerPanel()->setTrigger(TriggerMode::Normal, Square, Slope::Rising, 0.0);
        user.click("cmdStart");
    }

    // The plot area's columns where the square's colour fills every row from +2.5 V to
    // -2.5 V: a step drawn, not the marker's dotted line.
    std::vector<int> edgeColumns() const
    {
        ScopePlot* plot = scope->plot();
        const QImage image = plot->grab().toImage();
        const qreal ratio = image.devicePixelRatio();
        const QRgb colour = ScopePlot::channelColour(Square).rgb();
        const QRect area = plot->plotArea();
        const auto rowOf = [&](double volts) {
            return area.top() + static_cast<int>(std::lround((5.0 - volts) / 10.0 * (area.height() - 1)));
        };
        std::vector<int> columns;
        for (int x = 0; x < area.width(); ++x) {
            bool filled = true;
            for (int y = rowOf(2.5); y <= rowOf(-2.5) && filled; ++y) {
                filled = image.pixel(static_cast<int>((area.left() + x) * ratio),
                                     static_cast<int>(y * ratio)) == colour;
            }
            if (filled) columns.push_back(x);
        }
        return columns;
    }
};

TEST(ScopeTrigger, TwoFramesASecondApartDrawTheSquaresEdgeInTheSameColumn)
{
    TriggeredScope triggered;
    triggered.open();
    FrmScope& scope = *triggered.scope;
    // The square alone, so that no other trace crosses its edge.
    for (const int channel : {0, 2, 3}) scope.toggle(channel)->click();
    for (int poll = 0; poll < 3; ++poll) triggered.user.poll();
    QCoreApplication::processEvents();
    ASSERT_EQ(scope.triggerPanel()->trigger().status(), TriggerStatus::Triggered)
        << scope.triggerPanel()->statusLabel()->text().toStdString();
    const int64_t firstZero = scope.viewZeroScan();
    const std::vector<int> first = triggered.edgeColumns();

    for (int poll = 0; poll < 5; ++poll) triggered.user.poll();  // a second of card time
    QCoreApplication::processEvents();
    ASSERT_EQ(scope.triggerPanel()->trigger().status(), TriggerStatus::Triggered);
    const int64_t secondZero = scope.viewZeroScan();
    const std::vector<int> second = triggered.edgeColumns();

    // A later frame, on a rising edge of its own: a whole number of periods later.
    EXPECT_GE(secondZero - firstZero, 19000);
    EXPECT_EQ((secondZero - firstZero) % 1000, 0) << "50 ms periods of 1000 scans";
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first, second);
    // The edge stands in the middle, at the trigger's marker.
    EXPECT_EQ(first[0], scope.plot()->triggerColumn());
    EXPECT_NEAR(first[0], scope.plot()->plotArea().width() / 2, 2);
}

TEST(ScopeTrigger, TheSourceNeedNotBeShown)
{
    TriggeredScope triggered;
    triggered.open();
    FrmScope& scope = *triggered.scope;
    // Only the sine is drawn; the square still triggers.
    for (int channel = 1; channel < 4; ++channel) scope.toggle(channel)->click();
    for (int poll = 0; poll < 3; ++poll) triggered.user.poll();
    QCoreApplication::processEvents();
    EXPECT_EQ(scope.triggerPanel()->trigger().status(), TriggerStatus::Triggered);
    EXPECT_TRUE(triggered.edgeColumns().empty()) << "the square is not drawn";
    const ScanHistory& history = scope.shownHistory();
    const int64_t zero = scope.viewZeroScan();
    ASSERT_TRUE(history.holds(zero - 1));
    EXPECT_GE(history.code(Square, zero), 32768);
    EXPECT_LT(history.code(Square, zero - 1), 32768);
}

}  // namespace
