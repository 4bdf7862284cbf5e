// A recording the simulated card replays: a file of scans read front to back, a piece at
// a time, so that memory stays the same for a file of any length. Card side of the
// boundary; the formats are CsvReplayFile (the recorder's CSV) and SessionReplayFile
// (sigrok sessions).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// A file that cannot be replayed, or that failed while it was read, with a message
// that names the file and what is wrong, e.g. "run.sr: no analog channel".
class ReplayFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a value of one channel of the file stands for.
enum class ValueUnit {
    Volts,  // turned into the code of that voltage by the card's resolution and span
    Code,   // taken as the converter code itself (a CSV written with --codes)
};

// What a recording holds, known once it is opened.
struct ReplayFileInfo {
    std::string format;                     // "CSV" or "sigrok session", for messages
    std::vector<std::string> channelNames;  // as the file names them, in the file's order
    std::vector<ValueUnit> units;           // one per channel
    std::optional<double> scansPerSecond;   // the file's own rate, when it gives one
    uint64_t scans = 0;                     // every scan, the gaps the file marks included
    double firstSeconds = 0.0;              // the file's time of its first scan: a triggered
                                            // CSV's is negative, its trigger at 0
};

class ReplayFile {
public:
    // The most channels a file may have: the program's 32.
    static constexpr size_t MaxChannels = 32;
    // The highest rate a file may state, far above any card's: 10^12 scans a second.
    static constexpr double MaxScansPerSecond = 1e12;

    virtual ~ReplayFile() = default;

    const ReplayFileInfo& info() const { return info_; }
    size_t channelCount() const { return info_.channelNames.size(); }

    // Reads the next `count` scans into values[0 .. count * channelCount() - 1], scan
    // after scan, channels in the file's order; NaN marks a gap (no value). Fewer than
    // `count` only at the end of the file. Throws ReplayFileError when the file fails.
    virtual uint64_t read(float* values, uint64_t count) = 0;
    // The next read starts at this scan, 0 to scans - 1.
    virtual void seek(uint64_t scan) = 0;
    // A second reader of the same file, sharing what opening it found, that another
    // thread may read a stretch of its own with; none where the format gains nothing.
    virtual std::unique_ptr<ReplayFile> anotherReader() const { return nullptr; }

protected:
    explicit ReplayFile(std::string path) : path_(std::move(path)) {}
    // Throws ReplayFileError with the file's name in front of the reason.
    [[noreturn]] void fail(const std::string& reason) const
    {
        throw ReplayFileError(path_ + ": " + reason);
    }

    std::string path_;
    ReplayFileInfo info_;
};

// Opens a recording and checks what can be checked without reading every sample: a
// ZIP archive is read as a sigrok session, anything else as the recorder's CSV.
// Throws ReplayFileError when it cannot be replayed, at once for what is not a regular
// file (a FIFO is never waited on).
std::unique_ptr<ReplayFile> openReplayFile(const std::string& path);
