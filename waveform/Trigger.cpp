// The edge finder, the recorder's stream trigger, levels in codes and the trigger's text.
#include "waveform/Trigger.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

EdgeFinder::EdgeFinder(const EdgeSettings& settings)
    : settings_(settings),
      codes_{settings.level, int32_t{settings.level} - settings.hysteresis,
             int32_t{settings.level} + settings.hysteresis},
      values_{static_cast<double>(codes_.level), static_cast<double>(codes_.below), static_cast<double>(codes_.above)}
{
}

EdgeFinder::EdgeFinder(Slope slope, double level, double below, double above)
    : settings_{slope, 0, 0}, codes_{0, 0, 0}, values_{level, below, above}
{
}

// The search reads as the signal goes: wait beyond the band (armed), then wait for the
// level (fired). Each wait is a loop of one comparison per scan, so a long quiet stretch
// costs little more than reading it.
template <typename Codes, typename Level>
std::optional<Edge> EdgeFinder::search(const Codes& code, size_t from, size_t count, const Band<Level>& band)
{
    const Level level = band.level;
    const Level below = band.below;
    const Level above = band.above;
    const bool rising = settings_.slope != Slope::Falling;
    const bool falling = settings_.slope != Slope::Rising;
    size_t scan = from;
    while (scan < count) {
        switch (side_) {
        case Side::Inside:
            for (; scan < count; ++scan) {
                const auto value = code(scan);
                if (rising && value < below) {
                    side_ = Side::Below;
                    break;
                }
                if (falling && value > above) {
                    side_ = Side::Above;
                    break;
                }
            }
            // The scan that armed is beyond the band, so not at the level: go on past it.
            ++scan;
            break;
        case Side::Below:
            while (scan < count && code(scan) < level) ++scan;
            if (scan == count) return std::nullopt;
            // A jump straight over the band arms the other slope on the same scan.
            side_ = falling && code(scan) > above ? Side::Above : Side::Inside;
            return Edge{scan, Slope::Rising};
        case Side::Above:
            while (scan < count && code(scan) > level) ++scan;
            if (scan == count) return std::nullopt;
            side_ = rising && code(scan) < below ? Side::Below : Side::Inside;
            return Edge{scan, Slope::Falling};
        }
    }
    return std::nullopt;
}

std::optional<Edge> EdgeFinder::next(const CodeRun& codes, size_t from)
{
    // Piece by piece, so that each loop reads a plain array.
    const size_t olderSize = codes.older.size();
    if (from < olderSize) {
        const auto older = [&](size_t scan) -> int32_t { return codes.older[scan]; };
        if (auto edge = search(older, from, olderSize, codes_)) return edge;
        from = olderSize;
    }
    const auto newer = [&](size_t scan) -> int32_t { return codes.newer[scan]; };
    auto edge = search(newer, from - olderSize, codes.newer.size(), codes_);
    if (edge) edge->scan += olderSize;
    return edge;
}

std::optional<Edge> EdgeFinder::next(const StridedCodes& codes, size_t from)
{
    const auto strided = [&](size_t scan) -> int32_t {
        // A sample word's code is its 16 bits read as unsigned.
        return static_cast<uint16_t>(codes.first[scan * codes.stride]);
    };
    return search(strided, from, codes.count, codes_);
}

std::optional<Edge> EdgeFinder::next(std::span<const float> values, size_t from)
{
    // Piece by piece between the gaps, so each search reads values only; the pieces are
    // short, so that finding where one ends costs little more than the search over it.
    constexpr size_t Piece = 64;
    size_t scan = from;
    while (scan < values.size()) {
        if (std::isnan(values[scan])) {
            disarm();
            ++scan;
            continue;
        }
        const size_t last = std::min(values.size(), scan + Piece);
        size_t end = scan;
        while (end < last && !std::isnan(values[end])) ++end;
        const auto value = [&](size_t at) { return values[at]; };
        if (auto edge = search(value, scan, end, values_)) return edge;
        scan = end;
    }
    return std::nullopt;
}

std::optional<Edge> findEdge(const CodeRun& codes, const EdgeSettings& settings, size_t from)
{
    EdgeFinder finder(settings);
    return finder.next(codes, from);
}

StreamTrigger::StreamTrigger(int32_t channel, const EdgeSettings& settings)
    : channel_(channel), finder_(settings)
{
}

std::optional<int32_t> StreamTrigger::look(const BlockView& block)
{
    if (fired_ || channel_ < 0 || channel_ >= block.channels || block.scans <= 0) {
        return std::nullopt;
    }
    const StridedCodes codes{block.samples + channel_, static_cast<size_t>(block.channels),
                             static_cast<size_t>(block.scans)};
    const auto edge = finder_.next(codes);
    if (!edge) return std::nullopt;
    fired_ = true;
    return static_cast<int32_t>(edge->scan);
}

CodeScale codeScaleOf(const DllDef::WindowState& window)
{
    return CodeScale{window.CodeSpan, window.CodeOffset, window.VoltSpan};
}

uint16_t defaultHysteresis(const CodeScale& scale)
{
    const int32_t span = scale.codeSpan != 0 ? scale.codeSpan : 65536;
    return static_cast<uint16_t>(span / 100);
}

int32_t topCode(const CodeScale& scale)
{
    return scale.codeSpan != 0 ? scale.codeSpan - 1 : 65535;
}

std::optional<uint16_t> levelCode(double volts, Slope slope, const CodeScale& scale)
{
    if (scale.codeSpan == 0 || !(scale.voltSpan > 0) || !std::isfinite(volts)) {
        return std::nullopt;
    }
    // A millionth of a volt's worth of slack at the ends, for a level written as 5 or -5
    // whose division does not come out exact.
    const double half = scale.voltSpan / 2;
    if (std::abs(volts) > half * (1 + 1e-9)) return std::nullopt;
    // The inverse of codeToVolts: (code - CodeOffset) / CodeSpan x VoltSpan.
    const double exact = scale.codeOffset + volts / scale.voltSpan * scale.codeSpan;
    // A level that falls on a code within rounding is that code, not the one past it.
    constexpr double slack = 1e-6;
    double code = 0;
    switch (slope) {
    case Slope::Rising: code = std::ceil(exact - slack); break;
    case Slope::Falling: code = std::floor(exact + slack); break;
    case Slope::Either: code = std::round(exact); break;
    }
    return static_cast<uint16_t>(std::clamp(code, 0.0, static_cast<double>(topCode(scale))));
}

const char* slopeName(Slope slope)
{
    switch (slope) {
    case Slope::Rising: return "rising";
    case Slope::Falling: return "falling";
    case Slope::Either: return "either";
    }
    return "rising";
}

namespace {

std::optional<double> numberOf(std::string_view text)
{
    // from_chars reads as the C locale does and takes no plus sign; a user may write one.
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.starts_with('+')) return std::nullopt;  // "++1"
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

}  // namespace

TriggerTextResult parseTriggerText(std::string_view text, int32_t firstNumber)
{
    TriggerTextResult result;
    const size_t first = text.find(':');
    const size_t second = first == std::string_view::npos ? first : text.find(':', first + 1);
    if (second == std::string_view::npos || text.find(':', second + 1) != std::string_view::npos) {
        result.error = quoted(text) + " is not CH:SLOPE:LEVEL, e.g. 1:rising:0.5";
        return result;
    }
    const std::string_view channelText = text.substr(0, first);
    const std::string_view slopeText = text.substr(first + 1, second - first - 1);
    const std::string_view levelText = text.substr(second + 1);

    TriggerText trigger;
    int32_t channel = -1;
    const auto [end, error] =
        std::from_chars(channelText.data(), channelText.data() + channelText.size(), channel);
    if (error != std::errc() || end != channelText.data() + channelText.size() ||
        channelText.empty() || channel < firstNumber || channel >= firstNumber + TriggerChannels) {
        result.error = "channel " + quoted(channelText) + " is not a channel number " +
                       std::to_string(firstNumber) + " to " + std::to_string(firstNumber + TriggerChannels - 1);
        return result;
    }
    trigger.channel = channel - firstNumber;

    if (slopeText == "rising") trigger.slope = Slope::Rising;
    else if (slopeText == "falling") trigger.slope = Slope::Falling;
    else if (slopeText == "either") trigger.slope = Slope::Either;
    else {
        result.error = "slope " + quoted(slopeText) + " is not rising, falling or either";
        return result;
    }

    const auto level = numberOf(levelText);
    if (!level) {
        result.error = "level " + quoted(levelText) + " is not a number";
        return result;
    }
    trigger.level = *level;
    result.trigger = trigger;
    return result;
}

namespace {

// A level as the error shows it: as short as it reads, in the C locale.
std::string levelText(double level)
{
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, level);
    return error == std::errc() ? std::string(text, end) : std::string("?");
}

}  // namespace

TriggerSettingsResult triggerSettings(const TriggerText& trigger, bool levelInCodes,
                                      const CodeScale& scale)
{
    TriggerSettingsResult result;
    const std::string level = levelText(trigger.level);
    EdgeSettings edge;
    edge.slope = trigger.slope;
    edge.hysteresis = defaultHysteresis(scale);
    if (levelInCodes) {
        const int32_t top = topCode(scale);
        if (trigger.level != std::floor(trigger.level) || trigger.level < 0 ||
            trigger.level > top) {
            result.error = "level " + level + " is not a code 0 to " + std::to_string(top);
            return result;
        }
        edge.level = static_cast<uint16_t>(trigger.level);
    } else {
        if (scale.codeSpan == 0) {
            result.error = "level " + level +
                           " V: the card's resolution is unknown, so its codes have no "
                           "voltage; give the level in codes";
            return result;
        }
        const auto code = levelCode(trigger.level, trigger.slope, scale);
        if (!code) {
            result.error = "level " + level + " V is outside the card's span, " +
                           levelText(-scale.voltSpan / 2) + " to " +
                           levelText(scale.voltSpan / 2) + " V";
            return result;
        }
        edge.level = *code;
    }
    // An edge fires only once the signal was past the hysteresis band on the other side:
    // a level too near an end of the span for that band would wait for ever.
    const int32_t top = topCode(scale);
    const bool risingCrossable = int32_t{edge.level} - edge.hysteresis > 0;
    const bool fallingCrossable = int32_t{edge.level} + edge.hysteresis < top;
    const bool crossable = edge.slope == Slope::Rising    ? risingCrossable
                           : edge.slope == Slope::Falling ? fallingCrossable
                                                          : risingCrossable || fallingCrossable;
    if (!crossable) {
        char volts[32];
        std::snprintf(volts, sizeof volts, "%.2g V", edge.hysteresis * scale.voltSpan / scale.codeSpan);
        const std::string band = levelInCodes ? std::to_string(edge.hysteresis) + " codes" : volts;
        result.error = "level " + level + (levelInCodes ? "" : " V") + " is never crossed " +
                       slopeName(edge.slope) + ": the signal would first have to go " +
                       (edge.slope == Slope::Rising ? "below" : "above") +
                       " it by the hysteresis of " + band + ", past the card's span";
        return result;
    }
    result.edge = edge;
    return result;
}
