// A span read from the opened file a chunk at a time and handed to the recorder's writers.
#include "recording/SpanExport.h"

#include "capture/CsvWriter.h"
#include "capture/SessionWriter.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

namespace {

// True when `target` is the opened file itself, under any name: writing it would replace
// the recording with a piece of itself.
bool sameFile(const std::string& target, const std::string& source)
{
    struct stat a {};
    struct stat b {};
    return ::stat(target.c_str(), &a) == 0 && ::stat(source.c_str(), &b) == 0 &&
           a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

CaptureColumns columnsOf(const OpenedRecording& recording, const std::vector<size_t>& channels)
{
    CaptureColumns columns;
    for (const size_t channel : channels) {
        columns.channels.push_back(static_cast<int32_t>(channel));
        columns.names.push_back(recording.info().channelNames[channel]);
        columns.codeColumns.push_back(recording.info().units[channel] == ValueUnit::Code);
    }
    return columns;
}

// Why the span cannot go to that format, or nothing.
std::string refusal(const OpenedRecording& recording, const SpanExport& span, const CaptureColumns& columns)
{
    const std::string& name = span.path;
    if (span.channels.empty()) return name + ": no channel is shown, so there is nothing to export";
    for (const size_t channel : span.channels) {
        if (channel >= recording.channelCount()) return name + ": the file has no channel " + std::to_string(channel);
    }
    if (span.firstScan >= recording.scans() || span.scans == 0) {
        return name + ": the span holds no scan of the file";
    }
    if (sameFile(span.path, recording.path())) {
        return name + " is the file shown: export to another name";
    }
    if (span.format == CaptureFormat::Session) {
        for (size_t k = 0; k < columns.channels.size(); ++k) {
            if (columns.holdsCodes(k)) {
                return name + ": a sigrok session carries volts only, and " + columns.names[k] +
                       " holds codes: export it as CSV";
            }
        }
        const double rate = recording.scansPerSecond();
        if (rate != std::round(rate) || rate > INT32_MAX) {
            return name + ": a sigrok session holds a whole number of scans a second up to " +
                   std::to_string(INT32_MAX) + ", not the file's rate: export it as CSV";
        }
    }
    return {};
}

// Hands one chunk to the writer: a stretch of scans with no value in any column it writes
// is lost scans, which keep the later scans' time; all others are values.
void writeChunk(CaptureWriter& writer, const std::vector<float>& values, size_t stride,
                const CaptureColumns& columns, uint64_t chunkFirst, uint64_t scans,
                uint64_t spanFirst, uint64_t spanEnd)
{
    const auto noValue = [&](uint64_t s) {
        // The span's ends stay lines, so the file spans exactly the scans asked for.
        const uint64_t scan = chunkFirst + s;
        if (scan == spanFirst || scan + 1 == spanEnd) return false;
        const float* scanValues = values.data() + s * stride;
        return std::all_of(columns.channels.begin(), columns.channels.end(),
                           [&](int32_t c) { return std::isnan(scanValues[c]); });
    };
    for (uint64_t s = 0; s < scans;) {
        const bool gap = noValue(s);
        uint64_t end = s + 1;
        while (end < scans && noValue(end) == gap) ++end;
        if (gap) {
            writer.lose(static_cast<int64_t>(end - s));
        } else {
            writer.writeValues(ValueBlock{values.data() + s * stride, static_cast<int32_t>(stride),
                                          static_cast<int32_t>(end - s)});
        }
        s = end;
    }
}

}  // namespace

SpanExportEnd exportSpan(OpenedRecording& recording, const SpanExport& span,
                         const std::function<bool(uint64_t, uint64_t)>& goOn)
{
    SpanExportEnd end;
    const CaptureColumns columns = columnsOf(recording, span.channels);
    end.message = refusal(recording, span, columns);
    if (!end.message.empty()) return end;
    const uint64_t first = span.firstScan;
    const uint64_t total = std::min(span.scans, recording.scans() - first);
    const double rate = recording.scansPerSecond();

    std::unique_ptr<OutputFile> file;
    try {
        file = std::make_unique<OutputFile>(span.path, span.stopRequested, span.existing);
    } catch (const WriteError& error) {
        end.message = error.what();
        return end;
    }
    try {
        std::unique_ptr<CaptureWriter> writer;
        if (span.format == CaptureFormat::Session) {
            writer = std::make_unique<SessionWriter>(*file, columns, std::vector<float>{},
                                                     static_cast<int32_t>(rate));
        } else {
            // The file's own time: its first scan's, a triggered file's negative, on its
            // scan grid.
            const auto firstScan = std::llround(recording.info().firstSeconds * rate) + static_cast<int64_t>(first);
            writer = std::make_unique<CsvWriter>(*file, columns, std::vector<float>{}, rate, firstScan);
        }
        std::vector<float> values;
        for (uint64_t done = 0; done < total;) {
            const uint64_t scans = std::min(ExportChunkScans, total - done);
            recording.scanValues(first + done, scans, values);
            writeChunk(*writer, values, recording.channelCount(), columns, first + done, scans, first,
                       first + total);
            done += scans;
            if (goOn && !goOn(done, total)) {
                file->discard();
                end.cancelled = true;
                return end;
            }
        }
        writer->finish();
        file->finish();
    } catch (const std::runtime_error& error) {
        // A copy cut short is worth nothing beside the recording it was copied from, and
        // never takes the place of what stood at NAME: only the NAME.part made here goes.
        if (file->isPart()) file->discard();
        end.message = error.what();
        return end;
    }
    end.written = true;
    end.scans = total;
    return end;
}
