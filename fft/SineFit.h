// The four-parameter sine fit of IEEE Std 1241: frequency, amplitude, phase and offset
// by least squares, iterated from a first guess of the frequency. Toolkit-free.
#pragma once

#include <optional>
#include <span>

struct SineFit {
    double hertz = 0.0;
    double amplitude = 0.0;    // peak, in the samples' unit
    double phase = 0.0;        // radians, of A cos(2 pi f t + phase) at the first sample
    double offset = 0.0;
    double residualRms = 0.0;  // of the samples less the fitted sine
};

// Fits A cos(2 pi f n / rate + phase) + C to the samples, starting from guessHertz
// (within a bin of the truth, as a spectrum's peak gives it). Nothing when the fit does
// not settle.
std::optional<SineFit> fitSine(std::span<const double> samples, double scansPerSecond,
                               double guessHertz);
