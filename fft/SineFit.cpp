// The four-parameter sine fit: Gauss-Newton on a cos wt + b sin wt + c, linearised in w.
#include "fft/SineFit.h"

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
// pairs of samples so that their rounding cannot build up over a long record.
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

// The sums of the normal equations that depend on w alone and on w and the samples. t is
// counted from the record's middle, so the samples pair up about it: at -t the cosine is
// the same and the sine changes sign, and one rotation serves both samples of a pair.
// Sums of odd functions of t then vanish (sum cos sin, sum sin, sum t cos^2, ...), and
// those left take a multiply-add each per pair: half the work of taking each sample
// alone. Every sum is over the whole record.
struct PairSums {
    double visited = 0;            // samples taken in
    double cc = 0, ss = 0, c = 0;  // sum cos^2, sin^2, cos
    double tcs = 0, ts = 0;        // sum t cos sin, t sin
    double ttcc = 0, ttss = 0;     // sum t^2 cos^2, t^2 sin^2
    double cy = 0, sy = 0, y = 0;  // sum cos y, sin y, y
    double tcy = 0, tsy = 0;       // sum t cos y, t sin y
    double yy = 0;                 // sum y^2
};

// Every stride-th pair of samples (index middle + t and middle - t), and the middle
// sample of an odd record with stride 1.
PairSums pairSums(std::span<const double> samples, double omega, size_t stride)
{
    const size_t count = samples.size();
    const size_t half = count / 2;
    const double middle = (static_cast<double>(count) - 1.0) / 2.0;
    const double stepCos = std::cos(omega * static_cast<double>(stride));
    const double stepSin = std::sin(omega * static_cast<double>(stride));
    PairSums sums;
    double c = 0.0;
    double s = 0.0;
    for (size_t j = 0, visited = 0; j < half; j += stride, ++visited) {
        const size_t upper = count - half + j;
        const double t = static_cast<double>(upper) - middle;
        if (visited % exactEvery == 0) {
            c = std::cos(omega * t);
            s = std::sin(omega * t);
        }
        const double high = samples[upper];
        const double low = samples[half - 1 - j];
        const double plus = high + low;    // takes the cosine: the same at -t
        const double minus = high - low;   // takes the sine: its sign changes at -t
        const double cc = c * c, ss = s * s;
        sums.cc += cc;
        sums.ss += ss;
        sums.c += c;
        sums.tcs += t * c * s;
        sums.ts += t * s;
        sums.ttcc += t * t * cc;
        sums.ttss += t * t * ss;
        sums.cy += c * plus;
        sums.sy += s * minus;
        sums.y += plus;
        sums.tcy += t * c * minus;
        sums.tsy += t * s * plus;
        sums.yy += high * high + low * low;
        const double next = c * stepCos - s * stepSin;
        s = s * stepCos + c * stepSin;
        c = next;
    }
    // Each sum over a pair is twice the upper sample's term, or vanishes.
    for (double* sum : {&sums.cc, &sums.ss, &sums.c, &sums.tcs, &sums.ts, &sums.ttcc, &sums.ttss}) *sum *= 2.0;
    sums.visited = 2.0 * static_cast<double>((half + stride - 1) / stride);
    if (count % 2 == 1 && stride == 1) {
        // The middle sample: t = 0, cos 1, sin 0.
        const double y = samples[half];
        sums.visited += 1.0;
        sums.cc += 1.0;
        sums.c += 1.0;
        sums.cy += y;
        sums.y += y;
        sums.yy += y * y;
    }
    return sums;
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
        // The columns are cos, sin, 1 and d = t (b' cos - a' sin) / N, the frequency's;
        // sums of cos sin and of sin over the pairs vanish.
        const double da = withFrequency ? -a * scale : 0.0;
        const double db = withFrequency ? b * scale : 0.0;
        const PairSums sum = pairSums(samples, omega, withFrequency ? 1 : firstPassStride);
        const double cd = da * sum.tcs;
        const double sd = db * sum.tcs;
        const double d1 = da * sum.ts;
        const double dd = db * db * sum.ttcc + da * da * sum.ttss;
        const double dy = db * sum.tcy + da * sum.tsy;
        std::array<Row, 4> system = {Row{sum.cc, 0.0, sum.c, cd, sum.cy}, Row{0.0, sum.ss, 0.0, sd, sum.sy},
                                     Row{sum.c, 0.0, sum.visited, d1, sum.y}, Row{cd, sd, d1, dd, dy}};
        if (!withFrequency) system[3][3] = 1.0;
        const std::array<Row, 4> normal = system;
        std::array<double, 4> solution{};
        if (!solve(system, solution)) return std::nullopt;
        a = solution[0];
        b = solution[1];
        c = solution[2];
        // The least-squares residual without another pass over the samples: the sum of
        // the squares less what the solution explains of them.
        squares = sum.yy;
        for (int i = 0; i < 4; ++i) squares -= solution[i] * normal[i][4];
        if (withFrequency) {
            const double step = solution[3] * scale;
            omega += step;
            // Settled once the step moves the phase across the record by less than a
            // milliradian: what the step leaves is of the order of its square, a
            // microradian, a frequency error below a thousandth of a ppm at 65 536 scans.
            // The spectrum's centre of the lobe comes that close, and one full pass
            // after the first then settles it.
            settled = std::abs(step) * count < 1e-3;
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
