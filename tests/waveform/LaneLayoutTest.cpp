// The lanes' layout as tables: each lane's band on plots of the sizes a screen gives, the
// scroll held within the lanes, the place a dragged name drops on, the reordering by keys
// and by dragging, and each lane's volts and ground marker rows.
#include "waveform/LaneLayout.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

std::vector<int32_t> firstChannels(int count)
{
    std::vector<int32_t> lanes(static_cast<size_t>(count));
    std::iota(lanes.begin(), lanes.end(), 0);
    return lanes;
}

struct LayoutCase {
    const char* name;
    int lanes, plotHeight, nameHeight, scrollAsked;
    bool scrolls;
    int scrollOffset;  // as held
    int shortest, tallest;
};

TEST(LaneLayout, BandsOnThePlot)
{
    const LayoutCase cases[] = {
        {"one lane fills the plot", 1, 480, 17, 0, false, 0, 480, 480},
        {"four lanes share 601 rows, a row left over", 4, 601, 17, 0, false, 0, 150, 151},
        // A 1080-line screen leaves the plot some 700 rows beside the controls and the
        // table; the name is one line of the window's text.
        {"32 lanes on a 1080-line screen", 32, 700, 17, 0, false, 0, 21, 22},
        {"32 lanes exactly as tall as their names", 32, 544, 17, 0, false, 0, 17, 17},
        {"asked to scroll while the lanes fit", 32, 700, 17, 40, false, 0, 21, 22},
        {"32 lanes at twice the scale scroll", 32, 330, 34, 100, true, 100, 34, 34},
        {"a scroll past the last lane is held at it", 32, 330, 34, 5000, true, 32 * 34 - 330, 34, 34},
        {"a scroll above the first lane is held at it", 32, 330, 34, -20, true, 0, 34, 34},
        {"a plot with no height", 3, 0, 17, 10, true, 10, 17, 17},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<int32_t> lanes = firstChannels(c.lanes);
        const LaneLayout layout = layOutLanes(lanes, c.plotHeight, c.nameHeight, c.scrollAsked);
        ASSERT_EQ(layout.bands.size(), lanes.size());
        EXPECT_EQ(layout.scrolls(), c.scrolls);
        EXPECT_EQ(layout.scrollOffset, c.scrollOffset);
        EXPECT_EQ(layout.contentHeight, std::max(c.plotHeight, c.lanes * c.nameHeight));
        int top = -c.scrollOffset;
        int shortest = INT32_MAX, tallest = 0;
        for (size_t lane = 0; lane < lanes.size(); ++lane) {
            const LaneBand& band = layout.bands[lane];
            EXPECT_EQ(band.channel, lanes[lane]);
            EXPECT_EQ(band.top, top) << "lane " << lane << " does not meet the one above";
            EXPECT_GE(band.height, c.nameHeight) << "lane " << lane << " is shorter than its name";
            top += band.height;
            shortest = std::min(shortest, band.height);
            tallest = std::max(tallest, band.height);
        }
        EXPECT_EQ(top + c.scrollOffset, layout.contentHeight) << "the lanes do not fill their height";
        EXPECT_EQ(shortest, c.shortest);
        EXPECT_EQ(tallest, c.tallest);
    }
    EXPECT_TRUE(layOutLanes({}, 700, 17, 30).bands.empty());
    EXPECT_EQ(layOutLanes({}, 700, 17, 30).scrollOffset, 0);
}

TEST(LaneLayout, WhereADraggedNameDrops)
{
    // Four lanes of 100 rows, scrolled by none, and the same scrolled by 150 rows.
    const std::vector<int32_t> lanes = {7, 3, 0, 12};
    const LaneLayout still = layOutLanes(lanes, 400, 17, 0);
    const LaneLayout scrolled = layOutLanes(firstChannels(32), 330, 34, 150);
    struct Row {
        const char* name;
        const LaneLayout& layout;
        int row;
        size_t lane;
    };
    const Row rows[] = {
        {"the first row", still, 0, 0},
        {"the last row of the first lane", still, 99, 0},
        {"the first row of the second", still, 100, 1},
        {"the last row", still, 399, 3},
        {"above the plot", still, -40, 0},
        {"below the plot", still, 1000, 3},
        {"scrolled: the top row is in the fifth lane", scrolled, 0, 4},
        {"scrolled: 19 rows down, still the fifth", scrolled, 19, 4},
        {"scrolled: 20 rows down, the sixth", scrolled, 20, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(laneAt(row.layout, row.row), row.lane);
    }
    EXPECT_FALSE(laneAt(layOutLanes({}, 400, 17, 0), 10));
}

LaneOrder::Shown shownOf(std::initializer_list<int32_t> channels)
{
    LaneOrder::Shown shown;
    for (const int32_t channel : channels) shown.set(static_cast<size_t>(channel));
    return shown;
}

enum class Move { Up, Down, To };

struct ReorderCase {
    const char* name;
    Move move;
    int32_t channel;
    size_t index;  // for Move::To
    bool moved;
    std::vector<int32_t> lanes;
};

TEST(LaneLayout, LanesReordered)
{
    // 通道1 to 通道4 and 通道9 shown, 通道5 to 通道8 hidden between them.
    const LaneOrder::Shown shown = shownOf({0, 1, 2, 3, 8});
    const ReorderCase cases[] = {
        {"up one", Move::Up, 2, 0, true, {0, 2, 1, 3, 8}},
        {"the first cannot go up", Move::Up, 0, 0, false, {0, 1, 2, 3, 8}},
        {"down one", Move::Down, 1, 0, true, {0, 2, 1, 3, 8}},
        {"the last cannot go down", Move::Down, 8, 0, false, {0, 1, 2, 3, 8}},
        {"up past the hidden ones", Move::Up, 8, 0, true, {0, 1, 2, 8, 3}},
        {"dragged to the top", Move::To, 3, 0, true, {3, 0, 1, 2, 8}},
        {"dragged to the bottom", Move::To, 0, 4, true, {1, 2, 3, 8, 0}},
        {"dragged past the bottom", Move::To, 1, 99, true, {0, 2, 3, 8, 1}},
        {"dropped where it was", Move::To, 2, 2, false, {0, 1, 2, 3, 8}},
        {"a hidden channel has no lane to move", Move::To, 5, 0, false, {0, 1, 2, 3, 8}},
        {"nor a channel the card does not have", Move::Up, 40, 0, false, {0, 1, 2, 3, 8}},
    };
    for (const ReorderCase& c : cases) {
        SCOPED_TRACE(c.name);
        LaneOrder order;
        const bool moved = c.move == Move::Up     ? order.moveUp(c.channel, shown)
                           : c.move == Move::Down ? order.moveDown(c.channel, shown)
                                                  : order.moveTo(c.channel, c.index, shown);
        EXPECT_EQ(moved, c.moved);
        EXPECT_EQ(order.lanes(shown), c.lanes);
        // The hidden channels keep their places, so each comes back where it was.
        for (const int32_t hidden : {4, 5, 6, 7}) EXPECT_EQ(order.order()[hidden], hidden);
    }

    // A channel shown again after the others were reordered comes back at its own place
    // among the 32, the sixth, the shown ones having moved around it.
    LaneOrder order;
    order.moveTo(8, 0, shown);
    EXPECT_EQ(order.lanes(shownOf({0, 1, 2, 3, 8, 5})), (std::vector<int32_t>{8, 0, 1, 2, 5, 3}));
}

TEST(LaneLayout, VoltsAndGroundInALane)
{
    // A lane of 100 rows from row 200: 10 rows a division.
    const LaneBand band{0, 200, 100};
    struct Row {
        const char* name;
        VerticalScale::Scale scale;
        double volts;
        double row;
        GroundMarker ground;
    };
    using Place = GroundMarker::Place;
    const Row rows[] = {
        {"0 V in the middle", {1.0, 0.0}, 0.0, 250.0, {250, Place::Inside}},
        {"a division up", {1.0, 0.0}, 1.0, 240.0, {250, Place::Inside}},
        {"the top edge", {1.0, 0.0}, 5.0, 200.0, {250, Place::Inside}},
        {"the lane's own step", {0.2, 0.0}, -0.5, 275.0, {250, Place::Inside}},
        {"an offset moves the ground down", {1.0, 2.0}, 2.0, 250.0, {270, Place::Inside}},
        {"ground below the lane", {0.1, 1.0}, 1.0, 250.0, {299, Place::Below}},
        {"ground above the lane", {0.1, -1.0}, -1.5, 300.0, {200, Place::Above}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_DOUBLE_EQ(laneRowOf(band, row.scale, row.volts), row.row);
        const GroundMarker ground = groundMarkerOf(band, row.scale);
        EXPECT_EQ(ground.row, row.ground.row);
        EXPECT_EQ(ground.place, row.ground.place);
    }
}

}  // namespace
