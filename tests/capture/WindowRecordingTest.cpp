// Recording and export from the waveform window, without the window: the blocks each
// tick added to the ring handed on in order, the ones the ring overwrote first as lost
// scans, a new start and a failing sink; a stretch of the history laid out as the card's
// blocks across the history's seam, clipped to what it holds; the recording written on a
// thread of its own, in order, its chosen channels only, and the blocks that find it too
// far behind lost with their time kept.
#include "acquisition/AcquisitionState.h"
#include "acquisition/BlockPolling.h"
#include "capture/BackgroundRecording.h"
#include "capture/CaptureColumns.h"
#include "capture/HistoryExport.h"
#include "capture/TickRecording.h"
#include "capture/WindowRecording.h"
#include "support/FakeCard.h"
#include "ui/ScopeFileReading.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <deque>
#include <filesystem>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

constexpr int32_t ScansPerBlock = 300;

// Notes what it is handed: "lose 1500", then "block 6" for a block whose channel 31
// carries 6 in every scan, and refuses from the `refuseAt`-th call on (0: never).
class NotedSink : public ScanSink {
public:
    bool write(const BlockView& block) override
    {
        const int16_t number = block.samples[31];
        bool same = block.channels == 32 && block.scans == ScansPerBlock;
        for (int32_t s = 0; s < block.scans; ++s) same = same && block.samples[s * 32 + 31] == number;
        notes.push_back("block " + std::to_string(number) + (same ? "" : " torn"));
        return accept();
    }
    bool lose(int64_t scans) override
    {
        notes.push_back("lose " + std::to_string(scans));
        return accept();
    }
    std::vector<std::string> notes;
    size_t refuseAt = 0;

private:
    bool accept() const { return refuseAt == 0 || notes.size() < refuseAt; }
};

// The window's tick as far as the ring goes: `announced` blocks drained into it.
class RingTicks {
public:
    RingTicks()
    {
        card.fillBlock = [this](int16_t* blockBuf) {
            ++number;
            for (int32_t s = 0; s < ScansPerBlock; ++s) blockBuf[1 + s * 32 + 31] = static_cast<int16_t>(number);
        };
    }
    void tick(int16_t announced)
    {
        drainBlocks(module, card, announced);
        window.BlocksReceived = countAnnounced(window.BlocksReceived, announced);
    }
    FakeCard card;
    DllDef::ModuleState module = AcquisitionState::started();
    DllDef::WindowState window = AcquisitionState::scaled();
    int number = 0;
};

std::vector<std::string> blocks(int from, int to)
{
    std::vector<std::string> notes;
    for (int n = from; n <= to; ++n) notes.push_back("block " + std::to_string(n));
    return notes;
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(TickRecording, HandsOnEachTicksBlocksInOrderFromTheNextTickOn)
{
    RingTicks ring;
    ring.tick(7);  // before the recording: not taken
    NotedSink sink;
    TickRecording recording(sink, ring.module, ring.window);
    for (const int16_t announced : {13, 14, 0, 20, 1}) {
        ring.tick(announced);
        EXPECT_TRUE(recording.blocksTaken(ring.module, ring.window));
    }
    EXPECT_EQ(sink.notes, blocks(8, 55));
    EXPECT_EQ(recording.blocksWritten(), 48);
    EXPECT_EQ(recording.blocksLost(), 0);
}

struct LossCase {
    const char* name;
    int16_t announced;  // in one tick, after a first of 13
    std::vector<std::string> notes;
    int64_t lost;
};

// A tick that took more than the ring's 20 blocks had its oldest ones overwritten
// before the window read them: they are lost scans, before the blocks kept.
TEST(TickRecording, BlocksTheRingOverwroteAreLostScansBeforeTheKeptOnes)
{
    const LossCase rows[] = {
        {"a whole ring", 20, blocks(1, 33), 0},
        {"five too many", 25, blocks(1, 13) + std::vector<std::string>{"lose 1500"} + blocks(19, 38), 5},
        {"two turns and more", 45, blocks(1, 13) + std::vector<std::string>{"lose 7500"} + blocks(39, 58), 25},
    };
    for (const LossCase& row : rows) {
        RingTicks ring;
        NotedSink sink;
        TickRecording recording(sink, ring.module, ring.window);
        ring.tick(13);
        recording.blocksTaken(ring.module, ring.window);
        ring.tick(row.announced);
        recording.blocksTaken(ring.module, ring.window);
        EXPECT_EQ(sink.notes, row.notes) << row.name;
        EXPECT_EQ(recording.blocksLost(), row.lost) << row.name;
    }
}

TEST(TickRecording, ANewStartEndsWhatItFollows)
{
    RingTicks ring;
    NotedSink sink;
    TickRecording recording(sink, ring.module, ring.window);
    ring.tick(3);
    recording.blocksTaken(ring.module, ring.window);
    EXPECT_TRUE(recording.followsRing(ring.module));
    FakeCard starter;
    startAcquisition(ring.module, starter);
    EXPECT_FALSE(recording.followsRing(ring.module));
    ring.tick(4);
    recording.blocksTaken(ring.module, ring.window);
    EXPECT_EQ(sink.notes, blocks(1, 3)) << "nothing of the new acquisition";
}

TEST(TickRecording, ASinkThatFailedIsHandedNothingMore)
{
    RingTicks ring;
    NotedSink sink;
    sink.refuseAt = 3;
    TickRecording recording(sink, ring.module, ring.window);
    ring.tick(5);
    EXPECT_FALSE(recording.blocksTaken(ring.module, ring.window));
    EXPECT_TRUE(recording.failed());
    ring.tick(5);
    EXPECT_FALSE(recording.blocksTaken(ring.module, ring.window));
    EXPECT_EQ(sink.notes, blocks(1, 3));
    EXPECT_EQ(recording.blocksWritten(), 2) << "the refused block is not counted written";
}

// Keeps every scan handed to it, channel by channel, and the size of each block.
class KeptScans : public ScanSink {
public:
    bool write(const BlockView& block) override
    {
        sizes.push_back(block.scans);
        for (int32_t s = 0; s < block.scans; ++s) {
            for (int32_t c = 0; c < block.channels; ++c) {
                codes.push_back(static_cast<uint16_t>(block.samples[s * block.channels + c]));
            }
        }
        return refuse == 0 || sizes.size() < refuse;
    }
    bool lose(int64_t) override { return false; }
    std::vector<int32_t> sizes;
    std::vector<uint16_t> codes;  // scan after scan, every channel
    size_t refuse = 0;
};

// A history of 3 channels and 1000 scans filled with 1700: scan n of channel c holds
// code 10 n + c, and the held scans 700 to 1699 cross the rings' seam at 1000.
ScanHistory seamedHistory()
{
    ScanHistory history;
    history.reset(3, 1000);
    std::vector<int16_t> words;
    for (int n = 0; n < 1700; ++n) {
        for (int c = 0; c < 4; ++c) words.push_back(static_cast<int16_t>(10 * n + c));
    }
    history.append(words.data(), 1700, 4);
    return history;
}

TEST(HistoryExport, AStretchIsLaidOutAsTheCardsBlocksAcrossTheSeamClippedToWhatIsHeld)
{
    const ScanHistory history = seamedHistory();
    struct Row {
        int64_t first, count;
        int64_t heldFirst, heldEnd;
        std::vector<int32_t> sizes;
    };
    const Row rows[] = {
        {900, 250, 900, 1150, {250}},
        {800, 700, 800, 1500, {300, 300, 100}},
        {0, 5000, 700, 1700, {300, 300, 300, 100}},  // more than held
        {1690, 100, 1690, 1700, {10}},
        {1700, 100, 1700, 1700, {}},  // nothing held there
        {0, 600, 700, 700, {}},
    };
    for (const Row& row : rows) {
        const HistoryStretch stretch = heldStretch(history, row.first, row.count);
        EXPECT_EQ(stretch.first, row.heldFirst);
        EXPECT_EQ(stretch.end, row.heldEnd);
        KeptScans sink;
        EXPECT_TRUE(writeHistory(history, stretch, sink));
        EXPECT_EQ(sink.sizes, row.sizes) << "from " << row.first;
        ASSERT_EQ(sink.codes.size(), static_cast<size_t>(stretch.scans() * 3));
        for (int64_t n = 0; n < stretch.scans(); ++n) {
            for (int c = 0; c < 3; ++c) {
                ASSERT_EQ(sink.codes[n * 3 + c], static_cast<uint16_t>(10 * (stretch.first + n) + c))
                    << "scan " << stretch.first + n << " channel " << c;
            }
        }
    }
    KeptScans refusing;
    refusing.refuse = 2;
    EXPECT_FALSE(writeHistory(history, heldStretch(history, 700, 1000), refusing));
    EXPECT_EQ(refusing.sizes.size(), 2u) << "nothing after the refusal";
}

// ---- the recording on a thread of its own ----------------------------------------

class BackgroundRecordingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char name[] = "/tmp/window-recording-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder = name;
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    RecordingSetup setup(const char* file, CaptureFormat format) const
    {
        RecordingSetup result;
        result.path = folder + "/" + file;
        result.format = format;
        result.columns = captureColumns({31, 2}, false);
        result.values = codeValues(AcquisitionState::scaled(), false);
        return result;
    }

    // Block `number` of 300 scans, 32 channels: channel c of scan s holds 32768 + 100 c + s,
    // channel 31 the block's number.
    static std::vector<int16_t> block(int number)
    {
        std::vector<int16_t> words(32 * ScansPerBlock);
        for (int s = 0; s < ScansPerBlock; ++s) {
            for (int c = 0; c < 32; ++c) words[s * 32 + c] = static_cast<int16_t>(static_cast<uint16_t>(32768 + 100 * c + s));
            words[s * 32 + 31] = static_cast<int16_t>(number);
        }
        return words;
    }

    std::string folder;
};

TEST_F(BackgroundRecordingTest, WritesTheChosenChannelsInOrderWithTheLostScansBetween)
{
    std::string error;
    auto recording = BackgroundRecording::open(setup("run.csv", CaptureFormat::Csv), error, 1'000'000);
    ASSERT_NE(recording, nullptr) << error;
    for (int number = 1; number <= 50; ++number) {
        if (number == 20) {
            EXPECT_TRUE(recording->lose(3 * ScansPerBlock));
        }
        if (number >= 20 && number < 23) continue;  // blocks 20 to 22 lost
        const std::vector<int16_t> words = block(number);
        EXPECT_TRUE(recording->write(BlockView{words.data(), 32, ScansPerBlock}));
    }
    const RecordingEnd end = recording->finish();
    EXPECT_FALSE(end.failed) << end.message;
    EXPECT_EQ(end.scans, 47 * ScansPerBlock);
    EXPECT_EQ(recording->blocksDropped(), 0);

    const CsvFile csv = readCsv(folder + "/run.csv");
    EXPECT_EQ(csv.header, "time (s),CH31 (V),CH2 (V)");
    ASSERT_EQ(csv.rows.size(), 47u * ScansPerBlock);
    for (size_t row = 0; row < csv.rows.size(); ++row) {
        const int number = codeOfVolts(fieldValue(csv.rows[row][1]));
        const auto scan = static_cast<int>(row % ScansPerBlock);
        ASSERT_EQ(number, static_cast<int>(row / ScansPerBlock) + (row >= 19u * ScansPerBlock ? 4 : 1)) << row;
        ASSERT_EQ(codeOfVolts(fieldValue(csv.rows[row][2])), 32768 + 200 + scan) << row;
        // The time of the block's own place, lost blocks counted.
        ASSERT_NEAR(fieldValue(csv.rows[row][0]), ((number - 1) * ScansPerBlock + scan) / 20000.0, 1e-9) << row;
    }
}

// A file too far behind takes no more blocks into memory: they are lost scans, NaN in
// the session, and a later block keeps its time.
TEST_F(BackgroundRecordingTest, BlocksFindingTheFileTooFarBehindAreLostWithTheirTime)
{
    std::string error;
    auto recording = BackgroundRecording::open(setup("run.sr", CaptureFormat::Session), error, 0);
    ASSERT_NE(recording, nullptr) << error;
    for (int number = 1; number <= 3; ++number) {
        const std::vector<int16_t> words = block(number);
        EXPECT_TRUE(recording->write(BlockView{words.data(), 32, ScansPerBlock}));
    }
    EXPECT_EQ(recording->blocksDropped(), 3);
    EXPECT_FALSE(recording->finish().failed);
    const SessionFile session = readSession(folder + "/run.sr", 2);
    ASSERT_EQ(session.channels[0].size(), 3u * ScansPerBlock);
    for (const float value : session.channels[0]) ASSERT_TRUE(std::isnan(value));
}

// The window's counts: written is what the file holds, and written plus lost every block
// the ticks took, whether the ring overwrote the lost ones or a stalled file dropped them.
TEST_F(BackgroundRecordingTest, TheWindowsCountsMatchTheFileAndTheBlocksTaken)
{
    struct Row {
        const char* name;
        int64_t mostQueuedScans;
        int64_t written;
        int64_t lost;
    };
    const Row rows[] = {
        {"a file that keeps up", 1'000'000, 33, 5},
        {"a stalled file", 0, 0, 38},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RingTicks ring;
        std::string error;
        RecordingSetup csv = setup("counts.csv", CaptureFormat::Csv);
        auto recording = WindowRecording::open(csv, ring.module, ring.window, error, row.mostQueuedScans);
        ASSERT_NE(recording, nullptr) << error;
        for (const int16_t announced : {13, 25}) {  // the second overruns the ring by 5
            ring.tick(announced);
            EXPECT_EQ(recording->blocksTaken(ring.module, ring.window), WindowRecording::Tick::Recording);
        }
        const RecordingEnd end = recording->finish();
        EXPECT_FALSE(end.failed) << end.message;
        EXPECT_EQ(recording->blocksWritten(), row.written);
        EXPECT_EQ(recording->blocksLost(), row.lost);
        EXPECT_EQ(recording->blocksWritten() + recording->blocksLost(), 38) << "every block taken";
        EXPECT_EQ(readCsv(csv.path).rows.size(), static_cast<size_t>(row.written) * ScansPerBlock)
            << "written is what the file holds";
        std::filesystem::remove(csv.path);
    }
}

// A card on a clock of its own: blocks finish at the nominal rate, or a little off it,
// numbered from 1 in channel 31, and wait in a queue of 256 that drops its oldest when
// full, as the simulated card's does. The window's ticks come every 200 ms but for the
// stalls a row asks for.
class PacedCard {
public:
    static constexpr size_t QueueBlocks = 256;

    PacedCard(double rateFactor, double phase) : rateFactor_(rateFactor), phase_(phase)
    {
        ticks.card.fillBlock = [this](int16_t* blockBuf) {
            const int64_t number = queue_.front();
            queue_.pop_front();
            for (int32_t s = 0; s < ScansPerBlock; ++s) {
                blockBuf[1 + s * 32 + 31] = static_cast<int16_t>(number);
                blockBuf[1 + s * 32 + 2] = static_cast<int16_t>(static_cast<uint16_t>(32768 + s));
            }
        };
    }
    // The tick at `seconds`: the blocks finished by then drained into the ring.
    void tickAt(double seconds)
    {
        const double blocksPerSecond = 20000.0 / ScansPerBlock * rateFactor_;
        const auto finished = static_cast<int64_t>(std::floor(seconds * blocksPerSecond + phase_));
        for (; made_ < finished; ++made_) {
            queue_.push_back(made_ + 1);
            if (queue_.size() > QueueBlocks) queue_.pop_front();
        }
        ticks.tick(static_cast<int16_t>(queue_.size()));
    }
    RingTicks ticks;

private:
    double rateFactor_;
    double phase_;
    int64_t made_ = 0;
    std::deque<int64_t> queue_;
};

// The window's Record can't ask the card what it dropped, but the time tells: a stalled
// tick that takes fewer blocks than were due has lost the rest, and the file keeps the
// time of every block after them: its CSV time is its place by the card's own numbers,
// at most one block early, never late. Ticks near each other are never judged, so a
// card a little off its nominal rate makes no gap.
TEST_F(BackgroundRecordingTest, BlocksTheCardDroppedInAStallAreLostWithTheirTime)
{
    struct Row {
        const char* name;
        double stallSeconds;  // one tick this much after the one before, 5 s in
        double rateFactor;
        double phase;         // of a block, at the card's start
        int64_t lost;         // dropped by the card's queue, then overwritten in the ring of 20
    };
    const Row rows[] = {
        {"an 8 s stall", 8.0, 1.0, 0.5, (533 - 256) + (256 - 20)},
        {"a slow export's 6.8 s", 6.8, 1.0, 0.9, (453 - 256) + (256 - 20)},
        // The first tick came just after a block, the stalled one late in one: a count
        // rounded from the time alone would put every later block one block late.
        {"a stall ending late in a block", 7.003, 1.0, 0.7, (800 - 334 - 256) + (256 - 20)},
        {"a stall the card's queue covers", 3.0, 1.0, 0.3, 200 - 20},
        {"no stall, a card 200 ppm slow for a minute", 0.2, 0.9998, 0.99, 0},
        {"no stall, a card 200 ppm fast for a minute", 0.2, 1.0002, 0.01, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PacedCard card(row.rateFactor, row.phase);
        std::string error;
        const RecordingSetup csv = setup("stall.csv", CaptureFormat::Csv);
        // A minute of blocks comes here in no time: the file may fall behind by all of it.
        auto recording = WindowRecording::open(csv, card.ticks.module, card.ticks.window, error, 100'000'000);
        ASSERT_NE(recording, nullptr) << error;
        const auto start = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
        double seconds = 0;
        const auto tick = [&](double at) {
            seconds = at;
            card.tickAt(seconds);
            const auto now = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                         std::chrono::duration<double>(seconds));
            ASSERT_EQ(recording->blocksTaken(card.ticks.module, card.ticks.window, now),
                      WindowRecording::Tick::Recording);
        };
        for (int n = 1; n <= 25; ++n) tick(0.2 * n);
        tick(seconds + row.stallSeconds);
        while (seconds < 60) tick(seconds + 0.2);
        const RecordingEnd end = recording->finish();
        ASSERT_FALSE(end.failed) << end.message;

        EXPECT_LE(recording->blocksLost(), row.lost);
        EXPECT_GE(recording->blocksLost(), row.lost - 1);
        const CsvFile file = readCsv(csv.path);
        ASSERT_EQ(file.rows.size(), static_cast<size_t>(recording->blocksWritten()) * ScansPerBlock);
        const int firstNumber = codeOfVolts(fieldValue(file.rows[0][1]));
        const double blockSeconds = ScansPerBlock / 20000.0;
        for (size_t r = 0; r < file.rows.size(); r += ScansPerBlock / 3) {
            const int number = codeOfVolts(fieldValue(file.rows[r][1]));
            const int scan = codeOfVolts(fieldValue(file.rows[r][2])) - 32768;
            const double trueSeconds = ((number - firstNumber) * ScansPerBlock + scan) / 20000.0;
            const double early = trueSeconds - fieldValue(file.rows[r][0]);
            ASSERT_GE(early, -1e-9) << "block " << number << " is late";
            ASSERT_LE(early, blockSeconds + 1e-9) << "block " << number << " is early by " << early << " s";
        }
        std::filesystem::remove(csv.path);
    }
}

// In a session the blocks the card dropped are NaN, as many as the time said were due.
TEST_F(BackgroundRecordingTest, BlocksTheCardDroppedAreNaNInASession)
{
    PacedCard card(1.0, 0.5);
    std::string error;
    const RecordingSetup sr = setup("stall.sr", CaptureFormat::Session);
    auto recording = WindowRecording::open(sr, card.ticks.module, card.ticks.window, error);
    ASSERT_NE(recording, nullptr) << error;
    const auto start = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    for (const double seconds : {0.2, 0.4, 0.6, 8.6, 8.8}) {
        card.tickAt(seconds);
        recording->blocksTaken(card.ticks.module, card.ticks.window,
                               start + std::chrono::milliseconds(std::lround(seconds * 1000)));
    }
    ASSERT_FALSE(recording->finish().failed);
    const SessionFile session = readSession(sr.path, 2);
    ASSERT_EQ(session.channels[0].size(), static_cast<size_t>(recording->blocksWritten() + recording->blocksLost()) *
                                                 ScansPerBlock);
    // Blocks 1 to 40, NaN for the 277 dropped and the 236 the ring overwrote, then the
    // ring's last 20 of the stall's tick and the next: each block at its number's place.
    const std::vector<float>& numbers = session.channels[0];
    size_t nan = 0;
    for (size_t k = 0; k < numbers.size(); k += ScansPerBlock) {
        if (std::isnan(numbers[k])) {
            ++nan;
            continue;
        }
        const int number = codeOfVolts(numbers[k]);
        EXPECT_EQ(static_cast<size_t>(number - 1), k / ScansPerBlock) << "block " << number;
    }
    EXPECT_EQ(nan, static_cast<size_t>(recording->blocksLost()));
    EXPECT_EQ(recording->blocksLost(), 277 + 236);
}

TEST(WindowRecording, RefusesWithTheReasonTheWindowShows)
{
    const DllDef::ModuleState started = AcquisitionState::started();
    const DllDef::WindowState scaled = AcquisitionState::scaled();
    EXPECT_EQ(WindowRecording::refusal(DllDef::ModuleState{}, scaled, {0}), "采集尚未开始");
    EXPECT_EQ(WindowRecording::refusal(started, DllDef::WindowState{}, {0}), "卡的精度未知，码值没有电压");
    EXPECT_EQ(WindowRecording::refusal(started, scaled, {}), "没有显示的通道");
    EXPECT_EQ(WindowRecording::refusal(started, scaled, {0, 31}), "");
}

TEST_F(BackgroundRecordingTest, AFileThatCannotTakeItsHeadIsRefusedAtOnce)
{
    std::string error;
    auto full = setup("full.csv", CaptureFormat::Csv);
    full.path = "/dev/full";  // a device, written directly: every write finds no room
    auto recording = BackgroundRecording::open(full, error, 1'000'000);
    EXPECT_EQ(recording, nullptr) << "the header is written at once, and fails";
    EXPECT_NE(error.find("/dev/full"), std::string::npos) << error;

    EXPECT_EQ(BackgroundRecording::open(setup("missing/run.csv", CaptureFormat::Csv), error, 1'000'000), nullptr);
    EXPECT_FALSE(std::filesystem::exists(folder + "/missing"));
}

}  // namespace
