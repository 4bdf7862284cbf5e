// Opening a recording for viewing: a session of 32 channels at 20 000 scans a second, as the
// recorder writes it (stored chunks of 131 072 samples), 10 s, 30 s and 120 s long. Each
// run opens it, makes the summary in one pass and draws the whole file in 1000 columns of
// every channel. peak_rss_growth_kB is the most resident memory that took beyond what the
// process held before (the peak is reset first): it should stay the same for any length,
// the summary's 1/1024 of the samples apart; run each length in a process of its own
// (--benchmark_filter=OpenAndSummarise/120) so that no earlier run's heap is reused.
// pass_scans_per_s is the pass's pace.
// ExportSpan/<seconds>/<0: CSV, 1: session> writes the whole of such a session, every
// channel, through exportSpan: its peak_rss_growth_kB should stay the same for any length
// too (a chunk of scans and the writer's buffers), export_scans_per_s is its pace.
#include "recording/OpenedRecording.h"
#include "recording/SpanExport.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int Channels = 32;
constexpr int64_t ScansPerSecond = 20000;
constexpr int64_t ChunkSamples = 131072;

// A sample of channel c at scan s: a square of a second's period, its height the channel's.
float sampleOf(int c, int64_t s) { return ((s / ScansPerSecond) % 2 == 0 ? 1.0f : -1.0f) * (c + 1) / 10.0f; }

// One chunk entry made as libzip reads it, so no file's samples are ever held whole.
struct ChunkSource {
    int channel;
    int64_t first;
    int64_t samples;
    int64_t position = 0;
};

zip_int64_t readChunk(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto* chunk = static_cast<ChunkSource*>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN: chunk->position = 0; return 0;
    case ZIP_SOURCE_READ: {
        const auto count = std::min<int64_t>(length / sizeof(float), chunk->samples - chunk->position);
        auto* values = static_cast<float*>(data);
        for (int64_t k = 0; k < count; ++k) values[k] = sampleOf(chunk->channel, chunk->first + chunk->position + k);
        chunk->position += count;
        return count * static_cast<zip_int64_t>(sizeof(float));
    }
    case ZIP_SOURCE_CLOSE: return 0;
    case ZIP_SOURCE_STAT: {
        auto* stat = static_cast<zip_stat_t*>(data);
        zip_stat_init(stat);
        stat->size = chunk->samples * sizeof(float);
        stat->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR: return 2 * sizeof(int);
    case ZIP_SOURCE_FREE: delete chunk; return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default: return -1;
    }
}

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
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, nullptr);
    static const std::string version = "2";
    std::string metadata = "[device 1]\nsamplerate=20000 Hz\ntotal analog=32\n";
    for (int c = 0; c < Channels; ++c) metadata += "analog" + std::to_string(c + 1) + "=CH" + std::to_string(c) + "\n";
    // libzip reads the buffers at the close, which the child comes to before it ends.
    zip_file_add(archive, "version", zip_source_buffer(archive, version.data(), version.size(), 0), 0);
    zip_file_add(archive, "metadata", zip_source_buffer(archive, metadata.data(), metadata.size(), 0), 0);
    const int64_t scans = seconds * ScansPerSecond;
    for (int64_t first = 0, number = 1; first < scans; first += ChunkSamples, ++number) {
        for (int c = 0; c < Channels; ++c) {
            auto* chunk = new ChunkSource{c, first, std::min(ChunkSamples, scans - first)};
            const std::string name = "analog-1-" + std::to_string(c + 1) + "-" + std::to_string(number);
            const zip_int64_t index =
                zip_file_add(archive, name.c_str(), zip_source_function(archive, readChunk, chunk), 0);
            zip_set_file_compression(archive, index, ZIP_CM_STORE, 0);
        }
    }
    if (zip_close(archive) != 0) std::fprintf(stderr, "cannot write %s\n", path.c_str());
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

void openAndSummarise(benchmark::State& state, const std::string& path)
{
    long growth = 0;
    double passSeconds = 0.0;
    double cpu = 0.0;
    uint64_t scans = 0;
    for (auto _ : state) {
        // Resets the peak of the resident memory to what it is now.
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = statusKilobytes("VmRSS:");
        const double cpuBefore = cpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        OpenedRecording recording(path);
        recording.summarise();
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
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
