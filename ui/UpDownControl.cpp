// Our own up-down control: two arrow buttons stepping a signed 32-bit value in a range.
#include "ui/UpDownControl.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QToolButton>

#include <algorithm>

namespace {

// The control as assistive tools see it: a spin button whose value, range and step
// they can read, and set as the user would.
class UpDownAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit UpDownAccessible(UpDownControl* control)
        : QAccessibleWidget(control, QAccessible::SpinBox)
    {
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value) return QString::number(control()->value());
        return QAccessibleWidget::text(kind);
    }

    QVariant currentValue() const override { return control()->value(); }
    void setCurrentValue(const QVariant& value) override
    {
        bool isNumber = false;
        const qint64 number = value.toLongLong(&isNumber);
        if (!isNumber) return;
        control()->setValueByUser(static_cast<int32_t>(
            std::clamp<qint64>(number, control()->minimum(), control()->maximum())));
    }
    QVariant maximumValue() const override { return control()->maximum(); }
    QVariant minimumValue() const override { return control()->minimum(); }
    QVariant minimumStepSize() const override { return control()->increment(); }

private:
    UpDownControl* control() const { return static_cast<UpDownControl*>(widget()); }
};

QAccessibleInterface* accessibleUpDown(const QString& className, QObject* object)
{
    if (className == QLatin1String("UpDownControl") && object->isWidgetType()) {
        return new UpDownAccessible(static_cast<UpDownControl*>(object));
    }
    return nullptr;
}

}  // namespace

UpDownControl::UpDownControl(QWidget* parent)
    : QWidget(parent), upArrow_(new QToolButton(this)), downArrow_(new QToolButton(this))
{
    // The toolkit asks its factories for the accessible side of each widget; this one
    // is installed once, with the first control.
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(accessibleUpDown);
        return true;
    }();
    static_cast<void>(accessibleInstalled);

    const auto setUp = [](QToolButton* arrow, Qt::ArrowType type, const char* name,
                          const QString& spokenName) {
        arrow->setObjectName(QLatin1String(name));
        arrow->setArrowType(type);
        arrow->setFocusPolicy(Qt::NoFocus);
        arrow->setAutoRepeat(true);
        // An arrow has no caption of its own for a screen reader to speak.
        arrow->setAccessibleName(spokenName);
    };
    setUp(upArrow_, Qt::UpArrow, "upArrow", tr("增加"));
    setUp(downArrow_, Qt::DownArrow, "downArrow", tr("减少"));
    connect(upArrow_, &QToolButton::clicked, this, &UpDownControl::stepUp);
    connect(downArrow_, &QToolButton::clicked, this, &UpDownControl::stepDown);
}

void UpDownControl::stepUp()
{
    step(increment_);
}

void UpDownControl::stepDown()
{
    step(-int64_t{increment_});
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
    const int32_t held = value_;
    value_ = std::clamp(value, minimum_, maximum_);
    if (value_ != held) announceValue();
}

void UpDownControl::setValueByUser(int32_t value)
{
    const int32_t held = value_;
    setValue(value);
    if (value_ != held) emit changed();
}

void UpDownControl::step(int64_t delta)
{
    // Worked out in 64 bits so that a step near the ends of the 32-bit range can't
    // overflow; the result stops at the end of the range instead of wrapping.
    const int64_t stepped = std::clamp<int64_t>(value_ + delta, minimum_, maximum_);
    if (stepped == value_) return;
    value_ = static_cast<int32_t>(stepped);
    announceValue();
    emit changed();
}

void UpDownControl::announceValue()
{
    QAccessibleValueChangeEvent event(this, value_);
    QAccessible::updateAccessibility(&event);
}

void UpDownControl::resizeEvent(QResizeEvent*)
{
    // Upper half raises, lower half lowers; an odd height gives the extra pixel to the top.
    const int upperHeight = (height() + 1) / 2;
    upArrow_->setGeometry(0, 0, width(), upperHeight);
    downArrow_->setGeometry(0, upperHeight, width(), height() - upperHeight);
}
