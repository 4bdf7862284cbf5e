// The four-parameter sine fit: Gauss-Newton on a cos wt + b sin wt + c, linearised in w.
#include "spectrum/SineFit.h"

#include <array>
#include <cmath>
#include <numbers>
#include <utility>

namespace {

constexpr int maxIterations = 12;
// The first pass only gives the amplitudes the frequency's column is made with, and a
// small error in them only slows the next step a little: every 16th sample is enough.
constexpr size_t firstPassStride = 16;
// The cosine and sine run by rotation, set again from the library's every this many
// samples so that their rounding cannot build up over a long record.
constexpr int exactEvery = 4096;

using Row = std::array<double, 5>;  // four unknowns and the right-hand side

// Gaussian elimination with partial pivoting on the normal equations; false if singular.
bool solve(std::array<Row, 4>& system, std::array<double, 4>& solution)
{
    for (int column = 0; column < 4; ++column) {
        int pivot = column;
        for (int row = column + 1; row < 4; ++row) {
            if (std::abs(system[row][column]) > std::abs(system[pivot][column])) pivot = row;
        }
        if (system[pivot][column] == 0.0) return false;
        std::swap(system[column], system[pivot]);
        for (int row = column + 1; row < 4; ++row) {
            const double factor = system[row][column] / system[column][column];
            for (int k = column; k < 5; ++k) system[row][k] -= factor * system[column][k];
        }
    }
    for (int row = 3; row >= 0; --row) {
        double value = system[row][4];
        for (int k = row + 1; k < 4; ++k) value -= system[row][k] * solution[k];
        solution[row] = value / system[row][row];
    }
    return true;
}

// Calls visit(t, cos wt, sin wt, sample) for every stride-th sample, t counted from the
// record's middle so that the frequency's column is not tied to the offset's.
template <typename Visit>
void forEachSample(std::span<const double> samples, double omega, size_t stride, Visit&& visit)
{
    const double middle = (static_cast<double>(samples.size()) - 1.0) / 2.0;
    const double stepCos = std::cos(omega * static_cast<double>(stride));
    const double stepSin = std::sin(omega * static_cast<double>(stride));
    double c = 0.0;
    double s = 0.0;
    for (size_t n = 0, visited = 0; n < samples.size(); n += stride, ++visited) {
        const double t = static_cast<double>(n) - middle;
        if (visited % exactEvery == 0) {
            c = std::cos(omega * t);
            s = std::sin(omega * t);
        }
        visit(t, c, s, samples[n]);
        const double next = c * stepCos - s * stepSin;
        s = s * stepCos + c * stepSin;
        c = next;
    }
}

}  // namespace

std::optional<SineFit> fitSine(std::span<const double> samples, double scansPerSecond,
                               double guessHertz)
{
    const double count = static_cast<double>(samples.size());
    if (samples.size() < 4 || guessHertz <= 0.0) return std::nullopt;
    double omega = 2.0 * std::numbers::pi * guessHertz / scansPerSecond;  // per sample
    double a = 0.0, b = 0.0, c = 0.0;
    // The frequency's column scaled by the record's length, to keep the system balanced.
    const double scale = 1.0 / count;
    double squares = 0.0;  // of the residual, from the last system
    bool settled = false;
    for (int iteration = 0; iteration <= maxIterations && !settled; ++iteration) {
        // The first pass fits at the guess alone (three parameters), which gives the
        // amplitudes the frequency's column needs.
        const bool withFrequency = iteration > 0;
        // The sums of the normal equations, each in a variable of its own so that the
        // loop keeps them all in registers: columns cos, sin, 1 and d (the frequency's).
        double cc = 0, cs = 0, c1 = 0, cd = 0, ss = 0, s1 = 0, sd = 0, d1 = 0, dd = 0;
        double cy = 0, sy = 0, y1 = 0, dy = 0, sampleSquares = 0;
        const double da = withFrequency ? -a * scale : 0.0;
        const double db = withFrequency ? b * scale : 0.0;
        const size_t stride = withFrequency ? 1 : firstPassStride;
        double visited = 0;
        forEachSample(samples, omega, stride, [&](double t, double cosine, double sine, double y) {
            ++visited;
            const double d = t * (db * cosine + da * sine);
            cc += cosine * cosine;
            cs += cosine * sine;
            c1 += cosine;
            cd += cosine * d;
            ss += sine * sine;
            s1 += sine;
            sd += sine * d;
            d1 += d;
            dd += d * d;
            cy += cosine * y;
            sy += sine * y;
            y1 += y;
            dy += d * y;
            sampleSquares += y * y;
        });
        std::array<Row, 4> system = {Row{cc, cs, c1, cd, cy}, Row{cs, ss, s1, sd, sy},
                                     Row{c1, s1, visited, d1, y1}, Row{cd, sd, d1, dd, dy}};
        if (!withFrequency) system[3][3] = 1.0;
        const std::array<Row, 4> normal = system;
        std::array<double, 4> solution{};
        if (!solve(system, solution)) return std::nullopt;
        a = solution[0];
        b = solution[1];
        c = solution[2];
        // The least-squares residual without another pass over the samples: the sum of
        // the squares less what the solution explains of them.
        squares = sampleSquares;
        for (int i = 0; i < 4; ++i) squares -= solution[i] * normal[i][4];
        if (withFrequency) {
            const double step = solution[3] * scale;
            omega += step;
            // Settled once the step moves the phase at the record's ends by less than
            // 10 microradians: what is left of it, of the order of its square, changes
            // nothing.
            settled = std::abs(step) * count < 1e-5;
        }
        if (!(omega > 0.0 && omega < std::numbers::pi)) return std::nullopt;
    }
    if (!settled) return std::nullopt;

    SineFit fit;
    fit.hertz = omega * scansPerSecond / (2.0 * std::numbers::pi);
    fit.amplitude = std::hypot(a, b);
    // a cos wt + b sin wt = A cos(wt - atan2(b, a)), with t counted from the middle.
    fit.phase = std::remainder(-std::atan2(b, a) - omega * (count - 1.0) / 2.0,
                               2.0 * std::numbers::pi);
    fit.offset = c;
    fit.residualRms = std::sqrt(std::max(squares, 0.0) / count);
    return fit;
}
