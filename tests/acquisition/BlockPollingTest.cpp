// The poll tick: the announced count, draining into the ring, the counters and the
// order of the stages, on the fake card.
#include "acquisition/BlockLayout.h"
#include "acquisition/BlockPolling.h"
#include "acquisition/ChannelValues.h"
#include "acquisition/SampleInfo.h"
#include "AcquisitionState.h"
#include "support/FakeCard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

using AcquisitionState::BlockSamples;
using AcquisitionState::RingSpan;

class PollTickTest : public ::testing::Test {
protected:
    PollTickTest() : module(AcquisitionState::started()), window(AcquisitionState::scaled())
    {
        // Block number b carries b + word index in words 1..N, 0 elsewhere.
        card.fillBlock = [this](int16_t* blockBuf) {
            ++delivered;
            for (int k = 1; k <= BlockSamples; ++k) {
                blockBuf[k] = static_cast<int16_t>(delivered * 100 + k % 100);
            }
        };
    }

    TickTexts tick(std::initializer_list<int32_t> adResults, int32_t announced)
    {
        card.queue("QueryBuf", {announced});
        card.queue("ADResult", adResults);
        return pollTick(module, window, card);
    }

    FakeCard card;
    DllDef::ModuleState module;
    DllDef::WindowState window;
    int delivered = 0;
};

TEST_F(PollTickTest, NoBlockAnnouncedEndsTheTickWithNothingReadOrChanged)
{
    for (const int32_t answer : {0, 0x10000, 0x7FFF0000}) {  // only the low 16 bits count
        card.calls.clear();
        module.RingPos = 9600;
        window.BlocksReceived = 4;
        window.ChannelCode[0] = 77;

        const TickTexts texts = tick({}, answer);

        EXPECT_FALSE(texts.blocksAnnounced) << answer;
        EXPECT_EQ(texts.blockCaption, "");
        EXPECT_FALSE(texts.voltageCaptions.has_value());
        EXPECT_FALSE(texts.inputCaptions.has_value());
        EXPECT_EQ(card.operations(), std::vector<std::string>{"QueryBuf"});
        EXPECT_EQ(module.RingPos, 9600);
        EXPECT_EQ(window.BlocksReceived, 4);
        EXPECT_EQ(window.ChannelCode[0], 77);
    }
}

TEST_F(PollTickTest, StagesRunInOrderDrainingThenChannelValuesThenDigitalInputs)
{
    const TickTexts texts = tick({1, 1}, 2);

    EXPECT_TRUE(texts.blocksAnnounced);
    EXPECT_EQ(card.operations(),
              (std::vector<std::string>{"QueryBuf", "ADResult", "ADResult", "Qal_DI"}));
    EXPECT_EQ(card.callsOf("ADResult")[0].arguments, std::vector<int64_t>{1});
    EXPECT_TRUE(texts.voltageCaptions.has_value());
    EXPECT_TRUE(texts.inputCaptions.has_value());
}

TEST_F(PollTickTest, CopiesEachDeliveredBlockIntoTheRingInOrder)
{
    module.RingPos = 9600;
    tick({1, 1}, 2);

    // Block 1 at 9600, block 2 at 19200: BlockBuf word k went to RingPos + k - 1.
    EXPECT_EQ(module.RingPos, 28800);
    EXPECT_EQ(module.RingBuf[9599], 0);
    EXPECT_EQ(module.RingBuf[9600], 101);
    EXPECT_EQ(module.RingBuf[9600 + 98], 199);
    EXPECT_EQ(module.RingBuf[19199], 100 + BlockSamples % 100);
    EXPECT_EQ(module.RingBuf[19200], 201);
    EXPECT_EQ(module.RingBuf[28799], 200 + BlockSamples % 100);
    EXPECT_EQ(module.RingBuf[28800], 0);
    EXPECT_EQ(module.BlockBuf[1], 201) << "BlockBuf holds the last block delivered";
}

TEST_F(PollTickTest, OnlyAResultOfExactlyOneIsABlock)
{
    // Three announced, one delivered: the ring moves once, the count by three.
    window.BlocksReceived = 10;
    const TickTexts texts = tick({1, 0, 2}, 3);

    EXPECT_EQ(card.callsOf("ADResult").size(), 3u);
    EXPECT_EQ(module.RingPos, BlockSamples);
    EXPECT_EQ(window.BlocksReceived, 13);
    EXPECT_EQ(texts.blockCaption, " 13");
    EXPECT_EQ(texts.ptrCaption, " 9600");

    for (const int32_t notABlock : {0, 2, -1}) {
        module.RingPos = 0;
        tick({notABlock}, 1);
        EXPECT_EQ(module.RingPos, 0) << notABlock;
    }
}

TEST_F(PollTickTest, RingPositionWrapsAfterTheLastBlock)
{
    module.RingPos = 182400;
    const TickTexts texts = tick({1}, 1);

    EXPECT_EQ(module.RingPos, 0);
    EXPECT_EQ(texts.ptrCaption, " 0");
    EXPECT_EQ(module.RingBuf[182400], 101);
    EXPECT_EQ(module.RingBuf[191999], 100 + BlockSamples % 100);
    EXPECT_EQ(module.RingBuf[RingSpan], 0) << "the ring's last word is never written";

    tick({1}, 1);
    EXPECT_EQ(module.RingPos, BlockSamples);
    EXPECT_EQ(module.RingBuf[0], 201) << "after a full turn the oldest block is overwritten";
}

struct CountCase {
    const char* name;
    int16_t before;
    int32_t queryBuf;
    int16_t after;
    const char* caption;
};

void PrintTo(const CountCase& c, std::ostream* out) { *out << c.name; }

class BlockCountTest : public PollTickTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(BlockCountTest, CountsAnnouncedBlocksAndWrapsPast32000)
{
    const CountCase& c = GetParam();
    window.BlocksReceived = c.before;
    card.defaultResults["ADResult"] = 0;

    const TickTexts texts = tick({}, c.queryBuf);

    EXPECT_EQ(window.BlocksReceived, c.after);
    EXPECT_EQ(texts.blockCaption, c.caption);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, BlockCountTest,
    ::testing::Values(
        CountCase{"FirstBlocks", 0, 3, 3, " 3"},
        CountCase{"PastTheTopStartsAgain", 31999, 2, 0, " 0"},
        CountCase{"TopItselfStays", 31998, 2, 32000, " 32000"},
        CountCase{"LowSixteenBitsOnly", 5, 0x10002, 7, " 7"},
        CountCase{"NegativeCountLowers", 10, -15, -5, "-5"},
        CountCase{"AllOnesIsMinusOne", 10, 0xFFFF, 9, " 9"},
        // Beyond the 16-bit range the sum is taken in 32 bits, then the wrap rule.
        CountCase{"LargestCountPastTheTop", 32000, 32767, 0, " 0"},
        CountCase{"LowestValueStays", -1, -32767, -32768, "-32768"},
        CountCase{"BelowTheRangeStartsAgain", -32768, -1, 0, " 0"},
        CountCase{"FarBelowTheRangeStartsAgain", -32768, -32768, 0, " 0"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PollTickTest, NegativeCountTakesNothingButTheRestOfTheTickRuns)
{
    module.RingPos = 9600;
    AcquisitionState::newestSample(module, 0) = 16384;

    const TickTexts texts = tick({}, -3);

    EXPECT_EQ(card.operations(), (std::vector<std::string>{"QueryBuf", "Qal_DI"}));
    EXPECT_EQ(module.RingPos, 9600);
    EXPECT_EQ(texts.blockCaption, "-3");
    ASSERT_TRUE(texts.voltageCaptions.has_value());
    EXPECT_EQ((*texts.voltageCaptions)[0], "-2.500") << "from the data already in BlockBuf";
    EXPECT_TRUE(texts.inputCaptions.has_value());
}

TEST_F(PollTickTest, WithoutBuffersTheCardIsHandedNoTableAndNoStageReadsOne)
{
    module = DllDef::ModuleState{};  // before the first start
    module.BlockCount = 20;

    const TickTexts texts = tick({1}, 2);

    EXPECT_TRUE(texts.blocksAnnounced);
    EXPECT_EQ(card.operations(), (std::vector<std::string>{"QueryBuf", "Qal_DI"}));
    EXPECT_EQ(texts.blockCaption, " 2");
    EXPECT_EQ(texts.ptrCaption, " 0");
    EXPECT_FALSE(texts.voltageCaptions.has_value());
    EXPECT_TRUE(texts.inputCaptions.has_value());
}

TEST_F(PollTickTest, WithoutRoomInTheRingBlocksAreTakenButNotCopied)
{
    module.BlockCount = 0;
    FakeCard starter;
    startAcquisition(module, starter);  // a ring of one word, room for no block

    const TickTexts texts = tick({1}, 1);

    EXPECT_EQ(card.operations(), (std::vector<std::string>{"QueryBuf", "ADResult", "Qal_DI"}));
    EXPECT_EQ(module.RingPos, 0);
    EXPECT_EQ(module.RingBuf, std::vector<int16_t>{0});
    ASSERT_TRUE(texts.voltageCaptions.has_value());
}

TEST_F(PollTickTest, CaptionsOfTheNewestScanAndTheDigitalInputs)
{
    card.inputGroup0 = 165;
    card.inputGroup1 = 15;
    card.fillBlock = [](int16_t* blockBuf) {
        std::fill(blockBuf + 1, blockBuf + 1 + BlockSamples, int16_t{0});
        int16_t* newest = blockBuf + 1 + (300 - 1) * 32;
        newest[0] = 16384;
        newest[1] = -16384;
        newest[2] = -32768;
        newest[3] = -30720;
    };

    const TickTexts texts = tick({1}, 1);

    ASSERT_TRUE(texts.voltageCaptions.has_value());
    EXPECT_EQ(*texts.voltageCaptions, (std::array<std::string, 4>{"-2.500", "2.500", ".000", ".313"}));
    ASSERT_TRUE(texts.inputCaptions.has_value());
    EXPECT_EQ(window.DiIn[0], 165);
    EXPECT_EQ(window.DiIn[1], 15);
    // The averages have replaced the newest-scan values: channel 0 is mostly code 0.
    EXPECT_EQ(window.ChannelCode[0], 55);
}

// The per-channel tables hold 66 entries, and 66 channels are allowed: a tick on a
// card of 66 channels fills every entry and lists every channel, the last included.
TEST(SixtySixChannels, TickFillsEveryChannelAndTheListShowsTheLast)
{
    constexpr int16_t Channels = 66;
    constexpr int32_t Scans = 10;
    DllDef::ModuleState module;
    module.BlockCount = 2;
    module.ChannelCount = Channels;
    module.ScansPerBlock = Scans;
    const BlockLayout layout = *blockLayout(module);
    module.BlockBuf.assign(static_cast<size_t>(layout.blockWords), 0);
    module.RingBuf.assign(static_cast<size_t>(layout.ringWords), 0);
    DllDef::WindowState window = AcquisitionState::scaled(16);

    // Channel c carries code 1000 x c in every scan; channel 65 then reads 65000.
    FakeCard card;
    card.fillBlock = [](int16_t* blockBuf) {
        for (int s = 0; s < Scans; ++s) {
            for (int c = 0; c < Channels; ++c) {
                blockBuf[1 + s * Channels + c] = static_cast<int16_t>(static_cast<uint16_t>(1000 * c));
            }
        }
    };
    card.queue("QueryBuf", {1});
    const TickTexts texts = pollTick(module, window, card);

    ASSERT_TRUE(texts.voltageCaptions.has_value()) << "66 channels were refused";
    EXPECT_EQ(module.RingPos, layout.samples);
    for (int c = 0; c < Channels; ++c) EXPECT_EQ(window.ChannelCode[c], 1000 * c) << "channel " << c;
    EXPECT_EQ(window.ChannelVolts[65], codeToVolts(65000, window));

    std::istringstream lines(sampleInfoText(module, window));
    std::vector<std::string> list;
    for (std::string line; std::getline(lines, line);) list.push_back(line);
    ASSERT_EQ(list.size(), size_t{1 + Channels});
    EXPECT_EQ(list[1 + 64], "Ch 64=FA00   V: 4.766\r");
    EXPECT_EQ(list[1 + 65], "Ch 65=FDE8   V: 4.918\r");
}

}  // namespace
