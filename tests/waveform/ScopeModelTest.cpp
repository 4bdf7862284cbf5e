// The waveform window's model with no display: the trigger over a history fed tick by
// tick (gaps, Auto between slow edges, a one-scan spike, Single's hold), the held view's
// span, zoom, pan and ends, the cursors kept on the screen, the axis' channel and the
// autoscale over the screen's scans.
#include "waveform/ScopeModel.h"

#include "acquisition/ChannelValues.h"
#include "waveform/TimeBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int32_t Channels = DllDef::ScanChannels;
constexpr double Rate = 20000;
constexpr int64_t Tick = 4000;  // scans a 200 ms tick brings
constexpr int32_t Source = 5;
constexpr uint16_t Low = 20000;
constexpr uint16_t High = 45000;

DllDef::WindowState card16()
{
    DllDef::WindowState window;
    window.CodeSpan = 65536;
    window.CodeOffset = 32768;
    window.VoltSpan = 10.0f;
    return window;
}

// A history fed as the main window's ticks feed it; channel Source carries signal(scan),
// every other channel other(scan).
struct ScriptedSource : HistorySource {
    ScriptedSource() { history_.reset(Channels, 200'100); }

    const ScanHistory& history() const override { return history_; }
    double rate() const override { return Rate; }
    int64_t lostBlocks() const override { return lost_; }

    void feed(int64_t scans)
    {
        std::vector<int16_t> words(static_cast<size_t>(scans) * Channels);
        for (int64_t k = 0; k < scans; ++k) {
            const int64_t scan = history_.endScan() + k;
            for (int32_t channel = 0; channel < Channels; ++channel) {
                const uint16_t code = channel == Source ? signal(scan) : other(scan);
                words[k * Channels + channel] = static_cast<int16_t>(code);
            }
        }
        history_.append(words.data(), scans, Channels);
    }
    // Blocks the window never got: the history goes on after them.
    void lose(int64_t scans)
    {
        history_.skip(scans);
        lost_ += scans / 300;
    }

    std::function<uint16_t(int64_t)> signal = [](int64_t) { return Low; };
    std::function<uint16_t(int64_t)> other = [](int64_t) { return uint16_t{32768}; };
    ScanHistory history_;
    int64_t lost_ = 0;
};

ScopeTriggerSettings edgeOn(TriggerMode mode, Slope slope = Slope::Rising, uint16_t level = 32768)
{
    ScopeTriggerSettings settings;
    settings.mode = mode;
    settings.channel = Source;
    settings.edge = {slope, level, 655};
    return settings;
}

// ---- The trigger over the fed history ----

struct TriggerRow {
    const char* name;
    ScopeTriggerSettings settings;
    double spanSeconds;
    std::function<void(ScriptedSource&)> prepare;  // the signal, before anything is fed
    // Each tick: what the source does (feed a tick, or lose and feed), then the check.
    std::function<void(ScriptedSource&)> tick;
    int ticks;
    std::function<void(const ScopeModel&, int tick)> check;
};

void PrintTo(const TriggerRow& row, std::ostream* out) { *out << row.name; }

class ModelTrigger : public testing::TestWithParam<TriggerRow> {};

TEST_P(ModelTrigger, FollowsTheRule)
{
    const TriggerRow& row = GetParam();
    ScriptedSource source;
    row.prepare(source);
    ScopeModel model(source, 1.0);
    model.setSpan(row.spanSeconds);
    model.setTriggerSettings(row.settings);
    for (int tick = 1; tick <= row.ticks; ++tick) {
        row.tick(source);
        model.scansArrived();
        row.check(model, tick);
    }
}

const TriggerRow triggerRows[] = {
    {"a gap between low and high scans is no edge", edgeOn(TriggerMode::Normal), 0.01,
     [](ScriptedSource& source) {
         // Low up to the loss, high after it: only the loss lies between the two.
         source.signal = [](int64_t scan) { return scan < Tick ? Low : High; };
     },
     [](ScriptedSource& source) {
         if (source.history().endScan() == Tick) source.lose(3000);
         source.feed(Tick);
     },
     4,
     [](const ScopeModel& model, int tick) {
         EXPECT_EQ(model.trigger().status(), TriggerStatus::Armed) << "tick " << tick;
         EXPECT_FALSE(model.showsTriggeredFrame()) << "tick " << tick;
         EXPECT_TRUE(model.followsNewest()) << "no frame: the newest scans roll on, tick " << tick;
     }},
    {"Auto keeps its frames between edges slower than the ticks", edgeOn(TriggerMode::Auto), 0.01,
     [](ScriptedSource& source) {
         // A rising edge every 0.3 s, the ticks every 0.2 s: some ticks bring none.
         source.signal = [](int64_t scan) { return scan % 6000 < 3000 ? Low : High; };
     },
     [](ScriptedSource& source) { source.feed(Tick); }, 15,
     [](const ScopeModel& model, int tick) {
         EXPECT_EQ(model.trigger().status(), TriggerStatus::Triggered) << "tick " << tick;
         EXPECT_EQ(model.viewZeroScan() % 6000, 3000) << "tick " << tick;
         EXPECT_FALSE(model.followsNewest()) << "a frame stands still, tick " << tick;
     }},
    {"either slope takes the falling edge of a one-scan spike", edgeOn(TriggerMode::Normal, Slope::Either),
     0.01, [](ScriptedSource& source) { source.signal = [](int64_t scan) { return scan == 2000 ? High : Low; }; },
     [](ScriptedSource& source) { source.feed(Tick); }, 2,
     [](const ScopeModel& model, int tick) {
         // Normal shows the newest edge: the spike's fall, one scan after its rise.
         EXPECT_EQ(model.trigger().status(), TriggerStatus::Triggered) << "tick " << tick;
         EXPECT_EQ(model.viewZeroScan(), 2001) << "tick " << tick;
     }},
    {"either slope in Single takes the rise of a one-scan spike", edgeOn(TriggerMode::Single, Slope::Either),
     0.01, [](ScriptedSource& source) { source.signal = [](int64_t scan) { return scan == 2000 ? High : Low; }; },
     [](ScriptedSource& source) { source.feed(Tick); }, 2,
     [](const ScopeModel& model, int tick) {
         EXPECT_EQ(model.trigger().status(), TriggerStatus::Held) << "tick " << tick;
         EXPECT_FALSE(model.running()) << "tick " << tick;
         EXPECT_FALSE(model.followsNewest()) << "tick " << tick;
         EXPECT_EQ(model.viewZeroScan(), 2000) << "tick " << tick;
     }},
    {"either slope sees a one-scan dip both ways", edgeOn(TriggerMode::Normal, Slope::Either), 0.01,
     [](ScriptedSource& source) { source.signal = [](int64_t scan) { return scan == 2000 ? Low : High; }; },
     [](ScriptedSource& source) { source.feed(Tick); }, 1,
     [](const ScopeModel& model, int) { EXPECT_EQ(model.viewZeroScan(), 2001); }},
};

INSTANTIATE_TEST_SUITE_P(Rules, ModelTrigger, testing::ValuesIn(triggerRows),
                         [](const auto& info) {
                             std::string name;
                             for (const char c : std::string(info.param.name)) {
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

// ---- Single holds as a bench scope's STOP ----

TEST(ModelSingle, NewSettingsWhileHeldKeepThePictureAndArmOnRunOrRearm)
{
    for (const bool byRearm : {true, false}) {
        SCOPED_TRACE(byRearm ? "armed by R" : "armed by Run");
        ScriptedSource source;
        // A burst crossing 0 V every 0.1 s and 2.5 V every 0.05 s later.
        source.signal = [](int64_t scan) { return scan % 2000 < 1000 ? Low : High; };
        ScopeModel model(source, 1.0);
        model.setSpan(0.01);
        model.setTriggerSettings(edgeOn(TriggerMode::Single));
        source.feed(Tick);
        model.scansArrived();
        ASSERT_EQ(model.trigger().status(), TriggerStatus::Held);
        ASSERT_FALSE(model.running());
        const int64_t heldZero = model.viewZeroScan();

        // A new level while held: the picture and the status stay held, and say so.
        model.setTriggerSettings(edgeOn(TriggerMode::Single, Slope::Falling, 40000));
        EXPECT_FALSE(model.running());
        EXPECT_EQ(model.trigger().status(), TriggerStatus::Held);
        EXPECT_NE(model.triggerStatusLine().find("定格"), std::string::npos) << model.triggerStatusLine();
        EXPECT_EQ(model.triggerSettings().edge.level, 40000) << "the controls' settings";
        for (int tick = 0; tick < 3; ++tick) {
            source.feed(Tick);
            model.scansArrived();
            EXPECT_EQ(model.viewZeroScan(), heldZero) << "the held picture does not move";
            EXPECT_NE(model.statusLine().find("已停止"), std::string::npos);
        }

        // Armed again: the next edge of the new settings fires.
        const int64_t armedAt = source.history().endScan();
        if (byRearm) {
            model.rearm();
        } else {
            model.setRunning(true);
        }
        EXPECT_TRUE(model.running());
        EXPECT_EQ(model.trigger().status(), TriggerStatus::Armed);
        EXPECT_EQ(model.triggerStatusLine(), "等待触发");
        source.feed(Tick);
        model.scansArrived();
        EXPECT_EQ(model.trigger().status(), TriggerStatus::Held);
        EXPECT_FALSE(model.running());
        EXPECT_GE(model.viewZeroScan(), armedAt);
        EXPECT_EQ(model.viewZeroScan() % 2000, 0) << "a falling edge, of the new slope";
        EXPECT_EQ(model.trigger().settings().edge.level, 40000);
    }
}

TEST(ModelSingle, AStoppedPictureNeverSaysItWaits)
{
    ScriptedSource source;
    ScopeModel model(source, 1.0);
    model.setTriggerSettings(edgeOn(TriggerMode::Normal));
    source.feed(Tick);
    model.scansArrived();
    EXPECT_EQ(model.triggerStatusLine(), "等待触发");
    model.setRunning(false);
    model.setTriggerSettings(edgeOn(TriggerMode::Normal, Slope::Falling));
    EXPECT_NE(model.triggerStatusLine(), "等待触发") << "not while stopped";
    EXPECT_NE(model.triggerStatusLine().find("已停止"), std::string::npos);
}

// ---- The run line: its figures, and its words in the design's language ----

struct RunStatusRow {
    const char* name;
    std::function<void(ScriptedSource&, ScopeModel&)> act;
    bool running;
    std::optional<std::string> historyCapacity;
    std::optional<std::string> historyHeld;
    int64_t lostBlocks;
    const char* line;
};

void PrintTo(const RunStatusRow& row, std::ostream* out) { *out << row.name; }

class ModelRunStatus : public testing::TestWithParam<RunStatusRow> {};

TEST_P(ModelRunStatus, GivesTheFiguresAndTheDesignsLine)
{
    const RunStatusRow& row = GetParam();
    ScriptedSource source;
    ScopeModel model(source, 1.0);
    row.act(source, model);
    const ScopeModel::RunStatus status = model.runStatus();
    EXPECT_EQ(status.running, row.running);
    EXPECT_EQ(status.historyCapacity, row.historyCapacity);
    EXPECT_EQ(status.historyHeld, row.historyHeld);
    EXPECT_EQ(status.lostBlocks, row.lostBlocks);
    EXPECT_EQ(model.statusLine(), row.line);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ModelRunStatus,
    testing::Values(
        RunStatusRow{"HistoryFillsTheSpan",
                     [](ScriptedSource& source, ScopeModel& model) {
                         model.setSpan(0.2);
                         source.feed(Tick);
                         model.scansArrived();
                     },
                     true, std::nullopt, std::nullopt, 0, "运行"},
        RunStatusRow{"HistoryStillFilling",
                     [](ScriptedSource& source, ScopeModel& model) {
                         model.setSpan(1.0);
                         source.feed(Tick);
                         model.scansArrived();
                     },
                     true, std::nullopt, "200 ms", 0, "运行；历史只有 200 ms，不满每屏 1 s"},
        RunStatusRow{"SpanLongerThanTheHistoryKeeps",
                     [](ScriptedSource& source, ScopeModel& model) {
                         source.history_.reset(Channels, 100'000);
                         model.setSpan(10.0);
                         source.feed(Tick);
                         model.scansArrived();
                     },
                     true, "5 s", std::nullopt, 0, "运行；每屏 10 s 超过历史所能保存的 5 s"},
        RunStatusRow{"StoppedWithBlocksLost",
                     [](ScriptedSource& source, ScopeModel& model) {
                         model.setSpan(0.2);
                         source.feed(Tick);
                         source.lose(3000);
                         source.feed(Tick);
                         model.scansArrived();
                         model.setRunning(false);
                     },
                     false, std::nullopt, std::nullopt, 10,
                     "已停止：画面定格，采集照常；窗口未及读取而丢失 10 块"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The held view: span, zoom, pan and its ends ----

struct ViewRow {
    const char* name;
    std::function<void(ScopeModel&)> act;
    std::function<void(const ScopeModel&, int64_t firstBefore, int64_t scansBefore)> check;
};

void PrintTo(const ViewRow& row, std::ostream* out) { *out << row.name; }

class ModelView : public testing::TestWithParam<ViewRow> {};

TEST_P(ModelView, FollowsTheRule)
{
    ScriptedSource source;
    for (int tick = 0; tick < 50; ++tick) source.feed(Tick);  // 10 s held
    ScopeModel model(source, 1.0);
    model.setSpan(1.0);
    model.scansArrived();
    model.pan(-50'000);  // held, 2.5 s back from the newest
    ASSERT_FALSE(model.running());
    const int64_t first = model.viewFirstScan();
    const int64_t scans = model.viewScans();
    GetParam().act(model);
    GetParam().check(model, first, scans);
}

const ViewRow viewRows[] = {
    {"a shorter span keeps the held picture's centre", [](ScopeModel& model) { model.setSpan(0.1); },
     [](const ScopeModel& model, int64_t first, int64_t scans) {
         EXPECT_EQ(model.viewScans(), 2000);
         EXPECT_NEAR(model.viewFirstScan() + model.viewScans() / 2, first + scans / 2, 1);
     }},
    {"a longer span keeps the held picture's centre", [](ScopeModel& model) { model.setSpan(2.0); },
     [](const ScopeModel& model, int64_t first, int64_t scans) {
         EXPECT_EQ(model.viewScans(), 40000);
         EXPECT_NEAR(model.viewFirstScan() + model.viewScans() / 2, first + scans / 2, 1);
     }},
    {"a zoom keeps the anchor's place on the screen",
     [](ScopeModel& model) { model.zoom(1, model.viewFirstScan() + model.viewScans() / 4); },
     [](const ScopeModel& model, int64_t first, int64_t scans) {
         const int64_t anchor = first + scans / 4;
         EXPECT_EQ(model.viewScans(), 10000);
         EXPECT_NEAR(static_cast<double>(anchor - model.viewFirstScan()) / model.viewScans(), 0.25, 1e-3);
     }},
    {"a pan far back stops with a tenth of the screen held",
     [](ScopeModel& model) { model.pan(-10'000'000); },
     [](const ScopeModel& model, int64_t, int64_t scans) {
         EXPECT_EQ(model.viewFirstScan(), model.shownHistory().firstScan() - scans + scans / 10);
     }},
    {"a pan far on stops with a tenth of the screen held", [](ScopeModel& model) { model.pan(10'000'000); },
     [](const ScopeModel& model, int64_t, int64_t scans) {
         EXPECT_EQ(model.viewFirstScan(), model.shownHistory().endScan() - scans / 10);
     }},
    {"Home shows the oldest scan held at the left edge", [](ScopeModel& model) { model.goToEnd(false); },
     [](const ScopeModel& model, int64_t, int64_t) {
         EXPECT_EQ(model.viewFirstScan(), model.shownHistory().firstScan());
     }},
    {"End shows the newest scan held at the right edge", [](ScopeModel& model) { model.goToEnd(true); },
     [](const ScopeModel& model, int64_t, int64_t scans) {
         EXPECT_EQ(model.viewFirstScan() + scans, model.shownHistory().endScan());
     }},
    {"Live follows the newest scans again", [](ScopeModel& model) { model.showLive(); },
     [](const ScopeModel& model, int64_t, int64_t scans) {
         EXPECT_TRUE(model.running());
         EXPECT_EQ(model.viewZeroScan(), model.shownHistory().endScan());
         EXPECT_EQ(model.viewFirstScan(), model.viewZeroScan() - scans);
     }},
};

INSTANTIATE_TEST_SUITE_P(Held, ModelView, testing::ValuesIn(viewRows), [](const auto& info) {
    std::string name;
    for (const char c : std::string(info.param.name)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
});

TEST(ModelView, AHeldPictureStaysWhileTheHistoryGoesOn)
{
    ScriptedSource source;
    source.feed(Tick);
    ScopeModel model(source, 1.0);
    model.scansArrived();
    model.setRunning(false);
    const int64_t end = model.shownHistory().endScan();
    const int64_t first = model.viewFirstScan();
    for (int tick = 0; tick < 5; ++tick) {
        source.feed(Tick);
        model.scansArrived();
    }
    EXPECT_EQ(model.shownHistory().endScan(), end);
    EXPECT_EQ(model.viewFirstScan(), first);
    EXPECT_EQ(source.history().endScan(), end + 5 * Tick);
}

// ---- Cursors stay on the screen ----

struct CursorRow {
    const char* name;
    bool bBeforeA;  // B placed left of A first
    std::function<void(ScopeModel&)> act;
};

void PrintTo(const CursorRow& row, std::ostream* out) { *out << row.name; }

class ModelCursors : public testing::TestWithParam<CursorRow> {};

TEST_P(ModelCursors, StayOnTheScreenInTheirOrder)
{
    const CursorRow& row = GetParam();
    ScriptedSource source;
    for (int tick = 0; tick < 50; ++tick) source.feed(Tick);
    ScopeModel model(source, 1.0);
    model.setSpan(1.0);
    model.scansArrived();
    model.pan(-50'000);
    model.setCursorsShown(true);
    if (row.bBeforeA) {
        const int64_t a = model.cursor(0);
        model.setCursor(0, model.cursor(1));
        model.setCursor(1, a);
    }
    row.act(model);
    const int64_t left = model.viewFirstScan() - model.viewZeroScan();
    const int64_t right = left + model.viewScans() - 1;
    for (int cursor = 0; cursor < 2; ++cursor) {
        EXPECT_GE(model.cursor(cursor), left) << "cursor " << cursor;
        EXPECT_LE(model.cursor(cursor), right) << "cursor " << cursor;
    }
    if (row.bBeforeA) {
        EXPECT_LT(model.cursor(1), model.cursor(0));
    } else {
        EXPECT_LT(model.cursor(0), model.cursor(1));
    }
}

const CursorRow cursorRows[] = {
    {"a shorter span from a panned view", false, [](ScopeModel& model) { model.setSpan(0.01); }},
    {"a shorter span with B left of A", true, [](ScopeModel& model) { model.setSpan(0.01); }},
    {"a longer span", false, [](ScopeModel& model) { model.setSpan(5.0); }},
    {"Home", false, [](ScopeModel& model) { model.goToEnd(false); }},
    {"End with B left of A", true, [](ScopeModel& model) { model.goToEnd(true); }},
    {"a pan by three screens", false, [](ScopeModel& model) { model.pan(-60'000); }},
    {"a zoom in at the left edge", false, [](ScopeModel& model) { model.zoom(3, model.viewFirstScan()); }},
    {"Live at a short span", false,
     [](ScopeModel& model) {
         model.setSpan(0.01);
         model.showLive();
     }},
    {"a cursor dragged past the right edge", false,
     [](ScopeModel& model) { model.setCursor(1, model.cursor(1) + 10'000'000); }},
    {"a cursor stepped past the left edge", false,
     [](ScopeModel& model) { model.stepCursor(0, -10'000'000); }},
};

INSTANTIATE_TEST_SUITE_P(Acts, ModelCursors, testing::ValuesIn(cursorRows), [](const auto& info) {
    std::string name;
    for (const char c : std::string(info.param.name)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
});

// ---- Channels: the axis and the autoscale ----

TEST(ModelChannels, TheAxisBelongsToAShownChannel)
{
    ScriptedSource source;
    ScopeModel model(source, 1.0);
    struct Row {
        const char* name;
        std::vector<int> shown;
        int picked;
        std::optional<int> axis;
    };
    const Row rows[] = {
        {"the picked channel, shown", {0, 1, 16}, 16, 16},
        {"the picked channel hidden again: the first shown", {2, 3}, 16, 2},
        {"none shown: no axis channel", {}, 16, std::nullopt},
        {"the picked channel alone", {31}, 31, 31},
    };
    for (const Row& row : rows) {
        for (int channel = 0; channel < ScopeModel::ChannelCount; ++channel) model.setChannelShown(channel, false);
        for (const int channel : row.shown) model.setChannelShown(channel, true);
        model.setScaleChannel(row.picked);
        EXPECT_EQ(model.axisChannel(), row.axis) << row.name;
    }
}

TEST(ModelChannels, AutoscaleFitsTheScreenOnly)
{
    const DllDef::WindowState window = card16();
    ScriptedSource source;
    // Channel Source swings ±4 V long before the screen, and a little around 1.6 V on it.
    source.signal = [](int64_t scan) {
        if (scan < 150'000) return static_cast<uint16_t>(scan % 2 ? 6554 : 58982);
        return static_cast<uint16_t>(scan % 2 ? 43262 : 43326);
    };
    for (int tick = 0; tick < 50; ++tick) source.feed(Tick);
    ScopeModel model(source, 1.0);
    model.setChannelShown(Source, true);
    model.setSpan(1.0);
    model.scansArrived();

    model.autoscale(window);
    const double low = codeToVolts(43262, window);
    const double high = codeToVolts(43326, window);
    const VerticalScale::Scale scale = model.channelScale(Source);
    EXPECT_EQ(scale.voltsPerDivision, VerticalScale::autoscale(low, high).voltsPerDivision);
    EXPECT_EQ(scale.voltsPerDivision, 0.002) << "the screen's 10 mV, not the history's 8 V";
    // The middle rounded to the nearest tenth of a division, not down: the row means it.
    const double tenth = scale.voltsPerDivision / 10;
    const double middle = (low + high) / 2;
    ASSERT_GT(middle / tenth - std::floor(middle / tenth), 0.5) << "rounding down would differ";
    EXPECT_NEAR(scale.offsetVolts, std::round(middle / tenth) * tenth, 1e-9);
    EXPECT_NEAR(std::abs(scale.offsetVolts - middle), 0.0, tenth / 2 + 1e-12);

    // A hidden channel keeps its scale; a shown one at 0 V gets the smallest step there.
    EXPECT_EQ(model.channelScale(20).voltsPerDivision, 1.0);
    EXPECT_EQ(model.channelScale(0).voltsPerDivision, VerticalScale::steps().front());
    EXPECT_EQ(model.channelScale(0).offsetVolts, 0.0);
}

// ---- Lanes and the table's rows ----

// Acts on the lanes, each with the lanes and the table's rows it leaves, from channels
// 0 to 3 shown in channel order.
struct LaneRow {
    const char* name;
    std::function<void(ScopeModel&)> act;
    std::vector<int32_t> lanes;
    std::vector<int32_t> tableRows;
};

class ModelLanes : public testing::TestWithParam<LaneRow> {};

TEST_P(ModelLanes, FollowTheUsersActs)
{
    ScriptedSource source;
    source.feed(Tick);
    ScopeModel model(source, 1.0);
    model.scansArrived();
    GetParam().act(model);
    EXPECT_EQ(model.lanes(), GetParam().lanes);
    EXPECT_EQ(model.tableRows(), GetParam().tableRows);
}

const LaneRow laneRows[] = {
    {"at_first_in_channel_order", [](ScopeModel&) {}, {0, 1, 2, 3}, {0, 1, 2, 3}},
    {"dragged_to_the_top", [](ScopeModel& m) { EXPECT_TRUE(m.moveLane(3, 0)); }, {3, 0, 1, 2}, {3, 0, 1, 2}},
    {"dropped_past_the_last", [](ScopeModel& m) { EXPECT_TRUE(m.moveLane(0, 99)); }, {1, 2, 3, 0}, {1, 2, 3, 0}},
    {"key_up_at_the_top_moves_nothing", [](ScopeModel& m) { EXPECT_FALSE(m.moveLaneUp(0)); },
     {0, 1, 2, 3}, {0, 1, 2, 3}},
    {"key_down", [](ScopeModel& m) { EXPECT_TRUE(m.moveLaneDown(1)); }, {0, 2, 1, 3}, {0, 2, 1, 3}},
    {"a_hidden_channel_does_not_move", [](ScopeModel& m) { EXPECT_FALSE(m.moveLane(20, 0)); },
     {0, 1, 2, 3}, {0, 1, 2, 3}},
    {"hidden_and_shown_again_comes_back_to_its_place",
     [](ScopeModel& m) {
         m.moveLane(3, 0);
         m.setChannelShown(3, false);
         m.setChannelShown(3, true);
     },
     {3, 0, 1, 2}, {3, 0, 1, 2}},
    {"a_newly_shown_channel_takes_its_channel_place",
     [](ScopeModel& m) {
         m.setChannelShown(31, true);
         m.moveLane(31, 1);
     },
     {0, 31, 1, 2, 3}, {0, 31, 1, 2, 3}},
    {"a_channel_without_a_row_keeps_its_lane",
     [](ScopeModel& m) {
         m.moveLane(2, 0);
         m.setMeasurementRow(0, false);
     },
     {2, 0, 1, 3}, {2, 1, 3}},
    {"the_order_holds_in_either_mode",
     [](ScopeModel& m) {
         m.setDisplayMode(ScopeModel::DisplayMode::Lanes);
         m.moveLane(1, 3);
         m.setDisplayMode(ScopeModel::DisplayMode::Overlaid);
     },
     {0, 2, 3, 1}, {0, 2, 3, 1}},
    {"none_shown", [](ScopeModel& m) { for (int c = 0; c < 4; ++c) m.setChannelShown(c, false); }, {}, {}},
};
INSTANTIATE_TEST_SUITE_P(Acts, ModelLanes, testing::ValuesIn(laneRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ModelLanes, TheModeAndTheTableChoiceAreKept)
{
    ScriptedSource source;
    ScopeModel model(source, 1.0);
    EXPECT_EQ(model.displayMode(), ScopeModel::DisplayMode::Overlaid) << "today's picture at first";
    model.setDisplayMode(ScopeModel::DisplayMode::Lanes);
    EXPECT_EQ(model.displayMode(), ScopeModel::DisplayMode::Lanes);
    model.setMeasurementShown(MeasurementKind::RiseTime, true);
    model.setMeasurementShown(MeasurementKind::Mean, false);
    const std::vector<MeasurementKind> columns = model.measurementSelection().columns();
    EXPECT_EQ(std::count(columns.begin(), columns.end(), MeasurementKind::RiseTime), 1);
    EXPECT_EQ(std::count(columns.begin(), columns.end(), MeasurementKind::Mean), 0);
}

TEST(ModelLanes, AutoscaleOfOneLaneLeavesTheOthers)
{
    const DllDef::WindowState window = card16();
    ScriptedSource source;
    source.signal = [](int64_t scan) { return static_cast<uint16_t>(scan % 2 ? 43262 : 43326); };
    for (int tick = 0; tick < 10; ++tick) source.feed(Tick);
    ScopeModel model(source, 1.0);
    model.setChannelShown(Source, true);
    model.scansArrived();
    model.autoscaleChannel(Source, window);
    EXPECT_EQ(model.channelScale(Source).voltsPerDivision, 0.002);
    EXPECT_EQ(model.channelScale(0).voltsPerDivision, 1.0) << "another lane keeps its scale";
    model.autoscaleChannel(20, window);
    EXPECT_EQ(model.channelScale(20).voltsPerDivision, 1.0) << "a hidden channel keeps its scale";
}

}  // namespace
