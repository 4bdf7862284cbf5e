// A channel's converter figures from one record: its spectrum, the fundamental and its
// harmonics, SNR, SINAD, THD, SFDR and ENOB, the four-parameter sine fit, the noise and
// the offset, and the crosstalk between channels. Toolkit-free: the live view, the
// test command and the tests all call these.
#pragma once

#include "fft/Window.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The converter the samples came from: its span and its resolution.
struct ConverterScale {
    double lowVolts = -5.0;   // the volts of code 0
    double spanVolts = 10.0;  // full-scale range, FSR
    int bits = 16;

    double lsbVolts() const { return spanVolts / static_cast<double>(1L << bits); }
    // The volts of a code, 0 to 2^bits - 1 (a NaN stays NaN).
    double voltsOfCode(double code) const { return lowVolts + code * lsbVolts(); }
    // A sine's power at full scale, peak = FSR / 2: the reference of dBFS.
    double fullScalePower() const { return spanVolts * spanVolts / 8.0; }
};

// Why figures are absent, for a window that says it in its own language.
enum class FiguresLeftOut {
    None,
    TooShort,      // count: the record's scans; wanted: the least
    Gaps,          // count: the samples missing
    Clipped,       // count: the samples at the ends of the span
    NoTone,        // noise and offset only
    FitUnsettled,  // the spectrum's figures stand, the fit's do not
};

// Every figure is absent when it does not apply or cannot be trusted; `note` then says
// why in a sentence, and `leftOut` with `count` and `wanted` says it as data.
struct ChannelFigures {
    std::optional<double> fundamentalHertz;
    std::optional<double> amplitudeVolts;  // peak
    std::optional<double> offsetVolts;
    std::optional<double> snrDb;
    std::optional<double> sinadDb;
    std::optional<double> thdDb;   // dBc, harmonics 2 to 5
    std::optional<double> sfdrDb;  // dBc, against the largest spur
    std::optional<double> enobBits;     // from SINAD, referred to full scale
    std::optional<double> enobFitBits;  // from the sine fit's residual
    std::optional<double> noiseVoltsRms;
    std::optional<double> noiseLsbRms;
    std::string note;
    FiguresLeftOut leftOut = FiguresLeftOut::None;
    int64_t count = 0;
    int64_t wanted = 0;
};

// The spectrum behind the figures, for a plot.
struct ChannelSpectrum {
    std::vector<double> power;  // one-sided, V^2 per bin, a tone's lobe summing to A^2/2
    double binHertz = 0.0;
    int fundamentalBin = -1;                  // the peak; -1 without a tone
    std::array<int, 4> harmonicBins{-1, -1, -1, -1};  // 2 to 5, folded into the band
    double fundamentalPower = 0.0;            // V^2, its lobe summed
};

struct ChannelAnalysis {
    ChannelFigures figures;
    ChannelSpectrum spectrum;
};

// The shortest record the figures are worked out for.
inline constexpr int MinimumScans = 1024;

// One record length and one window: the FFTW plan is made once and used for every
// channel. Not to be shared between threads.
class SpectrumAnalyzer {
public:
    SpectrumAnalyzer(int scans, WindowKind window);
    ~SpectrumAnalyzer();
    SpectrumAnalyzer(const SpectrumAnalyzer&) = delete;
    SpectrumAnalyzer& operator=(const SpectrumAnalyzer&) = delete;

    int scans() const { return scans_; }
    WindowKind window() const { return window_; }

    // The one-sided power spectrum of volts[0 .. scans - 1] into power (scans / 2 + 1).
    void powerSpectrum(std::span<const double> volts, std::vector<double>& power);

    // The figures of one channel's record. withFit: the four-parameter fit as well,
    // which the live view may leave out. volts holds scans() samples; a shorter record
    // gets no figures and a note that says so.
    ChannelAnalysis analyse(std::span<const double> volts, double scansPerSecond,
                            const ConverterScale& scale, bool withFit = true);

private:
    struct Plan;
    int scans_;
    WindowKind window_;
    std::vector<double> samples_;
    double windowPower_ = 0.0;  // sum of the window's squares
    std::unique_ptr<Plan> plan_;
};

// The level, in dB against the source's fundamental, of what lies at the source's
// fundamental on another channel analysed with the same analyzer. Absent when the
// source has no tone.
std::optional<double> crosstalkDb(const ChannelSpectrum& source, const ChannelSpectrum& other,
                                  WindowKind window);

// The crosstalk of a set of channels analysed together: the channel with the strongest
// tone is the source (the first of those within 1 dB of it), and every other channel's
// level at its fundamental is measured.
struct Crosstalk {
    std::optional<size_t> source;  // index into the analyses; absent when none has a tone
    // One per channel: absent for the source, for a channel with a tone of its own at
    // the source's frequency (within 20 dB of it, which would be that tone, not what
    // reaches it), and for all when there is no source.
    std::vector<std::optional<double>> levelsDb;
};
Crosstalk crosstalkOf(const std::vector<ChannelAnalysis>& analyses, WindowKind window);

// A power in V^2 as dB against full scale.
double toDbfs(double power, const ConverterScale& scale);
