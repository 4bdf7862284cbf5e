// qal4410-capture: records the card from the command line, to CSV or to a sigrok
// session. The same driver search, start sequence, block draining and code-to-volts
// rule as the window; no toolkit.
#include "acquisition/CardIdentification.h"
#include "capture/CaptureColumns.h"
#include "capture/CaptureOptions.h"
#include "capture/CardStart.h"
#include "capture/Recorder.h"
#include "capture/Recording.h"
#include "capture/SessionRepair.h"
#include "common/ShutdownSignals.h"
#include "driver/DllDef.h"
#include "driver/LoadedCardDriver.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <span>
#include <string>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// The progress line is redrawn this often.
constexpr auto ProgressPeriod = std::chrono::milliseconds(250);

void say(const std::string& line) { std::fprintf(stderr, "qal4410-capture: %s\n", line.c_str()); }

// QALSIM_SPEED, as the simulated card reads it: its clock runs that many times the wall's.
double simulatedSpeed()
{
    const char* text = std::getenv("QALSIM_SPEED");
    if (text == nullptr) return 1.0;
    char* end = nullptr;
    const double speed = std::strtod(text, &end);
    return end != text && *end == '\0' && speed > 0 ? speed : 1.0;
}

std::string clockText(double seconds)
{
    const auto whole = static_cast<long long>(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                  whole % 60);
    return text;
}

// The progress line on a terminal: blocks, scans per second, elapsed time and, with a
// limit, the time left. Redrawn in place; a newline ends it when the capture ends.
class ProgressLine {
public:
    ProgressLine(bool shown, int32_t scansPerSecond)
        : shown_(shown), scansPerSecond_(scansPerSecond), started_(Clock::now())
    {
    }

    // Redraws the line when it is due, or at once for the final figures.
    void update(const RecordProgress& progress, bool atOnce = false)
    {
        const auto now = Clock::now();
        if (!shown_ || (!atOnce && now - lastDrawn_ < ProgressPeriod)) return;
        lastDrawn_ = now;
        if (progress.waitingForTrigger) {
            const double waited = std::chrono::duration<double>(now - started_).count();
            std::fprintf(stderr, "\rwaiting for the trigger  %s elapsed\033[K", clockText(waited).c_str());
            drawn_ = true;
            armed_ = true;
            return;
        }
        if (armed_) {
            // The figures count from the trigger, as the scans and the limit do.
            armed_ = false;
            started_ = now;
        }
        const double elapsed = std::chrono::duration<double>(now - started_).count();
        std::string line = std::to_string(progress.blocks) + " blocks  " +
                           std::to_string(elapsed > 0 ? std::llround(progress.scans / elapsed) : 0) +
                           " scans/s  " + clockText(elapsed) + " elapsed";
        if (progress.scanLimit) {
            const double left =
                static_cast<double>(*progress.scanLimit - progress.scans) / scansPerSecond_;
            line += "  " + clockText(left) + " left";
        }
        std::fprintf(stderr, "\r%s\033[K", line.c_str());
        drawn_ = true;
    }

    void end()
    {
        if (drawn_) std::fputc('\n', stderr);
        drawn_ = false;
    }

private:
    bool shown_;
    bool drawn_ = false;
    bool armed_ = false;  // the last line drawn was the wait for the trigger
    double scansPerSecond_;
    Clock::time_point started_;
    Clock::time_point lastDrawn_{};
};

// The output's name with --strftime: expanded as strftime expands it, at the local time
// of the start, so that runs one after another get names of their own.
std::optional<std::string> expandedName(const std::string& name)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // A format that expands to nothing, as "%p" may, is given room until it is clear.
    for (size_t room = name.size() * 4 + 64; room <= 65536; room *= 4) {
        std::string expanded(room, '\0');
        const size_t length = std::strftime(expanded.data(), expanded.size(), name.c_str(), &local);
        if (length > 0) return expanded.substr(0, length);
    }
    return std::nullopt;
}

RecordingSetup recordingSetup(const CaptureOptions& options, const DllDef::WindowState& scale)
{
    RecordingSetup setup;
    setup.path = options.output;
    setup.existing = options.overwrite ? ExistingFile::Replace : ExistingFile::Refuse;
    setup.format = *captureFormat(options);
    setup.columns = captureColumns(options.channels, options.windowNames, options.codes);
    setup.values = codeValues(scale, options.codes);
    setup.scansPerSecond = options.scanRate;
    // Time 0 is the trigger's scan: the pre-trigger scans come before it.
    if (options.trigger) setup.firstScan = -options.preTrigger.value_or(0);
    // A FIFO with no reader, or a pipe whose reader stalled, gives way to Ctrl-C.
    setup.stopRequested = [] { return ShutdownSignals::requested(); };
    return setup;
}

int capture(const CaptureOptions& options, int signalFd)
{
    // Nothing is created at the output's path until the card is found and the rate
    // is one it takes: a usage error or a missing driver leaves it as it was.
    CardStart start = startCard(options.scanRate, say);
    if (!start.card) return start.status;
    LoadedCardDriver& card = *start.card;
    DllDef::ModuleState& module = start.module;
    const DllDef::WindowState& window = start.window;
    // The level is checked against the card's span, and turned into a code, before
    // anything is created at the output's path.
    std::optional<EdgeSettings> edge;
    if (options.trigger) {
        const TriggerSettingsResult trigger =
            triggerSettings(*options.trigger, options.codes, codeScaleOf(window));
        if (!trigger.edge) {
            say("--trigger: " + trigger.error + (options.codes || scaleKnown(window) ? "" : " (with --codes)"));
            return ExitUsage;
        }
        edge = trigger.edge;
    }
    if (!options.codes && !scaleKnown(window)) {
        say("warning: the card's resolution of " + std::to_string(module.CardInfo[3]) +
            " bits is not one of 12 or 16, so codes cannot be turned into volts; the voltage "
            "columns stay empty (--codes writes the codes)");
    }
    const bool limited = options.blocks || options.seconds;

    RecordingSetup setup = recordingSetup(options, window);
    if (options.strftime && setup.path != "-") {
        const std::optional<std::string> expanded = expandedName(setup.path);
        if (!expanded) {
            say("--strftime: '" + setup.path + "' expands to no name");
            return ExitUsage;
        }
        setup.path = *expanded;
    }
    std::string openError;
    std::unique_ptr<Recording> recording = Recording::open(std::move(setup), openError);
    if (!recording) {
        say(openError);
        // Asked to end while a FIFO waited for its reader: an interrupt like any other.
        if (ShutdownSignals::requested()) return limited ? ExitInterrupted : ExitComplete;
        return ExitFailure;
    }

    RecordSettings settings;
    settings.scansPerSecond = options.scanRate;
    settings.blocks = options.blocks;
    settings.seconds = options.seconds;
    const bool simulated = start.simulated;
    if (simulated) settings.sequenceModulus = sequenceModulus(module.CardInfo[3]);
    if (edge) {
        settings.trigger =
            RecordTrigger{options.trigger->channel, *edge, options.preTrigger.value_or(0)};
    }

    ProgressLine progressLine(!options.quiet && isatty(STDERR_FILENO), options.scanRate);
    RecordHooks hooks;
    hooks.waitForNextPoll = pollWait(signalFd);
    hooks.report = [&](const std::string& line) {
        progressLine.end();
        say(line);
    };
    hooks.progress = [&](const RecordProgress& progress) { progressLine.update(progress); };
    hooks.interruptRequested = [] { return ShutdownSignals::requested(); };
    // The simulated card's clock runs QALSIM_SPEED times the wall's; a real card's is the wall's.
    const double clockFactor = simulated ? simulatedSpeed() : 1.0;
    hooks.cardSeconds = [clockFactor] {
        return std::chrono::duration<double>(Clock::now().time_since_epoch()).count() * clockFactor;
    };

    const RecordOutcome outcome = record(module, card, *recording, settings, hooks);
    if (outcome.started && recording->scans() == 0 && !recording->failed()) {
        // No scan came to the file (an interrupt while armed or before the first block,
        // or a card that failed at once): nothing is renamed over what stands at NAME.
        const RecordingEnd end = recording->discard();
        progressLine.end();
        if (!options.quiet || outcome.cardError) {
            say(std::string(outcome.progress.waitingForTrigger
                                ? "interrupted while waiting for the trigger"
                                : outcome.interrupted ? "interrupted before the first scan"
                                                      : "the recording ended before the first scan") +
                ": nothing was recorded" + (end.failed ? "; " + end.message : ""));
        }
        if (outcome.cardError || end.failed) return ExitFailure;
        return outcome.progress.waitingForTrigger || outcome.progress.scanLimit ? ExitInterrupted
                                                                                : ExitComplete;
    }
    if (!outcome.started) {
        // The card refused, or a signal broke its start: the NAME.part made for it goes,
        // and NAME is as it was.
        recording->discard();
        progressLine.end();
        if (outcome.interrupted) return limited ? ExitInterrupted : ExitComplete;
        return ExitFailure;
    }
    const RecordingEnd end = recording->finish();
    if (!end.failed) progressLine.update(outcome.progress, true);
    progressLine.end();
    if (end.failed) {
        say(end.message);
        return ExitFailure;
    }
    const bool cutShort = outcome.interrupted && outcome.progress.scanLimit &&
                          outcome.progress.scans < *outcome.progress.scanLimit;
    if (cutShort && !options.quiet) {
        say("interrupted after " + countOf(outcome.progress.blocks, "block", "blocks") +
            ", before the limit");
    }
    return outcome.status;
}

}  // namespace

int main(int argc, char* argv[])
{
    // Looked at before a closed standard output is given /dev/null: "-o -" must not then
    // write into nothing and claim success.
    const bool outputClosed = fcntl(STDOUT_FILENO, F_GETFD) == -1 && errno == EBADF;
    ShutdownSignals::openClosedStandardStreams();

    const CommandLine line =
        parseCommandLine(std::span<const char* const>(argv + (argc > 0 ? 1 : 0),
                                                      argc > 0 ? argc - 1 : 0));
    switch (line.action) {
    case CommandLineAction::ShowHelp:
        std::fputs(helpText().c_str(), stdout);
        return std::fflush(stdout) == 0 ? ExitComplete : ExitFailure;
    case CommandLineAction::ShowVersion:
        std::fputs(versionText().c_str(), stdout);
        return std::fflush(stdout) == 0 ? ExitComplete : ExitFailure;
    case CommandLineAction::UsageError:
        std::fprintf(stderr, "qal4410-capture: %s (see --help)\n", line.error.c_str());
        return ExitUsage;
    case CommandLineAction::Repair: {
        const RepairOutcome repaired = repairSession(line.repairPath);
        say(repaired.message);
        return repaired.status;
    }
    case CommandLineAction::Capture:
        break;
    }
    if (line.options.output == "-" && outputClosed) {
        say("standard output is closed: nothing could be recorded there; name a file with -o FILE");
        return ExitFailure;
    }

    // Ctrl-C, SIGTERM and SIGHUP arrive on this pipe; the poll wait watches it, so the
    // capture loop stops the card and finishes the file outside any signal handler. They
    // also break a blocked open or write, which would otherwise hold them off for good.
    const int signalFd = ShutdownSignals::install(ShutdownSignals::BlockedCalls::Interrupt);
    return capture(line.options, signalFd);
}
