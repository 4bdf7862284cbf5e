// Record in the waveform window, without the window: the refusal rules, the pair of the
// tick's reading of the ring and the file's own thread, and the counts the window shows.
// Plain C++, no toolkit; it reads the ring the tick has filled and calls nothing on the card.
#pragma once

#include "capture/BackgroundRecording.h"
#include "capture/Recording.h"
#include "capture/TickRecording.h"
#include "driver/DllDef.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class WindowRecording {
public:
    // The file may fall this far behind (a stalled disk) before blocks are counted lost.
    static constexpr int64_t QueuedSeconds = 10;

    // Why a recording of `channels` cannot begin now, in the window's words; empty when
    // it can: the acquisition not started, the card's scale unknown, no channel shown.
    static std::string refusal(const DllDef::ModuleState& module, const DllDef::WindowState& window,
                               const std::vector<int32_t>& channels);

    // Opens `setup`'s file (nothing at its path touched on an error, which is then in
    // `error`) and records from the next tick on. At most `mostQueuedScans` scans wait
    // for the file's thread; QueuedSeconds of them when none is given.
    static std::unique_ptr<WindowRecording> open(RecordingSetup setup, const DllDef::ModuleState& module,
                                                 const DllDef::WindowState& window, std::string& error,
                                                 std::optional<int64_t> mostQueuedScans = std::nullopt);

    // What a tick left the recording with.
    enum class Tick { Recording, Failed, RingReplaced };
    // Call after every tick that took blocks, when nothing else reads the ring, with the
    // tick's time: blocks the card dropped while the ticks stalled (a window held by a
    // slow export, a stopped process) are told by it and counted lost, their time kept.
    using Time = std::chrono::steady_clock::time_point;
    Tick blocksTaken(const DllDef::ModuleState& module, const DllDef::WindowState& window,
                     std::optional<Time> now = std::nullopt);
    // The blocks a tick added, as a TickReader shared with the window's history read them.
    Tick take(const TickBlocks& blocks, const DllDef::ModuleState& module, std::optional<Time> now = std::nullopt);
    // False once a start has sized the ring anew: the acquisition followed has ended.
    bool followsRing(const DllDef::ModuleState& module) const { return ticks_->followsRing(module); }
    // The file's thread met an error: the recording is over, its data kept.
    bool failed() const { return file_->failed(); }

    // Blocks the file holds, and blocks lost on the way: dropped by the card during a
    // stall, overwritten in the ring before a tick read them, or dropped by a file too
    // far behind. Written plus lost is every block the card made since the recording
    // began, as far as the time tells; a dropped block is never counted written.
    int64_t blocksWritten() const { return ticks_->blocksWritten() - file_->blocksDropped(); }
    int64_t blocksLost() const { return ticks_->blocksLost() + file_->blocksDropped(); }
    // Scans handed to the file's thread and not yet taken up by it.
    int64_t scansWaiting() const { return file_->queuedScans(); }

    // Ends the file whole and gives it its name; once.
    RecordingEnd finish();

private:
    explicit WindowRecording(std::unique_ptr<BackgroundRecording> file, const DllDef::ModuleState& module,
                             const DllDef::WindowState& window);

    std::unique_ptr<BackgroundRecording> file_;
    std::unique_ptr<TickRecording> ticks_;  // reads into file_
    std::unique_ptr<RecordingEnd> end_;
};
