// One recording to one path, with the recorder's rules, for any front end: the
// command-line recorder uses it, and so can the waveform window. A regular file is
// written as NAME.part and renamed over NAME when finished; the scans lost between
// blocks keep the time true; scans reach the file within a second and are synced to
// the disk every few seconds; after a write error, what was written is kept, ended at
// its last whole record. Every error is a message for the user; nothing is thrown.
// Plain C++, no toolkit; not thread-safe: one thread calls it.
#pragma once

#include "acquisition/ChannelValues.h"
#include "capture/CaptureColumns.h"
#include "capture/CaptureFormat.h"
#include "capture/CaptureWriter.h"
#include "capture/OutputFile.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Where a capture's scans go: a Recording, or a test's own stand-in.
class ScanSink {
public:
    virtual ~ScanSink() = default;
    // Appends every scan of the block. False when the file failed: the recording is
    // then over, its data kept, and every later call does nothing.
    virtual bool write(const BlockView& block) = 0;
    // Counts `scans` scans lost before the next block (time keeps running). False as
    // for write.
    virtual bool lose(int64_t scans) = 0;
    // Called on every poll, with or without blocks: hands the scans held in memory to
    // the file once their second is up, so a slow rate loses no more to a crash. False
    // as for write.
    virtual bool tick() { return true; }
};

struct RecordingSetup {
    std::string path;        // the file; "-" is standard output
    CaptureFormat format = CaptureFormat::Csv;
    CaptureColumns columns;  // channels, names, volts or codes
    std::vector<float> values;  // each code's value (codeValues)
    int32_t scansPerSecond = DllDef::DefaultScanRate;
    // The number of the first scan written: its time is firstScan / scansPerSecond.
    // 0 for a recording that starts at its first scan; negative to put time 0 later.
    int64_t firstScan = 0;
    // Scans held in memory reach the file at least this often, and the file is made
    // durable (fdatasync, on a thread of its own) at least this often.
    std::chrono::milliseconds flushPeriod{1000};
    std::chrono::milliseconds syncPeriod{5000};
    // Asked when a signal interrupts a blocked open or write of a FIFO or pipe: true
    // gives up waiting. Empty: such a wait goes on.
    std::function<bool()> stopRequested;
    // A regular file at `path`: replaced when finished, or refused at open.
    ExistingFile existing = ExistingFile::Replace;
    // A copy of scans the program still holds (an export from the window): after a write
    // error its NAME.part is removed and NAME left as it was, since the scans can be
    // written again and a part of them is worth less than the file the user had.
    bool copyOfHeldScans = false;
};

// What a recording ends with, for the user.
struct RecordingEnd {
    bool failed = false;       // a write error (or an interrupted blocked write) ended it
    bool whole = false;        // the file reads as it is; at `path`
    int64_t scans = 0;         // the scans the file holds, lost ones not counted
    std::string path;          // where the data is: NAME, or NAME.part left to repair
    std::string message;       // empty when all went well; else sentences to show
};

class Recording final : public ScanSink {
public:
    // Opens the file as OutputFile does and writes the head of the format (the CSV
    // header line, the session's version and metadata). Nothing on error, with the
    // message in `error`: NAME is then exactly as it was, and no NAME.part is left.
    static std::unique_ptr<Recording> open(RecordingSetup setup, std::string& error);
    // Finishes the recording if it was not finished, keeping its data.
    ~Recording() override;

    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    bool write(const BlockView& block) override;
    bool lose(int64_t scans) override;
    bool tick() override;
    // Ends the file whole and gives it its name. After a write error, tells what the
    // file holds and where. Called once; later calls give the same answer.
    RecordingEnd finish();
    // For a recording that never began (the card refused to start): removes the
    // NAME.part it made when it holds no scan; one that holds scans is finished instead.
    RecordingEnd discard();

    bool failed() const { return failed_; }
    // The first error, one line ("cannot write run.csv.part: No space left on device").
    const std::string& error() const { return error_; }
    // Scans handed in so far, lost ones not counted.
    int64_t scans() const { return scans_; }
    // The file's name as the user gave it ("standard output" for "-").
    const std::string& name() const { return name_; }

private:
    using Clock = std::chrono::steady_clock;

    Recording(RecordingSetup setup, std::unique_ptr<OutputFile> file);
    // Flushes and syncs when their periods are up.
    void keepDurable();
    // Takes a write error: keeps what the file holds, ended whole if it can be.
    void fail(const WriteError& error);
    RecordingEnd endAfterFailure();

    RecordingSetup setup_;
    std::unique_ptr<OutputFile> file_;
    std::string name_;
    std::unique_ptr<CaptureWriter> writer_;
    Clock::time_point lastFlush_;
    Clock::time_point lastSync_;
    int64_t scans_ = 0;
    bool failed_ = false;
    bool interrupted_ = false;
    bool salvagedWhole_ = false;
    std::string error_;
    std::optional<RecordingEnd> end_;
};

// A count with its noun, singular for one: "1 block", "2 blocks".
std::string countOf(int64_t count, const char* singular, const char* plural);
