// Our own up-down control: two arrow buttons stepping a signed 32-bit value in a range.
#include "ui/UpDownControl.h"

#include <QToolButton>

#include <algorithm>

UpDownControl::UpDownControl(QWidget* parent)
    : QWidget(parent), upArrow_(new QToolButton(this)), downArrow_(new QToolButton(this))
{
    const auto setUp = [](QToolButton* arrow, Qt::ArrowType type, const char* name) {
        arrow->setObjectName(QLatin1String(name));
        arrow->setArrowType(type);
        arrow->setFocusPolicy(Qt::NoFocus);
        arrow->setAutoRepeat(true);
    };
    setUp(upArrow_, Qt::UpArrow, "upArrow");
    setUp(downArrow_, Qt::DownArrow, "downArrow");
    connect(upArrow_, &QToolButton::clicked, this, [this] { step(increment_); });
    connect(downArrow_, &QToolButton::clicked, this, [this] { step(-int64_t{increment_}); });
}

void UpDownControl::setRange(int32_t minimum, int32_t maximum)
{
    Q_ASSERT(minimum <= maximum);
    minimum_ = minimum;
    maximum_ = std::max(minimum, maximum);
    setValue(value_);
}

void UpDownControl::setIncrement(int32_t increment)
{
    increment_ = std::max<int32_t>(increment, 1);
}

void UpDownControl::setValue(int32_t value)
{
    value_ = std::clamp(value, minimum_, maximum_);
}

void UpDownControl::step(int64_t delta)
{
    // Worked out in 64 bits so that a step near the ends of the 32-bit range can't
    // overflow; the result stops at the end of the range instead of wrapping.
    const int64_t stepped = std::clamp<int64_t>(value_ + delta, minimum_, maximum_);
    if (stepped == value_) return;
    value_ = static_cast<int32_t>(stepped);
    emit changed();
}

void UpDownControl::resizeEvent(QResizeEvent*)
{
    // Upper half raises, lower half lowers; an odd height gives the extra pixel to the top.
    const int upperHeight = (height() + 1) / 2;
    upArrow_->setGeometry(0, 0, width(), upperHeight);
    downArrow_->setGeometry(0, upperHeight, width(), height() - upperHeight);
}
