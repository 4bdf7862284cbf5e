// Reading the simulated card's settings from the environment: one table row per variable.
#include "simcard/SimSettings.h"

#include "simcard/SayLine.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace {

// The whole text must be a whole number from low to high: no sign but "-", no blanks,
// nothing after the digits, so a typo never passes as a smaller number.
bool parseWhole(std::string_view text, int64_t low, int64_t high, int64_t& value)
{
    int64_t parsed = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, parsed);
    if (error != std::errc() || stop != end || parsed < low || parsed > high) return false;
    value = parsed;
    return true;
}

bool parseNumber(std::string_view text, double& value)
{
    double parsed = 0.0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, parsed);
    if (error != std::errc() || stop != end || !std::isfinite(parsed)) return false;
    value = parsed;
    return true;
}

struct SettingReader {
    const char* name;
    const char* expected;     // what a valid value looks like, for the message
    const char* defaultText;  // the value used when the variable is malformed
    bool (*apply)(std::string_view text, SimSettings& settings);  // false: malformed
};

constexpr SettingReader settingReaders[] = {
    {"QALSIM_RESOLUTION", "a whole number from 0 to 255", "16",
     [](std::string_view text, SimSettings& settings) {
         int64_t value = 0;
         if (!parseWhole(text, 0, 255, value)) return false;
         settings.resolution = static_cast<uint8_t>(value);
         return true;
     }},
    {"QALSIM_INITIAL_ERROR", "a whole 32-bit number (0: no refusal)", "0",
     [](std::string_view text, SimSettings& settings) {
         int64_t value = 0;
         if (!parseWhole(text, INT32_MIN, INT32_MAX, value)) return false;
         settings.initialError = static_cast<int32_t>(value);
         return true;
     }},
    {"QALSIM_START_ERROR", "a whole 32-bit number (0: no refusal)", "0",
     [](std::string_view text, SimSettings& settings) {
         int64_t value = 0;
         if (!parseWhole(text, INT32_MIN, INT32_MAX, value)) return false;
         settings.startError = static_cast<int32_t>(value);
         return true;
     }},
    {"QALSIM_SPEED", "a number above 0 and at most 1000", "1",
     [](std::string_view text, SimSettings& settings) {
         double value = 0.0;
         if (!parseNumber(text, value) || value <= 0.0 || value > 1000.0) return false;
         settings.speedFactor = value;
         return true;
     }},
    {"QALSIM_WAVES", "a number above 0 and at most 1000", "1",
     [](std::string_view text, SimSettings& settings) {
         double value = 0.0;
         if (!parseNumber(text, value) || value <= 0.0 || value > 1000.0) return false;
         settings.waveFactor = value;
         return true;
     }},
    {"QALSIM_INPUTS", "\"loopback\" or \"count\"", "loopback",
     [](std::string_view text, SimSettings& settings) {
         if (text == "loopback") {
             settings.inputs = InputMode::Loopback;
         } else if (text == "count") {
             settings.inputs = InputMode::Counting;
         } else {
             return false;
         }
         return true;
     }},
    {"QALSIM_SEED", "a whole number from 0 to 4294967295", "1",
     [](std::string_view text, SimSettings& settings) {
         int64_t value = 0;
         if (!parseWhole(text, 0, UINT32_MAX, value)) return false;
         settings.seed = static_cast<uint32_t>(value);
         return true;
     }},
    {"QALSIM_TRACE", "0 or 1", "0",
     [](std::string_view text, SimSettings& settings) {
         if (text != "0" && text != "1") return false;
         settings.trace = text == "1";
         return true;
     }},
    // Any path: whether it can be replayed is found when the file is opened.
    {"QALSIM_REPLAY", "a file name", "the card's own signals",
     [](std::string_view text, SimSettings& settings) {
         settings.replayFile = text;
         return true;
     }},
    {"QALSIM_REPLAY_END", "\"loop\" or \"stop\"", "loop",
     [](std::string_view text, SimSettings& settings) {
         if (text == "loop") {
             settings.replayEnd = ReplayEnd::Loop;
         } else if (text == "stop") {
             settings.replayEnd = ReplayEnd::Stop;
         } else {
             return false;
         }
         return true;
     }},
    // A test that asks for a known tone must not measure the card's own waves instead:
    // a malformed tone makes Initial refuse.
    {"QALSIM_TONE", "FREQ:AMPLITUDE[:NOISE[:H2[:H3]]] (Hz above 0, volts, volts RMS, dBc at most 0)",
     "no tone, and Initial refuses with error 10",
     [](std::string_view text, SimSettings& settings) {
         settings.tone = parseTone(text);
         settings.toneMalformed |= !settings.tone;
         return settings.tone.has_value();
     }},
    {"QALSIM_CROSSTALK", "a level in dB at most 0", "none, and Initial refuses with error 10",
     [](std::string_view text, SimSettings& settings) {
         settings.crosstalkDb = parseCrosstalk(text);
         settings.toneMalformed |= !settings.crosstalkDb;
         return settings.crosstalkDb.has_value();
     }},
};

}  // namespace

SimSettings readSimSettings()
{
    SimSettings settings;
    for (const SettingReader& reader : settingReaders) {
        const char* text = std::getenv(reader.name);
        if (text == nullptr || *text == '\0') continue;
        if (!reader.apply(text, settings)) {
            sayLine("%s=\"%s\" is not %s; using %s", reader.name, text, reader.expected,
                    reader.defaultText);
        }
    }
    return settings;
}
