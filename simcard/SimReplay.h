// The simulated card replaying a recording: block after block of the file's scans,
// file channels on card channels in order, values turned into codes. Card side; the
// card model asks it for blocks in place of its own signals.
#pragma once

#include "simcard/ReplayFile.h"
#include "simcard/SimSettings.h"
#include "simcard/SimSignals.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class SimReplay {
public:
    // Opens the file and says in one line on stderr what it holds, or why it cannot be
    // replayed (ready() is then false). codeCount: the codes of the card's resolution.
    SimReplay(const std::string& path, ReplayEnd end, int32_t codeCount);

    bool ready() const { return file_ != nullptr; }

    // A start: the next block is the file's first. When the asked rate is not the
    // file's, the file is resampled to it, and says so; it says too when file channels
    // are not replayed.
    void start(const BlockShape& shape);
    // The blocks a start can finish: every one when looping, the file's whole blocks
    // when stopping at the end.
    uint64_t blockLimit(const BlockShape& shape) const;
    // Writes block blockNumber (1 is the first after the start) to
    // samples[0 .. channelCount * scansPerBlock - 1]. False, with samples untouched
    // and the reason on stderr, when the file fails.
    bool produceBlock(const BlockShape& shape, uint64_t blockNumber, int16_t* samples);
    // The end of a run: the clipped values and gaps met so far are told, if not yet.
    void stop();

    // The file's scans the last block produced, "scans 900 to 199 of run.csv, round its
    // end", for the trace.
    std::string lastBlockNote(const BlockShape& shape) const;

private:
    // Reads the scans of one block into staging_, or throws ReplayFileError.
    void readBlock(const BlockShape& shape, uint64_t blockNumber);
    void convertScans(const BlockShape& shape, uint64_t scans, int16_t* samples);
    // After the last scan of the file: back to its first one when looping.
    void atEndOfFile();
    void reportCounts(const char* scope);
    // The file's scan at the time of a scan replayed, resampled or not, for messages.
    uint64_t fileScanOf(uint64_t scan) const;

    std::string path_;
    ReplayEnd end_;
    int32_t codeCount_;
    std::unique_ptr<ReplayFile> file_;
    // The file at the asked rate, when it was recorded at another one.
    std::unique_ptr<ReplayFile> resampled_;
    ReplayFile* replayed_ = nullptr;  // what blocks are read from: the file or resampled_

    uint64_t position_ = 0;         // the file's scan the next read gives
    uint64_t lastBlockStart_ = 0;   // the file's scan the last block began at
    std::vector<float> values_;     // a piece of the file's scans, as read
    std::vector<int16_t> staging_;  // a whole block, before it goes to the caller

    // Clipped values and gaps, counted over the scans replayed, told once.
    uint64_t clipped_ = 0;
    uint64_t gaps_ = 0;
    uint64_t scansReplayed_ = 0;
    bool countsTold_ = false;
};
