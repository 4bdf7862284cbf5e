// Arbitrary bytes as a file the simulated card replays, CSV or sigrok session: no crash,
// no undefined behaviour, every failure a ReplayFileError, and a file that opens reads
// as it says, the same scans again after a seek.
#include "simcard/ReplayFile.h"
#include "FuzzCheck.h"
#include "FuzzInputFile.h"

#include <algorithm>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Scans read of a file that opens: enough to cross chunks and gaps, bounded for speed.
constexpr uint64_t ScansRead = 5000;
constexpr uint64_t Piece = 700;

bool sameValues(const std::vector<float>& a, const std::vector<float>& b)
{
    return std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const FuzzInputFile inputFile("replay");
    if (!inputFile.hold(data, size)) return 0;
    const std::string& path = inputFile.path();
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    try {
        const std::unique_ptr<ReplayFile> replayFile = openReplayFile(path);
        const ReplayFileInfo& info = replayFile->info();
        const size_t channels = replayFile->channelCount();
        require(channels >= 1 && channels <= ReplayFile::MaxChannels, "1 to 32 channels", input);
        require(info.units.size() == channels, "a unit per channel", input);
        require(info.scans >= 1, "at least one scan", input);
        require(!info.scansPerSecond || (*info.scansPerSecond > 0 &&
                                         *info.scansPerSecond <= ReplayFile::MaxScansPerSecond),
                "a rate above 0 and at most 10^12", input);

        const uint64_t scans = std::min(info.scans, ScansRead);
        std::vector<float> all(scans * channels);
        for (uint64_t done = 0; done < scans;) {
            const uint64_t piece = std::min(Piece, scans - done);
            require(replayFile->read(all.data() + done * channels, piece) == piece,
                    "a read gives every scan asked for before the end", input);
            done += piece;
        }
        // From any scan on, a seek gives what reading through gave.
        const uint64_t middle = scans / 2;
        replayFile->seek(middle);
        std::vector<float> again((scans - middle) * channels);
        require(replayFile->read(again.data(), scans - middle) == scans - middle,
                "a read after a seek gives every scan asked for", input);
        require(sameValues(again, std::vector<float>(all.begin() + middle * channels, all.end())),
                "the scans after a seek are the scans read through", input);
    } catch (const ReplayFileError&) {
        // A file that cannot be replayed, said so: the promise kept.
    }
    return 0;
}
