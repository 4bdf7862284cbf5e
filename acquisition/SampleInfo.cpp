// The information text: every channel's block-average code in hex and its voltage.
#include "acquisition/SampleInfo.h"

#include "acquisition/ChannelValues.h"
#include "common/NumberText.h"

#include <algorithm>

namespace {

// Every line ends in CR LF, the last one included.
constexpr const char* LineEnd = "\r\n";
// "Ch 12=00FF   V: -4.961" and its line end, with room to spare.
constexpr size_t LineWidth = 32;

// "Ch", the channel in leading-space decimal, "=", the code in four hex digits,
// three spaces, "V:", one space and the voltage in "#0.000".
void appendChannelLine(std::string& text, int channel, const DllDef::WindowState& window)
{
    text += "Ch";
    text += NumberText::leadingSpaceDecimal(channel);
    text += "=";
    text += NumberText::paddedHexText(window.ChannelCode[channel], 4);
    text += "   V: ";
    text += voltageText(window.ChannelVolts[channel], NumberText::FixedPattern::LeadingZero);
    text += LineEnd;
}

}  // namespace

std::string sampleInfoText(const DllDef::ModuleState& module, const DllDef::WindowState& window)
{
    // The per-channel tables have room for MaxChannels; no more lines than that exist.
    const int channels = std::clamp<int>(module.ChannelCount, 0, DllDef::MaxChannels);
    std::string text;
    text.reserve(LineWidth * static_cast<size_t>(channels + 1));
    text += "Sample Information:";
    text += LineEnd;
    for (int c = 0; c < channels; ++c) appendChannelLine(text, c, window);
    return text;
}
