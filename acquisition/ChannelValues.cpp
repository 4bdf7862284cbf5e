// Channel values and block averages, from the block in BlockBuf.
#include "acquisition/ChannelValues.h"

#include "acquisition/BlockLayout.h"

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

void averageBlock(const BlockView& block, DllDef::WindowState& window)
{
    // One single-precision running sum per channel, rounded after every addition:
    // above 2^24 (averages above about 55924 over 300 scans) it drops low bits, and
    // the averages are those of the rounded sum. Going scan by scan advances all the
    // sums side by side, in the order the words lie, while each one still adds its
    // own channel's words one scan after the other.
    std::array<float, DllDef::MaxChannels> sums{};
    for (int32_t s = 0; s < block.scans; ++s) {
        const int16_t* scan = block.samples + s * block.channels;
        for (int32_t c = 0; c < block.channels; ++c) {
            sums[c] += static_cast<float>(codeOf(scan[c]));
        }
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
