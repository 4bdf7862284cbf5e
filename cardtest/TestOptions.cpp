// Parsing the test command's line from its option table.
#include "cardtest/TestOptions.h"

#include "capture/CaptureOptions.h"
#include "common/OptionTable.h"
#include "fft/ConverterFigures.h"

#ifndef QAL_VERSION
#define QAL_VERSION "unknown"
#endif

namespace {

enum class OptionId { Channels, Scans, Rate, Bits, Window, Json, Report, MinEnob, MaxNoiseLsb, Help, Version };

using Option = OptionTable::Option<OptionId>;
using OptionTable::argumentError;
using OptionTable::numberWithin;
using OptionTable::wholeNumber;

// The single list of options: the parser reads it, --help prints it.
constexpr Option optionTable[] = {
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

std::optional<std::string> apply(const Option& entry, const std::string& argument,
                                 TestCommandLine& line)
{
    TestOptions& options = line.options;
    const auto bad = [&](const char* takes) { return argumentError(entry, argument, takes); };
    switch (entry.id) {
    case OptionId::Channels: {
        auto channels = parseChannelList(argument);
        if (!channels) return bad("a list of channels 0 to 31 such as 0-3,31, each once");
        options.channels = std::move(*channels);
        break;
    }
    case OptionId::Scans: {
        const auto scans = numberWithin<int32_t>(argument, MinimumScans);
        if (!scans) return bad("a whole number of scans of at least 1024");
        options.scans = *scans;
        break;
    }
    case OptionId::Rate: {
        const auto rate = numberWithin<int32_t>(argument, 1);
        if (!rate) return bad("a whole number of scans per second above 0");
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
        const auto bits = numberWithin<double>(argument);
        if (!bits) return bad("a number of bits");
        options.minEnob = bits;
        break;
    }
    case OptionId::MaxNoiseLsb: {
        const auto lsb = numberWithin(argument, 0.0);
        if (!lsb) return bad("a number of LSB of at least 0");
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
    const OptionTable::Reading reading = OptionTable::read<OptionId>(optionTable, arguments);
    for (const auto& word : reading.words) {
        if (word.option == nullptr) {
            // "--" ends no list of options here: the command has no FILE that starts with "-".
            if (word.text == "--") return usageError("unknown option --");
            if (!line.options.input.empty()) {
                return usageError("unexpected argument '" + word.text + "'; one FILE at most");
            }
            line.options.input = word.text;
            continue;
        }
        if (auto error = apply(*word.option, word.text, line)) return usageError(*error);
        if (line.action == TestAction::ShowHelp || line.action == TestAction::ShowVersion) return line;
    }
    if (!reading.error.empty()) return usageError(reading.error);
    return line;
}

std::string testHelpText()
{
    std::string text =
        "Usage: qal4410-test [OPTION]... [FILE]\n"
        "Records N scans from the QAL4410 card, or reads them from FILE (a CSV file or a sigrok\n"
        "session), and gives each channel's converter figures: fundamental, amplitude, offset,\n"
        "SNR, SINAD, THD, SFDR, ENOB, the sine fit's ENOB, noise in volts and LSB RMS, crosstalk.\n\n";
    text += OptionTable::helpLines<OptionId>(optionTable);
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
