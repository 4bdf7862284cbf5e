// Channel values and block averages, from the block in BlockBuf.
#include "acquisition/ChannelValues.h"

#include "acquisition/BlockLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A sample word is signed; its code is the same 16 bits read as unsigned (-1 is 65535).
int32_t codeOf(int16_t word) { return static_cast<uint16_t>(word); }

}  // namespace

std::optional<BlockView> currentBlock(const DllDef::ModuleState& module)
{
    const auto layout = blockBufLayout(module);
    if (!layout || module.ChannelCount > DllDef::MaxChannels) return std::nullopt;
    // A layout with samples in it has ChannelCount and ScansPerBlock both positive.
    return BlockView{module.BlockBuf.data() + 1, module.ChannelCount, module.ScansPerBlock};
}

float codeToVolts(int32_t code, const DllDef::WindowState& window)
{
    if (window.CodeSpan == 0) return std::numeric_limits<float>::quiet_NaN();
    // The difference in 32-bit integers, the scaling in double, the result kept single.
    const int32_t fromZero = code - window.CodeOffset;
    return static_cast<float>(static_cast<double>(fromZero) / window.CodeSpan * window.VoltSpan);
}

std::string voltageText(float volts, NumberText::FixedPattern pattern)
{
    return std::isnan(volts) ? NoVoltageMark : NumberText::formatFixedPoint(volts, pattern);
}

void readNewestScan(const BlockView& block, DllDef::WindowState& window)
{
    const int16_t* newest = block.samples + (block.scans - 1) * block.channels;
    for (int32_t c = 0; c < block.channels; ++c) {
        window.ChannelCode[c] = codeOf(newest[c]);
        window.ChannelVolts[c] = codeToVolts(window.ChannelCode[c], window);
    }
}

namespace {

// Every code is a whole number from 0 to 65535, and a single-precision sum of whole
// numbers is exact for as long as it stays at or below 2^24.
constexpr uint32_t ExactInSingle = uint32_t{1} << 24;
constexpr uint32_t HighestCode = 65535;

// The sums of up to eight neighbouring channels are added up side by side, scan after
// scan: eight sums of a fixed count stay in registers, two vectors of four, where sums of
// a count known only at run time would go to memory and back at every scan.
constexpr int32_t ChannelsSideBySide = 8;
// Scans added as whole numbers between two looks at how large the sums have grown.
constexpr int32_t ScansBetweenChecks = 64;

// Adds `scans` scans of a group of `Count` channels to its sums, moving `word` past them.
template <int32_t Count, typename Sum>
void addScans(const int16_t*& word, int32_t channels, int32_t scans, Sum* sums)
{
    for (int32_t s = 0; s < scans; ++s, word += channels) {
        for (int32_t c = 0; c < Count; ++c) sums[c] += static_cast<Sum>(codeOf(word[c]));
    }
}

// The single-precision sums of a group of `Count` channels from `word` on, rounded after
// every addition as the rule reads: above 2^24 a sum drops low bits, and the average is
// that of the rounded sum. While no sum can pass 2^24 the float sums are the whole-number
// sums bit for bit, so the scans are added as whole numbers, the quickest, for as long as
// that holds; from there on the exact sums go on in single precision.
template <int32_t Count>
void sumChannels(const int16_t* word, int32_t channels, int32_t scans, float* sums)
{
    std::array<uint32_t, Count> whole{};
    int32_t scan = 0;
    while (scan < scans) {
        const int32_t chunk = std::min(ScansBetweenChecks, scans - scan);
        const uint32_t largest = *std::max_element(whole.begin(), whole.end());
        if (largest > ExactInSingle - static_cast<uint32_t>(chunk) * HighestCode) break;
        addScans<Count>(word, channels, chunk, whole.data());
        scan += chunk;
    }
    std::array<float, Count> single{};
    // Each whole sum is at most 2^24 here and so becomes its float exactly.
    std::copy(whole.begin(), whole.end(), single.begin());
    addScans<Count>(word, channels, scans - scan, single.data());
    std::copy(single.begin(), single.end(), sums);
}

// The sums of the group of channels starting at `first`: eight, or the last few.
void sumChannelGroup(const BlockView& block, int32_t first, float* sums)
{
    const int16_t* word = block.samples + first;
    switch (std::min(ChannelsSideBySide, block.channels - first)) {
    case 8: sumChannels<8>(word, block.channels, block.scans, sums); break;
    case 7: sumChannels<7>(word, block.channels, block.scans, sums); break;
    case 6: sumChannels<6>(word, block.channels, block.scans, sums); break;
    case 5: sumChannels<5>(word, block.channels, block.scans, sums); break;
    case 4: sumChannels<4>(word, block.channels, block.scans, sums); break;
    case 3: sumChannels<3>(word, block.channels, block.scans, sums); break;
    case 2: sumChannels<2>(word, block.channels, block.scans, sums); break;
    default: sumChannels<1>(word, block.channels, block.scans, sums); break;
    }
}

}  // namespace

void averageBlock(const BlockView& block, DllDef::WindowState& window)
{
    std::array<float, DllDef::MaxChannels> sums{};
    for (int32_t first = 0; first < block.channels; first += ChannelsSideBySide) {
        sumChannelGroup(block, first, sums.data() + first);
    }
    for (int32_t c = 0; c < block.channels; ++c) {
        // The quotient in double; in the default rounding mode nearbyint sends a
        // quotient exactly halfway to the even neighbour (100.5 -> 100, 101.5 -> 102).
        const double average = static_cast<double>(sums[c]) / block.scans;
        window.ChannelCode[c] = static_cast<int32_t>(std::nearbyint(average));
        window.ChannelVolts[c] = codeToVolts(window.ChannelCode[c], window);
    }
}

std::optional<std::array<std::string, 4>> channelValues(const DllDef::ModuleState& module,
                                                        DllDef::WindowState& window)
{
    const auto block = currentBlock(module);
    if (!block) return std::nullopt;

    readNewestScan(*block, window);
    // The four labels show channels 0 to 3 of the newest scan, taken before the
    // averages replace the tables.
    std::array<std::string, 4> captions;
    for (size_t i = 0; i < captions.size(); ++i) {
        captions[i] = voltageText(window.ChannelVolts[i], NumberText::FixedPattern::NoLeadingZero);
    }
    averageBlock(*block, window);
    return captions;
}
