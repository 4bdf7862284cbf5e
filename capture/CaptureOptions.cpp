// Parsing the recorder's command line from its option table.
#include "capture/CaptureOptions.h"

#include "common/OptionTable.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>

#ifndef QAL_VERSION
#define QAL_VERSION "unknown"
#endif

namespace {

enum class OptionId {
    Output, Overwrite, Strftime, Format, Blocks, Seconds, Channels, Rate, Codes, WindowNames, Trigger, PreTrigger,
    Quiet, Repair, Help, Version
};

using Option = OptionTable::Option<OptionId>;
using OptionTable::argumentError;
using OptionTable::numberWithin;
using OptionTable::optionName;
using OptionTable::wholeNumber;

// The single list of options: the parser reads it, --help prints it.
constexpr Option optionTable[] = {
    {OptionId::Output, "output", 'o', "FILE",
     "write to FILE; - writes to standard output (CSV, or a session with -O sr)"},
    {OptionId::Overwrite, "overwrite", 0, nullptr,
     "replace a file that exists at FILE, once the new recording is finished"},
    {OptionId::Strftime, "strftime", 0, nullptr,
     "expand FILE as strftime(3) does, at the start: -o 'run-%Y%m%d-%H%M%S.sr'"},
    {OptionId::Format, "format", 'O', "csv|sr",
     "the file's format; by default from its extension (.csv, .sr)"},
    {OptionId::Blocks, "blocks", 0, "N", "stop after N blocks of 300 scans"},
    {OptionId::Seconds, "seconds", 0, "S", "stop after S seconds of scans at the scan rate"},
    {OptionId::Channels, "channels", 'C', "LIST",
     "channels to write, e.g. 0-3,31 (default: all 32)"},
    {OptionId::Rate, "rate", 0, "SCANS", "scans per second asked of the card (default 20000)"},
    {OptionId::Codes, "codes", 0, nullptr,
     "write the raw codes 0..65535 instead of volts (CSV only)"},
    {OptionId::WindowNames, "window-names", 0, nullptr,
     "name the channels 通道1 to 通道32, as the window does, not CH0 to CH31"},
    {OptionId::Trigger, "trigger", 0, "CH:SLOPE:LEVEL",
     "write nothing until channel CH (0-31, as the columns CH0 to CH31) passes LEVEL volts (codes with --codes), SLOPE "
     "rising, falling or either; time 0 is that scan, and the limit counts from it"},
    {OptionId::PreTrigger, "pre-trigger", 0, "N",
     "with --trigger, begin the file N scans before the trigger (default 0)"},
    {OptionId::Quiet, "quiet", 'q', nullptr, "no progress line"},
    {OptionId::Repair, "repair", 0, "FILE",
     "make whole a session cut short by a crash or a full disk, and exit"},
    {OptionId::Help, "help", 'h', nullptr, "show this help and exit"},
    {OptionId::Version, "version", 'V', nullptr, "show the version and exit"},
};

// Applies one option and its argument; a usage error message when the argument is wrong.
std::optional<std::string> apply(const Option& entry, const std::string& argument,
                                 CommandLine& line)
{
    CaptureOptions& options = line.options;
    const auto bad = [&](const char* takes) { return argumentError(entry, argument, takes); };
    switch (entry.id) {
    case OptionId::Output:
        if (argument.empty()) return bad("a file name");
        options.output = argument;
        break;
    case OptionId::Overwrite: options.overwrite = true; break;
    case OptionId::Strftime: options.strftime = true; break;
    case OptionId::Format:
        if (argument == "csv") options.format = CaptureFormat::Csv;
        else if (argument == "sr") options.format = CaptureFormat::Session;
        else return bad("csv or sr");
        break;
    case OptionId::Blocks: {
        const auto blocks = numberWithin<int64_t>(argument, 1);
        if (!blocks) return bad("a whole number of blocks above 0");
        options.blocks = blocks;
        break;
    }
    case OptionId::Seconds: {
        const auto seconds = numberWithin(argument, 0.0);
        if (!seconds || *seconds == 0) return bad("a number of seconds above 0");
        options.seconds = seconds;
        break;
    }
    case OptionId::Channels: {
        auto channels = parseChannelList(argument);
        if (!channels) return bad("a list of channels 0 to 31 such as 0-3,31, each once");
        options.channels = std::move(*channels);
        break;
    }
    case OptionId::Rate: {
        const auto rate = numberWithin<int32_t>(argument, 1);
        if (!rate) return bad("a whole number of scans per second above 0");
        options.scanRate = *rate;
        break;
    }
    case OptionId::Codes: options.codes = true; break;
    case OptionId::WindowNames: options.windowNames = true; break;
    case OptionId::Trigger: {
        const TriggerTextResult trigger = parseTriggerText(argument);
        if (!trigger.trigger) return optionName(entry) + ": " + trigger.error;
        options.trigger = trigger.trigger;
        break;
    }
    case OptionId::PreTrigger: {
        const auto scans = numberWithin<int64_t>(argument, 0, MostPreTriggerScans);
        if (!scans) return bad("a whole number of scans from 0 to 2000000");
        options.preTrigger = scans;
        break;
    }
    case OptionId::Quiet: options.quiet = true; break;
    case OptionId::Repair:
        if (argument.empty()) return bad("a file name");
        line.repairPath = argument;
        break;
    case OptionId::Help: line.action = CommandLineAction::ShowHelp; break;
    case OptionId::Version: line.action = CommandLineAction::ShowVersion; break;
    }
    return std::nullopt;
}

// A limit whose count of scans does not fit 64 bits, or that asks for no scan at all.
std::optional<std::string> limitError(const CaptureOptions& options)
{
    constexpr auto most = std::numeric_limits<int64_t>::max();
    if (options.blocks && *options.blocks > most / ScansPerBlock) {
        return "--blocks " + std::to_string(*options.blocks) + ": " +
               std::to_string(ScansPerBlock) + " scans a block, that many do not fit a 64-bit count";
    }
    if (options.seconds) {
        // The limit is round(S x rate) scans; 2^63 is the first double past the count.
        const double scans = std::round(*options.seconds * options.scanRate);
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%g", *options.seconds);
        if (!std::isfinite(scans) || scans >= 9223372036854775808.0) {
            return std::string("--seconds ") + seconds + ": at " + std::to_string(options.scanRate) +
                   " scans a second, that many scans do not fit a 64-bit count";
        }
        if (scans < 1) {
            return std::string("--seconds ") + seconds + ": at " + std::to_string(options.scanRate) +
                   " scans a second, that is not a single scan";
        }
    }
    return std::nullopt;
}

CommandLine usageError(std::string message)
{
    CommandLine line;
    line.action = CommandLineAction::UsageError;
    line.error = std::move(message);
    return line;
}

}  // namespace

std::optional<std::vector<int32_t>> parseChannelList(const std::string& list)
{
    std::vector<int32_t> channels;
    std::vector<bool> named(CardChannels, false);
    std::string_view rest = list;
    while (true) {
        const size_t comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        const size_t dash = item.find('-');
        const auto first = wholeNumber<int32_t>(item.substr(0, dash));
        const auto last = dash == std::string_view::npos ? first
                                                         : wholeNumber<int32_t>(item.substr(dash + 1));
        if (!first || !last || *first < 0 || *last >= CardChannels || *first > *last) {
            return std::nullopt;
        }
        for (int32_t channel = *first; channel <= *last; ++channel) {
            if (named[channel]) return std::nullopt;
            named[channel] = true;
            channels.push_back(channel);
        }
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return channels;
}

CommandLine parseCommandLine(std::span<const char* const> arguments)
{
    CommandLine line;
    const OptionTable::Reading reading = OptionTable::read<OptionId>(optionTable, arguments);
    int optionsGiven = 0;
    for (const auto& word : reading.words) {
        if (word.option == nullptr) {
            return usageError("unexpected argument '" + word.text + "'; name the output with -o FILE");
        }
        if (auto error = apply(*word.option, word.text, line)) return usageError(*error);
        ++optionsGiven;
        // --help and --version win over everything after them, as with GNU programs.
        if (line.action != CommandLineAction::Capture) return line;
    }
    if (!reading.error.empty()) return usageError(reading.error);

    CaptureOptions& options = line.options;
    if (!line.repairPath.empty()) {
        // A repair stands alone: no card, no capture.
        if (optionsGiven != 1) return usageError("--repair FILE takes no other option");
        line.action = CommandLineAction::Repair;
        return line;
    }
    if (options.output.empty()) return usageError("no output: name it with -o FILE (- for stdout)");
    if (options.blocks && options.seconds) {
        return usageError("--blocks and --seconds cannot be given together");
    }
    if (!captureFormat(options)) {
        return usageError("cannot tell the format of '" + options.output +
                          "' from its extension; give --format csv or --format sr");
    }
    if (options.codes && captureFormat(options) == CaptureFormat::Session) {
        return usageError("--codes cannot go to a sigrok session: sessions carry volts, and "
                          "their readers take every sample as volts; write codes to CSV");
    }
    if (auto error = limitError(options)) return usageError(*error);
    if (options.preTrigger && !options.trigger) {
        return usageError("--pre-trigger needs a --trigger to count from");
    }
    if (options.channels.empty()) {
        for (int32_t channel = 0; channel < CardChannels; ++channel) {
            options.channels.push_back(channel);
        }
    }
    return line;
}

std::optional<CaptureFormat> captureFormat(const CaptureOptions& options)
{
    if (options.format) return options.format;
    const std::string_view name = options.output;
    if (name == "-") return CaptureFormat::Csv;
    if (name.ends_with(".csv")) return CaptureFormat::Csv;
    if (name.ends_with(".sr")) return CaptureFormat::Session;
    return std::nullopt;
}

std::string helpText()
{
    std::string text =
        "Usage: qal4410-capture [OPTION]... -o FILE\n"
        "       qal4410-capture --repair FILE\n"
        "Record the QAL4410 card's channels to a CSV file or a sigrok session (.sr),\n"
        "until a limit or until interrupted (Ctrl-C).\n"
        "\n";
    text += OptionTable::helpLines<OptionId>(optionTable);
    text +=
        "\n"
        "Acquisition always runs all 32 channels, in blocks of 300 scans.\n"
        "A file is written as FILE.part and renamed to FILE when it ends; a FILE that\n"
        "exists is kept, and nothing recorded, unless --overwrite is given.\n"
        "On a terminal a progress line is shown on standard error.\n"
        "\n"
        "Exit status:\n"
        "  0  the limit was reached, or a capture without a limit was interrupted\n"
        "  1  an error: driver missing, start refused (Error=N), an I/O error\n"
        "  2  a usage error\n"
        "  3  blocks were lost: the file has gaps, its times kept true\n"
        "  4  interrupted before the limit, nothing lost: the file is short;\n"
        "     or while the trigger was armed: no file was written\n";
    return text;
}

std::string versionText() { return std::string("qal4410-capture ") + QAL_VERSION + "\n"; }
