// Arbitrary bytes as a recording opened for viewing: no crash, no undefined behaviour,
// every failure a RecordingError, and for a file that opens, the summary's whole-file
// screen agreeing with the exact span and an edge search ending.
#include "recording/OpenedRecording.h"
#include "FuzzCheck.h"
#include "FuzzInputFile.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// A file that says it holds more scans than this (a CSV's time can jump far) is only
// opened and screened at its start, so that every input runs quickly.
constexpr uint64_t MostScansSummarised = 200000;

bool sameMinMax(const MinMax& a, const MinMax& b)
{
    return a.empty() ? b.empty() : !b.empty() && a.min == b.min && a.max == b.max;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const FuzzInputFile inputFile("recording");
    if (!inputFile.hold(data, size)) return 0;
    const std::string& path = inputFile.path();
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    try {
        OpenedRecording recording(path);
        const uint64_t scans = recording.scans();
        require(scans >= 1 && recording.channelCount() >= 1, "a scan and a channel at least", input);
        recording.screen(0, 0, std::min<uint64_t>(scans, 3000), 7);
        if (scans > MostScansSummarised) return 0;
        require(recording.summarise(), "the pass ends", input);
        for (size_t c = 0; c < recording.channelCount(); ++c) {
            MinMax whole;
            for (const MinMax& column : recording.screen(c, 0, scans, 3)) whole.add(column);
            require(sameMinMax(whole, recording.span(c, 0, scans)), "the whole-file screen is the whole span", input);
        }
        const EdgeSearch search{0, Slope::Either, 0.0f, 0.0f};
        uint64_t found = 0;
        for (auto edge = recording.nextEdge(search, 0); edge && found < 50; edge = recording.nextEdge(search, *edge + 1)) {
            require(*edge < scans, "an edge inside the file", input);
            ++found;
        }
        if (const auto last = recording.previousEdge(search, scans)) {
            require(*last < scans, "the last edge inside the file", input);
        }
    } catch (const RecordingError&) {
        // A file that cannot be viewed, said so: the promise kept.
    }
    return 0;
}
