// The edge trigger: edges at known scans found in a ring read in two pieces and in a stream
// of interleaved blocks, hysteresis against noise, levels in codes and the trigger's text.
#include "waveform/Trigger.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr uint16_t Low = 20000;
constexpr uint16_t High = 45000;
constexpr uint16_t Level = 32768;
constexpr uint16_t Band = 655;  // 1 % of 16-bit codes
constexpr EdgeSettings Rising{Slope::Rising, Level, Band};

// `scans` codes at Low, rising in one scan to High at `edge` (none when past the end).
std::vector<uint16_t> stepAt(size_t scans, size_t edge)
{
    std::vector<uint16_t> codes(scans, Low);
    for (size_t scan = edge; scan < scans; ++scan) codes[scan] = High;
    return codes;
}

// The codes read as a ring's two pieces, cut after `seam` scans.
CodeRun cutAt(const std::vector<uint16_t>& codes, size_t seam)
{
    const std::span<const uint16_t> all(codes);
    return CodeRun{all.first(seam), all.subspan(seam)};
}

// Every edge in the run, one finder keeping its arming from each edge to the next.
std::vector<size_t> allEdges(const CodeRun& run, const EdgeSettings& settings)
{
    std::vector<size_t> scans;
    EdgeFinder finder(settings);
    size_t from = 0;
    while (const auto edge = finder.next(run, from)) {
        scans.push_back(edge->scan);
        from = edge->scan + 1;
    }
    return scans;
}

// Blocks of `channels` channels, `scansPerBlock` scans each, as the card interleaves them:
// `source` carries `codes`, every other channel the opposite step, so a finder that read
// the wrong channel would see a falling edge where the source rises and the reverse.
struct InterleavedBlocks {
    int32_t channels;
    int32_t scansPerBlock;
    std::vector<int16_t> words;

    InterleavedBlocks(const std::vector<uint16_t>& codes, int32_t source, int32_t channels,
                      int32_t scansPerBlock)
        : channels(channels), scansPerBlock(scansPerBlock), words(codes.size() * channels)
    {
        for (size_t scan = 0; scan < codes.size(); ++scan) {
            for (int32_t c = 0; c < channels; ++c) {
                const uint16_t code = c == source ? codes[scan] : uint16_t(Low + High - codes[scan]);
                words[scan * channels + c] = static_cast<int16_t>(code);
            }
        }
    }
    size_t blocks() const { return words.size() / channels / scansPerBlock; }
    BlockView block(size_t index) const
    {
        return BlockView{words.data() + index * scansPerBlock * channels, channels, scansPerBlock};
    }
};

// The scan, counted from the first block's first, the stream trigger fires on.
std::optional<size_t> streamEdge(const InterleavedBlocks& blocks, StreamTrigger& trigger)
{
    std::optional<size_t> fired;
    for (size_t b = 0; b < blocks.blocks(); ++b) {
        if (auto scan = trigger.look(blocks.block(b))) {
            EXPECT_FALSE(fired) << "fired twice";
            fired = b * blocks.scansPerBlock + *scan;
        }
    }
    return fired;
}

TEST(EdgeFinder, FindsAStepAtItsScanWhereverTheRingsSeamFalls)
{
    // Edges on a block's first and last scan, inside one, first and last of all.
    const size_t scans = 6000;
    for (const size_t edge : {1u, 150u, 299u, 300u, 599u, 3000u, 5999u}) {
        const auto codes = stepAt(scans, edge);
        for (const size_t seam : {size_t{0}, size_t{1}, edge - 1, edge, edge + 1, scans - 1, scans}) {
            if (seam > scans) continue;
            const auto found = findEdge(cutAt(codes, seam), Rising);
            ASSERT_TRUE(found) << "edge " << edge << " seam " << seam;
            EXPECT_EQ(found->scan, edge) << "seam " << seam;
            EXPECT_EQ(found->slope, Slope::Rising);
        }
    }
}

TEST(EdgeFinder, AnEdgeCountsTheScansOfThePieceBeforeIt)
{
    // Armed by the last scan of the older piece, fired by the first of the newer one.
    const std::vector<uint16_t> older{Low, Low, Low};
    const std::vector<uint16_t> newer{High, High};
    const auto found = findEdge(CodeRun{older, newer}, Rising);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->scan, 3u);

    // Handed over piece by piece to one finder, the arming carries over.
    EdgeFinder finder(Rising);
    EXPECT_FALSE(finder.next(CodeRun{older, {}}));
    EXPECT_TRUE(finder.armed());
    const auto second = finder.next(CodeRun{newer, {}});
    ASSERT_TRUE(second);
    EXPECT_EQ(second->scan, 0u);
}

TEST(EdgeFinder, TheFirstScanAtOrPastTheLevelFiresNotTheOneBefore)
{
    struct Case {
        const char* name;
        EdgeSettings settings;
        std::vector<uint16_t> codes;
        std::optional<size_t> edge;
    };
    const Case cases[] = {
        {"exactly at the level fires", Rising, {Low, Level - 1, Level, High}, 2},
        {"a slow ramp fires at the level", Rising,
         {Level - 700, Level - 656, Level - 100, Level - 1, Level + 1}, 4},
        {"starting above the level is no edge", Rising, {High, High, High}, std::nullopt},
        {"never below the band: not armed", Rising,
         {Level - Band, Level + 2000, Level - Band, High}, std::nullopt},
        {"one code below the band arms", Rising, {Level - Band - 1, High}, 1},
        {"a level never reached", Rising, {Low, Low + 5, Level - 1, Low}, std::nullopt},
        {"falling: at or below the level", {Slope::Falling, Level, Band}, {High, Level + 1, Level, Low}, 2},
        {"falling ignores a rising edge", {Slope::Falling, Level, Band}, {Low, High, High}, std::nullopt},
        {"either: the rising edge first", {Slope::Either, Level, Band}, {Low, High, Low}, 1},
        {"either: the falling edge first", {Slope::Either, Level, Band}, {High, High, Low}, 2},
        {"no hysteresis: just below then at", {Slope::Rising, Level, 0}, {Level - 1, Level}, 1},
        {"a level at code 0 can never be risen to", {Slope::Rising, 0, Band}, {0, 100, 65535}, std::nullopt},
        {"a band past the top code never arms falling", {Slope::Falling, 65535, Band}, {65535, 0}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto found = findEdge(CodeRun{c.codes, {}}, c.settings);
        EXPECT_EQ(found ? std::optional<size_t>(found->scan) : std::nullopt, c.edge) << c.name;
    }
}

TEST(EdgeFinder, NoiseWithinTheBandFiresOnce)
{
    // A rising edge with noise of ±500 codes riding on it for 200 scans at the level: a
    // comparator without hysteresis would fire at every upward wiggle.
    std::vector<uint16_t> codes(1000, Low);
    uint32_t noise = 12345;
    for (size_t scan = 300; scan < 500; ++scan) {
        noise = noise * 1103515245 + 12345;
        codes[scan] = static_cast<uint16_t>(Level - 500 + (noise >> 16) % 1001);
    }
    for (size_t scan = 500; scan < codes.size(); ++scan) codes[scan] = High;
    const auto edges = allEdges(CodeRun{codes, {}}, Rising);
    ASSERT_EQ(edges.size(), 1u);
    // The first noisy scan at or over the level.
    size_t first = 300;
    while (codes[first] < Level) ++first;
    EXPECT_EQ(edges[0], first);

    // Without the band the same signal fires many times: the case does show noise.
    EXPECT_GT(allEdges(CodeRun{codes, {}}, {Slope::Rising, Level, 0}).size(), 10u);
}

TEST(EdgeFinder, WalksASquareWaveEdgeAfterEdgeAcrossTheSeam)
{
    // Period 100: low for 50 scans, high for 50, rising edges at 50, 150, ...
    std::vector<uint16_t> codes(1000);
    for (size_t scan = 0; scan < codes.size(); ++scan) codes[scan] = scan % 100 < 50 ? Low : High;
    for (const size_t seam : {size_t{0}, size_t{149}, size_t{150}, size_t{151}, size_t{777}}) {
        const CodeRun run = cutAt(codes, seam);
        EXPECT_EQ(allEdges(run, Rising),
                  (std::vector<size_t>{50, 150, 250, 350, 450, 550, 650, 750, 850, 950}));
        EXPECT_EQ(allEdges(run, {Slope::Falling, Level, Band}),
                  (std::vector<size_t>{100, 200, 300, 400, 500, 600, 700, 800, 900}));
        const auto either = allEdges(run, {Slope::Either, Level, Band});
        ASSERT_EQ(either.size(), 19u) << seam;
        for (size_t k = 0; k < either.size(); ++k) EXPECT_EQ(either[k], 50 * (k + 1));
    }
}

TEST(EdgeFinder, SearchesFromAScanOnStartingDisarmedThere)
{
    std::vector<uint16_t> codes(400);
    for (size_t scan = 0; scan < codes.size(); ++scan) codes[scan] = scan % 100 < 50 ? Low : High;
    EXPECT_EQ(findEdge(CodeRun{codes, {}}, Rising, 51)->scan, 150u);
    // Starting on the high scan of an edge: not armed until the next low.
    EXPECT_EQ(findEdge(cutAt(codes, 120), Rising, 150)->scan, 250u);
    EXPECT_FALSE(findEdge(CodeRun{codes, {}}, Rising, 351));
    EXPECT_FALSE(findEdge(CodeRun{codes, {}}, Rising, 4000));
}

TEST(StreamTrigger, FiresOnceAtTheEdgesScanFromBlockToBlock)
{
    // 13 blocks of 300 scans of 32 channels, as a tick brings them.
    const size_t scans = 13 * 300;
    for (const size_t edge : {1u, 150u, 299u, 300u, 301u, 1799u, 1800u, 3899u}) {
        for (const int32_t source : {0, 5, 31}) {
            const InterleavedBlocks blocks(stepAt(scans, edge), source, 32, 300);
            StreamTrigger trigger(source, Rising);
            EXPECT_EQ(streamEdge(blocks, trigger), edge) << "source " << source;
            EXPECT_TRUE(trigger.fired());
        }
    }
}

TEST(StreamTrigger, ReadsOnlyItsSourceAndStaysFired)
{
    // The other channels fall where the source rises: a falling trigger on channel 3
    // must not see the fall of channel 4.
    const InterleavedBlocks blocks(stepAt(900, 450), 3, 32, 300);
    StreamTrigger falling(3, {Slope::Falling, Level, Band});
    EXPECT_FALSE(streamEdge(blocks, falling));
    EXPECT_FALSE(falling.fired());
    StreamTrigger neighbour(4, {Slope::Falling, Level, Band});
    EXPECT_EQ(streamEdge(blocks, neighbour), 450u);

    // Square wave: once fired, later edges give nothing.
    std::vector<uint16_t> square(900);
    for (size_t scan = 0; scan < square.size(); ++scan) square[scan] = scan % 100 < 50 ? Low : High;
    const InterleavedBlocks squareBlocks(square, 0, 32, 300);
    StreamTrigger once(0, Rising);
    EXPECT_EQ(streamEdge(squareBlocks, once), 50u);  // streamEdge fails on a second firing

    // A source beyond the block's channels is never found.
    const InterleavedBlocks narrow(stepAt(600, 100), 0, 4, 300);
    StreamTrigger outside(8, Rising);
    EXPECT_FALSE(streamEdge(narrow, outside));
}

TEST(StreamTrigger, AfterADisarmTheSignalMustLeaveTheBandAgain)
{
    // Armed low at the end of one block, then scans lost: the next block starts high,
    // and that jump is no edge the card saw.
    const InterleavedBlocks before(std::vector<uint16_t>(300, Low), 0, 32, 300);
    const InterleavedBlocks after(stepAt(600, 0), 0, 32, 300);
    StreamTrigger trigger(0, Rising);
    EXPECT_FALSE(trigger.look(before.block(0)));
    trigger.disarm();
    EXPECT_FALSE(trigger.look(after.block(0)));
    EXPECT_FALSE(trigger.fired());
}

const CodeScale Scale16{65536, 32768, 10.0};
const CodeScale Scale12{4096, 2048, 10.0};

TEST(TriggerLevels, VoltsBecomeTheCodeAtOrPastTheLevel)
{
    struct Case {
        double volts;
        Slope slope;
        const CodeScale& scale;
        std::optional<uint16_t> code;
    };
    const Case cases[] = {
        {0.0, Slope::Rising, Scale16, 32768},
        {0.5, Slope::Rising, Scale16, 36045},   // 36044.8: the code above
        {0.5, Slope::Falling, Scale16, 36044},  // the code below
        {0.5, Slope::Either, Scale16, 36045},   // the nearest
        {0.625, Slope::Rising, Scale16, 36864}, // exactly a code: that code
        {0.625, Slope::Falling, Scale16, 36864},
        {-5.0, Slope::Rising, Scale16, 0},
        {5.0, Slope::Rising, Scale16, 65535},   // the top volt is the top code
        {-5.0001, Slope::Rising, Scale16, std::nullopt},
        {5.0001, Slope::Falling, Scale16, std::nullopt},
        {1.0, Slope::Rising, Scale12, 2458},    // 2457.6
        {NAN, Slope::Rising, Scale16, std::nullopt},
        {0.0, Slope::Rising, CodeScale{}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(levelCode(c.volts, c.slope, c.scale), c.code) << c.volts << " " << slopeName(c.slope);
    }
    // The scan that fires reads, in volts by the window's rule, at or past the level.
    DllDef::WindowState window;
    window.CodeSpan = 65536;
    window.CodeOffset = 32768;
    window.VoltSpan = 10.0f;
    for (const double volts : {0.5, 0.1, -1.3, 2.7}) {
        EXPECT_GE(codeToVolts(*levelCode(volts, Slope::Rising, Scale16), window), volts);
        EXPECT_LT(codeToVolts(*levelCode(volts, Slope::Rising, Scale16) - 1, window), volts);
        EXPECT_LE(codeToVolts(*levelCode(volts, Slope::Falling, Scale16), window), volts);
    }
}

TEST(TriggerLevels, TheDefaultBandIsOnePercentOfTheSpan)
{
    EXPECT_EQ(defaultHysteresis(Scale16), 655);
    EXPECT_EQ(defaultHysteresis(Scale12), 40);
    EXPECT_EQ(defaultHysteresis(CodeScale{}), 655);
}

TEST(TriggerText, ReadsChannelSlopeAndLevel)
{
    const auto result = parseTriggerText("1:rising:0.5");
    ASSERT_TRUE(result.trigger) << result.error;
    EXPECT_EQ(result.trigger->channel, 1);
    EXPECT_EQ(result.trigger->slope, Slope::Rising);
    EXPECT_DOUBLE_EQ(result.trigger->level, 0.5);

    struct Case {
        const char* text;
        int32_t channel;
        Slope slope;
        double level;
    };
    const Case good[] = {
        {"31:falling:-4.25", 31, Slope::Falling, -4.25},
        {"0:either:+1", 0, Slope::Either, 1.0},
        {"7:rising:40000", 7, Slope::Rising, 40000.0},
        {"2:rising:1e-1", 2, Slope::Rising, 0.1},
    };
    for (const Case& c : good) {
        const auto parsed = parseTriggerText(c.text);
        ASSERT_TRUE(parsed.trigger) << c.text << ": " << parsed.error;
        EXPECT_EQ(parsed.trigger->channel, c.channel) << c.text;
        EXPECT_EQ(parsed.trigger->slope, c.slope) << c.text;
        EXPECT_DOUBLE_EQ(parsed.trigger->level, c.level) << c.text;
    }
}

// The window numbers its channels from 1, as it names them: 1 is 通道1, channel 0.
TEST(TriggerText, ChannelsNumberedFromOneMeanTheChannelShownUnderThatNumber)
{
    struct Case {
        const char* text;
        std::optional<int32_t> channel;
        const char* error;
    };
    const Case cases[] = {
        {"1:rising:0", 0, ""},
        {"32:falling:0", 31, ""},
        {"0:rising:0", std::nullopt, "channel '0' is not a channel number 1 to 32"},
        {"33:rising:0", std::nullopt, "channel '33' is not a channel number 1 to 32"},
    };
    for (const Case& c : cases) {
        const auto parsed = parseTriggerText(c.text, 1);
        ASSERT_EQ(parsed.trigger.has_value(), c.channel.has_value()) << c.text;
        if (c.channel) EXPECT_EQ(parsed.trigger->channel, *c.channel) << c.text;
        else EXPECT_EQ(parsed.error, c.error) << c.text;
    }
}

TEST(TriggerText, AnErrorNamesTheFieldThatIsWrong)
{
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"1:rising", "'1:rising' is not CH:SLOPE:LEVEL, e.g. 1:rising:0.5"},
        {"1:rising:0.5:2", "'1:rising:0.5:2' is not CH:SLOPE:LEVEL, e.g. 1:rising:0.5"},
        {"", "'' is not CH:SLOPE:LEVEL, e.g. 1:rising:0.5"},
        {"32:rising:0.5", "channel '32' is not a channel number 0 to 31"},
        {"-1:rising:0.5", "channel '-1' is not a channel number 0 to 31"},
        {"x:rising:0.5", "channel 'x' is not a channel number 0 to 31"},
        {":rising:0.5", "channel '' is not a channel number 0 to 31"},
        {"1:up:0.5", "slope 'up' is not rising, falling or either"},
        {"1:Rising:0.5", "slope 'Rising' is not rising, falling or either"},
        {"1:rising:", "level '' is not a number"},
        {"1:rising:0,5", "level '0,5' is not a number"},  // a decimal comma, as in de_DE
        {"1:rising:0.5V", "level '0.5V' is not a number"},
        {"1:rising:nan", "level 'nan' is not a number"},
        {"1:rising:inf", "level 'inf' is not a number"},
        {"1:rising:++1", "level '++1' is not a number"},
    };
    for (const Case& c : cases) {
        const auto parsed = parseTriggerText(c.text);
        EXPECT_FALSE(parsed.trigger) << c.text;
        EXPECT_EQ(parsed.error, c.error) << c.text;
    }
}

TEST(TriggerText, TheLevelIsCheckedAgainstTheCardsScale)
{
    struct Case {
        const char* text;
        bool inCodes;
        const CodeScale& scale;
        std::optional<uint16_t> level;
        const char* error;
    };
    const CodeScale unknown{};
    const Case cases[] = {
        {"1:rising:0.5", false, Scale16, 36045, ""},
        {"1:rising:5.5", false, Scale16, std::nullopt, "level 5.5 V is outside the card's span, -5 to 5 V"},
        {"1:falling:-6", false, Scale12, std::nullopt, "level -6 V is outside the card's span, -5 to 5 V"},
        {"1:rising:0.5", false, unknown, std::nullopt,
         "level 0.5 V: the card's resolution is unknown, so its codes have no voltage; give the level in codes"},
        {"1:rising:40000", true, unknown, 40000, ""},
        {"1:rising:4095", true, Scale12, 4095, ""},
        {"1:rising:4096", true, Scale12, std::nullopt, "level 4096 is not a code 0 to 4095"},
        {"1:rising:65536", true, Scale16, std::nullopt, "level 65536 is not a code 0 to 65535"},
        {"1:rising:0.5", true, Scale16, std::nullopt, "level 0.5 is not a code 0 to 65535"},
        {"1:rising:-1", true, Scale16, std::nullopt, "level -1 is not a code 0 to 65535"},
        // A level the slope can never cross, since the signal must first be past the band.
        {"1:rising:-5", false, Scale16, std::nullopt,
         "level -5 V is never crossed rising: the signal would first have to go below it by "
         "the hysteresis of 0.1 V, past the card's span"},
        {"1:rising:-4.95", false, Scale16, std::nullopt,
         "level -4.95 V is never crossed rising: the signal would first have to go below it "
         "by the hysteresis of 0.1 V, past the card's span"},
        {"1:rising:-4.8", false, Scale16, 1311, ""},
        {"1:falling:5", false, Scale12, std::nullopt,
         "level 5 V is never crossed falling: the signal would first have to go above it by "
         "the hysteresis of 0.098 V, past the card's span"},
        {"1:either:-5", false, Scale16, 0, ""},
        {"1:rising:0", true, Scale16, std::nullopt,
         "level 0 is never crossed rising: the signal would first have to go below it by the "
         "hysteresis of 655 codes, past the card's span"},
        {"1:falling:65535", true, Scale16, std::nullopt,
         "level 65535 is never crossed falling: the signal would first have to go above it "
         "by the hysteresis of 655 codes, past the card's span"},
        {"1:rising:655", true, Scale16, std::nullopt,
         "level 655 is never crossed rising: the signal would first have to go below it by "
         "the hysteresis of 655 codes, past the card's span"},
        {"1:rising:656", true, Scale16, 656, ""},
    };
    for (const Case& c : cases) {
        const auto text = parseTriggerText(c.text);
        ASSERT_TRUE(text.trigger) << c.text;
        const auto settings = triggerSettings(*text.trigger, c.inCodes, c.scale);
        EXPECT_EQ(settings.edge ? std::optional<uint16_t>(settings.edge->level) : std::nullopt, c.level)
            << c.text;
        EXPECT_EQ(settings.error, c.error) << c.text;
        if (settings.edge) {
            EXPECT_EQ(settings.edge->hysteresis, defaultHysteresis(c.scale)) << c.text;
        }
    }
}

}  // namespace
