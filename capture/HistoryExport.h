// Exporting from the waveform window: a stretch of the window's history of every channel
// handed to a ScanSink (a Recording) as blocks laid out as the card writes them, so that
// the recorder's own writers make the file. Plain C++, no toolkit.
#pragma once

#include "capture/Recording.h"
#include "waveform/ScanHistory.h"

#include <cstdint>

// The stretch of the history an export takes: scans `first` up to `first + count`,
// clipped to those the history holds, which follow one another with none lost between.
struct HistoryStretch {
    int64_t first = 0;
    int64_t end = 0;
    int64_t scans() const { return end - first; }
};
HistoryStretch heldStretch(const ScanHistory& history, int64_t first, int64_t count);

// Hands the stretch to `sink`, every channel the history holds, in blocks of
// `scansPerBlock` scans. False when the sink refused a block: its file failed.
bool writeHistory(const ScanHistory& history, const HistoryStretch& stretch, ScanSink& sink,
                  int32_t scansPerBlock = DllDef::BlockScans);
