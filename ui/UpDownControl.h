// Our own up-down control: two arrow buttons stepping a signed 32-bit value in a range.
// A window-side widget; it knows nothing of the card.
#pragma once

#include <QWidget>

#include <cstdint>

class QToolButton;

// The upper arrow raises the value by the increment, the lower one lowers it. At the
// ends of the range the value stops there: it does not wrap from the maximum to the
// minimum or back. Holding an arrow down repeats its step. The arrows take no keyboard
// focus, so the control is not in the window's tab order: from the keyboard the number
// is typed into the box the control stands beside, whose change handler sets the value.
//
// Assistive tools see a spin button holding the value, with the range and the step,
// and two buttons named "增加" (raise) and "减少" (lower). A value set through the
// tool counts as the user's, as an arrow click does.
class UpDownControl : public QWidget {
    Q_OBJECT
public:
    explicit UpDownControl(QWidget* parent = nullptr);

    int32_t minimum() const { return minimum_; }
    int32_t maximum() const { return maximum_; }
    int32_t increment() const { return increment_; }
    int32_t value() const { return value_; }

    // minimum <= maximum; the value is brought into the new range.
    void setRange(int32_t minimum, int32_t maximum);
    // A step of at least 1.
    void setIncrement(int32_t increment);
    // Sets the value, brought into the range. Emits nothing: changed() reports the
    // user's arrow clicks only, so a handler that sets the value raises no notification.
    void setValue(int32_t value);

    // What a click on the upper or the lower arrow does, changed() included.
    void stepUp();
    void stepDown();
    // The user's own setting of the value, from an assistive tool: brought into the
    // range, and changed() when it differs from the value held.
    void setValueByUser(int32_t value);

    QToolButton* upArrow() const { return upArrow_; }
    QToolButton* downArrow() const { return downArrow_; }

signals:
    // After a click on an arrow has changed the value; a click at an end of the
    // range, which leaves the value as it was, emits nothing.
    void changed();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void step(int64_t delta);
    // Tells assistive tools the value they show has changed.
    void announceValue();

    QToolButton* upArrow_;
    QToolButton* downArrow_;
    int32_t minimum_ = 0;
    int32_t maximum_ = 100;
    int32_t increment_ = 1;
    int32_t value_ = 0;
};
