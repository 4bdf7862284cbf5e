// Record in the waveform window: the rules, the tick's blocks handed to the file's thread,
// and the counts kept true when a stalled file drops blocks.
#include "capture/WindowRecording.h"

std::string WindowRecording::refusal(const DllDef::ModuleState& module, const DllDef::WindowState& window,
                                     const std::vector<int32_t>& channels)
{
    if (module.RingBuf.empty() || module.StartArg5 <= 0) return "采集尚未开始";
    if (window.CodeSpan == 0) return "卡的精度未知，码值没有电压";
    if (channels.empty()) return "没有显示的通道";
    return {};
}

std::unique_ptr<WindowRecording> WindowRecording::open(RecordingSetup setup, const DllDef::ModuleState& module,
                                                       const DllDef::WindowState& window, std::string& error,
                                                       std::optional<int64_t> mostQueuedScans)
{
    const int64_t mostQueued = mostQueuedScans.value_or(QueuedSeconds * setup.scansPerSecond);
    // Written on a thread of its own: the window's ticks only hand the blocks over.
    std::unique_ptr<BackgroundRecording> file = BackgroundRecording::open(std::move(setup), error, mostQueued);
    if (!file) return nullptr;
    return std::unique_ptr<WindowRecording>(new WindowRecording(std::move(file), module, window));
}

WindowRecording::WindowRecording(std::unique_ptr<BackgroundRecording> file, const DllDef::ModuleState& module,
                                 const DllDef::WindowState& window)
    : file_(std::move(file)), ticks_(std::make_unique<TickRecording>(*file_, module, window))
{
}

WindowRecording::Tick WindowRecording::blocksTaken(const DllDef::ModuleState& module,
                                                   const DllDef::WindowState& window, std::optional<Time> now)
{
    if (!ticks_->followsRing(module)) return Tick::RingReplaced;
    const bool written = ticks_->blocksTaken(module, window, now);
    return written && !file_->failed() ? Tick::Recording : Tick::Failed;
}

WindowRecording::Tick WindowRecording::take(const TickBlocks& blocks, const DllDef::ModuleState& module,
                                            std::optional<Time> now)
{
    if (blocks.newRing || !ticks_->followsRing(module)) return Tick::RingReplaced;
    const bool written = ticks_->take(blocks, module, now);
    return written && !file_->failed() ? Tick::Recording : Tick::Failed;
}

RecordingEnd WindowRecording::finish()
{
    if (!end_) end_ = std::make_unique<RecordingEnd>(file_->finish());
    return *end_;
}
