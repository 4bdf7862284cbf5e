// The recorder's command line: one table of options that is the parser, the --help
// text and the synopsis of the manual page. Plain C++, nothing of the card.
#pragma once

#include "capture/CaptureFormat.h"
#include "driver/DllDef.h"
#include "waveform/Trigger.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct CaptureOptions {
    std::string output;                   // -o FILE; "-" is standard output
    bool overwrite = false;               // --overwrite: a file at FILE is replaced at the end
    bool strftime = false;                // --strftime: FILE expanded by strftime at the start
    std::optional<CaptureFormat> format;  // --format; empty: from the file's extension
    std::optional<int64_t> blocks;        // --blocks N
    std::optional<double> seconds;        // --seconds S
    std::vector<int32_t> channels;        // --channels LIST, in the order given
    int32_t scanRate = DllDef::DefaultScanRate;  // --rate SCANS, StartArg5
    bool codes = false;                   // --codes: raw codes instead of volts
    bool windowNames = false;             // --window-names: 通道1.. instead of CH0..
    bool quiet = false;                   // -q: no progress line
    std::optional<TriggerText> trigger;   // --trigger CH:SLOPE:LEVEL, the level in volts or codes
    std::optional<int64_t> preTrigger;    // --pre-trigger N: scans kept from before the trigger
};

// The most scans --pre-trigger keeps: 128 MB of all 32 channels, 100 s at 20000 scans a second.
inline constexpr int64_t MostPreTriggerScans = 2'000'000;

// The channels acquisition runs, whatever the user chooses to write.
inline constexpr int32_t CardChannels = DllDef::ScanChannels;

enum class CommandLineAction { Capture, Repair, ShowHelp, ShowVersion, UsageError };

struct CommandLine {
    CommandLineAction action = CommandLineAction::Capture;
    CaptureOptions options;
    std::string repairPath;  // for Repair: the session to make whole
    std::string error;  // for UsageError: one line naming the option, without the program name
};

// Reads the arguments after the program name.
CommandLine parseCommandLine(std::span<const char* const> arguments);

// The format the options name, or the one the output file's extension names.
std::optional<CaptureFormat> captureFormat(const CaptureOptions& options);

// "0-3,31" as channel numbers, in the order given; empty when the list is malformed,
// names a channel outside 0..31 or names one twice.
std::optional<std::vector<int32_t>> parseChannelList(const std::string& list);

// The --help text, built from the option table, and the --version text.
std::string helpText();
std::string versionText();

// The scans in one block: the card's block size the recorder always asks for.
inline constexpr int32_t ScansPerBlock = DllDef::BlockScans;

// The statuses the program ends with, as --help and the manual page list them, so a
// script can tell a damaged file (3) from a short one (4).
enum ExitStatus : int {
    ExitComplete = 0,     // the limit was reached, or a capture without limit was interrupted
    ExitFailure = 1,      // driver missing, start refused, I/O error
    ExitUsage = 2,        // a usage error
    ExitBlocksLost = 3,   // blocks were lost: the file has gaps (its times stay true)
    ExitInterrupted = 4,  // interrupted before the limit, nothing lost: the file is short
};
