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
constexpr std::array<double, 13> CodeSteps{1,   2,    5,    10,   20,   50,   100,
                                           200, 500,  1000, 2000, 5000, 10000};
// The divisions a fitted signal spans, leaving one free above and below.
constexpr double FittedDivisions = 8.0;
}  // namespace

std::span<const double> steps()
{
    return Steps;
}

std::span<const double> codeSteps()
{
    return CodeSteps;
}

int nearestStep(double voltsPerDivision)
{
    return nearestStepOf(Steps, voltsPerDivision);
}

Scale autoscale(double low, double high)
{
    return autoscale(low, high, Steps);
}

Scale autoscale(double low, double high, std::span<const double> steps)
{
    if (!std::isfinite(low) || !std::isfinite(high) || steps.empty()) return {};
    if (high < low) std::swap(low, high);
    const double wanted = (high - low) / FittedDivisions;
    double step = steps.back();
    for (const double candidate : steps) {
        if (candidate >= wanted * (1.0 - 1e-9)) {
            step = candidate;
            break;
        }
    }
    const double tenth = step / 10.0;
    return {step, std::round((low + high) / 2.0 / tenth) * tenth};
}

}  // namespace VerticalScale
