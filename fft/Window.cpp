// Window functions as sums of cosines, with the coefficients their authors published.
#include "fft/Window.h"

#include <array>
#include <cmath>
#include <numbers>
#include <span>

namespace {

struct WindowRow {
    WindowKind kind;
    std::string_view name;
    std::array<double, 5> cosineTerms;  // a0 - a1 cos x + a2 cos 2x - ...
    int mainLobeHalfWidth;              // in bins
};

constexpr WindowRow windowRows[] = {
    {WindowKind::BlackmanHarris, "blackman-harris", {0.35875, 0.48829, 0.14128, 0.01168, 0.0}, 4},
    {WindowKind::Rectangular, "rectangular", {1.0, 0.0, 0.0, 0.0, 0.0}, 1},
    {WindowKind::Hann, "hann", {0.5, 0.5, 0.0, 0.0, 0.0}, 2},
    {WindowKind::FlatTop, "flat-top",
     {0.21557895, 0.41663158, 0.277263158, 0.083578947, 0.006947368}, 5},
};

const WindowRow& rowOf(WindowKind kind)
{
    for (const WindowRow& row : windowRows) {
        if (row.kind == kind) return row;
    }
    return windowRows[0];
}

}  // namespace

std::vector<double> windowSamples(WindowKind kind, int n)
{
    const WindowRow& row = rowOf(kind);
    std::vector<double> samples(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double x = 2.0 * std::numbers::pi * i / n;
        double value = 0.0;
        double sign = 1.0;
        for (size_t term = 0; term < row.cosineTerms.size(); ++term, sign = -sign) {
            value += sign * row.cosineTerms[term] * std::cos(static_cast<double>(term) * x);
        }
        samples[static_cast<size_t>(i)] = value;
    }
    return samples;
}

int lobeHalfWidth(WindowKind kind)
{
    return rowOf(kind).mainLobeHalfWidth + 1;
}

std::string_view windowName(WindowKind kind)
{
    return rowOf(kind).name;
}

std::optional<WindowKind> windowFromName(std::string_view name)
{
    for (const WindowRow& row : windowRows) {
        if (row.name == name) return row.kind;
    }
    return std::nullopt;
}
