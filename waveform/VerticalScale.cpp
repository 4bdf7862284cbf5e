// Vertical scale steps and the autoscale.
#include "waveform/VerticalScale.h"

#include "waveform/StepSequence.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace VerticalScale {

namespace {
constexpr std::array<double, 12> Steps{0.001, 0.002, 0.005, 0.01, 0.02, 0.05,
                                       0.1,   0.2,   0.5,   1.0,  2.0,  5.0};
// The divisions a fitted signal spans, leaving one free above and below.
constexpr double FittedDivisions = 8.0;
}  // namespace

std::span<const double> steps()
{
    return Steps;
}

int nearestStep(double voltsPerDivision)
{
    return nearestStepOf(Steps, voltsPerDivision);
}

Scale autoscale(double low, double high)
{
    if (!std::isfinite(low) || !std::isfinite(high)) return {};
    if (high < low) std::swap(low, high);
    const double wanted = (high - low) / FittedDivisions;
    double step = Steps.back();
    for (const double candidate : Steps) {
        if (candidate >= wanted * (1.0 - 1e-9)) {
            step = candidate;
            break;
        }
    }
    const double tenth = step / 10.0;
    return {step, std::round((low + high) / 2.0 / tenth) * tenth};
}

}  // namespace VerticalScale
