// The measurements of one channel over a run of codes, and their text.
#include "waveform/Measurements.h"

#include "acquisition/ChannelValues.h"
#include "waveform/TimeBase.h"
#include "waveform/Trigger.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <vector>

namespace {

// Every code a sample word can hold.
constexpr size_t CodeCount = 65536;

}  // namespace

CrossingLevel crossingLevelOf(uint16_t lowest, uint16_t highest, int32_t codeSpan)
{
    const int32_t span = int32_t{highest} - int32_t{lowest};
    const int32_t noiseFloor = (codeSpan > 0 ? codeSpan : static_cast<int32_t>(CodeCount)) / 1000;
    return {static_cast<uint16_t>(lowest + (span + 1) / 2),
            static_cast<uint16_t>(std::max(span / 10, noiseFloor))};
}

namespace {

// The crossings of one slope in a run, in scans from the run's first, a fraction of a
// scan included.
struct Crossings {
    std::vector<double> times;

    size_t count() const { return times.size(); }
    double stretch() const { return times.empty() ? 0.0 : times.back() - times.front(); }
    // The median of the times between consecutive crossings; at least two needed.
    double medianPeriod() const
    {
        std::vector<double> periods(times.size() - 1);
        for (size_t k = 1; k < times.size(); ++k) periods[k - 1] = times[k] - times[k - 1];
        const size_t middle = periods.size() / 2;
        std::nth_element(periods.begin(), periods.begin() + middle, periods.end());
        const double upper = periods[middle];
        if (periods.size() % 2 == 1) return upper;
        const double lower = *std::max_element(periods.begin(), periods.begin() + middle);
        return (lower + upper) / 2.0;
    }
};

struct BothSlopes {
    Crossings rising;
    Crossings falling;
};

// Every crossing of the finder's level in `samples` both ways, each timed where the
// straight line between its scan and the scan before it meets the level. One finder for
// either slope reads the samples once; it finds the edges a rising and a falling finder
// would each find, as the signal must cross the level to go from one side of the band to
// the other. A fresh finder starts disarmed, so an edge is never on scan 0, and the scan
// before an edge lay on the other side of the level, so the two values differ; a gap
// disarms it, so that scan is never a gap either.
template <typename Samples>
BothSlopes crossingsOf(const Samples& samples, EdgeFinder finder, double level)
{
    BothSlopes both;
    size_t from = 0;
    while (const std::optional<Edge> edge = finder.next(samples, from)) {
        const double before = samples[edge->scan - 1];
        const double at = samples[edge->scan];
        const double time = static_cast<double>(edge->scan - 1) + (level - before) / (at - before);
        Crossings& crossings = edge->slope == Slope::Rising ? both.rising : both.falling;
        crossings.times.push_back(time);
        from = edge->scan + 1;
    }
    return both;
}

// The frequency of the crossings of `scans` scans taken at `scansPerSecond`.
//
// Like crossings only, rising with rising or falling with falling: the two slopes of a
// wave such as a sawtooth are not a half period apart. Of the two, the one with more
// periods between its first and last crossing, so a span that ends just before a rising
// crossing still counts its falling ones.
std::optional<double> frequencyOfCrossings(const BothSlopes& both, size_t scans, double scansPerSecond)
{
    const auto& [rising, falling] = both;
    const bool risingMore = rising.count() > falling.count() ||
                            (rising.count() == falling.count() && rising.stretch() >= falling.stretch());
    const Crossings& like = risingMore ? rising : falling;
    if (like.count() < 2) return std::nullopt;

    const double hertz = scansPerSecond / like.medianPeriod();
    // Fewer than two periods in the run (scans / rate < 2 / hertz) read as none.
    if (static_cast<double>(scans) * hertz < 2.0 * scansPerSecond) return std::nullopt;
    return hertz;
}

}  // namespace

void SpanCrossings::follow(const CodeRun& run, int64_t first, CrossingLevel level)
{
    const int64_t end = first + static_cast<int64_t>(run.size());
    const bool movedOn = level.level == level_.level && level.hysteresis == level_.hysteresis &&
                         first_ <= first && first < end_ && end_ <= end;
    if (!movedOn) {
        level_ = level;
        finder_ = EdgeFinder({Slope::Either, level.level, level.hysteresis});
        rising_.clear();
        falling_.clear();
        lastOutside_ = -1;
        readOn(run, first, 0);
        noteLastOutside(run, first, 0);
    } else {
        // A finder that starts disarmed at `first` arms at the first scan beyond the band.
        // From that scan on it reads as the one that read the span before, which can only
        // have found crossings up to and at that scan that the fresh one does not. One that
        // never arms before the kept span's end finds none there and stands disarmed.
        const auto keptEnd = static_cast<size_t>(end_ - first);
        // No scan of the kept span beyond the band lies past the last one noted.
        const size_t arming =
            lastOutside_ < first ? keptEnd
                                 : firstArming(run, std::min(keptEnd, static_cast<size_t>(lastOutside_ - first) + 1));
        if (arming == keptEnd) finder_.disarm();
        const int64_t armedAt = first + static_cast<int64_t>(arming);
        for (std::vector<Crossing>* crossings : {&rising_, &falling_}) {
            const auto kept = std::partition_point(crossings->begin(), crossings->end(),
                                                   [armedAt](const Crossing& c) { return c.scan <= armedAt; });
            crossings->erase(crossings->begin(), kept);
        }
        readOn(run, first, keptEnd);
        noteLastOutside(run, first, keptEnd);
    }
    first_ = first;
    end_ = end;
}

namespace {

// Whether a code of `codes` lies beyond the band from `below` to `above`, by their lowest
// and highest code, which the compiler takes many codes an instruction: a steady channel's
// noise, which never leaves the band, is read at the speed of memory. The searches below
// read in chunks, then the one chunk with such a code scan by scan; they give the first
// such scan, or the last, or codes.size() when there is none.
constexpr size_t Chunk = 256;

bool anyOutside(std::span<const uint16_t> codes, int32_t below, int32_t above)
{
    uint16_t low = UINT16_MAX, high = 0;
    for (const uint16_t code : codes) {
        low = std::min(low, code);
        high = std::max(high, code);
    }
    return !codes.empty() && (low < below || high > above);
}

size_t firstOutside(std::span<const uint16_t> codes, int32_t below, int32_t above)
{
    for (size_t begin = 0; begin < codes.size(); begin += Chunk) {
        const auto chunk = codes.subspan(begin, std::min(Chunk, codes.size() - begin));
        if (!anyOutside(chunk, below, above)) continue;
        for (size_t i = 0;; ++i) {
            if (anyOutside(chunk.subspan(i, 1), below, above)) return begin + i;
        }
    }
    return codes.size();
}

size_t lastOutside(std::span<const uint16_t> codes, int32_t below, int32_t above)
{
    for (size_t end = codes.size(); end > 0;) {
        const size_t begin = end - std::min(Chunk, end);
        const auto chunk = codes.subspan(begin, end - begin);
        if (anyOutside(chunk, below, above)) {
            for (size_t i = chunk.size(); i-- > 0;) {
                if (anyOutside(chunk.subspan(i, 1), below, above)) return begin + i;
            }
        }
        end = begin;
    }
    return codes.size();
}

}  // namespace

size_t SpanCrossings::firstArming(const CodeRun& run, size_t before) const
{
    const int32_t below = int32_t{level_.level} - level_.hysteresis;
    const int32_t above = int32_t{level_.level} + level_.hysteresis;
    const CodeRun head = run.part(0, before);
    const size_t inOlder = firstOutside(head.older, below, above);
    if (inOlder < head.older.size()) return inOlder;
    return head.older.size() + firstOutside(head.newer, below, above);
}

void SpanCrossings::noteLastOutside(const CodeRun& run, int64_t first, size_t from)
{
    const int32_t below = int32_t{level_.level} - level_.hysteresis;
    const int32_t above = int32_t{level_.level} + level_.hysteresis;
    const CodeRun tail = run.part(from, run.size() - from);
    if (const size_t inNewer = lastOutside(tail.newer, below, above); inNewer < tail.newer.size()) {
        lastOutside_ = first + static_cast<int64_t>(from + tail.older.size() + inNewer);
    } else if (const size_t inOlder = lastOutside(tail.older, below, above); inOlder < tail.older.size()) {
        lastOutside_ = first + static_cast<int64_t>(from + inOlder);
    }
}

void SpanCrossings::readOn(const CodeRun& run, int64_t first, size_t from)
{
    // Each timed where the straight line between its scan and the scan before it meets the
    // level. The finder was disarmed at the span's first scan, so an edge is never on it.
    const double level = level_.level;
    while (const std::optional<Edge> edge = finder_.next(run, from)) {
        const double before = run[edge->scan - 1];
        const double at = run[edge->scan];
        std::vector<Crossing>& crossings = edge->slope == Slope::Rising ? rising_ : falling_;
        crossings.push_back({first + static_cast<int64_t>(edge->scan), (level - before) / (at - before)});
        from = edge->scan + 1;
    }
}

std::optional<double> SpanCrossings::frequency(double scansPerSecond) const
{
    // In scans from the span's first, as a pass over the span alone times them.
    const auto timesOf = [this](const std::vector<Crossing>& kept, Crossings& slope) {
        slope.times.reserve(kept.size());
        for (const Crossing& crossing : kept) {
            slope.times.push_back(static_cast<double>(crossing.scan - first_ - 1) + crossing.fraction);
        }
    };
    BothSlopes both;
    timesOf(rising_, both.rising);
    timesOf(falling_, both.falling);
    return frequencyOfCrossings(both, static_cast<size_t>(end_ - first_), scansPerSecond);
}

ChannelMeasurer::ChannelMeasurer(const DllDef::WindowState& scale, double scansPerSecond)
    : codeSpan_(scale.CodeSpan), codeOffset_(scale.CodeOffset), voltSpan_(scale.VoltSpan),
      scansPerSecond_(scansPerSecond)
{
    if (scale.CodeSpan == 0) return;
    volts_.resize(CodeCount);
    for (size_t code = 0; code < CodeCount; ++code) {
        volts_[code] = codeToVolts(static_cast<int32_t>(code), scale);
    }
}

Measurements ChannelMeasurer::measure(const CodeRun& run) const
{
    CodeSums sums;
    sums.add(run);
    SpanCrossings crossings;
    return measure(run, 0, sums, crossings);
}

Measurements ChannelMeasurer::measure(const CodeRun& run, int64_t first, const CodeSums& sums,
                                      SpanCrossings& crossings) const
{
    Measurements result;
    if (run.empty()) return result;

    if (scaleKnown()) {
        // The codes' distances from the offset summed exactly, then scaled as codeToVolts
        // scales one: on the card's scales, a power of two of codes over a few volts, every
        // step is exact, so these are the sums of the samples' voltages to the last bit.
        const int64_t offset = codeOffset_;
        const int64_t fromZero = sums.codes - sums.count * offset;
        const int64_t squaresFromZero = sums.squares - 2 * offset * sums.codes + sums.count * offset * offset;
        const double count = static_cast<double>(sums.count);
        result.mean = static_cast<double>(fromZero) / codeSpan_ * voltSpan_ / count;
        result.rms =
            std::sqrt(static_cast<double>(squaresFromZero) / codeSpan_ / codeSpan_ * voltSpan_ * voltSpan_ / count);
        result.minimum = volts_[sums.lowest];
        result.maximum = volts_[sums.highest];
        result.peakToPeak = *result.maximum - *result.minimum;
    }
    if (scansPerSecond_ > 0.0) {
        crossings.follow(run, first, crossingLevelOf(sums.lowest, sums.highest, codeSpan_));
        result.frequency = crossings.frequency(scansPerSecond_);
        if (result.frequency) result.period = 1.0 / *result.frequency;
    }
    // The card's own ends of its range; an unknown scale is read as 16 bits.
    const int32_t topCode = (codeSpan_ > 0 ? codeSpan_ : static_cast<int32_t>(CodeCount)) - 1;
    result.clippedLow = sums.lowest == 0;
    result.clippedHigh = sums.highest >= topCode;
    return result;
}

Measurements measureValues(std::span<const float> values, double scansPerSecond)
{
    Measurements result;
    // Sums in double: a float sum of many values would lose the mean's last digits.
    double sum = 0.0, squares = 0.0;
    size_t counted = 0;
    float lowest = 0.0f, highest = 0.0f;
    for (const float value : values) {
        if (std::isnan(value)) continue;
        if (counted == 0 || value < lowest) lowest = value;
        if (counted == 0 || value > highest) highest = value;
        sum += value;
        squares += static_cast<double>(value) * value;
        ++counted;
    }
    if (counted == 0) return result;
    result.mean = sum / static_cast<double>(counted);
    result.minimum = lowest;
    result.maximum = highest;
    result.peakToPeak = static_cast<double>(highest) - lowest;
    result.rms = std::sqrt(squares / static_cast<double>(counted));
    if (scansPerSecond > 0.0) {
        const ValueCrossingLevel level = crossingLevelOf(lowest, highest);
        const BothSlopes both =
            crossingsOf(values, EdgeFinder(Slope::Either, level.level, level.level - level.hysteresis,
                                           level.level + level.hysteresis),
                        level.level);
        result.frequency = frequencyOfCrossings(both, counted, scansPerSecond);
        if (result.frequency) result.period = 1.0 / *result.frequency;
    }
    return result;
}

ValueCrossingLevel crossingLevelOf(double lowest, double highest)
{
    const double span = highest - lowest;
    return {lowest + span / 2.0, span / 10.0};
}

std::string measurementText(std::optional<double> value, std::string_view unit)
{
    if (!value || !std::isfinite(*value)) return NoMeasurementMark;
    return quantityText(*value, unit);
}

namespace {

// `text` with `mark` before it, unless it has no value.
std::string marked(std::string text, const char* mark)
{
    if (mark == nullptr || text == NoMeasurementMark) return text;
    return mark + text;
}

}  // namespace

std::array<std::string, 7> measurementTexts(const Measurements& m)
{
    const bool clipped = m.clippedLow || m.clippedHigh;
    const char* bigger = clipped ? ">" : nullptr;
    const char* eitherWay = clipped ? "~" : nullptr;
    const char* meanMark = m.clippedLow && m.clippedHigh ? "~"
                           : m.clippedHigh               ? ">"
                           : m.clippedLow                ? "<"
                                                         : nullptr;
    return {marked(measurementText(m.mean, "V"), meanMark),
            marked(measurementText(m.minimum, "V"), m.clippedLow ? "<" : nullptr),
            marked(measurementText(m.maximum, "V"), m.clippedHigh ? ">" : nullptr),
            marked(measurementText(m.peakToPeak, "V"), bigger),
            marked(measurementText(m.rms, "V"), bigger),
            marked(measurementText(m.frequency, "Hz"), eitherWay),
            marked(measurementText(m.period, "s"), eitherWay)};
}
