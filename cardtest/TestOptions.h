// The test command's line: one table of options that is the parser and the --help text.
// Plain C++, nothing of the card.
#pragma once

#include "fft/Window.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct TestOptions {
    std::string input;               // FILE: a recording to analyse; empty: the card
    std::vector<int32_t> channels;   // -C LIST; empty: all 32
    int32_t scans = 65536;           // --scans N, at least 1024
    int32_t scanRate = 20000;        // --rate SCANS asked of the card
    int bits = 16;                   // --bits, for a file: the converter it came from
    WindowKind window = WindowKind::BlackmanHarris;  // --window NAME
    bool json = false;               // --json: the figures as JSON on standard output
    std::string report;              // --report FILE.html
    std::optional<double> minEnob;   // --min-enob BITS
    std::optional<double> maxNoiseLsb;  // --max-noise-lsb N
};

// The statuses the command ends with, as --help and the manual page list them.
enum TestStatus : int {
    TestPassed = 0,      // figures made, and every limit given was met
    TestFailure = 1,     // driver missing, start refused, blocks lost, file unreadable, I/O error
    TestUsage = 2,       // a usage error
    TestLimitFailed = 3, // a channel missed --min-enob or --max-noise-lsb, or has no such figure
};

enum class TestAction { Run, ShowHelp, ShowVersion, UsageError };

struct TestCommandLine {
    TestAction action = TestAction::Run;
    TestOptions options;
    std::string error;  // for UsageError: one line naming the option
};

TestCommandLine parseTestCommandLine(std::span<const char* const> arguments);

std::string testHelpText();
std::string testVersionText();
