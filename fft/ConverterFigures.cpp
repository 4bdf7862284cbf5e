// The converter figures: FFTW for the spectrum, then the bins sorted into DC, the
// fundamental, its harmonics and the noise, each a sum of whole bins.
#include "fft/ConverterFigures.h"

#include "fft/SineFit.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numeric>

struct SpectrumAnalyzer::Plan {
    double* input = nullptr;
    fftw_complex* output = nullptr;
    fftw_plan plan = nullptr;
};

namespace {

// A peak this far above the mean of the other bins (DC left out), in power, is a tone;
// below it the channel is steady and only its noise and offset are figures. White noise's
// largest bin of 32 768 lies some 10 dB above their mean.
constexpr double toneOverMean = 1e4;  // 40 dB

// The window's far side lobes spread a little of the fundamental over the whole band,
// falling with the distance: summed, -85 dBc for the Blackman-Harris window, which would
// raise the noise of a 16-bit converter by a tenth of a decibel. The bins this many
// lobe widths on each side of the fundamental hold nearly all of it and count as noise
// of the same density as the rest.
constexpr int leakageGuardLobes = 16;

// Tones this close to the strongest count as equally strong for the crosstalk's source.
constexpr double sourceTieDb = 1.0;

enum class BinClass : unsigned char { Noise, Dc, Fundamental, Harmonic, Leakage };

// Where a harmonic of f falls in 0 .. rate / 2 once sampled.
double foldedHertz(double hertz, double scansPerSecond)
{
    return std::abs(hertz - scansPerSecond * std::round(hertz / scansPerSecond));
}

double decibels(double ratio) { return 10.0 * std::log10(ratio); }

// IEEE 1241's ENOB: the bits of an ideal converter of this span whose quantisation
// noise, FSR / sqrt(12), is the given RMS noise and distortion.
double effectiveBits(double noiseAndDistortionRms, const ConverterScale& scale)
{
    return std::log2(scale.spanVolts / (std::sqrt(12.0) * noiseAndDistortionRms));
}

// Claims the unclaimed bins of a lobe around centre and returns their power.
double claimLobe(const std::vector<double>& power, std::vector<BinClass>& classes, int centre,
                 int halfWidth, BinClass as)
{
    const int last = static_cast<int>(power.size()) - 1;
    double sum = 0.0;
    for (int k = std::max(0, centre - halfWidth); k <= std::min(last, centre + halfWidth); ++k) {
        if (classes[k] != BinClass::Noise) continue;
        classes[k] = as;
        sum += power[k];
    }
    return sum;
}

std::string describeGaps(size_t missing)
{
    char text[120];
    std::snprintf(text, sizeof text, "%zu samples missing (gaps in the record): no figures",
                  missing);
    return text;
}

}  // namespace

SpectrumAnalyzer::SpectrumAnalyzer(int scans, WindowKind window)
    : scans_(std::max(scans, 2)), window_(window), samples_(windowSamples(window, scans_)),
      plan_(std::make_unique<Plan>())
{
    for (double w : samples_) windowPower_ += w * w;
    plan_->input = fftw_alloc_real(static_cast<size_t>(scans_));
    plan_->output = fftw_alloc_complex(static_cast<size_t>(scans_ / 2 + 1));
    // FFTW_ESTIMATE plans at once without running trial transforms over the buffers.
    plan_->plan = fftw_plan_dft_r2c_1d(scans_, plan_->input, plan_->output, FFTW_ESTIMATE);
}

SpectrumAnalyzer::~SpectrumAnalyzer()
{
    fftw_destroy_plan(plan_->plan);
    fftw_free(plan_->output);
    fftw_free(plan_->input);
}

void SpectrumAnalyzer::powerSpectrum(std::span<const double> volts, std::vector<double>& power)
{
    for (int n = 0; n < scans_; ++n) plan_->input[n] = volts[n] * samples_[n];
    fftw_execute(plan_->plan);
    const int bins = scans_ / 2 + 1;
    power.resize(static_cast<size_t>(bins));
    // Scaled so that a tone's lobe sums to its power, A^2 / 2, and white noise over the
    // band to its variance: both sides of the spectrum folded onto one, but DC and the
    // Nyquist bin once.
    const double scale = 1.0 / (static_cast<double>(scans_) * windowPower_);
    for (int k = 0; k < bins; ++k) {
        const double re = plan_->output[k][0];
        const double im = plan_->output[k][1];
        const bool single = k == 0 || (scans_ % 2 == 0 && k == scans_ / 2);
        power[k] = (single ? 1.0 : 2.0) * scale * (re * re + im * im);
    }
}

ChannelAnalysis SpectrumAnalyzer::analyse(std::span<const double> volts, double scansPerSecond,
                                          const ConverterScale& scale, bool withFit)
{
    ChannelAnalysis analysis;
    ChannelFigures& figures = analysis.figures;
    ChannelSpectrum& spectrum = analysis.spectrum;
    // The analyzer's length, which is never below the least the figures need.
    const size_t wanted = static_cast<size_t>(std::max(scans_, MinimumScans));
    if (volts.size() < wanted || scans_ < MinimumScans) {
        figures.note = "too short: " + std::to_string(volts.size()) + " scans, at least " +
                       std::to_string(wanted) + ": no figures";
        figures.leftOut = FiguresLeftOut::TooShort;
        figures.count = static_cast<int64_t>(volts.size());
        figures.wanted = static_cast<int64_t>(wanted);
        return analysis;
    }
    volts = volts.first(static_cast<size_t>(scans_));
    // One pass for the gaps and the samples at the end codes. A sample at an
    // end code may stand for any voltage beyond it: nothing measured from the record
    // can then be trusted. A NaN compares false and counts as a gap only.
    const double lsb = scale.lsbVolts();
    const double lowest = scale.lowVolts + lsb / 2.0;
    const double highest = scale.lowVolts + scale.spanVolts - 1.5 * lsb;
    int64_t missing = 0;
    int64_t clipped = 0;
    for (const double v : volts) {
        missing += std::isnan(v);
        clipped += (v <= lowest) | (v >= highest);
    }
    if (missing > 0) {
        figures.note = describeGaps(static_cast<size_t>(missing));
        figures.leftOut = FiguresLeftOut::Gaps;
        figures.count = missing;
        return analysis;
    }
    if (clipped > 0) {
        figures.note = "clipped: " + std::to_string(clipped) +
                       " samples at the ends of the span: no figures";
        figures.leftOut = FiguresLeftOut::Clipped;
        figures.count = clipped;
        return analysis;
    }

    powerSpectrum(volts, spectrum.power);
    spectrum.binHertz = scansPerSecond / scans_;
    const std::vector<double>& power = spectrum.power;
    const int bins = static_cast<int>(power.size());
    const int halfWidth = lobeHalfWidth(window_);
    std::vector<BinClass> classes(static_cast<size_t>(bins), BinClass::Noise);
    claimLobe(power, classes, 0, halfWidth, BinClass::Dc);

    // The fundamental: the largest bin away from DC. std::reduce may add and compare in
    // any order, which lets it keep several sums going at once instead of one long chain.
    const double largest = std::reduce(power.begin() + halfWidth + 1, power.end(), 0.0,
                                       [](double a, double b) { return std::max(a, b); });
    const auto peak = std::find(power.begin() + halfWidth + 1, power.end(), largest);
    const int peakBin = static_cast<int>(peak - power.begin());
    double lobePower = 0.0;
    for (int k = std::max(halfWidth + 1, peakBin - halfWidth); k <= std::min(bins - 1, peakBin + halfWidth); ++k) {
        lobePower += power[k];
    }
    const double restPower = std::reduce(power.begin() + halfWidth + 1, power.end()) - lobePower;
    const int restBins = bins - halfWidth - 1 - (std::min(bins - 1, peakBin + halfWidth) -
                                                 std::max(halfWidth + 1, peakBin - halfWidth) + 1);
    const bool tone = restBins > 0 && *peak > toneOverMean * restPower / restBins;

    const double mean = std::reduce(volts.begin(), volts.end()) / scans_;
    if (!tone) {
        const double squares = std::transform_reduce(volts.begin(), volts.end(), 0.0, std::plus<>(),
                                                     [mean](double v) { return (v - mean) * (v - mean); });
        figures.offsetVolts = mean;
        figures.noiseVoltsRms = std::sqrt(squares / scans_);
        figures.noiseLsbRms = *figures.noiseVoltsRms / lsb;
        figures.note = "no tone: noise and offset only";
        figures.leftOut = FiguresLeftOut::NoTone;
        return analysis;
    }

    spectrum.fundamentalBin = peakBin;
    double weighted = 0.0;
    for (int k = std::max(0, peakBin - halfWidth); k <= std::min(bins - 1, peakBin + halfWidth);
         ++k) {
        if (classes[k] == BinClass::Noise) weighted += k * power[k];
    }
    const double signal = claimLobe(power, classes, peakBin, halfWidth, BinClass::Fundamental);
    spectrum.fundamentalPower = signal;
    // The power-weighted centre of the lobe: within a small part of a bin of the tone.
    const double fundamentalHertz = weighted / signal * spectrum.binHertz;

    claimLobe(power, classes, peakBin, leakageGuardLobes * halfWidth, BinClass::Leakage);

    double harmonics = 0.0;
    double largestSpur = 0.0;
    for (int order = 2; order <= 5; ++order) {
        const int bin = static_cast<int>(
            std::lround(foldedHertz(order * fundamentalHertz, scansPerSecond) / spectrum.binHertz));
        spectrum.harmonicBins[order - 2] = bin;
        // A harmonic among the fundamental's leakage is still measured.
        for (int k = std::max(0, bin - halfWidth); k <= std::min(bins - 1, bin + halfWidth); ++k) {
            if (classes[k] == BinClass::Leakage) classes[k] = BinClass::Noise;
        }
        const double harmonic = claimLobe(power, classes, bin, halfWidth, BinClass::Harmonic);
        harmonics += harmonic;
        largestSpur = std::max(largestSpur, harmonic);
    }

    // The noise: every bin left, its mean spread over the whole band but DC, so that the
    // bins the tone and its harmonics cover count as noise of the same density.
    double noiseSum = 0.0;
    int noiseBins = 0;
    int largestNoiseBin = -1;
    for (int k = 0; k < bins; ++k) {
        if (classes[k] != BinClass::Noise) continue;
        noiseSum += power[k];
        ++noiseBins;
        if (largestNoiseBin < 0 || power[k] > power[largestNoiseBin]) largestNoiseBin = k;
    }
    const double noise = noiseSum / noiseBins * (bins - halfWidth - 1);
    // The largest spur other than a harmonic, as a tone would be measured: its lobe.
    if (largestNoiseBin >= 0) {
        double spur = 0.0;
        for (int k = std::max(0, largestNoiseBin - halfWidth);
             k <= std::min(bins - 1, largestNoiseBin + halfWidth); ++k) {
            if (classes[k] == BinClass::Noise) spur += power[k];
        }
        largestSpur = std::max(largestSpur, spur);
    }

    figures.fundamentalHertz = fundamentalHertz;
    figures.amplitudeVolts = std::sqrt(2.0 * signal);
    figures.offsetVolts = mean;
    figures.snrDb = decibels(signal / noise);
    figures.sinadDb = decibels(signal / (noise + harmonics));
    figures.thdDb = decibels(harmonics / signal);
    figures.sfdrDb = decibels(signal / largestSpur);
    figures.enobBits = effectiveBits(std::sqrt(noise + harmonics), scale);
    figures.noiseVoltsRms = std::sqrt(noise);
    figures.noiseLsbRms = *figures.noiseVoltsRms / lsb;
    if (withFit) {
        if (const auto fit = fitSine(volts, scansPerSecond, fundamentalHertz)) {
            figures.fundamentalHertz = fit->hertz;
            figures.amplitudeVolts = fit->amplitude;
            figures.offsetVolts = fit->offset;
            figures.enobFitBits = effectiveBits(fit->residualRms, scale);
        } else {
            figures.note = "the sine fit did not settle";
            figures.leftOut = FiguresLeftOut::FitUnsettled;
        }
    }
    return analysis;
}

std::optional<double> crosstalkDb(const ChannelSpectrum& source, const ChannelSpectrum& other,
                                  WindowKind window)
{
    if (source.fundamentalBin < 0 || other.power.size() != source.power.size()) {
        return std::nullopt;
    }
    const int halfWidth = lobeHalfWidth(window);
    const int last = static_cast<int>(other.power.size()) - 1;
    double level = 0.0;
    for (int k = std::max(0, source.fundamentalBin - halfWidth);
         k <= std::min(last, source.fundamentalBin + halfWidth); ++k) {
        level += other.power[k];
    }
    return decibels(level / source.fundamentalPower);
}

Crosstalk crosstalkOf(const std::vector<ChannelAnalysis>& analyses, WindowKind window)
{
    Crosstalk crosstalk;
    crosstalk.levelsDb.assign(analyses.size(), std::nullopt);
    double strongest = 0.0;
    for (const ChannelAnalysis& analysis : analyses) {
        if (analysis.spectrum.fundamentalBin >= 0) strongest = std::max(strongest, analysis.spectrum.fundamentalPower);
    }
    // Tones of one level on several channels differ by their noise alone: the first of
    // those within sourceTieDb of the strongest is the source, so that a live view does
    // not move it from record to record.
    for (size_t i = 0; i < analyses.size() && !crosstalk.source; ++i) {
        const ChannelSpectrum& spectrum = analyses[i].spectrum;
        if (spectrum.fundamentalBin >= 0 && decibels(strongest / spectrum.fundamentalPower) <= sourceTieDb) {
            crosstalk.source = i;
        }
    }
    if (!crosstalk.source) return crosstalk;
    const ChannelSpectrum& source = analyses[*crosstalk.source].spectrum;
    for (size_t i = 0; i < analyses.size(); ++i) {
        const ChannelSpectrum& other = analyses[i].spectrum;
        const bool ownTone = other.fundamentalBin >= 0 &&
                             std::abs(other.fundamentalBin - source.fundamentalBin) <= lobeHalfWidth(window) &&
                             other.fundamentalPower > 0.01 * source.fundamentalPower;
        if (i == *crosstalk.source || ownTone) continue;
        crosstalk.levelsDb[i] = crosstalkDb(source, other, window);
    }
    return crosstalk;
}

double toDbfs(double power, const ConverterScale& scale)
{
    return decibels(power / scale.fullScalePower());
}
