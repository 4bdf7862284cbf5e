// The edge trigger the recorder and the waveform window share, and the edge finder under
// it that the frequency measurement reads level crossings with. Toolkit-free; nothing of
// the card but its scale. Every comparison is between codes: a level given in volts is
// turned into a code once, so no conversion runs per sample.
#pragma once

#include "acquisition/ChannelValues.h"
#include "waveform/CodeRun.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

enum class Slope { Rising, Falling, Either };

// An edge in codes. A rising edge is the first scan whose code is at or above `level`
// after the signal was below level - hysteresis; a falling edge the first scan at or below
// `level` after it was above level + hysteresis. So noise smaller than the hysteresis
// around the level never fires twice: the signal has to leave the band on the far side
// before the next edge of that slope can come.
struct EdgeSettings {
    Slope slope = Slope::Rising;
    uint16_t level = 0;
    uint16_t hysteresis = 0;
};

// One edge found: its scan, counted in what was searched, and which way it crossed
// (Rising or Falling, also under Slope::Either).
struct Edge {
    size_t scan = 0;
    Slope slope = Slope::Rising;
};

// One channel's codes spread through interleaved scans: code i is the word at
// first[i x stride], read as unsigned. A block's channel c is {samples + c, channels, scans}.
struct StridedCodes {
    const int16_t* first = nullptr;
    size_t stride = 1;
    size_t count = 0;
};

// Finds edges one after another in codes read in time order. It keeps which side of the
// band the signal was last seen on from one call to the next, so a stretch may be handed
// over in pieces (block after block, the two pieces of a ring) and an edge on the first
// scan of a piece counts the scans of the piece before. Nothing allocated.
//
//   EdgeFinder finder({Slope::Rising, level, hysteresis});
//   size_t from = 0;
//   while (const auto edge = finder.next(run, from)) { ...; from = edge->scan + 1; }
class EdgeFinder {
public:
    explicit EdgeFinder(const EdgeSettings& settings);
    // The same rule on values that need not be codes (a recording's volts): `level` and
    // the band's ends `below` and `above` in the values' own unit.
    EdgeFinder(Slope slope, double level, double below, double above);

    // The first edge among the codes from `from` on, reading up to and including it; or
    // none, having read them all. The scans before `from` are not read.
    std::optional<Edge> next(const CodeRun& codes, size_t from = 0);
    std::optional<Edge> next(const StridedCodes& codes, size_t from = 0);
    // Over values where NaN marks a scan with no value: a gap disarms the finder, so it is
    // never an edge and an edge after it needs the signal beyond the band again first.
    std::optional<Edge> next(std::span<const float> values, size_t from = 0);

    // Forgets which side the signal was on, as after a gap in the scans: the next edge
    // needs the signal beyond the band first.
    void disarm() { side_ = Side::Inside; }
    // True when the next scan at or past the level is an edge.
    bool armed() const { return side_ != Side::Inside; }

    const EdgeSettings& settings() const { return settings_; }

private:
    enum class Side { Inside, Below, Above };  // Below arms a rising edge, Above a falling one

    // The band's ends: Level is int32_t for codes, double for values.
    template <typename Level>
    struct Band {
        Level level;
        Level below;  // under this arms a rising edge: level - hysteresis
        Level above;  // over this arms a falling edge: level + hysteresis
    };

    template <typename Codes, typename Level>
    std::optional<Edge> search(const Codes& codes, size_t from, size_t count, const Band<Level>& band);

    EdgeSettings settings_;
    Band<int32_t> codes_;
    Band<double> values_;
    Side side_ = Side::Inside;
};

// The first edge in `codes`, the finder starting disarmed at scan `from`.
std::optional<Edge> findEdge(const CodeRun& codes, const EdgeSettings& settings, size_t from = 0);

// The recorder's trigger: the source channel read out of each block of all channels as it
// comes, the arming kept from block to block, firing once.
class StreamTrigger {
public:
    StreamTrigger(int32_t channel, const EdgeSettings& settings);

    // The scan of `block` the trigger fires on, the first time it fires; none before and
    // after. A block without the source channel is read as no edge.
    std::optional<int32_t> look(const BlockView& block);
    // After scans were lost: an edge needs the signal beyond the band again first.
    void disarm() { finder_.disarm(); }

    bool fired() const { return fired_; }
    int32_t channel() const { return channel_; }

private:
    int32_t channel_;
    EdgeFinder finder_;
    bool fired_ = false;
};

// --- Levels in volts and codes -------------------------------------------------------

// The card's scale, as the window holds it: CodeSpan 0 while the resolution is unknown.
struct CodeScale {
    int32_t codeSpan = 0;    // 65536 or 4096
    int32_t codeOffset = 0;  // code of 0 V
    double voltSpan = 0;     // volts over the whole code span, 10
};
CodeScale codeScaleOf(const DllDef::WindowState& window);

// The hysteresis given when none is asked for: 1 % of the code span (655 codes, 0.1 V at
// 16 bits; 40 codes at 12 bits), above the noise of a quiet input, well below a signal's
// swing. With the scale unknown, 1 % of the 65536 codes a word can hold.
uint16_t defaultHysteresis(const CodeScale& scale);

// The code a level in volts becomes for an edge of this slope, so that the scan that fires
// reads, in volts, at or past the level: the nearest code at or above it for a rising
// edge, at or below it for a falling one, the nearest for either. None when the scale is
// unknown, the level is not a finite number or lies outside the card's span,
// -voltSpan/2 to +voltSpan/2 (+voltSpan/2 itself is the top code).
std::optional<uint16_t> levelCode(double volts, Slope slope, const CodeScale& scale);

// The highest code of the card's span: CodeSpan - 1, or 65535 while the scale is unknown.
int32_t topCode(const CodeScale& scale);

// --- The trigger as a user writes it -------------------------------------------------

// "CH:SLOPE:LEVEL", as in --trigger 1:rising:0.5: the channel number 0 to 31, the slope
// rising, falling or either, the level a number (volts or codes, as the caller reads it).
struct TriggerText {
    int32_t channel = 0;
    Slope slope = Slope::Rising;
    double level = 0;
};

struct TriggerTextResult {
    std::optional<TriggerText> trigger;
    std::string error;  // when there is no trigger: which field is wrong and why
};

// Reads the text; numbers are read as the C locale writes them, whatever the user's.
// `firstNumber` is the number the text gives the first channel: 0 where channels are
// CH0 to CH31 (the recorder's columns), 1 where they are 通道1 to 通道32 (the window's).
// TriggerText::channel counts from 0 either way.
TriggerTextResult parseTriggerText(std::string_view text, int32_t firstNumber = 0);

// The settings of a parsed trigger on this scale, the level in volts or in codes; the
// error names the field when the level cannot be used.
struct TriggerSettingsResult {
    std::optional<EdgeSettings> edge;
    std::string error;
};
TriggerSettingsResult triggerSettings(const TriggerText& trigger, bool levelInCodes,
                                      const CodeScale& scale);

const char* slopeName(Slope slope);  // "rising", "falling", "either"

// Number of channels a trigger may take its source from.
inline constexpr int32_t TriggerChannels = DllDef::ScanChannels;
