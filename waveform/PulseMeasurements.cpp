// The pulse measurements of one channel over a run of codes, and their text.
#include "waveform/PulseMeasurements.h"

#include "waveform/Measurements.h"
#include "waveform/TimeBase.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <span>
#include <type_traits>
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
    // As signed words, code - 32768, whose minimum and maximum the baseline x86-64
    // vector instructions take; they have none for unsigned ones.
    int16_t lowest = INT16_MAX, highest = INT16_MIN;
    for (const uint16_t code : codes) {
        const auto word = static_cast<int16_t>(code ^ 0x8000u);
        lowest = std::min(lowest, word);
        highest = std::max(highest, word);
    }
    return {static_cast<uint16_t>(lowest ^ 0x8000), static_cast<uint16_t>(highest ^ 0x8000)};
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
    std::array<uint32_t, PulseHistogramBins> counts0{}, counts1{}, counts2{}, counts3{};
    const uint8_t* bins = binOf.data();  // bins[code - lowest] is the code's bin
    size_t i = 0;
    for (; i + 4 <= codes.size(); i += 4) {
        ++counts0[bins[codes[i] - lowest]];
        ++counts1[bins[codes[i + 1] - lowest]];
        ++counts2[bins[codes[i + 2] - lowest]];
        ++counts3[bins[codes[i + 3] - lowest]];
    }
    for (; i < codes.size(); ++i) ++counts0[bins[codes[i] - lowest]];
    for (size_t bin = 0; bin < PulseHistogramBins; ++bin) {
        counts0[bin] += counts1[bin] + counts2[bin] + counts3[bin];
    }
    return counts0;
}

// The codes from `first` on that lie within `width` of it: their sum, less `first` each.
struct Stretch {
    uint16_t first = 0;
    uint16_t width = 0;
    uint64_t offsets = 0;
};

// Both level bins' sums in one pass. The offsets within a bin (under 656) are summed as
// 32-bit words, which 65536 of them cannot overflow, so the loop is vectorised.
void sumWithin(std::span<const uint16_t> codes, Stretch& base, Stretch& top)
{
    constexpr size_t Chunk = 65536;
    for (size_t from = 0; from < codes.size(); from += Chunk) {
        const size_t to = std::min(codes.size(), from + Chunk);
        uint32_t baseSum = 0, topSum = 0;
        for (size_t i = from; i < to; ++i) {
            // Below `first` wraps to a large offset, outside the bin like one above it.
            const auto baseOffset = static_cast<uint16_t>(codes[i] - base.first);
            const auto topOffset = static_cast<uint16_t>(codes[i] - top.first);
            baseSum += baseOffset <= base.width ? baseOffset : 0u;
            topSum += topOffset <= top.width ? topOffset : 0u;
        }
        base.offsets += baseSum;
        top.offsets += topSum;
    }
}

// The fullest bin of one half of a histogram, the one farther out on a tie.
struct HalfMode {
    int32_t bin = 0;
    uint64_t scans = 0;      // in the bin
    uint64_t halfScans = 0;  // in its half of the histogram
    // A mode holding less than a twentieth of its half is no state, only a slope.
    bool isState() const { return scans * 20 >= halfScans; }
};

struct HistogramModes {
    HalfMode base;  // of the lower half
    HalfMode top;   // of the upper half
};

// The fullest bin of each half of a histogram, of codes or of values alike: the levels
// are the means of what these two bins hold.
template <typename Count>
HistogramModes modesOf(const std::array<Count, PulseHistogramBins>& counts)
{
    constexpr int32_t Half = PulseHistogramBins / 2;
    HistogramModes modes;
    for (int32_t bin = 0; bin < Half; ++bin) {
        if (counts[bin] > counts[modes.base.bin]) modes.base.bin = bin;
        modes.base.halfScans += counts[bin];
    }
    modes.top.bin = PulseHistogramBins - 1;
    for (int32_t bin = PulseHistogramBins - 1; bin >= Half; --bin) {
        if (counts[bin] > counts[modes.top.bin]) modes.top.bin = bin;
        modes.top.halfScans += counts[bin];
    }
    modes.base.scans = counts[modes.base.bin];
    modes.top.scans = counts[modes.top.bin];
    return modes;
}

PulseLevels levelsOf(std::span<const uint16_t> codes, uint16_t lowest, uint16_t highest)
{
    const uint32_t span = highest - lowest;
    const auto counts = histogramOf(codes, lowest, span);
    const auto starts = binStarts(span + 1);
    const HistogramModes modes = modesOf(counts);
    auto stretchOf = [&](int32_t bin) {
        return Stretch{static_cast<uint16_t>(lowest + starts[bin]),
                       static_cast<uint16_t>(starts[bin + 1] - 1 - starts[bin])};
    };
    Stretch base = stretchOf(modes.base.bin), top = stretchOf(modes.top.bin);
    sumWithin(codes, base, top);
    auto levelIn = [](const HalfMode& mode, const Stretch& stretch, uint16_t extreme) {
        if (!mode.isState()) return static_cast<double>(extreme);
        return stretch.first + static_cast<double>(stretch.offsets) / static_cast<double>(mode.scans);
    };
    return {levelIn(modes.base, base, lowest), levelIn(modes.top, top, highest)};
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
template <typename T>
double crossingAfter(std::span<const T> codes, size_t scan, double level)
{
    const double before = codes[scan];
    const double after = codes[scan + 1];
    return static_cast<double>(scan) + (level - before) / (after - before);
}

// The first scan from `from` on whose code is `wanted`, or the run's end. Most of a run
// lies between edges, so the search looks at 32 scans at a time, which is vectorised.
template <typename T, typename Wanted>
size_t firstWhere(std::span<const T> codes, size_t from, Wanted wanted)
{
    constexpr size_t Step = 32;
    size_t scan = from;
    for (; scan + Step <= codes.size(); scan += Step) {
        // A count rather than an "any of", which the compiler vectorises.
        uint32_t found = 0;
        for (size_t i = 0; i < Step; ++i) found += wanted(codes[scan + i]) ? 1u : 0u;
        if (found != 0) break;
    }
    while (scan < codes.size() && !wanted(codes[scan])) ++scan;
    return scan;
}

// The last scan before `before` whose code is `wanted`; the caller knows there is one.
// Slow edges are long, so this too looks at 32 scans at a time.
template <typename T, typename Wanted>
size_t lastWhere(std::span<const T> codes, size_t before, Wanted wanted)
{
    constexpr size_t Step = 32;
    size_t scan = before;
    for (; scan >= Step; scan -= Step) {
        uint32_t found = 0;
        for (size_t i = scan - Step; i < scan; ++i) found += wanted(codes[i]) ? 1u : 0u;
        if (found != 0) break;
    }
    do --scan; while (!wanted(codes[scan]));
    return scan;
}

// Every transition of the run, in time order; rising and falling ones alternate.
template <typename T>
std::vector<Transition> transitionsOf(std::span<const T> codes, const PulseLevels& levels)
{
    const double amplitude = levels.top - levels.base;
    const double low = levels.base + 0.1 * amplitude;
    const double middle = levels.base + 0.5 * amplitude;
    const double high = levels.base + 0.9 * amplitude;
    // value <= low, value >= high, value < middle, value > middle; on codes the same tests
    // on whole codes, which the loops vectorise.
    double lowAt = low, highAt = high, belowMiddle = middle, aboveMiddle = middle;
    if constexpr (std::is_integral_v<T>) {
        lowAt = static_cast<int32_t>(std::floor(low));
        highAt = static_cast<int32_t>(std::ceil(high));
        belowMiddle = static_cast<int32_t>(std::ceil(middle));
        aboveMiddle = static_cast<int32_t>(std::floor(middle));
    }
    using Compared = std::conditional_t<std::is_integral_v<T>, int32_t, double>;
    const auto lowCode = static_cast<Compared>(lowAt);
    const auto highCode = static_cast<Compared>(highAt);
    const auto belowCode = static_cast<Compared>(belowMiddle);
    const auto aboveCode = static_cast<Compared>(aboveMiddle);
    auto isLow = [&](T code) { return code <= lowCode; };
    auto isHigh = [&](T code) { return code >= highCode; };
    auto isBelowMiddle = [&](T code) { return code < belowCode; };
    auto isAboveMiddle = [&](T code) { return code > aboveCode; };

    std::vector<Transition> transitions;
    size_t scan = 0;
    while (scan < codes.size() && !isLow(codes[scan]) && !isHigh(codes[scan])) ++scan;
    if (scan == codes.size()) return transitions;
    bool rising = isLow(codes[scan]);
    for (;;) {
        // The first scan of the other state: the transition's end.
        const size_t end = rising ? firstWhere(codes, scan, isHigh) : firstWhere(codes, scan, isLow);
        if (end == codes.size()) break;
        // The last scan of this state before it, and the last scan on this side of the
        // middle: the transition's start and its 50 % crossing.
        const size_t start = rising ? lastWhere(codes, end, isLow) : lastWhere(codes, end, isHigh);
        const size_t half = rising ? lastWhere(codes, end, isBelowMiddle)
                                   : lastWhere(codes, end, isAboveMiddle);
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

// The figures of the transitions of one or more stretches of a run, each stretch's
// widths and periods within it.
class PulseTally {
public:
    void add(const std::vector<Transition>& transitions)
    {
        int64_t stretchRising = 0;
        double firstRising = 0, lastRising = 0;
        for (size_t t = 0; t < transitions.size(); ++t) {
            const Transition& transition = transitions[t];
            (transition.rising ? rise_ : fall_).add(std::abs(transition.end - transition.start));
            if (t + 1 < transitions.size()) {
                const double width = transitions[t + 1].middle - transition.middle;
                (transition.rising ? positive_ : negative_).add(width);
            }
            if (!transition.rising) continue;
            if (stretchRising == 0) firstRising = transition.middle;
            // The high time of the period this rising transition closes.
            if (stretchRising > 0) highInPeriods_ += transitions[t - 1].middle - transitions[t - 2].middle;
            lastRising = transition.middle;
            ++stretchRising;
        }
        if (stretchRising >= 2) {
            periodsTime_ += lastRising - firstRising;
            ++stretchesWithPeriods_;
        }
        risingEdges_ += stretchRising;
    }

    PulseMeasurements figures(double scansPerSecond) const
    {
        PulseMeasurements result;
        result.risingEdges = risingEdges_;
        if (!(scansPerSecond > 0.0)) return result;
        const double secondsPerScan = 1.0 / scansPerSecond;
        result.riseTime = rise_.value(secondsPerScan);
        result.fallTime = fall_.value(secondsPerScan);
        result.positiveWidth = positive_.value(secondsPerScan);
        result.negativeWidth = negative_.value(secondsPerScan);
        if (stretchesWithPeriods_ > 0) {
            result.positiveDutyCycle = 100.0 * highInPeriods_ / periodsTime_;
            result.negativeDutyCycle = 100.0 - *result.positiveDutyCycle;
        }
        return result;
    }

private:
    Mean rise_, fall_, positive_, negative_;
    int64_t risingEdges_ = 0;
    int64_t stretchesWithPeriods_ = 0;
    double highInPeriods_ = 0, periodsTime_ = 0;
};

// The top and base of values from `lowest` to `highest` (NaN left out), by the histogram
// rule of the codes' levels with the bins sharing the range evenly.
PulseLevels valueLevelsOf(std::span<const float> values, float lowest, float highest)
{
    const double binsPerUnit = PulseHistogramBins / (static_cast<double>(highest) - lowest);
    auto binOf = [&](float value) {
        const auto bin = static_cast<int32_t>((value - static_cast<double>(lowest)) * binsPerUnit);
        return std::clamp(bin, 0, PulseHistogramBins - 1);
    };
    std::array<uint64_t, PulseHistogramBins> counts{};
    for (const float value : values) {
        if (!std::isnan(value)) ++counts[binOf(value)];
    }
    const HistogramModes modes = modesOf(counts);
    double baseSum = 0, topSum = 0;
    for (const float value : values) {
        if (std::isnan(value)) continue;
        const int32_t bin = binOf(value);
        if (bin == modes.base.bin) baseSum += value;
        if (bin == modes.top.bin) topSum += value;
    }
    auto levelIn = [](const HalfMode& mode, double sum, float extreme) {
        if (!mode.isState()) return static_cast<double>(extreme);
        return sum / static_cast<double>(mode.scans);
    };
    return {levelIn(modes.base, baseSum, lowest), levelIn(modes.top, topSum, highest)};
}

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
    if (run.empty()) return result;
    const CodeRange older = rangeOf(run.older), newer = rangeOf(run.newer);
    const CodeRange range{std::min(older.lowest, newer.lowest),
                          std::max(older.highest, newer.highest)};
    // A clipped scan hides where the signal really was: its edges and levels are unknown.
    if (range.lowest == 0 || range.highest >= codeSpan_ - 1) return result;
    if (range.highest - range.lowest < codeSpan_ / PulseMinimumSpanShare) {
        result.risingEdges = 0;
        return result;
    }

    // Only a run with edges to find is copied into one piece.
    thread_local std::vector<uint16_t> scratch;
    const std::span<const uint16_t> codes = contiguous(run, scratch);
    const std::vector<Transition> transitions =
        transitionsOf(codes, levelsOf(codes, range.lowest, range.highest));
    PulseTally tally;
    tally.add(transitions);
    return tally.figures(scansPerSecond_);
}

PulseMeasurements measurePulseValues(std::span<const float> values, double scansPerSecond)
{
    PulseMeasurements result;
    float lowest = 0.0f, highest = 0.0f;
    bool any = false;
    for (const float value : values) {
        if (std::isnan(value)) continue;
        if (!any || value < lowest) lowest = value;
        if (!any || value > highest) highest = value;
        any = true;
    }
    if (!any) return result;
    if (!(highest > lowest)) {
        result.risingEdges = 0;
        return result;
    }
    const PulseLevels levels = valueLevelsOf(values, lowest, highest);
    // Each stretch between gaps on its own: a gap is no transition, and no width or
    // period runs across it.
    PulseTally tally;
    for (size_t scan = 0; scan < values.size();) {
        if (std::isnan(values[scan])) {
            ++scan;
            continue;
        }
        size_t end = scan;
        while (end < values.size() && !std::isnan(values[end])) ++end;
        tally.add(transitionsOf(values.subspan(scan, end - scan), levels));
        scan = end;
    }
    return tally.figures(scansPerSecond);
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
