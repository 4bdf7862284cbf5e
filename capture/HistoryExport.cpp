// A history stretch laid out as the card's blocks, scan after scan, every channel.
#include "capture/HistoryExport.h"

#include <algorithm>
#include <vector>

HistoryStretch heldStretch(const ScanHistory& history, int64_t first, int64_t count)
{
    const int64_t begin = std::max(first, history.firstScan());
    const int64_t end = std::min(first + std::max<int64_t>(0, count), history.endScan());
    return end > begin ? HistoryStretch{begin, end} : HistoryStretch{begin, begin};
}

bool writeHistory(const ScanHistory& history, const HistoryStretch& stretch, ScanSink& sink,
                  int32_t scansPerBlock)
{
    const int32_t channels = history.channels();
    if (stretch.scans() <= 0 || channels <= 0 || scansPerBlock <= 0) return true;

    std::vector<int16_t> words(static_cast<size_t>(channels) * static_cast<size_t>(scansPerBlock));
    int64_t written = 0;
    while (written < stretch.scans()) {
        const auto scans =
            static_cast<int32_t>(std::min<int64_t>(scansPerBlock, stretch.scans() - written));
        // Each channel's codes in turn, into every channels-th word: the card's layout.
        for (int32_t channel = 0; channel < channels; ++channel) {
            const CodeRun run = history.run(channel, stretch.first + written, scans);
            int16_t* to = words.data() + channel;
            size_t scan = 0;
            for (const auto& piece : {run.older, run.newer}) {
                for (const uint16_t code : piece) to[channels * scan++] = static_cast<int16_t>(code);
            }
        }
        if (!sink.write(BlockView{words.data(), channels, scans})) return false;
        written += scans;
    }
    return true;
}
