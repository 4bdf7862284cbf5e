// The keys both plots step their two cursors by: Shift+Left/Right moves A one column,
// Ctrl+Left/Right moves B, Shift+Ctrl+Left/Right moves both ten columns.
#pragma once

#include <Qt>

// For such a key, with `direction` -1 for Left and 1 for Right, calls
// `step(cursor, columns)` for each cursor it moves and returns true; false for any
// other key, which the plot handles as its own.
template <typename Step>
bool stepCursorsByKey(Qt::KeyboardModifiers modifiers, int direction, Step&& step)
{
    if (direction == 0) return false;
    if (modifiers == Qt::ShiftModifier) {
        step(0, direction);
    } else if (modifiers == Qt::ControlModifier) {
        step(1, direction);
    } else if (modifiers == (Qt::ShiftModifier | Qt::ControlModifier)) {
        step(0, direction * 10);
        step(1, direction * 10);
    } else {
        return false;
    }
    return true;
}
