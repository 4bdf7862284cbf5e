// The recording window, offscreen at 1920 x 1080 (its plot about 1400 columns wide), on a
// recording of 32 channels at 20 000 scans a second, every channel shown:
// - Redraw/step: one redraw at each span, from single scans (step 0) to the whole file,
//   the repaint and the request of the readings included, each a screen on from the
//   last: what the user waits for before the window answers again;
// - ReadingsFilled/step: the same, until the table holds the screen's readings, measured
//   off the window's thread;
// - PanOneScreen: the finest span moved one screen on, and painted;
// - FirstPicture/cached: from open() until the plot holds a picture of the file, while
//   the pass goes on (0), or from the summary the last opening left in the cache (1);
// - Memory: the process's peak resident memory (VmHWM) after all of the above.
// The recording is a session as the recorder writes it (stored chunks of 131 072
// samples), or with QAL_BENCH_RECORDING_FORMAT=csv the recorder's CSV of the same scans;
// with QAL_BENCH_RECORDING_LOSSY=1 a recording that lost 50 scans of every 500 (4800
// lost stretches in 120 s: NaN in every channel of a session, a jump in a CSV's time);
// QAL_BENCH_RECORDING_SECONDS sets its length, 120 s unless given. QAL_RECORDING_FILE
// opens that file instead. The summaries go to a cache folder of the benchmark's own,
// removed at its end, unless XDG_CACHE_HOME is set.
#include "bench/GeneratedSession.h"
#include "ui/FrmRecording.h"
#include "ui/RecordingPlot.h"

#include <QApplication>

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using generated::Channels;
using generated::ScansPerSecond;

// A square of 50 scans' period, its height the channel's, and noise: every zoom has edges.
float sampleOf(int c, int64_t s)
{
    const auto noise = static_cast<float>((s * 2654435761u + c * 40503u) % 1000) * 1e-5f;
    return ((s / 25) % 2 == 0 ? 1.0f : -1.0f) * (c + 1) / 10.0f + noise;
}

// A lossy recording's lost stretches: the last 50 scans of every 500.
constexpr int64_t LossEvery = 500;
constexpr int64_t LostScans = 50;

bool lossyWanted()
{
    const char* lossy = std::getenv("QAL_BENCH_RECORDING_LOSSY");
    return lossy != nullptr && std::string(lossy) == "1";
}

bool lost(int64_t s) { return lossyWanted() && s % LossEvery >= LossEvery - LostScans; }

float lossySampleOf(int c, int64_t s) { return lost(s) ? std::nanf("") : sampleOf(c, s); }

int64_t fileSeconds()
{
    const char* text = std::getenv("QAL_BENCH_RECORDING_SECONDS");
    return text != nullptr && std::atoll(text) > 0 ? std::atoll(text) : 120;
}

bool csvWanted()
{
    const char* format = std::getenv("QAL_BENCH_RECORDING_FORMAT");
    return format != nullptr && std::string(format) == "csv";
}

void writeSession(const std::string& path)
{
    generated::writeSession(path, fileSeconds() * ScansPerSecond, lossyWanted() ? lossySampleOf : sampleOf);
}

// The recorder's CSV: a time column, then one column of volts a channel.
void writeCsv(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) return;
    std::fputs("time (s)", file);
    for (int c = 0; c < Channels; ++c) std::fprintf(file, ",CH%d (V)", c);
    std::fputc('\n', file);
    const int64_t scans = fileSeconds() * ScansPerSecond;
    for (int64_t s = 0; s < scans; ++s) {
        if (lost(s)) continue;  // the time column jumps over them
        std::fprintf(file, "%.6f", static_cast<double>(s) / ScansPerSecond);
        for (int c = 0; c < Channels; ++c) std::fprintf(file, ",%.6f", sampleOf(c, s));
        std::fputc('\n', file);
    }
    std::fclose(file);
}

// The recording, made once by a child process and removed at the end; or the one named.
struct Recording {
    std::string path;
    bool made = false;
    Recording()
    {
        if (const char* given = std::getenv("QAL_RECORDING_FILE"); given != nullptr && given[0] != '\0') {
            path = given;
            return;
        }
        made = true;
        path = (std::filesystem::temp_directory_path() /
                ("qal-bench-recording-window-" + std::to_string(fileSeconds()) + (lossyWanted() ? "s-lossy" : "s") +
                 (csvWanted() ? ".csv" : ".sr")))
                   .string();
        const pid_t child = fork();
        if (child != 0) {
            int status = 0;
            waitpid(child, &status, 0);
            return;
        }
        csvWanted() ? writeCsv(path) : writeSession(path);
        _exit(0);
    }
    ~Recording()
    {
        if (made) std::filesystem::remove(path);
    }
};

Recording& session()
{
    static Recording made;
    return made;
}

// The summaries' cache, a folder of the benchmark's own unless one is set.
std::string cacheFolder;

void useCacheFolder(const std::string& folder)
{
    std::filesystem::create_directories(folder);
    setenv("XDG_CACHE_HOME", folder.c_str(), 1);
}

// The window on the session, its pass done, at a screen's usual size; ended before the
// application is.
std::unique_ptr<FrmRecording> window;

FrmRecording& openWindow()
{
    if (!window) {
        window = std::make_unique<FrmRecording>();
        window->resize(1920, 1080);
        window->show();
        window->open(QString::fromStdString(session().path));
        while (window->passing()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QCoreApplication::processEvents();
    }
    return *window;
}

void redrawSteps(benchmark::State& state, bool untilFilled)
{
    FrmRecording& window = openWindow();
    const int steps = static_cast<int>(window.view()->spans().size());
    const int step = std::min(static_cast<int>(state.range(0)), steps - 1);
    window.setSpanStep(step);
    // From a quarter into the file, each redraw a screen further on, so that each one
    // reads what it shows anew; back the other way from the file's end.
    window.goToEnd(false);
    window.pan(static_cast<int64_t>(window.view()->fileScans() / 4));
    int64_t direction = 1;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const uint64_t before = window.view()->firstScan();
        window.setSpanStep(step);
        window.pan(direction * static_cast<int64_t>(window.view()->viewScans()));
        if (window.view()->firstScan() == before) {
            direction = -direction;
            window.pan(direction * static_cast<int64_t>(window.view()->viewScans()));
        }
        window.plot()->repaint();
        if (untilFilled) {
            while (window.measuring()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        // The readings of this screen come before the next step, as between a user's acts.
        while (window.measuring()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    state.SetLabel(std::to_string(window.view()->span()) + " s a screen");
    state.counters["columns"] = window.plot()->columns();
}

void Redraw(benchmark::State& state) { redrawSteps(state, false); }
BENCHMARK(Redraw)->DenseRange(0, 24)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void ReadingsFilled(benchmark::State& state) { redrawSteps(state, true); }
BENCHMARK(ReadingsFilled)->DenseRange(0, 24)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void PanOneScreen(benchmark::State& state)
{
    FrmRecording& window = openWindow();
    window.setSpanStep(0);
    window.goToEnd(false);
    window.pan(static_cast<int64_t>(window.view()->fileScans() / 3));
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        window.pan(static_cast<int64_t>(window.view()->viewScans()));
        window.plot()->repaint();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}
BENCHMARK(PanOneScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

void FirstPicture(benchmark::State& state)
{
    session();
    const bool cached = state.range(0) != 0;
    int run = 0;
    for (auto _ : state) {
        // A cache folder with no summary of the file in it, or the one the last
        // opening filled.
        if (!cached && !cacheFolder.empty()) useCacheFolder(cacheFolder + "/first-" + std::to_string(run++));
        FrmRecording window;
        window.resize(1920, 1080);
        window.show();
        QCoreApplication::processEvents();
        const auto start = std::chrono::steady_clock::now();
        window.open(QString::fromStdString(session().path));
        const auto drawn = [&window] {
            for (const auto& trace : window.plot()->picture().traces) {
                for (const MinMax& column : trace.columns) {
                    if (!column.empty()) return true;
                }
            }
            return false;
        };
        while (!drawn() && window.passing()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        window.plot()->repaint();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        state.PauseTiming();
        // The pass ended before the next opening, so that one opening runs at a time.
        while (window.passing()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        state.ResumeTiming();
    }
    if (!cacheFolder.empty()) useCacheFolder(cacheFolder + "/main");
}
BENCHMARK(FirstPicture)->ArgName("cached")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The most resident memory the process has held, in MB, from /proc/self/status.
double peakResidentMegabytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    }
    return 0.0;
}

void Memory(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(peakResidentMegabytes());
    state.counters["peak_rss_MB"] = peakResidentMegabytes();
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(session().path)) / 1e6;
}
BENCHMARK(Memory)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("XDG_CACHE_HOME")) {
        char folder[] = "/tmp/qal-bench-cache-XXXXXX";
        if (mkdtemp(folder) != nullptr) cacheFolder = folder;
        if (!cacheFolder.empty()) useCacheFolder(cacheFolder + "/main");
    }
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    window.reset();
    benchmark::Shutdown();
    if (!cacheFolder.empty()) std::filesystem::remove_all(cacheFolder);
    return 0;
}
