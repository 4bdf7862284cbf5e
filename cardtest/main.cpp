// qal4410-test: the card's converter test. Records N scans from the card with the
// recorder's own start and drain, or reads them from a recording, and gives each
// channel's figures as a table, as JSON, or as an HTML page with their spectra; limits
// make it a pass/fail test. No toolkit.
#include "acquisition/CardIdentification.h"
#include "acquisition/ChannelValues.h"
#include "capture/OutputFile.h"
#include "capture/Recorder.h"
#include "cardtest/TestOptions.h"
#include "cardtest/TestReport.h"
#include "common/ShutdownSignals.h"
#include "driver/DllDef.h"
#include "driver/LoadedCardDriver.h"
#include "simcard/ReplayFile.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <dlfcn.h>
#include <limits>
#include <memory>
#include <poll.h>
#include <span>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int PollMilliseconds = 5;
constexpr double Missing = std::numeric_limits<double>::quiet_NaN();

void say(const std::string& line) { std::fprintf(stderr, "qal4410-test: %s\n", line.c_str()); }

// The scans of the chosen channels, in volts, one record per channel.
struct Record {
    std::vector<std::vector<double>> volts;
    double scansPerSecond = 0.0;
    ConverterScale scale;
    std::string source;
};

// Keeps the first `scans` scans the recorder hands over; the scans the card lost are
// gaps (NaN), so the figures say so instead of joining the record over them.
class RecordSink final : public ScanSink {
public:
    RecordSink(Record& record, const std::vector<int32_t>& channels, const DllDef::WindowState& window,
               int32_t scans)
        : record_(record), channels_(channels), window_(window), scans_(scans)
    {
        record_.volts.assign(channels.size(), {});
    }

    bool write(const BlockView& block) override
    {
        for (int32_t scan = 0; scan < block.scans && held() < scans_; ++scan) {
            const int16_t* words = block.samples + static_cast<ptrdiff_t>(scan) * block.channels;
            for (size_t i = 0; i < channels_.size(); ++i) {
                const auto code = static_cast<uint16_t>(words[channels_[i]]);
                record_.volts[i].push_back(codeToVolts(code, window_));
            }
        }
        return true;
    }

    bool lose(int64_t scans) override
    {
        for (int64_t scan = 0; scan < scans && held() < scans_; ++scan) {
            for (auto& volts : record_.volts) volts.push_back(Missing);
        }
        return true;
    }

private:
    int32_t held() const { return static_cast<int32_t>(record_.volts.empty() ? 0 : record_.volts[0].size()); }

    Record& record_;
    const std::vector<int32_t>& channels_;
    const DllDef::WindowState& window_;
    int32_t scans_;
};

std::vector<int32_t> allChannels(size_t count)
{
    std::vector<int32_t> channels;
    for (size_t channel = 0; channel < count; ++channel) channels.push_back(static_cast<int32_t>(channel));
    return channels;
}

// From the card, as the recorder records: the same start, poll and drain.
int recordFromCard(TestOptions& options, Record& record, int signalFd)
{
    std::string loadError;
    std::unique_ptr<LoadedCardDriver> card = LoadedCardDriver::load(loadError);
    if (!card) {
        say(loadError);
        return TestFailure;
    }
    DllDef::ModuleState module;
    DllDef::WindowState window;
    identifyCard(module, window, *card);
    const int32_t topRate = module.CardInfo[2] * 10000;
    if (topRate > 0 && options.scanRate > topRate) {
        say("--rate " + std::to_string(options.scanRate) + " is above the card's top rate of " +
            std::to_string(topRate) + " scans per second");
        return TestUsage;
    }
    if (window.CodeSpan == 0) {
        say("the card's resolution of " + std::to_string(module.CardInfo[3]) +
            " bits is not one of 12 or 16: its codes cannot be turned into volts");
        return TestFailure;
    }
    if (options.channels.empty()) options.channels = allChannels(CardChannels);
    record.scale = {-window.VoltSpan / 2.0, window.VoltSpan, module.CardInfo[3]};
    record.scansPerSecond = std::min(options.scanRate, topRate > 0 ? topRate : options.scanRate);
    char source[80];
    std::snprintf(source, sizeof source, "QAL4410 card, record %u %u %u %u %u", module.CardInfo[0],
                  module.CardInfo[1], module.CardInfo[2], module.CardInfo[3], module.CardInfo[4]);
    record.source = source;

    RecordSettings settings;
    settings.scansPerSecond = options.scanRate;
    settings.blocks = (options.scans + ScansPerBlock - 1) / ScansPerBlock;
    if (dlsym(card->handle(), "QalSim_DroppedBlocks") != nullptr) {
        settings.sequenceModulus = sequenceModulus(module.CardInfo[3]);
    }
    RecordHooks hooks;
    hooks.waitForNextPoll = [signalFd] {
        pollfd signals{signalFd, POLLIN, 0};
        if (signalFd >= 0 && poll(&signals, 1, PollMilliseconds) > 0) return ShutdownSignals::takeSignal() != 0;
        if (signalFd < 0) usleep(PollMilliseconds * 1000);
        return ShutdownSignals::requested();
    };
    hooks.report = say;
    hooks.progress = [](const RecordProgress&) {};
    RecordSink sink(record, options.channels, window, options.scans);
    const RecordOutcome outcome = ::record(module, *card, sink, settings, hooks);
    if (!outcome.started || outcome.interrupted) return TestFailure;
    if (outcome.blocksLost > 0) {
        say(std::to_string(outcome.blocksLost) + " blocks lost: the record has gaps");
        return TestFailure;
    }
    return TestPassed;
}

// From a recording, in the replay's formats.
int readFile(TestOptions& options, Record& record)
{
    std::unique_ptr<ReplayFile> file;
    try {
        file = openReplayFile(options.input);
    } catch (const ReplayFileError& error) {
        say(error.what());
        return TestFailure;
    }
    const ReplayFileInfo& info = file->info();
    if (!info.scansPerSecond) {
        say(options.input + ": the file does not give its scan rate");
        return TestFailure;
    }
    if (options.channels.empty()) options.channels = allChannels(file->channelCount());
    for (int32_t channel : options.channels) {
        if (static_cast<size_t>(channel) >= file->channelCount()) {
            say("-C: " + options.input + " has " + std::to_string(file->channelCount()) +
                " channels, 0 to " + std::to_string(file->channelCount() - 1) + "; it has no channel " +
                std::to_string(channel));
            return TestUsage;
        }
    }
    record.scale = {-5.0, 10.0, options.bits};
    record.scansPerSecond = *info.scansPerSecond;
    record.source = options.input + " (" + info.format + ")";
    record.volts.assign(options.channels.size(), {});
    const size_t width = file->channelCount();
    std::vector<float> values(4096 * width);
    try {
        for (int32_t held = 0; held < options.scans;) {
            const uint64_t want = std::min<uint64_t>(4096, static_cast<uint64_t>(options.scans - held));
            const uint64_t got = file->read(values.data(), want);
            for (uint64_t scan = 0; scan < got; ++scan) {
                for (size_t i = 0; i < options.channels.size(); ++i) {
                    const size_t column = static_cast<size_t>(options.channels[i]);
                    const double value = values[scan * width + column];
                    // A column of codes: the code's volts, as the card's scale has them.
                    record.volts[i].push_back(info.units[column] == ValueUnit::Code ? record.scale.voltsOfCode(value)
                                                                                    : value);
                }
            }
            held += static_cast<int32_t>(got);
            if (got < want) break;
        }
    } catch (const ReplayFileError& error) {
        say(error.what());
        return TestFailure;
    }
    return TestPassed;
}

std::string utcNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

TestRun analyse(const TestOptions& options, const Record& record)
{
    TestRun run;
    run.source = record.source;
    run.date = utcNow();
    run.scansPerSecond = record.scansPerSecond;
    run.scans = options.scans;
    run.window = options.window;
    run.scale = record.scale;
    run.channels = options.channels;
    SpectrumAnalyzer analyzer(options.scans, options.window);
    for (const auto& volts : record.volts) {
        run.analyses.push_back(analyzer.analyse(volts, record.scansPerSecond, record.scale));
    }
    const Crosstalk crosstalk = crosstalkOf(run.analyses, options.window);
    run.crosstalk = crosstalk.levelsDb;
    if (crosstalk.source) run.crosstalkSource = run.channels[*crosstalk.source];
    return run;
}

// Writes the page by the recorder's rules: FILE.part, renamed over FILE when whole.
bool writeReport(const std::string& path, const std::string& html)
{
    try {
        OutputFile file(path);
        file.write(html.data(), html.size());
        file.finish();
        return true;
    } catch (const WriteError& error) {
        say(error.what());
        return false;
    }
}

// Each limit on each channel; a channel without the figure cannot pass it.
bool meetsLimits(const TestOptions& options, const TestRun& run)
{
    bool passed = true;
    for (size_t i = 0; i < run.channels.size(); ++i) {
        const ChannelFigures& figures = run.analyses[i].figures;
        const std::string channel = "CH" + std::to_string(run.channels[i]) + ": ";
        if (options.minEnob && (!figures.enobBits || *figures.enobBits < *options.minEnob)) {
            char text[120];
            if (figures.enobBits) {
                std::snprintf(text, sizeof text, "ENOB %.3f bits is below --min-enob %g", *figures.enobBits,
                              *options.minEnob);
            } else {
                std::snprintf(text, sizeof text, "no ENOB to meet --min-enob %g", *options.minEnob);
            }
            say(channel + text);
            passed = false;
        }
        if (options.maxNoiseLsb && (!figures.noiseLsbRms || *figures.noiseLsbRms > *options.maxNoiseLsb)) {
            char text[120];
            if (figures.noiseLsbRms) {
                std::snprintf(text, sizeof text, "noise %.3f LSB RMS is above --max-noise-lsb %g",
                              *figures.noiseLsbRms, *options.maxNoiseLsb);
            } else {
                std::snprintf(text, sizeof text, "no noise figure to meet --max-noise-lsb %g",
                              *options.maxNoiseLsb);
            }
            say(channel + text);
            passed = false;
        }
    }
    return passed;
}

}  // namespace

int main(int argc, char* argv[])
{
    ShutdownSignals::openClosedStandardStreams();
    const TestCommandLine line = parseTestCommandLine(
        std::span<const char* const>(argv + (argc > 0 ? 1 : 0), argc > 0 ? argc - 1 : 0));
    switch (line.action) {
    case TestAction::ShowHelp:
        std::fputs(testHelpText().c_str(), stdout);
        return std::fflush(stdout) == 0 ? TestPassed : TestFailure;
    case TestAction::ShowVersion:
        std::fputs(testVersionText().c_str(), stdout);
        return std::fflush(stdout) == 0 ? TestPassed : TestFailure;
    case TestAction::UsageError:
        std::fprintf(stderr, "qal4410-test: %s (see --help)\n", line.error.c_str());
        return TestUsage;
    case TestAction::Run:
        break;
    }
    TestOptions options = line.options;
    // The page never takes the place of a file that stood at its path: that is found
    // before the record is made, not after.
    struct stat status;
    if (!options.report.empty() && lstat(options.report.c_str(), &status) == 0) {
        say("--report: " + options.report + " exists; name a file that does not");
        return TestFailure;
    }
    Record record;
    const int signalFd = ShutdownSignals::install(ShutdownSignals::BlockedCalls::Interrupt);
    const int taken = options.input.empty() ? recordFromCard(options, record, signalFd)
                                            : readFile(options, record);
    if (taken != TestPassed) return taken;

    const TestRun run = analyse(options, record);
    if (!options.report.empty() && !writeReport(options.report, htmlReport(run))) return TestFailure;
    const std::string text = options.json ? jsonText(run) : tableText(run);
    std::fputs(text.c_str(), stdout);
    if (std::fflush(stdout) != 0) return TestFailure;
    return meetsLimits(options, run) ? TestPassed : TestLimitFailed;
}
