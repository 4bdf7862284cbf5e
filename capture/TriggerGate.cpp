// The recorder's trigger: the edge finder over the source channel of each block, and a
// ring of the scans before it.
#include "capture/TriggerGate.h"

#include <algorithm>
#include <cstring>

TriggerGate::TriggerGate(const RecordTrigger& trigger) : trigger_(trigger), finder_(trigger.edge) {}

std::optional<int32_t> TriggerGate::look(const BlockView& block, ScanSink& sink, bool& failed)
{
    if (fired_ || block.scans <= 0) return std::nullopt;
    if (channels_ != block.channels) {
        // The first block sizes the ring; every block of a capture has the same channels.
        channels_ = block.channels;
        kept_.assign(static_cast<size_t>(trigger_.preTriggerScans) * channels_, 0);
        held_ = 0;
        next_ = 0;
    }
    if (trigger_.channel >= block.channels) {
        keep(block.samples, block.scans);
        return std::nullopt;
    }
    const StridedCodes source{block.samples + trigger_.channel, static_cast<size_t>(block.channels),
                              static_cast<size_t>(block.scans)};
    const int64_t pre = trigger_.preTriggerScans;
    size_t from = 0;
    while (const auto edge = finder_.next(source, from)) {
        const auto scan = static_cast<int64_t>(edge->scan);
        if (held_ + scan < pre) {
            from = edge->scan + 1;
            continue;
        }
        // The pre-trigger: the newest scans kept, then this block's scans before the edge.
        const int64_t fromBlock = std::min(scan, pre);
        const BlockView before{block.samples + (scan - fromBlock) * block.channels, block.channels,
                               static_cast<int32_t>(fromBlock)};
        if (!writeKept(pre - fromBlock, sink) || (fromBlock > 0 && !sink.write(before))) {
            failed = true;
        }
        fired_ = true;
        kept_ = {};
        return static_cast<int32_t>(scan);
    }
    keep(block.samples, block.scans);
    return std::nullopt;
}

void TriggerGate::gap()
{
    finder_.disarm();
    held_ = 0;
    next_ = 0;
}

void TriggerGate::keep(const int16_t* scans, int64_t count)
{
    const int64_t pre = trigger_.preTriggerScans;
    if (pre == 0) return;
    // Only the last `pre` of them can ever be written.
    if (count > pre) {
        scans += (count - pre) * channels_;
        count = pre;
    }
    while (count > 0) {
        const int64_t piece = std::min(count, pre - next_);
        std::memcpy(kept_.data() + next_ * channels_, scans,
                    static_cast<size_t>(piece * channels_) * sizeof(int16_t));
        scans += piece * channels_;
        count -= piece;
        next_ = (next_ + piece) % pre;
        held_ = std::min(pre, held_ + piece);
    }
}

bool TriggerGate::writeKept(int64_t count, ScanSink& sink)
{
    // The newest `count` scans of the ring, in up to two pieces across its end.
    if (count == 0) return true;
    const int64_t pre = trigger_.preTriggerScans;
    int64_t first = ((next_ - count) % pre + pre) % pre;
    while (count > 0) {
        const int64_t piece = std::min(count, pre - first);
        if (!sink.write(BlockView{kept_.data() + first * channels_, channels_, static_cast<int32_t>(piece)})) {
            return false;
        }
        count -= piece;
        first = (first + piece) % pre;
    }
    return true;
}
