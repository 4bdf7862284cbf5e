// The waveform window's vertical scale: volts per division in 1-2-5 steps, an offset,
// and the autoscale that fits a channel's lowest and highest volts to the screen. A
// recording in codes is fitted by the same rule over steps of codes. Toolkit-free.
#pragma once

#include <span>

namespace VerticalScale {

// Divisions from the bottom of the screen to its top.
inline constexpr int Divisions = 10;

// Volts per division: 1 mV, 2 mV, 5 mV ... 2 V, 5 V.
std::span<const double> steps();
// Codes per division, for a recording in codes: 1, 2, 5 ... 5000, 10 000, which holds
// the card's 65 536 codes on eight divisions.
std::span<const double> codeSteps();
// The step nearest to `voltsPerDivision` on a logarithmic scale.
int nearestStep(double voltsPerDivision);

struct Scale {
    double voltsPerDivision = 1.0;
    double offsetVolts = 0.0;  // the volts at the screen's middle line
};

// The scale that shows `low` to `high` volts over about eight of the ten divisions,
// centred: the smallest step that fits, and the middle of the two rounded to a tenth of
// a division. A steady level gets the smallest step, on the middle line.
Scale autoscale(double low, double high);
// The same rule over other steps, in their unit: codeSteps() for a recording in codes.
Scale autoscale(double low, double high, std::span<const double> steps);

}  // namespace VerticalScale
