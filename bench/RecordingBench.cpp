// Opening a recording for viewing: a session of 32 channels at 20 000 scans a second, as the
// recorder writes it (stored chunks of 131 072 samples), 10 s, 30 s and 120 s long. Each
// run opens it, makes the summary in one pass and draws the whole file in 1000 columns of
// every channel. peak_rss_growth_kB is the most resident memory that took beyond what the
// process held before (the peak is reset first): it should stay the same for any length,
// the summary's coarse levels (1/131072 of the samples) apart; run each length in a process
// of its own (--benchmark_filter=OpenAndSummarise/120) so that no earlier run's heap is
// reused.
// The summary's fine levels go to a cache folder of the benchmark's own (XDG_CACHE_HOME
// unless set), emptied before each run.
// pass_scans_per_s is the pass's pace.
// ExportSpan/<seconds>/<0: CSV, 1: session> writes the whole of such a session, every
// channel, through exportSpan: its peak_rss_growth_kB should stay the same for any length
// too (a chunk of scans and the writer's buffers), export_scans_per_s is its pace.
#include "bench/GeneratedSession.h"
#include "recording/OpenedRecording.h"
#include "recording/SpanExport.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using generated::Channels;
using generated::ScansPerSecond;

// A sample of channel c at scan s: a square of a second's period, its height the channel's.
float sampleOf(int c, int64_t s) { return ((s / ScansPerSecond) % 2 == 0 ? 1.0f : -1.0f) * (c + 1) / 10.0f; }

// The sessions made, removed when the benchmarks end.
struct MadeFiles {
    std::vector<std::string> paths;
    ~MadeFiles()
    {
        for (const std::string& path : paths) std::filesystem::remove(path);
    }
} madeFiles;

std::string sessionOfSeconds(int64_t seconds)
{
    const std::string path =
        (std::filesystem::temp_directory_path() / ("qal-bench-recording-" + std::to_string(seconds) + "s.sr")).string();
    madeFiles.paths.push_back(path);
    // Written by a child process, so that nothing of the writing stays in this one's memory.
    const pid_t child = fork();
    if (child != 0) {
        int status = 0;
        waitpid(child, &status, 0);
        return path;
    }
    generated::writeSession(path, seconds * ScansPerSecond, sampleOf);
    _exit(0);
}

long statusKilobytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
    }
    return -1;
}

double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The summaries' cache, a folder of the benchmark's own emptied before each run, so that
// each one makes its summary by the pass; unless XDG_CACHE_HOME is set.
std::string cacheFolder;

void openAndSummarise(benchmark::State& state, const std::string& path)
{
    long growth = 0;
    double passSeconds = 0.0;
    double cpu = 0.0;
    uint64_t scans = 0;
    bool fromCache = false;
    for (auto _ : state) {
        if (!cacheFolder.empty()) std::filesystem::remove_all(cacheFolder + "/qal4410");
        // Resets the peak of the resident memory to what it is now.
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = statusKilobytes("VmRSS:");
        const double cpuBefore = cpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        OpenedRecording recording(path);
        recording.summarise();
        fromCache = recording.summaryFromCache();
        passSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::vector<size_t> every(recording.channelCount());
        for (size_t c = 0; c < every.size(); ++c) every[c] = c;
        benchmark::DoNotOptimize(recording.screens(every, 0, recording.scans(), 1000));
        cpu = cpuSeconds() - cpuBefore;
        scans = recording.scans();
        growth = statusKilobytes("VmHWM:") - before;
    }
    state.counters["scans"] = static_cast<double>(scans);
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    state.counters["peak_rss_growth_kB"] = static_cast<double>(growth);
    state.counters["pass_scans_per_s"] = static_cast<double>(scans) / passSeconds;
    state.counters["cpu_s_to_whole_view"] = cpu;
    state.counters["from_cache"] = fromCache;
}

void OpenAndSummarise(benchmark::State& state) { openAndSummarise(state, sessionOfSeconds(state.range(0))); }
BENCHMARK(OpenAndSummarise)->Arg(10)->Arg(30)->Arg(120)->Iterations(1)->Unit(benchmark::kMillisecond);

void ExportSpan(benchmark::State& state)
{
    const std::string path = sessionOfSeconds(state.range(0));
    const bool session = state.range(1) == 1;
    const std::string target = path + (session ? ".copy.sr" : ".copy.csv");
    long growth = 0;
    double seconds = 0.0;
    uint64_t scans = 0;
    uint64_t bytes = 0;
    for (auto _ : state) {
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = statusKilobytes("VmRSS:");
        const auto start = std::chrono::steady_clock::now();
        OpenedRecording recording(path);
        SpanExport span;
        span.path = target;
        span.format = session ? CaptureFormat::Session : CaptureFormat::Csv;
        for (size_t c = 0; c < recording.channelCount(); ++c) span.channels.push_back(c);
        span.scans = recording.scans();
        const SpanExportEnd end = exportSpan(recording, span);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        growth = statusKilobytes("VmHWM:") - before;
        if (!end.written) state.SkipWithError(end.message.c_str());
        scans = end.scans;
        bytes = std::filesystem::file_size(target);
        std::filesystem::remove(target);
    }
    state.counters["scans"] = static_cast<double>(scans);
    state.counters["written_MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["peak_rss_growth_kB"] = static_cast<double>(growth);
    state.counters["export_scans_per_s"] = static_cast<double>(scans) / seconds;
}
BENCHMARK(ExportSpan)
    ->ArgsProduct({{10, 60}, {0, 1}})
    ->ArgNames({"seconds", "session"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

// QAL_RECORDING_FILE=FILE adds OpenFile, the same on that file (bench/recording_compare.sh).
int main(int argc, char** argv)
{
    if (const char* path = std::getenv("QAL_RECORDING_FILE")) {
        const std::string file = path;
        benchmark::RegisterBenchmark("OpenFile", [file](benchmark::State& state) { openAndSummarise(state, file); })
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    if (std::getenv("XDG_CACHE_HOME") == nullptr) {
        char folder[] = "/tmp/qal-bench-cache-XXXXXX";
        if (mkdtemp(folder) != nullptr) {
            cacheFolder = folder;
            setenv("XDG_CACHE_HOME", folder, 1);
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!cacheFolder.empty()) std::filesystem::remove_all(cacheFolder);
    return 0;
}
