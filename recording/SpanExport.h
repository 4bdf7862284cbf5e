// Exporting a span of an opened recording: its scans copied chunk by chunk, the memory the
// same for a span of any length, into a CSV or a sigrok session made by the recorder's own
// writers, with the recorder's rules for what stands at the path. Toolkit-free.
#pragma once

#include "capture/CaptureFormat.h"
#include "capture/OutputFile.h"
#include "recording/OpenedRecording.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct SpanExport {
    std::string path;                    // the file to write
    CaptureFormat format = CaptureFormat::Csv;
    std::vector<size_t> channels;        // the file's channels written, in this order
    uint64_t firstScan = 0;              // the span, clipped to the file's end
    uint64_t scans = 0;
    // A regular file at `path`: replaced once the export is whole (the user was asked),
    // or kept and the export refused.
    ExistingFile existing = ExistingFile::Replace;
    // Asked when a signal interrupts a blocked open or write of a FIFO: true gives up.
    std::function<bool()> stopRequested;
};

struct SpanExportEnd {
    bool written = false;    // the file is whole at `path`
    bool cancelled = false;  // the caller said stop: nothing was written
    uint64_t scans = 0;      // the scans in the file, gaps included
    std::string message;     // why nothing was written: one sentence naming the file
};

// Scans read from the file at a time: 8 MB for 32 channels. A CSV is found again from its
// line index for every chunk, which costs less the longer the chunk.
inline constexpr uint64_t ExportChunkScans = 65536;

// Writes the span to span.path as NAME.part, renamed over NAME once whole. The file keeps
// the recording's channel names, units, rate and time: a CSV's time column is the file's
// own (a triggered recording's trigger stays at 0), a gap is a jump in it; a session,
// which has no time origin, starts at the span's first scan, a gap NaN in every channel.
// A CSV holds the span's first and last scans as lines even in a gap, so it spans the
// screen exactly. `goOn(done, total)` is asked after every chunk; false stops the export.
// On a stop, a failed read or write, nothing is left: the NAME.part made here is removed
// and what stood at NAME is as it was. The opened file itself is never a target.
SpanExportEnd exportSpan(OpenedRecording& recording, const SpanExport& span,
                         const std::function<bool(uint64_t, uint64_t)>& goOn = {});
