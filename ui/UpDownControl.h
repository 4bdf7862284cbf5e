// Our own up-down control: two arrow buttons stepping a whole-number value in a range.
#pragma once

#include <QWidget>
