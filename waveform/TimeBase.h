// The waveform window's time base and the way its readings are written: spans per
// screen in 1-2-5 steps, and quantities with their unit and an SI prefix. Toolkit-free
// and the same in every locale: the decimal point is always ".".
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace TimeBase {

// The spans a screen can show, in seconds: 1 ms, 2 ms, 5 ms, 10 ms ... 5 s, 10 s.
std::span<const double> spans();
// The step nearest to `seconds` on a logarithmic scale (0.3 s gives 0.2 s, 0.4 s 0.5 s);
// the shortest or the longest step beyond them.
int nearestStep(double seconds);
// The step `steps` further from `step` (negative: shorter), held within the steps.
int stepFrom(int step, int steps);

// Scans a span takes at `rate` scans a second: at least two, so a line can be drawn.
int64_t scansIn(double seconds, double rate);

}  // namespace TimeBase

// `value` with `unit` and the SI prefix (n, µ, m, none, k, M) that puts one to three
// digits before the point, to `significant` digits: 0.012345 s -> "12.35 ms",
// 81 Hz -> "81.00 Hz", -0.5 V -> "-500.0 mV". Zero is "0 <unit>" and anything not a
// finite number is "—".
std::string quantityText(double value, std::string_view unit, int significant = 4);
// The same with no trailing zeros and no point left bare: 0.5 s -> "500 ms", 2 -> "2 s".
std::string shortQuantityText(double value, std::string_view unit, int significant = 4);
