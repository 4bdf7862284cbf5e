// The lanes' order, bands, scroll and rows.
#include "waveform/LaneLayout.h"

#include <algorithm>
#include <cmath>
#include <numeric>

LaneOrder::LaneOrder() { std::iota(order_.begin(), order_.end(), 0); }

std::vector<int32_t> LaneOrder::lanes(const Shown& shown) const
{
    std::vector<int32_t> lanes;
    for (const int32_t channel : order_) {
        if (shown[static_cast<size_t>(channel)]) lanes.push_back(channel);
    }
    return lanes;
}

bool LaneOrder::moveTo(int32_t channel, size_t index, const Shown& shown)
{
    std::vector<int32_t> lanes = this->lanes(shown);
    const auto from = std::find(lanes.begin(), lanes.end(), channel);
    if (from == lanes.end()) return false;
    const size_t to = std::min(index, lanes.size() - 1);
    const auto at = static_cast<size_t>(from - lanes.begin());
    if (at == to) return false;
    lanes.erase(from);
    lanes.insert(lanes.begin() + static_cast<std::ptrdiff_t>(to), channel);
    // The shown channels take the places shown channels had, in their new order.
    auto next = lanes.begin();
    for (int32_t& place : order_) {
        if (shown[static_cast<size_t>(place)]) place = *next++;
    }
    return true;
}

bool LaneOrder::moveUp(int32_t channel, const Shown& shown)
{
    const std::vector<int32_t> lanes = this->lanes(shown);
    const auto at = std::find(lanes.begin(), lanes.end(), channel);
    if (at == lanes.end() || at == lanes.begin()) return false;
    return moveTo(channel, static_cast<size_t>(at - lanes.begin()) - 1, shown);
}

bool LaneOrder::moveDown(int32_t channel, const Shown& shown)
{
    const std::vector<int32_t> lanes = this->lanes(shown);
    const auto at = std::find(lanes.begin(), lanes.end(), channel);
    if (at == lanes.end()) return false;
    return moveTo(channel, static_cast<size_t>(at - lanes.begin()) + 1, shown);
}

LaneLayout layOutLanes(std::span<const int32_t> lanes, int plotHeight, int nameHeight,
                       int scrollOffset)
{
    LaneLayout layout;
    const int count = static_cast<int>(lanes.size());
    plotHeight = std::max(plotHeight, 0);
    nameHeight = std::max(nameHeight, 1);
    if (count == 0) return layout;

    const bool fit = static_cast<int64_t>(count) * nameHeight <= plotHeight;
    layout.contentHeight = fit ? plotHeight : count * nameHeight;
    layout.maximumScroll = std::max(layout.contentHeight - plotHeight, 0);
    layout.scrollOffset = std::clamp(scrollOffset, 0, layout.maximumScroll);

    // Lane k starts at k x height / count, so the heights differ by a row at most and
    // the lanes meet edge to edge.
    auto topOf = [&](int lane) {
        return static_cast<int>(static_cast<int64_t>(lane) * layout.contentHeight / count);
    };
    for (int lane = 0; lane < count; ++lane) {
        const int top = topOf(lane);
        layout.bands.push_back({lanes[static_cast<size_t>(lane)], top - layout.scrollOffset,
                                topOf(lane + 1) - top});
    }
    return layout;
}

std::optional<size_t> laneAt(const LaneLayout& layout, int row)
{
    if (layout.bands.empty()) return std::nullopt;
    for (size_t lane = 0; lane < layout.bands.size(); ++lane) {
        if (row < layout.bands[lane].top + layout.bands[lane].height) return lane;
    }
    return layout.bands.size() - 1;
}

double laneRowOf(const LaneBand& band, const VerticalScale::Scale& scale, double volts)
{
    const double rowsPerVolt =
        band.height / (VerticalScale::Divisions * scale.voltsPerDivision);
    return band.top + band.height / 2.0 - (volts - scale.offsetVolts) * rowsPerVolt;
}

GroundMarker groundMarkerOf(const LaneBand& band, const VerticalScale::Scale& scale)
{
    const double row = laneRowOf(band, scale, 0.0);
    const int lastRow = band.top + std::max(band.height, 1) - 1;
    if (row < band.top) return {band.top, GroundMarker::Place::Above};
    if (row > lastRow) return {lastRow, GroundMarker::Place::Below};
    return {static_cast<int>(std::lround(row)), GroundMarker::Place::Inside};
}
