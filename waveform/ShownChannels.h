// Which channels a view shows: one flag a channel, for the card's channels on the live
// view or a file's on the recording window. The channel toggles set it; the views draw,
// measure and export the channels it lists. Toolkit-free.
#pragma once

#include <cstddef>
#include <vector>

class ShownChannels {
public:
    // `channels` channels, the first `shownAtFirst` of them shown.
    explicit ShownChannels(size_t channels = 0, size_t shownAtFirst = 0);

    size_t count() const { return shown_.size(); }
    // False for a channel past the count.
    bool shown(size_t channel) const { return channel < shown_.size() && shown_[channel]; }
    // A channel past the count is ignored.
    void setShown(size_t channel, bool shown);
    void showAll();
    // The shown channels, in channel order.
    std::vector<size_t> list() const;
    bool none() const;

private:
    std::vector<bool> shown_;
};
