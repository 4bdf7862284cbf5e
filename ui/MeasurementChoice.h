// What both waveform windows put over their reading table: the measurements' titles in
// the window's language, and 测量项, a button whose menu has a check mark for each
// measurement, so a choice is one click and reads as checked or not.
#pragma once

#include "waveform/MeasurementSelection.h"

#include <QString>

#include <functional>

class QPushButton;
class QWidget;

// A measurement's title in the window's language.
QString measurementTitleText(MeasurementKind kind);

// The 测量项 button, its marks as `selection` is; `chosen` is told of every mark the user
// sets or clears.
QPushButton* measurementChoiceButton(QWidget* parent, const MeasurementSelection& selection,
                                     const std::function<void(MeasurementKind, bool)>& chosen);
