// The pulse measurements of one channel over a run of codes, and their text.
#include "waveform/PulseMeasurements.h"

#include "waveform/Measurements.h"
#include "waveform/TimeBase.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <span>
#include <vector>

namespace {

// The run in one piece. The transitions are searched forwards and backwards across the
// ring's seam; one copy of a run in two pieces keeps those searches plain loops.
std::span<const uint16_t> contiguous(const CodeRun& run, std::vector<uint16_t>& scratch)
{
    if (run.newer.empty()) return run.older;
    if (run.older.empty()) return run.newer;
    scratch.assign(run.older.begin(), run.older.end());
    scratch.insert(scratch.end(), run.newer.begin(), run.newer.end());
    return scratch;
}

struct CodeRange {
    uint16_t lowest = UINT16_MAX;
    uint16_t highest = 0;
};

CodeRange rangeOf(std::span<const uint16_t> codes)
{
    CodeRange range;
    for (const uint16_t code : codes) {
        range.lowest = std::min(range.lowest, code);
        range.highest = std::max(range.highest, code);
    }
    return range;
}

// The first code offset (code - lowest) of each bin, and one past the last bin: offset d
// lies in bin d x Bins / (span + 1), rounded down, so the bins share the codes evenly.
std::array<uint32_t, PulseHistogramBins + 1> binStarts(uint32_t codes)
{
    std::array<uint32_t, PulseHistogramBins + 1> starts{};
    for (uint32_t bin = 0; bin <= PulseHistogramBins; ++bin) {
        starts[bin] = (bin * codes + PulseHistogramBins - 1) / PulseHistogramBins;
    }
    return starts;
}

// The count of scans in each bin. Four sets of counters side by side, so a run of equal
// codes (a pulse's flat top) does not make each increment wait for the one before.
std::array<uint32_t, PulseHistogramBins> histogramOf(std::span<const uint16_t> codes,
                                                     uint16_t lowest, uint32_t span)
{
    const auto starts = binStarts(span + 1);
    thread_local std::vector<uint8_t> binOf;
    binOf.resize(span + 1);
    for (uint32_t bin = 0; bin < PulseHistogramBins; ++bin) {
        std::fill(binOf.begin() + starts[bin], binOf.begin() + starts[bin + 1],
                  static_cast<uint8_t>(bin));
    }
    constexpr size_t Sets = 4;
    std::array<std::array<uint32_t, PulseHistogramBins>, Sets> counts{};
    size_t i = 0;
    for (; i + Sets <= codes.size(); i += Sets) {
        for (size_t set = 0; set < Sets; ++set) ++counts[set][binOf[codes[i + set] - lowest]];
    }
    for (; i < codes.size(); ++i) ++counts[0][binOf[codes[i] - lowest]];
    std::array<uint32_t, PulseHistogramBins> total{};
    for (const auto& set : counts) {
        for (size_t bin = 0; bin < PulseHistogramBins; ++bin) total[bin] += set[bin];
    }
    return total;
}

// The mean of the codes from `first` to `last`.
double meanCodeWithin(std::span<const uint16_t> codes, uint16_t first, uint16_t last)
{
    uint64_t sum = 0;
    uint64_t count = 0;
    for (const uint16_t code : codes) {
        const bool inside = code >= first && code <= last;
        sum += inside ? code : 0u;
        count += inside ? 1u : 0u;
    }
    return static_cast<double>(sum) / static_cast<double>(count);
}

PulseLevels levelsOf(std::span<const uint16_t> codes, uint16_t lowest, uint16_t highest)
{
    const uint32_t span = highest - lowest;
    const auto counts = histogramOf(codes, lowest, span);
    const auto starts = binStarts(span + 1);
    constexpr int32_t Half = PulseHistogramBins / 2;

    // The fullest bin of each half, the one farther out on a tie.
    int32_t baseBin = 0;
    uint64_t lowerScans = 0;
    for (int32_t bin = 0; bin < Half; ++bin) {
        if (counts[bin] > counts[baseBin]) baseBin = bin;
        lowerScans += counts[bin];
    }
    int32_t topBin = PulseHistogramBins - 1;
    uint64_t upperScans = 0;
    for (int32_t bin = PulseHistogramBins - 1; bin >= Half; --bin) {
        if (counts[bin] > counts[topBin]) topBin = bin;
        upperScans += counts[bin];
    }
    auto levelIn = [&](int32_t bin, uint64_t halfScans, uint16_t extreme) {
        // A mode holding less than a twentieth of its half is no state, only a slope.
        if (uint64_t{counts[bin]} * 20 < halfScans) return static_cast<double>(extreme);
        return meanCodeWithin(codes, static_cast<uint16_t>(lowest + starts[bin]),
                              static_cast<uint16_t>(lowest + starts[bin + 1] - 1));
    };
    return {levelIn(baseBin, lowerScans, lowest), levelIn(topBin, upperScans, highest)};
}

// One transition between the states, its crossings in scans from the run's first, a
// fraction of a scan included.
struct Transition {
    bool rising = true;
    double start = 0;   // the 10 % crossing of a rising one, the 90 % of a falling one
    double end = 0;     // the 90 % crossing of a rising one, the 10 % of a falling one
    double middle = 0;  // the last 50 % crossing within it
};

// Where the straight line from scan `scan` to the next meets `level`.
double crossingAfter(std::span<const uint16_t> codes, size_t scan, double level)
{
    const double before = codes[scan];
    const double after = codes[scan + 1];
    return static_cast<double>(scan) + (level - before) / (after - before);
}

// Every transition of the run, in time order; rising and falling ones alternate.
std::vector<Transition> transitionsOf(std::span<const uint16_t> codes, const PulseLevels& levels)
{
    const double amplitude = levels.top - levels.base;
    const double low = levels.base + 0.1 * amplitude;
    const double middle = levels.base + 0.5 * amplitude;
    const double high = levels.base + 0.9 * amplitude;
    // The same tests on whole codes: code <= low, code >= high, code < middle, code > middle.
    const auto lowCode = static_cast<int32_t>(std::floor(low));
    const auto highCode = static_cast<int32_t>(std::ceil(high));
    const auto belowMiddle = static_cast<int32_t>(std::ceil(middle));  // code < this
    const auto aboveMiddle = static_cast<int32_t>(std::floor(middle));  // code > this
    auto isLow = [&](size_t scan) { return codes[scan] <= lowCode; };
    auto isHigh = [&](size_t scan) { return codes[scan] >= highCode; };

    std::vector<Transition> transitions;
    size_t scan = 0;
    while (scan < codes.size() && !isLow(scan) && !isHigh(scan)) ++scan;
    if (scan == codes.size()) return transitions;
    bool rising = isLow(scan);
    for (;;) {
        // The first scan of the other state: the transition's end.
        size_t end = scan;
        while (end < codes.size() && !(rising ? isHigh(end) : isLow(end))) ++end;
        if (end == codes.size()) break;
        // The last scan of this state before it, and the last scan on this side of the
        // middle: the transition's start and its 50 % crossing.
        size_t start = end - 1;
        while (!(rising ? isLow(start) : isHigh(start))) --start;
        size_t half = end - 1;
        while (rising ? codes[half] >= belowMiddle : codes[half] <= aboveMiddle) --half;
        transitions.push_back({rising, crossingAfter(codes, start, rising ? low : high),
                               crossingAfter(codes, end - 1, rising ? high : low),
                               crossingAfter(codes, half, middle)});
        rising = !rising;
        scan = end;
    }
    return transitions;
}

// The mean of the values given, or none of none.
class Mean {
public:
    void add(double value)
    {
        sum_ += value;
        ++count_;
    }
    std::optional<double> value(double scale) const
    {
        if (count_ == 0) return std::nullopt;
        return sum_ / static_cast<double>(count_) * scale;
    }

private:
    double sum_ = 0;
    int64_t count_ = 0;
};

}  // namespace

PulseLevels pulseLevelsOf(const CodeRun& run, uint16_t lowest, uint16_t highest)
{
    std::vector<uint16_t> scratch;
    return levelsOf(contiguous(run, scratch), lowest, highest);
}

PulseMeasurer::PulseMeasurer(int32_t codeSpan, double scansPerSecond)
    : codeSpan_(codeSpan > 0 ? codeSpan : 65536), scansPerSecond_(scansPerSecond)
{
}

PulseMeasurements PulseMeasurer::measure(const CodeRun& run) const
{
    PulseMeasurements result;
    thread_local std::vector<uint16_t> scratch;
    const std::span<const uint16_t> codes = contiguous(run, scratch);
    if (codes.empty()) return result;
    const CodeRange range = rangeOf(codes);
    // A clipped scan hides where the signal really was: its edges and levels are unknown.
    if (range.lowest == 0 || range.highest >= codeSpan_ - 1) return result;
    if (range.highest - range.lowest < codeSpan_ / PulseMinimumSpanShare) {
        result.risingEdges = 0;
        return result;
    }

    const std::vector<Transition> transitions =
        transitionsOf(codes, levelsOf(codes, range.lowest, range.highest));
    Mean rise, fall, positive, negative;
    int64_t risingEdges = 0;
    double firstRising = 0, lastRising = 0, highInPeriods = 0;
    for (size_t t = 0; t < transitions.size(); ++t) {
        const Transition& transition = transitions[t];
        (transition.rising ? rise : fall).add(std::abs(transition.end - transition.start));
        if (t + 1 < transitions.size()) {
            const double width = transitions[t + 1].middle - transition.middle;
            (transition.rising ? positive : negative).add(width);
        }
        if (!transition.rising) continue;
        if (risingEdges == 0) firstRising = transition.middle;
        // The high time of the period this rising transition closes.
        if (risingEdges > 0) highInPeriods += transitions[t - 1].middle - transitions[t - 2].middle;
        lastRising = transition.middle;
        ++risingEdges;
    }
    result.risingEdges = risingEdges;
    if (!(scansPerSecond_ > 0.0)) return result;

    const double secondsPerScan = 1.0 / scansPerSecond_;
    result.riseTime = rise.value(secondsPerScan);
    result.fallTime = fall.value(secondsPerScan);
    result.positiveWidth = positive.value(secondsPerScan);
    result.negativeWidth = negative.value(secondsPerScan);
    if (risingEdges >= 2) {
        result.positiveDutyCycle = 100.0 * highInPeriods / (lastRising - firstRising);
        result.negativeDutyCycle = 100.0 - *result.positiveDutyCycle;
    }
    return result;
}

namespace {

std::string percentText(std::optional<double> value)
{
    if (!value || !std::isfinite(*value)) return NoMeasurementMark;
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, *value, std::chars_format::fixed, 2);
    return std::string(text, end.ptr) + " %";
}

}  // namespace

std::array<std::string, 7> pulseMeasurementTexts(const PulseMeasurements& m)
{
    return {percentText(m.positiveDutyCycle),
            percentText(m.negativeDutyCycle),
            measurementText(m.positiveWidth, "s"),
            measurementText(m.negativeWidth, "s"),
            measurementText(m.riseTime, "s"),
            measurementText(m.fallTime, "s"),
            m.risingEdges ? std::to_string(*m.risingEdges) : std::string(NoMeasurementMark)};
}
