// Time base steps and the readings' number texts.
#include "waveform/TimeBase.h"

#include "waveform/StepSequence.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace TimeBase {

namespace {
constexpr std::array<double, 13> Spans{0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1,
                                       0.2,   0.5,   1.0,   2.0,  5.0,  10.0};
}  // namespace

std::span<const double> spans()
{
    return Spans;
}

int nearestStep(double seconds)
{
    return nearestStepOf(Spans, seconds);
}

int stepFrom(int step, int steps)
{
    return std::clamp(step + steps, 0, static_cast<int>(Spans.size()) - 1);
}

int64_t scansIn(double seconds, double rate)
{
    if (!(seconds > 0.0) || !(rate > 0.0)) return 2;
    return std::max<int64_t>(2, std::llround(seconds * rate));
}

}  // namespace TimeBase

namespace {

// Fixed-point digits of `value`, never in exponent form.
std::string fixedDigits(double value, int decimals)
{
    std::array<char, 64> buffer{};
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed,
                      std::max(decimals, 0));
    return std::string(buffer.data(), result.ptr);
}

// Digits before the point of a magnitude of at least 1; 1 below it.
int digitsBefore(double magnitude)
{
    return magnitude < 1.0 ? 1 : static_cast<int>(std::floor(std::log10(magnitude))) + 1;
}

std::string withPrefix(double value, std::string_view unit, int significant, bool trim)
{
    if (!std::isfinite(value)) return "—";
    if (value == 0.0) return "0 " + std::string(unit);
    static constexpr const char* prefixes[] = {"n", "µ", "m", "", "k", "M"};
    constexpr int unitPrefix = 3;  // prefixes[3] is the unit itself
    significant = std::max(significant, 1);
    int power = std::clamp(static_cast<int>(std::floor(std::log10(std::abs(value)) / 3.0)),
                           -unitPrefix, 2);
    double mantissa = 0.0;
    int decimals = 0;
    // Twice at most: a mantissa that rounds up to 1000 takes the next prefix, so 999.96 mV
    // reads "1.000 V", not "1000 mV".
    for (int pass = 0; pass < 2; ++pass) {
        const double scaled = value / std::pow(1000.0, power);
        decimals = std::max(0, significant - digitsBefore(std::abs(scaled)));
        mantissa = std::round(scaled * std::pow(10.0, decimals)) / std::pow(10.0, decimals);
        if (std::abs(mantissa) < 1000.0 || power == 2) break;
        ++power;
    }
    decimals = std::min(decimals, std::max(0, significant - digitsBefore(std::abs(mantissa))));
    std::string digits = fixedDigits(mantissa, decimals);
    if (trim && digits.find('.') != std::string::npos) {
        while (digits.back() == '0') digits.pop_back();
        if (digits.back() == '.') digits.pop_back();
    }
    // A value that rounds to zero carries no sign.
    if (digits.front() == '-' && digits.find_first_not_of("-0.") == std::string::npos) digits.erase(0, 1);
    return digits + " " + prefixes[power + unitPrefix] + std::string(unit);
}

}  // namespace

std::string quantityText(double value, std::string_view unit, int significant)
{
    return withPrefix(value, unit, significant, false);
}

std::string shortQuantityText(double value, std::string_view unit, int significant)
{
    return withPrefix(value, unit, significant, true);
}
