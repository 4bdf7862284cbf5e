// The shown flags of a view's channels.
#include "waveform/ShownChannels.h"

#include <algorithm>

ShownChannels::ShownChannels(size_t channels, size_t shownAtFirst) : shown_(channels, false)
{
    std::fill_n(shown_.begin(), std::min(channels, shownAtFirst), true);
}

void ShownChannels::setShown(size_t channel, bool shown)
{
    if (channel < shown_.size()) shown_[channel] = shown;
}

void ShownChannels::showAll()
{
    std::fill(shown_.begin(), shown_.end(), true);
}

std::vector<size_t> ShownChannels::list() const
{
    std::vector<size_t> channels;
    for (size_t channel = 0; channel < shown_.size(); ++channel) {
        if (shown_[channel]) channels.push_back(channel);
    }
    return channels;
}

bool ShownChannels::none() const
{
    return std::none_of(shown_.begin(), shown_.end(), [](bool shown) { return shown; });
}
