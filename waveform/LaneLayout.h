// The waveform window's lanes: each shown channel drawn in a band of its own, stacked,
// with its own volts per division and its ground (0 V) marker at the left edge. Which
// channels have lanes and in what order, where each lane's band lies on the plot, where
// the lanes scroll to, and where a voltage and the ground lie within a lane. Toolkit-free;
// the plot draws what it says, in whole rows of its own pixels.
//
// Use:
//   LaneOrder order;                                         // 通道1 to 通道32 in turn
//   order.moveTo(5, 0, shown);                               // 通道6 dragged to the top
//   const std::vector<int32_t> lanes = order.lanes(shown);   // the shown channels in order
//   const LaneLayout layout = layOutLanes(lanes, plotHeight, nameHeight, scrollOffset);
//   scrollOffset = layout.scrollOffset;                      // kept within the lanes
//   for (const LaneBand& band : layout.bands)
//       draw band.channel from band.top over band.height rows, its trace at
//       laneRowOf(band, scaleOf(band.channel), volts), its marker at groundMarkerOf(...).
#pragma once

#include "driver/DllDef.h"
#include "waveform/VerticalScale.h"

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The order of the lanes: every channel of the card has a place in it, shown or not, so a
// channel hidden and shown again comes back where it was.
class LaneOrder {
public:
    static constexpr int32_t Channels = DllDef::ScanChannels;
    using Shown = std::bitset<Channels>;

    // Channel 0 first, channel 31 last.
    LaneOrder();

    // Every channel, in lane order.
    std::span<const int32_t> order() const { return order_; }
    // The shown channels, in lane order: the lanes from the top down.
    std::vector<int32_t> lanes(const Shown& shown) const;

    // Moves the lane of shown `channel` to place `index` among the shown lanes (0 the top;
    // past the last place is the last), the others keeping their order: a lane dragged by
    // its name and dropped there. Hidden channels keep their places among the channels.
    // False, with nothing changed, when `channel` is not shown or does not move.
    bool moveTo(int32_t channel, size_t index, const Shown& shown);
    // One place up or down among the shown lanes, as its keys move it; false at the end.
    bool moveUp(int32_t channel, const Shown& shown);
    bool moveDown(int32_t channel, const Shown& shown);

private:
    std::array<int32_t, Channels> order_{};
};

// One lane's band on the plot, in the plot's rows from its top edge, the scroll taken
// off: a lane scrolled above the plot has a negative top.
struct LaneBand {
    int32_t channel = 0;
    int top = 0;
    int height = 0;
};

struct LaneLayout {
    std::vector<LaneBand> bands;  // one a lane, from the top down, edge to edge
    int contentHeight = 0;        // every lane together: the plot's height unless they scroll
    int scrollOffset = 0;         // rows scrolled, from 0 to maximumScroll
    int maximumScroll = 0;        // contentHeight - the plot's height, 0 when the lanes fit
    bool scrolls() const { return maximumScroll > 0; }
};

// The bands of `lanes` (channels from the top down) on a plot `plotHeight` rows high,
// whose lane names are `nameHeight` rows high. The lanes share the plot's height as
// evenly as whole rows allow (the rows left over go one each to the first lanes) while
// each is then at least as tall as its name; otherwise each lane is as tall as its name
// and the lanes scroll, `scrollOffset` held within them.
LaneLayout layOutLanes(std::span<const int32_t> lanes, int plotHeight, int nameHeight,
                       int scrollOffset);

// The place among the lanes of the lane at plot row `row`, where a dragged name drops;
// a row above the first lane is the first place, one below the last the last.
std::optional<size_t> laneAt(const LaneLayout& layout, int row);

// The row at which `volts` lies within `band` under the lane's own scale: the band's
// middle is scale.offsetVolts, and its height VerticalScale::Divisions divisions of
// scale.voltsPerDivision each; larger volts higher up (fewer rows). Outside the band for
// volts beyond what the lane shows.
double laneRowOf(const LaneBand& band, const VerticalScale::Scale& scale, double volts);

// Where a lane's ground marker stands: at 0 V's row, held to the band's top or bottom
// row when 0 V lies beyond it, and then pointing that way, as a bench scope's does.
struct GroundMarker {
    enum class Place { Inside, Above, Below };
    int row = 0;
    Place place = Place::Inside;
};
GroundMarker groundMarkerOf(const LaneBand& band, const VerticalScale::Scale& scale);
