// The simulated card replaying a recording, loaded as the program loads it: values to
// codes, the channels' places, the loop's seam, the end, the rate, gaps in the time,
// dropped blocks, a file failing halfway and the files it refuses.
#include "LoadedSimCard.h"
#include "ReplayFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

class SimCardReplay : public LoadedSimCard {
protected:
    // Sets QALSIM_REPLAY (and any other setting) and has the card open the file;
    // returns what the card said on stderr meanwhile.
    std::vector<std::string> replay(const std::string& path,
                                    std::initializer_list<Setting> more = {})
    {
        std::vector<Setting> settings(more);
        settings.emplace_back("QALSIM_REPLAY", path.c_str());
        testing::internal::CaptureStderr();
        clearSettings();
        for (const auto& [name, value] : settings) setenv(name, value, 1);
        reset();
        useManualClock();
        return lines(testing::internal::GetCapturedStderr());
    }

    // Starts as the program does and takes `count` blocks, the card's clock moved on
    // by one block period before each; returns them and what was said meanwhile.
    std::vector<std::vector<int16_t>> takeBlocks(int count, std::vector<std::string>* said = nullptr,
                                                 int16_t channels = ChannelCount,
                                                 int32_t scansPerBlock = ScansPerBlock,
                                                 int32_t rate = ScansPerSecond)
    {
        testing::internal::CaptureStderr();
        std::vector<std::vector<int16_t>> blocks;
        if (card->Initial(0, 0, 0, 0) == 1 &&
            card->StartIntr(10, scansPerBlock, 0, channels, rate, 0, 1) == 1) {
            const int32_t periodMs = scansPerBlock * 1000 / rate;
            for (int b = 0; b < count; ++b) {
                advanceClock(periodMs);
                blocks.push_back(takeBlock(channels * scansPerBlock));
            }
            card->StopIntr();
        }
        const std::vector<std::string> text = lines(testing::internal::GetCapturedStderr());
        if (said != nullptr) *said = text;
        return blocks;
    }

    // Channel c of every scan of the blocks, one after the other.
    static std::vector<int32_t> channelCodes(const std::vector<std::vector<int16_t>>& blocks,
                                             int32_t channel, int32_t channels = ChannelCount)
    {
        std::vector<int32_t> codes;
        for (const auto& block : blocks) {
            for (size_t word = 1 + channel; word + 1 < block.size(); word += channels) {
                codes.push_back(static_cast<uint16_t>(block[word]));
            }
        }
        return codes;
    }

    // A CSV of codes whose channel 0 counts the scans: 0, 1, 2, ...
    std::string countingCsv(const std::string& name, int scans, int rate = ScansPerSecond)
    {
        std::string text = "time (s),CH0 (code),CH1 (code)\n";
        for (int s = 0; s < scans; ++s) {
            text += std::to_string(static_cast<double>(s) / rate) + "," + std::to_string(s) +
                    "," + std::to_string(60000 - s) + "\n";
        }
        return writeText(folder.file(name), text);
    }

    static bool anyLineHas(const std::vector<std::string>& said, const std::string& text)
    {
        return std::any_of(said.begin(), said.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }

    static std::string joined(const std::vector<std::string>& said)
    {
        return std::accumulate(said.begin(), said.end(), std::string(),
                               [](std::string all, const std::string& line) { return all + line + "\n"; });
    }

    ScratchFolder folder;
};

// ---- Values to codes ----

struct ValueCase {
    const char* name;
    const char* text;  // as a CSV field
    bool code;         // a "(code)" column, not volts
    const char* resolution;
    int32_t expected;
    bool counted;      // clipped or a gap, in the warning's count
};

void PrintTo(const ValueCase& row, std::ostream* out) { *out << row.name; }

class SimCardReplayValue : public SimCardReplay, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(SimCardReplayValue, BecomesTheCodeOfTheCardsResolutionAndSpan)
{
    const ValueCase& row = GetParam();
    const std::string unit = row.code ? " (code)" : " (V)";
    const std::string path = writeText(folder.file("value.csv"),
                                       "time (s),CH0" + unit + "\n0," + row.text + "\n");
    replay(path, {{"QALSIM_RESOLUTION", row.resolution}});
    std::vector<std::string> said;
    // A file of one scan fills a block of one scan.
    const auto blocks = takeBlocks(1, &said, 1, 1, 1000);
    ASSERT_EQ(blocks.size(), 1u);
    ASSERT_FALSE(blocks[0].empty());
    EXPECT_EQ(static_cast<uint16_t>(blocks[0][1]), row.expected);
    EXPECT_EQ(anyLineHas(said, "1 values outside") || anyLineHas(said, "1 values missing"), row.counted)
        << joined(said);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SimCardReplayValue,
    ::testing::Values(
        ValueCase{"ZeroVoltsIsTheMiddleCode", "0", false, "16", 32768, false},
        ValueCase{"OneCodeAboveZero", "0.00015258789", false, "16", 32769, false},
        ValueCase{"MinusFiveVoltsIsCodeZero", "-5", false, "16", 0, false},
        ValueCase{"PlusFiveVoltsIsInTheSpanAndTheTopCode", "5", false, "16", 65535, false},
        ValueCase{"TheRecordersTopCodeReadsBack", "4.9998474", false, "16", 65535, false},
        ValueCase{"AboveTheSpanIsClipped", "5.5", false, "16", 65535, true},
        ValueCase{"BelowTheSpanIsClipped", "-7", false, "16", 0, true},
        ValueCase{"BeyondFloatIsClipped", "1e300", false, "16", 65535, true},
        ValueCase{"NaNIsAGapAtZeroVolts", "nan", false, "16", 32768, true},
        ValueCase{"AnEmptyFieldIsAGap", "", false, "16", 32768, true},
        ValueCase{"TwelveBitsHaveTheirOwnMiddle", "0", false, "12", 2048, false},
        ValueCase{"TwelveBitsOneVolt", "1", false, "12", 2458, false},
        ValueCase{"ACodeIsTakenAsItIs", "12345", true, "16", 12345, false},
        ValueCase{"ACodeAboveFullScaleIsClipped", "70000", true, "16", 65535, true},
        ValueCase{"ACodeAboveTwelveBitsIsClipped", "4096", true, "12", 4095, true},
        ValueCase{"ANegativeCodeIsClipped", "-1", true, "16", 0, true},
        ValueCase{"AnEmptyCodeIsAGap", "", true, "16", 32768, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimCardReplay, OneWarningCountsTheClippedValuesAndTheGaps)
{
    // Two channels over 600 scans: 7 values above the span, 3 below, 5 NaN, 2 empty.
    std::string text = "time (s),CH0 (V),CH1 (V)\n";
    for (int s = 0; s < 600; ++s) {
        std::string first = "1.25";
        if (s < 7) first = "6";
        if (s >= 100 && s < 103) first = "-5.0001";
        if (s >= 200 && s < 205) first = "nan";
        const std::string second = s == 300 || s == 301 ? "" : "-2";
        text += std::to_string(s / 20000.0) + "," + first + "," + second + "\n";
    }
    replay(writeText(folder.file("clipped.csv"), text));
    std::vector<std::string> said;
    const auto blocks = takeBlocks(4, &said);  // twice through the file
    ASSERT_EQ(blocks.size(), 4u);

    std::vector<std::string> warnings;
    std::copy_if(said.begin(), said.end(), std::back_inserter(warnings), [](const std::string& line) {
        return line.find("clipped to its end codes") != std::string::npos;
    });
    ASSERT_EQ(warnings.size(), 1u) << joined(said);
    EXPECT_NE(warnings[0].find("10 values outside the card's span clipped"), std::string::npos)
        << warnings[0];
    EXPECT_NE(warnings[0].find("7 values missing (NaN, empty or lost) read as 0 V"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find("by the end of the file (600 scans)"), std::string::npos) << warnings[0];
    // Besides, the first of each is named where it is met, once in both rounds.
    EXPECT_EQ(std::count_if(said.begin(), said.end(),
                            [](const std::string& line) { return line.find("the further ones") != std::string::npos; }),
              2) << joined(said);
    EXPECT_TRUE(anyLineHas(said, "clipped.csv: scan 0 of CH0 holds 6 V, outside the card's span, read as code 65535"))
        << joined(said);
    EXPECT_TRUE(anyLineHas(said, "clipped.csv: scan 200 of CH0 holds no value (NaN, empty or lost), read as 0 V"))
        << joined(said);
    const auto channel0 = channelCodes(blocks, 0);
    EXPECT_EQ(channel0[0], 65535);
    EXPECT_EQ(channel0[100], 0);
    EXPECT_EQ(channel0[200], 32768);
    EXPECT_EQ(channelCodes(blocks, 1)[300], 32768);
}

TEST_F(SimCardReplay, ACleanFileIsReplayedWithoutAWarning)
{
    replay(countingCsv("clean.csv", 600));
    std::vector<std::string> said;
    takeBlocks(3, &said);
    EXPECT_EQ(said, std::vector<std::string>{}) << joined(said);
}

TEST_F(SimCardReplay, AStopBeforeTheEndTellsTheCountOfTheScansReplayed)
{
    std::string text = "time (s),CH0 (V)\n";
    for (int s = 0; s < 3000; ++s) text += std::to_string(s / 20000.0) + (s < 4 ? ",9\n" : ",1\n");
    replay(writeText(folder.file("long.csv"), text));
    std::vector<std::string> said;
    takeBlocks(2, &said);
    ASSERT_EQ(said.size(), 2u) << joined(said);
    EXPECT_NE(said[0].find("scan 0 of CH0 holds 9 V"), std::string::npos) << said[0];
    EXPECT_NE(said[1].find("4 values outside"), std::string::npos) << said[1];
    EXPECT_NE(said[1].find("in the scans replayed (600 scans)"), std::string::npos) << said[1];
}

TEST_F(SimCardReplay, TheFirstClippedAndTheFirstMissingValueAreToldInTheBlockThatMeetsThem)
{
    // A long file: its end, and the counts' warning, are far off.
    std::string text = "time (s),CH0 (V),CH1 (code)\n";
    for (int s = 0; s < 30000; ++s) {
        const std::string volts = s == 350 ? "-6.5" : "1";
        const std::string code = s == 420 || s == 421 ? "" : "100";
        text += std::to_string(s / 20000.0) + "," + volts + "," + code + "\n";
    }
    replay(writeText(folder.file("met.csv"), text));
    startAsTheProgramDoes();
    advance(3 * BlockPeriodMs);
    testing::internal::CaptureStderr();
    ASSERT_FALSE(takeBlock().empty());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "nothing met in the first block";
    testing::internal::CaptureStderr();
    ASSERT_FALSE(takeBlock().empty());
    ASSERT_FALSE(takeBlock().empty());
    const std::vector<std::string> said = lines(testing::internal::GetCapturedStderr());
    ASSERT_EQ(said.size(), 2u) << joined(said);
    EXPECT_NE(said[0].find("met.csv: scan 350 of CH0 holds -6.5 V, outside the card's span, read as code 0; "
                           "the further ones are counted"),
              std::string::npos) << said[0];
    EXPECT_NE(said[1].find("met.csv: scan 420 of CH1 holds no value (NaN, empty or lost), read as 0 V; "
                           "the further ones are counted"),
              std::string::npos) << said[1];
}

// ---- The channels' places ----

TEST_F(SimCardReplay, FileChannelsFillCardChannelsInOrderTheRestReadZeroVoltsAndTheLastTheBlockNumber)
{
    std::string text = "time (s),CH0 (V),CH1 (V),CH2 (code)\n";
    for (int s = 0; s < 300; ++s) text += std::to_string(s / 20000.0) + ",1,-1,777\n";
    replay(writeText(folder.file("three.csv"), text));
    const auto blocks = takeBlocks(2);
    ASSERT_EQ(blocks.size(), 2u);
    for (int b = 0; b < 2; ++b) {
        for (int scan : {0, 150, 299}) {
            EXPECT_EQ(code(blocks[b], scan, 0), 39322) << "1 V";
            EXPECT_EQ(code(blocks[b], scan, 1), 26214) << "-1 V";
            EXPECT_EQ(code(blocks[b], scan, 2), 777);
            for (int channel = 3; channel < SequenceChannel; ++channel) {
                EXPECT_EQ(code(blocks[b], scan, channel), 32768) << "channel " << channel;
            }
            EXPECT_EQ(code(blocks[b], scan, SequenceChannel), b + 1);
        }
    }
}

TEST_F(SimCardReplay, AFileOfAllThirtyTwoChannelsLeavesTheBlockNumberInTheLastAndSaysSo)
{
    std::vector<std::string> names;
    std::vector<std::vector<float>> channels;
    for (int k = 0; k < 32; ++k) {
        names.push_back("CH" + std::to_string(k));
        channels.emplace_back(600, static_cast<float>(k) / 10.0f);
    }
    // Outside the span, but never delivered: not counted either.
    channels[31].assign(600, 9.0f);
    replay(writeSessionOf(folder.file("all.sr"), names, channels, 250));
    std::vector<std::string> said;
    const auto blocks = takeBlocks(3, &said);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_TRUE(anyLineHas(said, "its channel CH31 falls on channel 31, which carries the block number"))
        << joined(said);
    EXPECT_FALSE(anyLineHas(said, "values outside")) << joined(said);
    for (int b = 0; b < 3; ++b) {
        EXPECT_EQ(code(blocks[b], 299, 30), 32768 + 19661) << "3.0 V";
        EXPECT_EQ(code(blocks[b], 299, SequenceChannel), b + 1);
    }
}

TEST_F(SimCardReplay, WithFewerThanFiveChannelsEveryChannelIsTheFiles)
{
    replay(countingCsv("counting.csv", 100, 1000));
    const auto blocks = takeBlocks(1, nullptr, 2, 50, 1000);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(code(blocks[0], 49, 0, 2), 49);
    EXPECT_EQ(code(blocks[0], 49, 1, 2), 60000 - 49);
}

// ---- The loop, the end and restarts ----

struct SeamCase {
    const char* name;
    bool session;
    bool deflated;
    size_t chunkSamples;
    int fileScans;
};

void PrintTo(const SeamCase& row, std::ostream* out) { *out << row.name; }

class SimCardReplaySeam : public SimCardReplay, public ::testing::WithParamInterface<SeamCase> {};

TEST_P(SimCardReplaySeam, LoopsWithNoScanDroppedOrDoubled)
{
    const SeamCase& row = GetParam();
    std::string path;
    if (row.session) {
        std::vector<float> counting(row.fileScans);
        std::iota(counting.begin(), counting.end(), 0.0f);
        // Volts of whole codes: scan s is 32768 + s codes.
        for (float& value : counting) value = value * 10.0f / 65536.0f;
        path = writeSessionOf(folder.file("seam.sr"), {"A0"}, {counting}, row.chunkSamples,
                              row.deflated);
    } else {
        path = countingCsv("seam.csv", row.fileScans);
    }
    replay(path);
    // Blocks of 300 scans cross the file's end at a different scan each time round.
    const auto blocks = takeBlocks(10);
    const auto codes = channelCodes(blocks, 0);
    ASSERT_EQ(codes.size(), 3000u);
    const int32_t offset = row.session ? 32768 : 0;
    for (size_t s = 0; s < codes.size(); ++s) {
        ASSERT_EQ(codes[s], offset + static_cast<int32_t>(s % row.fileScans)) << "scan " << s;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SimCardReplaySeam,
    ::testing::Values(SeamCase{"CsvOfABlockAndAHalf", false, false, 0, 450},
                      SeamCase{"CsvShorterThanABlock", false, false, 0, 7},
                      SeamCase{"CsvOfWholeBlocks", false, false, 0, 600},
                      SeamCase{"StoredSessionOfOddChunks", true, false, 131, 450},
                      SeamCase{"DeflatedSessionAsSigrokWritesIt", true, true, 1020, 1111},
                      SeamCase{"SessionOfOneChunkPerSample", true, false, 1, 301}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimCardReplay, StopAtTheEndDeliversTheWholeBlocksAndThenNone)
{
    replay(countingCsv("stop.csv", 750), {{"QALSIM_REPLAY_END", "stop"}});
    ASSERT_EQ(card->Initial(0, 0, 0, 0), 1);
    ASSERT_EQ(card->StartIntr(10, ScansPerBlock, 0, ChannelCount, ScansPerSecond, 0, 1), 1);
    testing::internal::CaptureStderr();
    advance(10 * BlockPeriodMs);
    EXPECT_EQ(card->QueryBuf(), 2) << "750 scans: two whole blocks";
    const auto first = takeBlock();
    const auto second = takeBlock();
    EXPECT_TRUE(takeBlock().empty());
    advance(100000);
    EXPECT_EQ(card->QueryBuf(), 0);
    EXPECT_EQ(card->GetLastADError(), 0) << "the end of the file is no failure";
    const std::vector<std::string> said = lines(testing::internal::GetCapturedStderr());
    EXPECT_EQ(code(first, 0, 0), 0);
    EXPECT_EQ(code(second, 299, 0), 599);
    ASSERT_EQ(said.size(), 1u) << joined(said);
    EXPECT_NE(said[0].find("its end, after 2 blocks; no further block"), std::string::npos) << said[0];
    EXPECT_NE(said[0].find("its last 150 scans, less than a block, are left out"), std::string::npos)
        << said[0];

    // A new start plays the file from its start again.
    ASSERT_EQ(card->StartIntr(10, ScansPerBlock, 0, ChannelCount, ScansPerSecond, 0, 1), 1);
    advance(BlockPeriodMs);
    EXPECT_EQ(code(takeBlock(), 0, 0), 0);
}

TEST_F(SimCardReplay, AFileShorterThanABlockStopsWithNoBlockAndSaysWhy)
{
    replay(countingCsv("short.csv", 100), {{"QALSIM_REPLAY_END", "stop"}});
    std::vector<std::string> said;
    const auto blocks = takeBlocks(3, &said);
    EXPECT_TRUE(std::all_of(blocks.begin(), blocks.end(), [](const auto& b) { return b.empty(); }));
    EXPECT_TRUE(anyLineHas(said, "holds 100 scans, less than one block of 300: no block is delivered"))
        << joined(said);
}

TEST_F(SimCardReplay, EveryStartBeginsAtTheFilesFirstScan)
{
    replay(countingCsv("restart.csv", 1000));
    for (int run = 0; run < 2; ++run) {
        const auto blocks = takeBlocks(2);
        const auto codes = channelCodes(blocks, 0);
        ASSERT_EQ(codes.size(), 600u);
        EXPECT_EQ(codes.front(), 0) << "run " << run;
        EXPECT_EQ(codes.back(), 599) << "run " << run;
    }
}

// A file of 1000 scans in each format, channel 0 counting them: 32768 + scan codes.
struct FormatCase {
    const char* name;
    std::string (*write)(const ScratchFolder& folder);
};

void PrintTo(const FormatCase& row, std::ostream* out) { *out << row.name; }

std::string countingSession(const ScratchFolder& folder, bool deflated)
{
    std::vector<float> counting(1000);
    for (size_t s = 0; s < counting.size(); ++s) counting[s] = static_cast<float>(s) * 10.0f / 65536.0f;
    return writeSessionOf(folder.file("skip.sr"), {"A0"}, {counting}, 333, deflated);
}

const FormatCase countingFormats[] = {
    {"Csv",
     [](const ScratchFolder& folder) {
         std::string text = "time (s),CH0 (code)\n";
         for (int s = 0; s < 1000; ++s) {
             text += std::to_string(s / 20000.0) + "," + std::to_string(32768 + s) + "\n";
         }
         return writeText(folder.file("skip.csv"), text);
     }},
    {"StoredSession", [](const ScratchFolder& folder) { return countingSession(folder, false); }},
    {"DeflatedSession", [](const ScratchFolder& folder) { return countingSession(folder, true); }},
};

class SimCardReplaySkip : public SimCardReplay, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(SimCardReplaySkip, BlocksDroppedWhileTheProgramPausedAreSkippedInTheFileToo)
{
    replay(GetParam().write(folder));
    startAsTheProgramDoes();
    advance(BlockPeriodMs);
    EXPECT_EQ(code(takeBlock(), 0, 0), 32768);
    // A pause of 300 blocks: the card keeps the newest 256, blocks 46 to 301.
    advance(300 * BlockPeriodMs);
    EXPECT_EQ(card->QueryBuf(), 256);
    const auto block = takeBlock();
    EXPECT_EQ(code(block, 0, SequenceChannel), 46);
    EXPECT_EQ(code(block, 0, 0), 32768 + 45 * 300 % 1000) << "block 46's scans, as if none was dropped";
    EXPECT_EQ(code(block, 299, 0), 32768 + (45 * 300 + 299) % 1000);
    EXPECT_EQ(code(takeBlock(), 0, 0), 32768 + 46 * 300 % 1000);
}

INSTANTIATE_TEST_SUITE_P(Rows, SimCardReplaySkip, ::testing::ValuesIn(countingFormats),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimCardReplay, ALongCsvIsReadOnFromItsNearestNotedPlaceAfterDroppedBlocks)
{
    // 200 000 lines: the survey notes a place every 65 536 of them. Channel 0 and 1 give
    // the scan as 50 000 x CH1 + CH0.
    std::string text = "time (s),CH0 (code),CH1 (code)\n";
    char line[64];
    for (int s = 0; s < 200000; ++s) {
        std::snprintf(line, sizeof line, "%d.%05d,%d,%d\n", s / 20000, s % 20000 * 5, s % 50000, s / 50000);
        text += line;
    }
    replay(writeText(folder.file("long.csv"), text));
    startAsTheProgramDoes();
    // 700 blocks finish; the card keeps 445 to 700, and block 445 starts at scan 133 200.
    advance(700 * BlockPeriodMs);
    const auto block = takeBlock();
    ASSERT_EQ(code(block, 0, SequenceChannel), 445);
    const auto scanOf = [&](int32_t s) { return code(block, s, 1) * 50000 + code(block, s, 0); };
    EXPECT_EQ(scanOf(0), 444 * 300);
    EXPECT_EQ(scanOf(299), 444 * 300 + 299);
}

TEST_F(SimCardReplay, TheTraceNamesTheFilesScansOfEveryBlock)
{
    const std::string path = countingCsv("traced.csv", 500);
    replay(path, {{"QALSIM_TRACE", "1"}});
    startAsTheProgramDoes();
    advance(2 * BlockPeriodMs);
    testing::internal::CaptureStderr();
    takeBlock();
    takeBlock();
    const std::vector<std::string> trace = lines(testing::internal::GetCapturedStderr());
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_NE(trace[0].find(") = 1  [block 1 into words 1 to 9600: scans 0 to 299 of " + path + "]"),
              std::string::npos) << trace[0];
    EXPECT_NE(trace[1].find(") = 1  [block 2 into words 1 to 9600: scans 300 to 99 of " + path +
                            ", round its end]"),
              std::string::npos) << trace[1];
}

// ---- Rate ----

TEST_F(SimCardReplay, SaysTheFilesRateAndResamplesWhenTheAskedRateDiffers)
{
    const std::string path = countingCsv("rate.csv", 600, 50000);
    const std::vector<std::string> opened = replay(path);
    ASSERT_EQ(opened.size(), 1u) << joined(opened);
    EXPECT_EQ(opened[0], "adcard: replaying " + path + " (CSV): 2 channels, CH0 (code), CH1 (code); "
                         "50000 scans/s; 600 scans; looping at its end");
    std::vector<std::string> said;
    const auto codes = channelCodes(takeBlocks(2, &said), 0);
    ASSERT_EQ(said.size(), 1u) << joined(said);
    EXPECT_EQ(said[0], "adcard: " + path + " was recorded at 50000 scans/s and is replayed at the "
                       "asked 20000 scans/s, resampled: 240 scans of the same length of time");
    // The count of scans stands for the time: 2.5 of the file's scans in each one.
    for (int s = 20; s < 220; s += 25) EXPECT_NEAR(codes[s], 2.5 * s, 1.0) << "scan " << s;
    EXPECT_NEAR(codes[240 + 100], 250, 1.0) << "looped after 240 scans";

    takeBlocks(2, &said, ChannelCount, ScansPerBlock, 50000);
    EXPECT_EQ(said, std::vector<std::string>{}) << "the file's own rate: " << joined(said);
}

// A second of a 1 kHz sine of 4 V recorded at 100 000 scans a second, in each format.
struct SineCase {
    const char* name;
    std::string (*write)(const ScratchFolder& folder);
};

void PrintTo(const SineCase& row, std::ostream* out) { *out << row.name; }

constexpr int SineFileRate = 100000;

float sineVolts(double seconds) { return static_cast<float>(4.0 * std::sin(2.0 * M_PI * 1000.0 * seconds)); }

const SineCase sineFiles[] = {
    {"Csv",
     [](const ScratchFolder& folder) {
         std::string text = "time (s),CH0 (V)\n";
         char line[64];
         for (int s = 0; s < SineFileRate; ++s) {
             std::snprintf(line, sizeof line, "%.5f,%.6f\n", s / double(SineFileRate),
                           sineVolts(s / double(SineFileRate)));
             text += line;
         }
         return writeText(folder.file("sine.csv"), text);
     }},
    {"DeflatedSession",
     [](const ScratchFolder& folder) {
         std::vector<float> volts(SineFileRate);
         for (int s = 0; s < SineFileRate; ++s) volts[s] = sineVolts(s / double(SineFileRate));
         return writeSessionOf(folder.file("sine.sr"), {"A0"}, {volts}, 1020, true, "100 kHz");
     }},
};

class SimCardReplaySine : public SimCardReplay, public ::testing::WithParamInterface<SineCase> {};

TEST_P(SimCardReplaySine, AFileOfAnotherRateKeepsItsFrequencyAndItsTime)
{
    replay(GetParam().write(folder));
    std::vector<std::string> said;
    // 0.6 s at the program's 20 000 scans a second.
    const auto codes = channelCodes(takeBlocks(40, &said), 0);
    ASSERT_EQ(codes.size(), 12000u);
    EXPECT_EQ(std::count_if(said.begin(), said.end(),
                            [](const std::string& line) { return line.find("resampled") != std::string::npos; }),
              1) << joined(said);
    // The frequency from the first and last rising crossing of 0 V, interpolated.
    const double zero = 32768.0;
    std::vector<double> rising;
    for (size_t s = 1; s < codes.size(); ++s) {
        if (codes[s - 1] < zero && codes[s] >= zero) {
            rising.push_back(s - 1 + (zero - codes[s - 1]) / double(codes[s] - codes[s - 1]));
        }
    }
    ASSERT_GE(rising.size(), 2u);
    const double hertz = (rising.size() - 1) / ((rising.back() - rising.front()) / ScansPerSecond);
    EXPECT_NEAR(hertz, 1000.0, 0.5) << "reads 1.000 kHz";
    // Every scan at its own time, within 20 mV, past the filter's run-in at the file's
    // first scan, where it has nothing before.
    const double codesPerVolt = 65536 / 10.0;
    for (size_t s = 37; s < codes.size(); s += 37) {
        ASSERT_NEAR(codes[s], zero + sineVolts(double(s) / ScansPerSecond) * codesPerVolt, 0.02 * codesPerVolt)
            << "scan " << s;
    }

    // After a pause that drops blocks, the resampled file is read on at the time the
    // next block stands for.
    replay(GetParam().write(folder));
    startAsTheProgramDoes();
    advance(BlockPeriodMs);
    ASSERT_FALSE(takeBlock().empty());
    advance(300 * BlockPeriodMs);
    const auto block = takeBlock();
    ASSERT_EQ(code(block, 0, SequenceChannel), 46);
    for (int32_t s = 0; s < ScansPerBlock; s += 7) {
        const double seconds = (45.0 * ScansPerBlock + s) / ScansPerSecond;
        ASSERT_NEAR(code(block, s, 0), zero + sineVolts(seconds) * codesPerVolt, 0.02 * codesPerVolt)
            << "scan " << s << " of block 46";
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, SimCardReplaySine, ::testing::ValuesIn(sineFiles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimCardReplay, ASessionsRateIsReadInItsOwnUnits)
{
    for (const auto& [text, shown] : std::vector<std::pair<std::string, std::string>>{
             {"200 kHz", "200000 scans/s"}, {"1 MHz", "1000000 scans/s"},
             {"20000 Hz", "20000 scans/s"}, {"2.5 kHz", "2500 scans/s"}}) {
        const std::string path =
            writeSessionOf(folder.file("rate.sr"), {"A0"}, {{0.0f, 1.0f}}, 2, false, text);
        const std::vector<std::string> said = replay(path);
        ASSERT_EQ(said.size(), 1u) << joined(said);
        EXPECT_NE(said[0].find("; " + shown + ";"), std::string::npos) << said[0];
    }
}

TEST_F(SimCardReplay, ASessionOfLogicAndAnalogChannelsReplaysItsAnalogOnesInTheOrderOfTheirKeys)
{
    // As sigrok-cli -d demo writes all its channels: logic first, the analog keys after.
    const std::string metadata =
        "[global]\nsigrok version=0.5.2\n\n[device 1]\ncapturefile=logic-1\ntotal probes=2\n"
        "samplerate=20 kHz\ntotal analog=2\nprobe1=D0\nprobe2=D1\nanalog10=A1\nanalog3=A0\n"
        "unitsize=1\n";
    const std::string path = writeSession(
        folder.file("mixed.sr"), metadata,
        {{"logic-1-1", std::string(300, '\x03')},
         {"analog-1-10-1", floatBytes(std::vector<float>(200, -1.0f))},
         {"analog-1-3-1", floatBytes(std::vector<float>(300, 1.0f))},
         {"analog-1-10-2", floatBytes(std::vector<float>(100, -2.0f))}},
        true);
    const std::vector<std::string> opened = replay(path);
    EXPECT_TRUE(anyLineHas(opened, "2 channels, A0, A1; 20000 scans/s; 300 scans")) << joined(opened);
    const auto blocks = takeBlocks(1);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(code(blocks[0], 0, 0), 39322) << "analog3, A0: 1 V";
    EXPECT_EQ(code(blocks[0], 199, 1), 26214) << "analog10, A1: -1 V";
    EXPECT_EQ(code(blocks[0], 200, 1), 19661) << "its second chunk: -2 V";
}

// ---- The recorder's time column ----

TEST_F(SimCardReplay, AJumpInTheTimeIsScansTheRecorderLostAndReadsAsGapsSoLaterScansKeepTheirTime)
{
    // 0 to 99, then the recorder lost 300 scans, then 400 to 599.
    std::string text = "time (s),CH0 (code)\n";
    for (int s = 0; s < 600; ++s) {
        if (s >= 100 && s < 400) continue;
        text += std::to_string(s / 20000.0) + "," + std::to_string(s + 1000) + "\n";
    }
    replay(writeText(folder.file("lost.csv"), text));
    std::vector<std::string> said;
    const auto codes = channelCodes(takeBlocks(4, &said), 0);
    ASSERT_EQ(codes.size(), 1200u);
    for (int s = 0; s < 1200; ++s) {
        const int inFile = s % 600;
        const int32_t expected = inFile >= 100 && inFile < 400 ? 32768 : inFile + 1000;
        ASSERT_EQ(codes[s], expected) << "scan " << s;
    }
    EXPECT_TRUE(anyLineHas(said, "300 values missing (NaN, empty or lost) read as 0 V, by the end of the file"))
        << joined(said);
}

TEST_F(SimCardReplay, ADayLongJumpInTheTimeIsPassedAtOnceAfterDroppedBlocks)
{
    // 1000 scans, 27 hours the recorder lost, 1000 more: CH0 holds the line's scan
    // within its part, 0 to 999 and 1000 to 1999.
    constexpr double jump = 27 * 3600.0;
    std::string text = "time (s),CH0 (code)\n";
    char line[64];
    for (int s = 0; s < 2000; ++s) {
        std::snprintf(line, sizeof line, "%.5f,%d\n", (s < 1000 ? 0.0 : jump) + s / 20000.0, s);
        text += line;
    }
    replay(writeText(folder.file("day.csv"), text));
    startAsTheProgramDoes();
    // 50 000 s on, the card keeps the newest 256 blocks, all in the jump: gaps at 0 V.
    advance(50'000'000);
    const auto inTheJump = takeBlock();
    ASSERT_FALSE(inTheJump.empty());
    EXPECT_EQ(code(inTheJump, 0, 0), 32768);
    EXPECT_EQ(code(inTheJump, 299, 0), 32768);
    // Block 6 480 005 begins at scan 1 944 001 200: the line of 1200 after the jump. The
    // card keeps blocks 6 480 005 to 6 480 260, which finish at 97 203 900 ms.
    advance(97'203'900 - 50'000'000);
    const auto after = takeBlock();
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(code(after, 0, 0), 1200);
    EXPECT_EQ(code(after, 299, 0), 1499);
}

TEST_F(SimCardReplay, ADamagedChunkEndsTheReplayBeforeAnyOfItsScans)
{
    // Chunks of 1000 samples; a byte flipped in the second one, its CRC left as it was.
    std::vector<float> volts(3000, 1.0f);
    std::fill(volts.begin() + 1000, volts.begin() + 2000, 2.5f);
    const std::string path = writeSessionOf(folder.file("flipped.sr"), {"A0"}, {volts}, 1000);
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const size_t second = bytes.find(floatBytes(std::vector<float>(8, 2.5f)));
    ASSERT_NE(second, std::string::npos);
    bytes[second + 700 * sizeof(float) + 2] ^= 0x40;  // scan 1700
    writeText(path, bytes);

    replay(path);
    startAsTheProgramDoes();
    advance(10 * BlockPeriodMs);
    for (int b = 1; b <= 3; ++b) ASSERT_FALSE(takeBlock().empty()) << "block " << b << ", scans of the first chunk";
    testing::internal::CaptureStderr();
    EXPECT_TRUE(takeBlock().empty()) << "block 4 holds scans 900 to 1199: the second chunk's first";
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(card->GetLastADError(), 9);
    EXPECT_TRUE(takeBlock().empty());
    EXPECT_NE(said.find("flipped.sr: the chunk analog-1-1-2 is damaged (CRC error); no further block (error 9)"),
              std::string::npos) << said;
}

TEST_F(SimCardReplay, TheOlderHeaderWithoutUnitsIsReadAsVoltsAndATriggersNegativeTimeIsFine)
{
    std::string text = "time,CH0\n";
    for (int s = -150; s < 150; ++s) text += std::to_string(s / 20000.0) + ",2.5\n";
    const std::vector<std::string> opened = replay(writeText(folder.file("old.csv"), text));
    EXPECT_TRUE(anyLineHas(opened, "1 channel, CH0; 20000 scans/s; 300 scans")) << joined(opened);
    const auto blocks = takeBlocks(1);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(code(blocks[0], 0, 0), 32768 + 16384);
    EXPECT_EQ(code(blocks[0], 299, 0), 32768 + 16384);
}

// ---- Files that fail ----

TEST_F(SimCardReplay, AFileThatFailsHalfwayGivesNoHalfBlockAndStops)
{
    std::string text = "time (s),CH0 (code)\n";
    for (int s = 0; s < 900; ++s) {
        text += std::to_string(s / 20000.0) + "," + (s == 450 ? std::string("x7") : std::to_string(s)) + "\n";
    }
    replay(writeText(folder.file("bad-value.csv"), text));
    startAsTheProgramDoes();
    advance(3 * BlockPeriodMs);
    EXPECT_EQ(code(takeBlock(), 299, 0), 299);
    testing::internal::CaptureStderr();
    std::vector<int16_t> table(SamplesPerBlock + 2, 0x5A5A);
    EXPECT_EQ(card->ADResult(table.data()), 0);
    const std::vector<std::string> said = lines(testing::internal::GetCapturedStderr());
    EXPECT_TRUE(std::all_of(table.begin(), table.end(), [](int16_t w) { return w == 0x5A5A; }))
        << "no word of the failed block is written";
    EXPECT_EQ(card->GetLastADError(), 9);
    EXPECT_EQ(card->QueryBuf(), 0);
    advance(1000);
    EXPECT_EQ(card->QueryBuf(), 0) << "acquisition stopped";
    ASSERT_EQ(said.size(), 1u) << joined(said);
    EXPECT_NE(said[0].find("line 452: \"x7\" in column CH0 is not a number; no further block (error 9)"),
              std::string::npos)
        << said[0];
}

TEST_F(SimCardReplay, ATimeThatGoesBackHalfwayStopsTheReplayThere)
{
    std::string text = "time (s),CH0 (code)\n";
    for (int s = 0; s < 900; ++s) {
        text += std::to_string((s == 400 ? 10 : s) / 20000.0) + "," + std::to_string(s) + "\n";
    }
    replay(writeText(folder.file("back.csv"), text));
    startAsTheProgramDoes();
    advance(2 * BlockPeriodMs);
    ASSERT_FALSE(takeBlock().empty());
    testing::internal::CaptureStderr();
    EXPECT_TRUE(takeBlock().empty());
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(card->GetLastADError(), 9);
    EXPECT_NE(said.find("line 402: the time goes back; no further block (error 9)"), std::string::npos)
        << said;
}

struct BadFile {
    const char* name;
    // Writes the file into the folder and returns its path.
    std::string (*write)(const ScratchFolder& folder);
    const char* reason;  // in the card's message
};

void PrintTo(const BadFile& row, std::ostream* out) { *out << row.name; }

std::vector<std::string> channelNames(int count)
{
    std::vector<std::string> names;
    for (int k = 0; k < count; ++k) names.push_back("A" + std::to_string(k));
    return names;
}

std::string csvOfChannels(int count)
{
    std::string text = "time (s)";
    for (int k = 0; k < count; ++k) text += ",CH" + std::to_string(k) + " (V)";
    text += "\n0";
    for (int k = 0; k < count; ++k) text += ",0";
    return text + "\n";
}

const BadFile badFiles[] = {
    {"Missing", [](const ScratchFolder& f) { return f.file("none.csv"); },
     "none.csv: No such file or directory"},
    {"AFolder", [](const ScratchFolder& f) { return f.file(""); }, "Is a directory"},
    {"EmptyFile", [](const ScratchFolder& f) { return writeText(f.file("empty.csv"), ""); },
     "empty.csv: empty file"},
    {"CsvHeaderOnly",
     [](const ScratchFolder& f) { return writeText(f.file("header.csv"), "time (s),CH0 (V)\n"); },
     "no scans: the file holds its header only"},
    {"CsvOfTimeOnly",
     [](const ScratchFolder& f) { return writeText(f.file("time.csv"), "time (s)\n0\n"); },
     "no analog channel"},
    {"CsvNotARecording",
     [](const ScratchFolder& f) { return writeText(f.file("list.csv"), "name,age\nx,3\n"); },
     "the first column is \"name\""},
    {"CsvOfAnUnknownUnit",
     [](const ScratchFolder& f) { return writeText(f.file("mv.csv"), "time (s),CH0 (mV)\n0,1\n"); },
     "the column \"CH0 (mV)\" is in neither V nor code"},
    {"CsvOf33Channels",
     [](const ScratchFolder& f) { return writeText(f.file("wide.csv"), csvOfChannels(33)); },
     "33 channels; the card has 32"},
    {"CsvCutShortInItsLastLine",
     [](const ScratchFolder& f) {
         return writeText(f.file("cut.csv"), "time (s),CH0 (V),CH1 (V)\n0,1,2\n0.00005,1");
     },
     "line 3 has 2 fields and the header 3: the file is cut short"},
    {"CsvWhoseTimeStandsStill",
     [](const ScratchFolder& f) { return writeText(f.file("still.csv"), "time (s),CH0 (V)\n1,0\n1,0\n"); },
     "the time column does not advance"},
    {"CsvWhoseLastTimeGoesBack",
     [](const ScratchFolder& f) {
         return writeText(f.file("back.csv"), "time (s),CH0 (V)\n0,0\n0.00005,0\n-1,0\n");
     },
     "line 4: the time goes back"},
    {"CsvWhoseTimeIsTooFarOn",
     [](const ScratchFolder& f) {
         return writeText(f.file("far.csv"), "time (s),CH0 (V)\n0,0\n0.00005,0\n1e300,0\n");
     },
     "line 4: the time is too far on"},
    {"SessionOfLogicChannelsOnly",
     [](const ScratchFolder& f) {
         return writeSession(f.file("logic.sr"),
                             "[device 1]\ncapturefile=logic-1\ntotal probes=2\nsamplerate=1 MHz\n"
                             "probe1=D0\nprobe2=D1\nunitsize=1\n",
                             {{"logic-1-1", std::string(100, '\x01')}});
     },
     "no analog channel"},
    {"SessionWithATruncatedChunk",
     [](const ScratchFolder& f) {
         return writeSession(f.file("truncated.sr"), sessionMetadata({"A0"}),
                             {{"analog-1-1-1", floatBytes({1, 2, 3})},
                              {"analog-1-1-2", floatBytes({4, 5}).substr(0, 6)}});
     },
     "truncated chunk analog-1-1-2: 6 bytes are not whole 4-byte samples"},
    {"SessionWithAMissingChunk",
     [](const ScratchFolder& f) {
         return writeSession(f.file("gap.sr"), sessionMetadata({"A0"}),
                             {{"analog-1-1-1", floatBytes({1})}, {"analog-1-1-3", floatBytes({3})}});
     },
     "chunk analog-1-1-2 of channel A0 is missing"},
    {"SessionOfChannelsOfUnequalLength",
     [](const ScratchFolder& f) {
         return writeSession(f.file("unequal.sr"), sessionMetadata({"A0", "A1"}),
                             {{"analog-1-1-1", floatBytes({1, 2})}, {"analog-1-2-1", floatBytes({1})}});
     },
     "channel A1 holds 1 samples and A0 2: a chunk is missing or cut short"},
    {"SessionOfNoSamples",
     [](const ScratchFolder& f) { return writeSession(f.file("nothing.sr"), sessionMetadata({"A0"}), {}); },
     "nothing.sr: no samples"},
    {"SessionOf33Channels",
     [](const ScratchFolder& f) { return writeSession(f.file("wide.sr"), sessionMetadata(channelNames(33)), {}); },
     "33 analog channels; the card has 32"},
    {"SessionOfAnotherVersion",
     [](const ScratchFolder& f) {
         const std::string path = writeSession(f.file("v1.sr"), sessionMetadata({"A0"}), {});
         zip_t* archive = zip_open(path.c_str(), 0, nullptr);
         static const char one[] = "1";
         zip_file_add(archive, "version", zip_source_buffer(archive, one, 1, 0), ZIP_FL_OVERWRITE);
         zip_close(archive);
         return path;
     },
     "sigrok session version \"1\"; only version 2 can be replayed"},
    {"AFifoWithNoWriter",
     [](const ScratchFolder& f) {
         const std::string path = f.file("fifo.csv");
         if (mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("no FIFO");
         return path;
     },
     "fifo.csv: not a regular file (a FIFO); a replay moves about in its file"},
    {"SessionCutInHalf",
     [](const ScratchFolder& f) {
         const std::string whole = writeSessionOf(f.file("whole.sr"), {"A0"}, {std::vector<float>(5000, 1.0f)}, 1000);
         std::ifstream in(whole, std::ios::binary);
         const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
         return writeText(f.file("half.sr"), bytes.substr(0, bytes.size() / 2));
     },
     "half.sr: not a readable sigrok session"},
};

class SimCardReplayBadFile : public SimCardReplay, public ::testing::WithParamInterface<BadFile> {};

TEST_P(SimCardReplayBadFile, SaysWhyInOneLineAndInitialRefusesWithEight)
{
    const BadFile& row = GetParam();
    const std::vector<std::string> said = replay(row.write(folder));
    ASSERT_EQ(said.size(), 1u) << joined(said);
    EXPECT_EQ(said[0].rfind("adcard: QALSIM_REPLAY: ", 0), 0u) << said[0];
    EXPECT_NE(said[0].find(row.reason), std::string::npos) << said[0];
    EXPECT_NE(said[0].find("; Initial refuses with error 8"), std::string::npos) << said[0];

    EXPECT_EQ(card->Initial(0, 0, 0, 0), 0);
    EXPECT_EQ(card->GetLastADError(), 8);
    EXPECT_EQ(card->StartIntr(10, ScansPerBlock, 0, ChannelCount, ScansPerSecond, 0, 1), 0);
    advance(1000);
    EXPECT_EQ(card->QueryBuf(), 0);
    EXPECT_TRUE(takeBlock().empty());
}

INSTANTIATE_TEST_SUITE_P(Rows, SimCardReplayBadFile, ::testing::ValuesIn(badFiles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimCardReplay, AMalformedEndSettingSaysSoAndLoops)
{
    const std::string path = countingCsv("loop.csv", 300);
    const std::vector<std::string> said = replay(path, {{"QALSIM_REPLAY_END", "halt"}});
    ASSERT_EQ(said.size(), 2u) << joined(said);
    EXPECT_EQ(said[0], "adcard: QALSIM_REPLAY_END=\"halt\" is not \"loop\" or \"stop\"; using loop");
    EXPECT_EQ(channelCodes(takeBlocks(2), 0)[300], 0) << "looped";
}

}  // namespace
