// Our up-down control on its own: stepping by its arrows within its range, stopping at
// the ends, and a change notification only when an arrow click changed the value.
#include "ui/UpDownControl.h"

#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace {

class UpDownTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        control = std::make_unique<UpDownControl>();
        control->resize(16, 19);
        control->setRange(1, 16);
        control->setIncrement(1);
        control->setValue(1);
        control->show();
    }

    void clickUp() { QTest::mouseClick(control->upArrow(), Qt::LeftButton); }
    void clickDown() { QTest::mouseClick(control->downArrow(), Qt::LeftButton); }

    std::unique_ptr<UpDownControl> control;
};

TEST_F(UpDownTest, ArrowsStepTheValueAndReportEachChange)
{
    QSignalSpy changes(control.get(), &UpDownControl::changed);
    clickUp();
    clickUp();
    EXPECT_EQ(control->value(), 3);
    clickDown();
    EXPECT_EQ(control->value(), 2);
    EXPECT_EQ(changes.count(), 3);
}

TEST_F(UpDownTest, StopsAtTheEndsWithoutWrappingOrReporting)
{
    QSignalSpy changes(control.get(), &UpDownControl::changed);
    clickDown();
    EXPECT_EQ(control->value(), 1);
    control->setValue(16);
    clickUp();
    EXPECT_EQ(control->value(), 16);
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(UpDownTest, SetValueKeepsToTheRangeAndReportsNothing)
{
    QSignalSpy changes(control.get(), &UpDownControl::changed);
    const std::vector<std::pair<int32_t, int32_t>> cases{
        {7, 7}, {20, 16}, {0, 1}, {-3, 1}, {std::numeric_limits<int32_t>::min(), 1}};
    for (const auto& [set, held] : cases) {
        control->setValue(set);
        EXPECT_EQ(control->value(), held) << set;
    }
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(UpDownTest, KeyboardStepsAndAToolsSettingCountAsTheUsersOwn)
{
    QSignalSpy changes(control.get(), &UpDownControl::changed);
    control->stepUp();
    control->stepUp();
    control->stepDown();
    EXPECT_EQ(control->value(), 2);
    EXPECT_EQ(changes.count(), 3);
    control->setValue(1);
    control->stepDown();  // at the end: no change, no report
    EXPECT_EQ(changes.count(), 3);

    control->setValueByUser(9);
    EXPECT_EQ(control->value(), 9);
    control->setValueByUser(9);
    control->setValueByUser(40);
    EXPECT_EQ(control->value(), 16);
    EXPECT_EQ(changes.count(), 5) << "a report for each setting that changed the value";
}

TEST_F(UpDownTest, StepNearTheEndsOfTheIntegerRangeStopsWithoutOverflow)
{
    constexpr int32_t top = std::numeric_limits<int32_t>::max();
    constexpr int32_t bottom = std::numeric_limits<int32_t>::min();
    control->setRange(bottom, top);
    control->setIncrement(1000);
    control->setValue(top - 1);
    clickUp();
    EXPECT_EQ(control->value(), top);
    control->setValue(bottom + 1);
    clickDown();
    EXPECT_EQ(control->value(), bottom);
}

TEST_F(UpDownTest, UpperArrowAboveLowerOneCoveringTheControl)
{
    const QRect up = control->upArrow()->geometry();
    const QRect down = control->downArrow()->geometry();
    EXPECT_EQ(up.top(), 0);
    EXPECT_EQ(up.bottom() + 1, down.top());
    EXPECT_EQ(down.bottom() + 1, control->height());
    EXPECT_EQ(up.width(), control->width());
    EXPECT_EQ(control->upArrow()->arrowType(), Qt::UpArrow);
    EXPECT_EQ(control->downArrow()->arrowType(), Qt::DownArrow);
}

}  // namespace
