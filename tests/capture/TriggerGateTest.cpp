// The recorder's trigger: what reaches the file around an edge at a known scan, the
// pre-trigger across blocks and across its ring's end, edges too early to fire, lost
// scans while armed; and the capture loop with a trigger on the fake card: the limit
// counted from it, an interrupt while armed, a source not written.
#include "capture/Recorder.h"
#include "capture/TriggerGate.h"
#include "support/FakeCard.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

constexpr int32_t Channels = 32;
constexpr int32_t Source = 5;
constexpr uint16_t Low = 20000;
constexpr uint16_t High = 45000;
const EdgeSettings Rising{Slope::Rising, 32768, 655};

// Blocks of 300 scans: channel 0 counts the scans from 0, the source channel is Low
// before the scans in `edges` toggle it, High or Low in turn.
struct Signal {
    std::vector<int64_t> edges;
    uint16_t source(int64_t scan) const
    {
        bool high = false;
        for (const int64_t edge : edges) high = scan >= edge ? !high : high;
        return high ? High : Low;
    }
    void fill(int16_t* words, int64_t firstScan, int32_t scans) const
    {
        for (int32_t s = 0; s < scans; ++s) {
            for (int32_t c = 0; c < Channels; ++c) words[s * Channels + c] = 0;
            words[s * Channels] = static_cast<int16_t>((firstScan + s) % 30000);
            words[s * Channels + Source] = static_cast<int16_t>(source(firstScan + s));
        }
    }
};

// Keeps the channel-0 count of every scan written, and the losses.
class KeptScans : public ScanSink {
public:
    bool write(const BlockView& block) override
    {
        for (int32_t s = 0; s < block.scans; ++s) scans.push_back(block.samples[s * block.channels]);
        return true;
    }
    bool lose(int64_t count) override
    {
        losses.push_back(count);
        return true;
    }
    std::vector<int64_t> scans;
    std::vector<int64_t> losses;
};

// Feeds the gate block after block, as the loop does: the pre-trigger it writes, then the
// rest of the block from the trigger's scan. Returns the scan the trigger fired on.
std::optional<int64_t> feed(TriggerGate& gate, const Signal& signal, int blocks, KeptScans& sink)
{
    std::vector<int16_t> words(300 * Channels);
    std::optional<int64_t> fired;
    for (int b = 0; b < blocks; ++b) {
        signal.fill(words.data(), int64_t{b} * 300, 300);
        const BlockView block{words.data(), Channels, 300};
        if (gate.fired()) {
            sink.write(block);
            continue;
        }
        bool failed = false;
        const auto scan = gate.look(block, sink, failed);
        EXPECT_FALSE(failed);
        if (!scan) continue;
        sink.write(BlockView{words.data() + *scan * Channels, Channels, 300 - *scan});
        fired = int64_t{b} * 300 + *scan;
    }
    return fired;
}

// The scans from `first` to `end`, as channel 0 counts them.
std::vector<int64_t> counting(int64_t first, int64_t end)
{
    std::vector<int64_t> scans;
    for (int64_t scan = first; scan < end; ++scan) scans.push_back(scan % 30000);
    return scans;
}

TEST(TriggerGate, WritesExactlyThePreTriggerScansThenTheBlockFromTheEdge)
{
    struct Case {
        const char* name;
        int64_t edge;  // the rising edge, the only edge
        int64_t pre;
    };
    const Case cases[] = {
        {"inside a block, no pre-trigger", 450, 0},
        {"inside a block, its own scans before", 450, 100},
        {"the pre-trigger reaching into the block before", 450, 200},
        {"on a block's first scan", 600, 250},
        {"on a block's last scan", 899, 299},
        {"a pre-trigger of more than a block", 1234, 1000},
        {"the ring wrapped many times", 5999, 700},
        {"a pre-trigger of every scan before it", 900, 900},
    };
    for (const Case& c : cases) {
        TriggerGate gate({Source, Rising, c.pre});
        KeptScans sink;
        const Signal signal{{c.edge}};
        EXPECT_EQ(feed(gate, signal, 20, sink), c.edge) << c.name;
        ASSERT_GE(sink.scans.size(), size_t(c.pre)) << c.name;
        const std::vector<int64_t> before(sink.scans.begin(), sink.scans.begin() + c.pre);
        EXPECT_EQ(before, counting(c.edge - c.pre, c.edge)) << c.name;
        EXPECT_EQ(sink.scans[c.pre], c.edge % 30000) << c.name;
        EXPECT_EQ(sink.scans.size(), size_t(c.pre + 20 * 300 - c.edge)) << c.name;
    }
}

TEST(TriggerGate, AnEdgeWithTooFewScansBeforeItDoesNotFire)
{
    // Edges at 100 (rise), 200 (fall), 700 (rise): 500 scans asked before the trigger.
    TriggerGate gate({Source, Rising, 500});
    KeptScans sink;
    EXPECT_EQ(feed(gate, Signal{{100, 200, 700}}, 5, sink), 700);
    EXPECT_EQ(sink.scans.front(), 200);
}

TEST(TriggerGate, LostScansStartThePreTriggerAgain)
{
    TriggerGate gate({Source, Rising, 400});
    KeptScans sink;
    std::vector<int16_t> words(300 * Channels);
    bool failed = false;
    const Signal signal{{1000, 1300, 1500}};
    for (int b = 0; b < 3; ++b) {
        signal.fill(words.data(), b * 300, 300);
        EXPECT_FALSE(gate.look(BlockView{words.data(), Channels, 300}, sink, failed));
    }
    gate.gap();
    // After the gap: scans 1200 to 1799 come, with a rise at 1500 but only 300 scans kept
    // before it; nothing fires, and nothing was written.
    for (int b = 4; b < 6; ++b) {
        signal.fill(words.data(), b * 300, 300);
        EXPECT_FALSE(gate.look(BlockView{words.data(), Channels, 300}, sink, failed));
    }
    EXPECT_TRUE(sink.scans.empty());
    EXPECT_FALSE(gate.fired());
}

// ---- the capture loop with a trigger, on the fake card ----

class TriggeredRecordTest : public ::testing::Test {
protected:
    TriggeredRecordTest()
    {
        card.cardRecord = {44, 10, 25, 16, 1};
        card.fillBlock = [this](int16_t* blockBuf) {
            signal.fill(blockBuf + 1, blocksFilled * 300, 300);
            ++blocksFilled;
        };
        hooks.waitForNextPoll = [this] { return ++polls >= interruptAfterPolls; };
        hooks.report = [](const std::string&) {};
        hooks.progress = [this](const RecordProgress& progress) { waiting.push_back(progress.waitingForTrigger); };
    }

    RecordOutcome run() { return record(module, card, sink, settings, hooks); }

    Signal signal;
    int64_t blocksFilled = 0;
    FakeCard card;
    DllDef::ModuleState module;
    KeptScans sink;
    RecordSettings settings;
    RecordHooks hooks;
    std::vector<bool> waiting;
    int polls = 0;
    int interruptAfterPolls = 1000;
};

TEST_F(TriggeredRecordTest, TheLimitCountsFromTheTrigger)
{
    signal.edges = {1000};
    settings.blocks = 2;
    settings.trigger = RecordTrigger{Source, Rising, 100};
    card.queue("QueryBuf", {2, 2, 2, 2, 2});
    const RecordOutcome outcome = run();
    EXPECT_EQ(outcome.status, ExitComplete);
    EXPECT_EQ(outcome.progress.scans, 600);
    ASSERT_EQ(sink.scans.size(), 700u);
    EXPECT_EQ(sink.scans, counting(900, 1600));  // 100 + 600 scans
    EXPECT_FALSE(outcome.progress.waitingForTrigger);
    // Waiting until the poll that brought blocks 2 and 3 fired it.
    EXPECT_EQ(waiting, (std::vector<bool>{true, false, false}));
}

TEST_F(TriggeredRecordTest, AnInterruptWhileArmedWritesNothingAndCountsAsBeforeTheLimit)
{
    signal.edges = {};  // no edge ever
    settings.trigger = RecordTrigger{Source, Rising, 100};
    card.queue("QueryBuf", {3, 3, 3});
    interruptAfterPolls = 3;
    const RecordOutcome outcome = run();
    EXPECT_TRUE(outcome.interrupted);
    EXPECT_TRUE(outcome.progress.waitingForTrigger);
    EXPECT_EQ(outcome.status, ExitInterrupted) << "even without a limit";
    EXPECT_TRUE(sink.scans.empty());
    EXPECT_EQ(card.operations().back(), "StopIntr");
}

TEST_F(TriggeredRecordTest, BlocksLostWhileArmedAreNoGapInTheFile)
{
    // The card numbers its blocks in channel 31; numbers 2 and 3 never come. The edge at
    // scan 1000 lies in the fourth block delivered, numbered 6 (scans 1500 to 1799 of the
    // card's time): the pre-trigger starts again after the loss and the file has no gap.
    signal.edges = {1000};
    settings.blocks = 1;
    settings.sequenceModulus = 65536;
    settings.trigger = RecordTrigger{Source, Rising, 50};
    card.fillBlock = [this](int16_t* blockBuf) {
        signal.fill(blockBuf + 1, blocksFilled * 300, 300);
        const int64_t number = blocksFilled + (blocksFilled >= 1 ? 3 : 1);
        for (int32_t s = 0; s < 300; ++s) blockBuf[1 + s * Channels + 31] = static_cast<int16_t>(number);
        ++blocksFilled;
    };
    card.queue("QueryBuf", {1, 1, 1, 1, 1, 1});
    const RecordOutcome outcome = run();
    EXPECT_EQ(outcome.blocksLost, 2);
    EXPECT_EQ(outcome.status, ExitComplete) << "status 3 is for a file with gaps; this one has none";
    EXPECT_TRUE(sink.losses.empty()) << "nothing was written before the loss";
    ASSERT_EQ(sink.scans.size(), 350u);
    EXPECT_EQ(sink.scans, counting(950, 1300));
}

}  // namespace
