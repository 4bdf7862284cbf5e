// The shown flags both windows' toggles set: the channels listed in order, a channel past
// the count neither shown nor set.
#include "waveform/ShownChannels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

struct ShownRow {
    const char* name;
    size_t channels;
    size_t shownAtFirst;
    std::function<void(ShownChannels&)> act;
    std::vector<size_t> listed;  // expected
};

void PrintTo(const ShownRow& row, std::ostream* out) { *out << row.name; }

const ShownRow shownRows[] = {
    {"TheLiveViewStartsOnFour", 32, 4, [](ShownChannels&) {}, {0, 1, 2, 3}},
    {"AFileStartsOnEveryChannel", 3, 3, [](ShownChannels&) {}, {0, 1, 2}},
    {"MoreShownAtFirstThanThereAre", 2, 5, [](ShownChannels&) {}, {0, 1}},
    {"HiddenAndShown",
     5, 5,
     [](ShownChannels& shown) {
         shown.setShown(1, false);
         shown.setShown(3, false);
         shown.setShown(3, true);
     },
     {0, 2, 3, 4}},
    {"APlacePastTheCountIsIgnored", 3, 0, [](ShownChannels& shown) { shown.setShown(3, true); }, {}},
    {"AllShown", 32, 1, [](ShownChannels& shown) { shown.showAll(); }, [] {
         std::vector<size_t> all(32);
         for (size_t channel = 0; channel < all.size(); ++channel) all[channel] = channel;
         return all;
     }()},
};

class ShownChannelsFlags : public ::testing::TestWithParam<ShownRow> {};

TEST_P(ShownChannelsFlags, ListTheShownInOrder)
{
    const ShownRow& row = GetParam();
    ShownChannels shown(row.channels, row.shownAtFirst);
    row.act(shown);
    EXPECT_EQ(shown.count(), row.channels);
    EXPECT_EQ(shown.list(), row.listed);
    EXPECT_EQ(shown.none(), row.listed.empty());
    for (size_t channel = 0; channel <= row.channels; ++channel) {
        const bool listed = std::find(row.listed.begin(), row.listed.end(), channel) != row.listed.end();
        EXPECT_EQ(shown.shown(channel), listed) << "channel " << channel;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, ShownChannelsFlags, ::testing::ValuesIn(shownRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
