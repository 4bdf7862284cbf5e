// A Recording fed from a thread of its own, so that formatting and writing never hold up
// the thread that takes the blocks: the waveform window's, which also draws. Each block
// is copied, its chosen channels only, into a queue the writing thread empties; should
// the file fall behind by more than a set stretch (a stalled disk), later blocks are
// counted as lost instead, and the file keeps their time. Plain C++, no toolkit.
#pragma once

#include "capture/Recording.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class BackgroundRecording final : public ScanSink {
public:
    // Opens the recording as Recording::open does, on the calling thread, so an error is
    // known at once (nothing at the path touched then). At most `mostQueuedScans` scans
    // wait for the writing thread.
    static std::unique_ptr<BackgroundRecording> open(RecordingSetup setup, std::string& error,
                                                     int64_t mostQueuedScans);
    // Finishes the recording if it was not finished, keeping its data.
    ~BackgroundRecording() override;

    BackgroundRecording(const BackgroundRecording&) = delete;
    BackgroundRecording& operator=(const BackgroundRecording&) = delete;

    // Queues a copy of the block; true unless the file has failed. A block that finds
    // the queue full is counted as lost scans.
    bool write(const BlockView& block) override;
    bool lose(int64_t scans) override;
    bool tick() override { return !failed(); }

    // Waits for the queue to be written, then ends the file as Recording::finish does.
    // Called once; later calls give the same answer.
    RecordingEnd finish();

    // The writing thread met an error: the recording is over, its data kept.
    bool failed() const { return failed_.load(); }
    // Blocks handed in that found the queue full, and were counted as lost.
    int64_t blocksDropped() const { return blocksDropped_; }
    // Scans handed in that the writing thread has not taken up yet.
    int64_t queuedScans() const;

private:
    // One piece of work: a block of the chosen channels, or scans lost before the next.
    struct Item {
        std::vector<int16_t> words;  // scan after scan, the chosen channels only
        int32_t scans = 0;
        int64_t lost = 0;
    };

    BackgroundRecording(std::unique_ptr<Recording> recording, std::vector<int32_t> channels,
                        int64_t mostQueuedScans);
    void run();
    void push(Item item);

    std::unique_ptr<Recording> recording_;
    std::vector<int32_t> channels_;  // card channels to copy, in the file's order
    int64_t mostQueuedScans_;
    int64_t blocksDropped_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable wanted_;
    std::deque<Item> queue_;
    std::vector<std::vector<int16_t>> spare_;  // buffers written, to be filled again
    int64_t queuedScans_ = 0;
    bool ending_ = false;
    std::atomic<bool> failed_{false};
    std::unique_ptr<RecordingEnd> end_;
    std::thread writer_;  // started last, ended by finish()
};
