// The nearest of a control's steps (1-2-5 spans, volts per division) to a value the user
// or a file gives. Toolkit-free.
#pragma once

#include <cmath>
#include <span>

// The index of the step nearest to `value` on a logarithmic scale, so 0.3 is nearer 0.2
// than 0.5; a value beyond the steps gets the first or the last. Where two lie equally
// near, within rounding, the smaller step; a value that is not above 0 gets step 0.
inline int nearestStepOf(std::span<const double> steps, double value)
{
    if (!(value > 0.0)) return 0;
    int best = 0;
    double bestDistance = INFINITY;
    for (int step = 0; step < static_cast<int>(steps.size()); ++step) {
        const double distance = std::abs(std::log(value / steps[step]));
        if (distance < bestDistance - 1e-12) {
            best = step;
            bestDistance = distance;
        }
    }
    return best;
}
