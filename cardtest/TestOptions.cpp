// Parsing the test command's line from its option table.
#include "cardtest/TestOptions.h"

#include "capture/CaptureOptions.h"
#include "spectrum/ConverterFigures.h"

#include <charconv>
#include <cmath>
#include <string_view>

#ifndef QAL_VERSION
#define QAL_VERSION "unknown"
#endif

namespace {

enum class OptionId { Channels, Scans, Rate, Bits, Window, Json, Report, MinEnob, MaxNoiseLsb, Help, Version };

struct OptionEntry {
    OptionId id;
    const char* longName;
    char shortName;        // 0: none
    const char* argument;  // nullptr: a flag
    const char* help;
};

// The single list of options: the parser reads it, --help prints it.
constexpr OptionEntry optionTable[] = {
    {OptionId::Channels, "channels", 'C', "LIST", "channels to analyse, e.g. 0-3,17 (default: all 32)"},
    {OptionId::Scans, "scans", 0, "N", "scans in the record, at least 1024 (default 65536)"},
    {OptionId::Rate, "rate", 0, "SCANS", "scans per second asked of the card (default 20000)"},
    {OptionId::Bits, "bits", 0, "12|16", "a FILE's converter resolution, for its LSB and its end codes (default 16)"},
    {OptionId::Window, "window", 0, "NAME",
     "blackman-harris (default), hann, flat-top or rectangular"},
    {OptionId::Json, "json", 0, nullptr, "print the figures as JSON instead of a table"},
    {OptionId::Report, "report", 0, "FILE.html", "also write a page with the table and each channel's spectrum"},
    {OptionId::MinEnob, "min-enob", 0, "BITS", "fail (status 3) a channel whose ENOB is below BITS"},
    {OptionId::MaxNoiseLsb, "max-noise-lsb", 0, "N", "fail (status 3) a channel whose noise is above N LSB RMS"},
    {OptionId::Help, "help", 'h', nullptr, "show this help and exit"},
    {OptionId::Version, "version", 'V', nullptr, "show the version and exit"},
};

const OptionEntry* findLong(std::string_view name)
{
    for (const auto& entry : optionTable) {
        if (name == entry.longName) return &entry;
    }
    return nullptr;
}

const OptionEntry* findShort(char name)
{
    for (const auto& entry : optionTable) {
        if (entry.shortName != 0 && entry.shortName == name) return &entry;
    }
    return nullptr;
}

template <typename Number>
std::optional<Number> wholeNumber(std::string_view text)
{
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::string> apply(const OptionEntry& entry, const std::string& argument,
                                 TestCommandLine& line)
{
    TestOptions& options = line.options;
    const auto bad = [&](const char* what) {
        return std::string("--") + entry.longName + ": '" + argument + "' is not " + what;
    };
    switch (entry.id) {
    case OptionId::Channels: {
        auto channels = parseChannelList(argument);
        if (!channels) return bad("a list of channels 0 to 31 such as 0-3,31, each once");
        options.channels = std::move(*channels);
        break;
    }
    case OptionId::Scans: {
        const auto scans = wholeNumber<int32_t>(argument);
        if (!scans || *scans < MinimumScans) return bad("a whole number of scans of at least 1024");
        options.scans = *scans;
        break;
    }
    case OptionId::Rate: {
        const auto rate = wholeNumber<int32_t>(argument);
        if (!rate || *rate < 1) return bad("a whole number of scans per second above 0");
        options.scanRate = *rate;
        break;
    }
    case OptionId::Bits: {
        const auto bits = wholeNumber<int>(argument);
        if (!bits || (*bits != 12 && *bits != 16)) return bad("12 or 16");
        options.bits = *bits;
        break;
    }
    case OptionId::Window: {
        const auto window = windowFromName(argument);
        if (!window) return bad("blackman-harris, hann, flat-top or rectangular");
        options.window = *window;
        break;
    }
    case OptionId::Json: options.json = true; break;
    case OptionId::Report:
        if (argument.empty()) return bad("a file name");
        options.report = argument;
        break;
    case OptionId::MinEnob: {
        const auto bits = wholeNumber<double>(argument);
        if (!bits || !std::isfinite(*bits)) return bad("a number of bits");
        options.minEnob = bits;
        break;
    }
    case OptionId::MaxNoiseLsb: {
        const auto lsb = wholeNumber<double>(argument);
        if (!lsb || !std::isfinite(*lsb) || *lsb < 0) return bad("a number of LSB of at least 0");
        options.maxNoiseLsb = lsb;
        break;
    }
    case OptionId::Help: line.action = TestAction::ShowHelp; break;
    case OptionId::Version: line.action = TestAction::ShowVersion; break;
    }
    return std::nullopt;
}

TestCommandLine usageError(std::string message)
{
    TestCommandLine line;
    line.action = TestAction::UsageError;
    line.error = std::move(message);
    return line;
}

}  // namespace

TestCommandLine parseTestCommandLine(std::span<const char* const> arguments)
{
    TestCommandLine line;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view word = arguments[i];
        const OptionEntry* entry = nullptr;
        std::optional<std::string> inlineArgument;
        if (word.starts_with("--") && word.size() > 2) {
            const size_t equals = word.find('=');
            const std::string_view name = word.substr(2, equals - 2);
            entry = findLong(name);
            if (entry == nullptr) return usageError("unknown option --" + std::string(name));
            if (equals != std::string_view::npos) {
                if (entry->argument == nullptr) {
                    return usageError(std::string("--") + entry->longName + " takes no argument");
                }
                inlineArgument = std::string(word.substr(equals + 1));
            }
        } else if (word.starts_with("-") && word.size() > 1) {
            entry = findShort(word[1]);
            if (entry == nullptr) return usageError("unknown option -" + std::string(1, word[1]));
            if (word.size() > 2) {
                if (entry->argument == nullptr) {
                    return usageError("unknown option " + std::string(word) + " (write each option on its own)");
                }
                inlineArgument = std::string(word.substr(2));
            }
        } else {
            if (!line.options.input.empty()) {
                return usageError("unexpected argument '" + std::string(word) + "'; one FILE at most");
            }
            line.options.input = word;
            continue;
        }
        std::string argument;
        if (entry->argument != nullptr) {
            if (inlineArgument) {
                argument = *inlineArgument;
            } else if (i + 1 < arguments.size()) {
                argument = arguments[++i];
            } else {
                return usageError(std::string("--") + entry->longName + " needs an argument " + entry->argument);
            }
        }
        if (auto error = apply(*entry, argument, line)) return usageError(*error);
        if (line.action == TestAction::ShowHelp || line.action == TestAction::ShowVersion) return line;
    }
    return line;
}

std::string testHelpText()
{
    std::string text =
        "Usage: qal4410-test [OPTION]... [FILE]\n"
        "Records N scans from the QAL4410 card, or reads them from FILE (a CSV file or a sigrok\n"
        "session), and gives each channel's converter figures: fundamental, amplitude, offset,\n"
        "SNR, SINAD, THD, SFDR, ENOB, the sine fit's ENOB, noise in volts and LSB RMS, crosstalk.\n\n";
    for (const auto& entry : optionTable) {
        std::string names = entry.shortName != 0 ? std::string("-") + entry.shortName + ", " : "    ";
        names += std::string("--") + entry.longName;
        if (entry.argument != nullptr) names += std::string(" ") + entry.argument;
        text += "  " + names + std::string(names.size() < 26 ? 26 - names.size() : 1, ' ') + entry.help + "\n";
    }
    text +=
        "\nExit status: 0 figures made and every limit met; 1 no driver, the card refused, blocks\n"
        "were lost, the file could not be read or written; 2 a usage error; 3 a channel missed a\n"
        "limit or has no figure to meet it with.\n";
    return text;
}

std::string testVersionText()
{
    return std::string("qal4410-test ") + QAL_VERSION + "\n";
}
