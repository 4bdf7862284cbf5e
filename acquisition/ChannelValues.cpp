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

// Every channel's sum in single precision, rounded after every addition as the rule
// reads: above 2^24 a sum drops low bits, and the average is that of the rounded sum.
// Going scan by scan advances all the sums side by side, in the order the words lie,
// while each one still adds its own channel's words one scan after the other.
void singlePrecisionSums(const BlockView& block, float* sums)
{
    std::fill_n(sums, block.channels, 0.0f);
    for (int32_t s = 0; s < block.scans; ++s) {
        const int16_t* scan = block.samples + s * block.channels;
        for (int32_t c = 0; c < block.channels; ++c) {
            sums[c] += static_cast<float>(codeOf(scan[c]));
        }
    }
}

// Every code is a whole number from 0 to 65535, and a single-precision sum of whole
// numbers is exact for as long as it stays at or below 2^24.
constexpr uint32_t ExactInSingle = uint32_t{1} << 24;
// The most scans whose codes a 32-bit sum holds: 65537 x 65535 is 2^32 - 1.
constexpr int32_t MostScansInWholeSums = 65537;

// The integer sums of up to eight neighbouring channels, scan after scan. Eight sums
// of a fixed count stay in registers across the scans, two vectors of four, where sums
// of a count known only at run time would go to memory and back at every scan.
constexpr int32_t ChannelsSideBySide = 8;

void sumChannelGroup(const BlockView& block, int32_t first, uint32_t* sums)
{
    const int32_t count = std::min(ChannelsSideBySide, block.channels - first);
    std::array<uint32_t, ChannelsSideBySide> group{};
    const int16_t* word = block.samples + first;
    if (count == ChannelsSideBySide) {
        for (int32_t s = 0; s < block.scans; ++s, word += block.channels) {
            for (int32_t c = 0; c < ChannelsSideBySide; ++c) group[c] += codeOf(word[c]);
        }
    } else {
        for (int32_t s = 0; s < block.scans; ++s, word += block.channels) {
            for (int32_t c = 0; c < count; ++c) group[c] += codeOf(word[c]);
        }
    }
    std::copy_n(group.begin(), count, sums);
}

}  // namespace

void averageBlock(const BlockView& block, DllDef::WindowState& window)
{
    // The sums only grow, so when a channel's whole sum is at most 2^24, every running
    // sum on the way was exact too, and the integer sum is the single-precision sum
    // bit for bit. Integer sums of eight channels at a time are the quickest to add up.
    // Only when some channel's sum passes 2^24 (an average above about 55924 over 300
    // scans) are the sums taken again in single precision, all channels side by side.
    std::array<uint32_t, DllDef::MaxChannels> wholeSums{};
    bool allExact = block.scans <= MostScansInWholeSums;
    if (allExact) {
        for (int32_t first = 0; first < block.channels; first += ChannelsSideBySide) {
            sumChannelGroup(block, first, wholeSums.data() + first);
        }
        allExact = std::all_of(wholeSums.begin(), wholeSums.begin() + block.channels,
                               [](uint32_t sum) { return sum <= ExactInSingle; });
    }
    std::array<float, DllDef::MaxChannels> sums{};
    if (allExact) {
        // Each whole number is at most 2^24 and so becomes its float exactly.
        std::copy_n(wholeSums.begin(), block.channels, sums.begin());
    } else {
        singlePrecisionSums(block, sums.data());
    }
    for (int32_t c = 0; c < block.channels; ++c) {
        const float sum = sums[c];
        // The quotient in double; in the default rounding mode nearbyint sends a
        // quotient exactly halfway to the even neighbour (100.5 -> 100, 101.5 -> 102).
        const double average = static_cast<double>(sum) / block.scans;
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
