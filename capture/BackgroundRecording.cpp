// The recording's writing thread: blocks in the order given, the file kept durable
// while blocks wait, and the end once every queued block is written.
#include "capture/BackgroundRecording.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <numeric>

namespace {

// While no block comes the writing thread still looks in this often, so that the
// recording hands what it holds to the file within its second.
constexpr std::chrono::milliseconds IdleLook{250};
// How long the writing thread lets a tick finish before it writes what the tick gave.
constexpr std::chrono::milliseconds Settle{30};
// How far below the window's thread the writing thread runs (the nice value's step).
constexpr int WriterNice = 10;
// Buffers kept for blocks to come: more than a tick's worth.
constexpr size_t MostSpare = 64;

}  // namespace

std::unique_ptr<BackgroundRecording> BackgroundRecording::open(RecordingSetup setup, std::string& error,
                                                               int64_t mostQueuedScans)
{
    // The writer is given blocks of the chosen channels alone, channel k of the file in
    // word k of each scan; the columns keep their names.
    std::vector<int32_t> channels = setup.columns.channels;
    std::iota(setup.columns.channels.begin(), setup.columns.channels.end(), 0);
    std::unique_ptr<Recording> recording = Recording::open(std::move(setup), error);
    if (!recording) return nullptr;
    return std::unique_ptr<BackgroundRecording>(
        new BackgroundRecording(std::move(recording), std::move(channels), mostQueuedScans));
}

BackgroundRecording::BackgroundRecording(std::unique_ptr<Recording> recording, std::vector<int32_t> channels,
                                         int64_t mostQueuedScans)
    : recording_(std::move(recording)), channels_(std::move(channels)), mostQueuedScans_(mostQueuedScans)
{
    writer_ = std::thread([this] { run(); });
}

BackgroundRecording::~BackgroundRecording()
{
    finish();
}

bool BackgroundRecording::write(const BlockView& block)
{
    if (failed()) return false;
    {
        const std::lock_guard lock(mutex_);
        if (queuedScans_ + block.scans > mostQueuedScans_) {
            // The file is that far behind: this block's scans are lost, their time kept.
            ++blocksDropped_;
            queue_.push_back(Item{{}, 0, block.scans});
            wanted_.notify_one();
            return true;
        }
    }
    Item item;
    item.scans = block.scans;
    {
        // A buffer the writing thread is done with, so that a recording allocates
        // nothing once under way: no allocation on one thread freed on the other.
        const std::lock_guard lock(mutex_);
        if (!spare_.empty()) {
            item.words = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    const size_t width = channels_.size();
    item.words.resize(width * static_cast<size_t>(block.scans));
    for (int32_t s = 0; s < block.scans; ++s) {
        const int16_t* scan = block.samples + static_cast<ptrdiff_t>(s) * block.channels;
        int16_t* to = item.words.data() + width * static_cast<size_t>(s);
        for (size_t k = 0; k < width; ++k) to[k] = scan[channels_[k]];
    }
    push(std::move(item));
    return true;
}

int64_t BackgroundRecording::queuedScans() const
{
    const std::lock_guard lock(mutex_);
    return queuedScans_;
}

bool BackgroundRecording::lose(int64_t scans)
{
    if (failed()) return false;
    if (scans > 0) push(Item{{}, 0, scans});
    return true;
}

void BackgroundRecording::push(Item item)
{
    const std::lock_guard lock(mutex_);
    queuedScans_ += item.scans;
    queue_.push_back(std::move(item));
    // The writing thread empties the whole queue before it waits again: only the first
    // block of a tick needs to wake it.
    if (queue_.size() == 1) wanted_.notify_one();
}

void BackgroundRecording::run()
{
    // Below the thread that takes the blocks and draws: on a busy machine the file is
    // written in the time the window leaves, not in the middle of its tick. A few
    // tenths of a millisecond a tick are all it needs, which a niced thread still gets.
    setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), WriterNice);
    std::unique_lock lock(mutex_);
    while (true) {
        wanted_.wait_for(lock, IdleLook, [this] { return ending_ || !queue_.empty(); });
        if (queue_.empty()) {
            if (ending_) return;
            lock.unlock();
            if (!recording_->tick()) failed_ = true;
            lock.lock();
            continue;
        }
        // A tick hands over its blocks at once, then draws: they are written once it
        // has, not beside it.
        wanted_.wait_for(lock, Settle, [this] { return ending_; });
        while (!queue_.empty()) {
            Item item = std::move(queue_.front());
            queue_.pop_front();
            queuedScans_ -= item.scans;
            lock.unlock();
            // Only this thread calls the recording until it has ended.
            const bool written =
                item.scans > 0 ? recording_->write(BlockView{item.words.data(),
                                                             static_cast<int32_t>(channels_.size()), item.scans})
                               : recording_->lose(item.lost);
            if (!written) failed_ = true;
            lock.lock();
            if (item.scans > 0 && spare_.size() < MostSpare) spare_.push_back(std::move(item.words));
            if (failed_) {
                queue_.clear();
                queuedScans_ = 0;
            }
        }
    }
}

RecordingEnd BackgroundRecording::finish()
{
    if (writer_.joinable()) {
        {
            const std::lock_guard lock(mutex_);
            ending_ = true;
            wanted_.notify_one();
        }
        writer_.join();
        end_ = std::make_unique<RecordingEnd>(recording_->finish());
    }
    return end_ ? *end_ : RecordingEnd{};
}
