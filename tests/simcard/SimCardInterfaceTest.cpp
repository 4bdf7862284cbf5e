// The simulated card's record, settings and trace, loaded as the program loads it:
// the card record bytes and the requests that leave it untouched, malformed settings
// falling back to their defaults with one line each, the trace of every call, and
// the operations the program never calls.
#include "LoadedSimCard.h"

#include "driver/DllDef.h"

#include <algorithm>
#include <array>

namespace {

class SimCardRecord : public LoadedSimCard {
protected:
    static constexpr uint8_t Untouched = 0xEE;

    // IOCtl as the program calls it, into a record table like the program's CardInfo.
    std::array<uint8_t, DllDef::CardTableSize> queryRecord(std::array<uint8_t, 3> request = {70, 64, 0})
    {
        std::array<uint8_t, DllDef::CardTableSize> query{};
        std::copy(request.begin(), request.end(), query.begin());
        std::array<uint8_t, DllDef::CardTableSize> info;
        info.fill(Untouched);
        card->IOCtl(100, query.data(), 100, info.data());
        return info;
    }
};

TEST_F(SimCardRecord, FillsBytesZeroToFourAndNoMore)
{
    const auto info = queryRecord();
    EXPECT_EQ(info[0], 44);
    EXPECT_EQ(info[1], 10);
    EXPECT_EQ(info[2], 25) << "250K";
    EXPECT_EQ(info[3], 16);
    EXPECT_EQ(info[4], 1);
    EXPECT_TRUE(std::all_of(info.begin() + 5, info.end(), [](uint8_t b) { return b == Untouched; }));
}

TEST_F(SimCardRecord, ResolutionByteFollowsItsSetting)
{
    for (const char* resolution : {"12", "16", "14", "0", "255"}) {
        restartWith({{"QALSIM_RESOLUTION", resolution}});
        EXPECT_EQ(queryRecord()[3], std::stoi(resolution)) << resolution;
    }
}

TEST_F(SimCardRecord, OtherRequestsLeaveTheRecordUntouched)
{
    const std::array<std::array<uint8_t, 3>, 4> otherRequests{
        {{71, 64, 0}, {70, 65, 0}, {70, 64, 1}, {0, 0, 0}}};
    for (const auto& request : otherRequests) {
        const auto info = queryRecord(request);
        EXPECT_TRUE(std::all_of(info.begin(), info.end(), [](uint8_t b) { return b == Untouched; }))
            << int{request[0]} << " " << int{request[1]} << " " << int{request[2]};
        EXPECT_EQ(card->GetLastADError(), 7);
    }

    // Tables too small for the request or the record are not read or written either.
    uint8_t query[3] = {70, 64, 0};
    std::array<uint8_t, 8> info;
    info.fill(Untouched);
    EXPECT_EQ(card->IOCtl(2, query, 100, info.data()), 0);
    EXPECT_EQ(card->IOCtl(100, query, 4, info.data()), 0);
    EXPECT_EQ(card->IOCtl(100, nullptr, 100, info.data()), 0);
    EXPECT_EQ(card->IOCtl(100, query, 100, nullptr), 0);
    EXPECT_TRUE(std::all_of(info.begin(), info.end(), [](uint8_t b) { return b == Untouched; }));
}

using SimCardSettings = LoadedSimCard;

// What a card with every default does in its first block, its record and its inputs.
struct Behaviour {
    uint8_t resolution = 0;
    int32_t initialResult = 0;
    int32_t startResult = 0;
    int32_t blocksAfterOnePeriod = 0;
    std::vector<int16_t> firstBlock;
    int16_t inputGroup0 = 0;

    bool operator==(const Behaviour&) const = default;
};

class SimCardMalformedSetting : public LoadedSimCard,
                                public ::testing::WithParamInterface<Setting> {
protected:
    Behaviour observe()
    {
        Behaviour seen;
        std::array<uint8_t, DllDef::CardTableSize> query{70, 64, 0};
        std::array<uint8_t, DllDef::CardTableSize> info{};
        card->IOCtl(100, query.data(), 100, info.data());
        seen.resolution = info[3];
        seen.initialResult = card->Initial(0, 0, 0, 0);
        seen.startResult =
            card->StartIntr(10, ScansPerBlock, 0, ChannelCount, ScansPerSecond, 0, 1);
        advance(BlockPeriodMs);
        seen.blocksAfterOnePeriod = card->QueryBuf();
        seen.firstBlock = takeBlock();
        card->StopIntr();
        card->Qal_DO(0, 0x5A);
        std::array<int16_t, 129> diIn{};
        card->Qal_DI(2, diIn.data());
        seen.inputGroup0 = diIn[0];
        return seen;
    }
};

TEST_P(SimCardMalformedSetting, SaysSoInOneLineAndKeepsTheDefault)
{
    const auto [name, value] = GetParam();
    restartWith({});
    const Behaviour defaults = observe();

    testing::internal::CaptureStderr();
    restartWith({GetParam()});
    const Behaviour seen = observe();
    const std::vector<std::string> messages = lines(testing::internal::GetCapturedStderr());

    ASSERT_EQ(messages.size(), 1u) << "one line, and no trace either";
    EXPECT_EQ(messages[0].rfind(std::string("adcard: ") + name + "=\"" + value + "\" is not ", 0), 0u)
        << messages[0];
    EXPECT_NE(messages[0].find("; using "), std::string::npos) << messages[0];
    EXPECT_TRUE(seen == defaults);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SimCardMalformedSetting,
    ::testing::Values(Setting{"QALSIM_RESOLUTION", "sixteen"},
                      Setting{"QALSIM_RESOLUTION", "256"},
                      Setting{"QALSIM_RESOLUTION", "-1"},
                      Setting{"QALSIM_RESOLUTION", "12 "},
                      Setting{"QALSIM_INITIAL_ERROR", "1.5"},
                      Setting{"QALSIM_INITIAL_ERROR", "99999999999"},
                      Setting{"QALSIM_START_ERROR", "x"},
                      Setting{"QALSIM_SPEED", "0"},
                      Setting{"QALSIM_SPEED", "-2"},
                      Setting{"QALSIM_SPEED", "fast"},
                      Setting{"QALSIM_SPEED", "inf"},
                      Setting{"QALSIM_SPEED", "1001"},
                      Setting{"QALSIM_WAVES", "0"},
                      Setting{"QALSIM_WAVES", "fast"},
                      Setting{"QALSIM_INPUTS", "Loopback"},
                      Setting{"QALSIM_SEED", "-5"},
                      Setting{"QALSIM_SEED", "4294967296"},
                      Setting{"QALSIM_TRACE", "yes"}),
    [](const auto& info) {
        std::string name = std::string(info.param.first) + "_" + info.param.second;
        std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
        return name + "_" + std::to_string(info.index);
    });

TEST_F(SimCardSettings, WellFormedValuesSayNothing)
{
    testing::internal::CaptureStderr();
    restartWith({{"QALSIM_RESOLUTION", "12"}, {"QALSIM_INITIAL_ERROR", "-3"},
                 {"QALSIM_START_ERROR", "9"}, {"QALSIM_SPEED", "2.5"}, {"QALSIM_WAVES", "40"},
                 {"QALSIM_INPUTS", "count"}, {"QALSIM_SEED", "4294967295"},
                 {"QALSIM_TRACE", "0"}});
    restartWith({{"QALSIM_INPUTS", "loopback"}, {"QALSIM_RESOLUTION", ""}});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "an empty value is no value";
}

TEST_F(SimCardSettings, TraceShowsEveryCallOnOneLine)
{
    testing::internal::CaptureStderr();
    restartWith({{"QALSIM_TRACE", "1"}});
    // The program's start command and one tick, then a refusal and the stop.
    card->StopIntr();
    card->Initial(0, 0, 0, 0);
    card->StartIntr(10, ScansPerBlock, 0, ChannelCount, ScansPerSecond, 0, 1);
    advanceClock(BlockPeriodMs);
    card->QueryBuf();
    std::vector<int16_t> table(SamplesPerBlock + 2);
    card->ADResult(table.data());
    std::array<int16_t, 129> diIn{};
    card->Qal_DO(0, 0xA5);
    card->Qal_DI(2, diIn.data());
    card->StartIntr(10, ScansPerBlock, 0, 67, ScansPerSecond, 0, 1);
    card->GetLastADError();
    card->StopIntr();
    std::vector<std::string> trace = lines(testing::internal::GetCapturedStderr());

    ASSERT_EQ(trace.size(), 13u);
    EXPECT_EQ(trace[0], "adcard: QalSim_Reset() = 1") << "the test extras are traced too";
    EXPECT_EQ(trace[1], "adcard: QalSim_UseManualClock() = 1");
    trace.erase(trace.begin(), trace.begin() + 2);
    EXPECT_EQ(trace[0], "adcard: StopIntr() = 1");
    EXPECT_EQ(trace[1], "adcard: Initial(0, 0, 0, 0) = 1");
    EXPECT_EQ(trace[2].rfind("adcard: StartIntr(10, 300, 0, 32, 20000, 0, 1) = 1", 0), 0u) << trace[2];
    EXPECT_EQ(trace[3], "adcard: QalSim_AdvanceClock(15) = 1");
    EXPECT_EQ(trace[4], "adcard: QueryBuf() = 1");
    EXPECT_EQ(trace[5].rfind("adcard: ADResult(", 0), 0u) << trace[5];
    EXPECT_NE(trace[5].find(") = 1  [block 1 into words 1 to 9600]"), std::string::npos) << trace[5];
    EXPECT_EQ(trace[6], "adcard: Qal_DO(0, 165) = 1");
    EXPECT_NE(trace[7].find(") = 2  [group 0: A5, group 1: 00]"), std::string::npos) << trace[7];
    EXPECT_EQ(trace[8], "adcard: StartIntr(10, 300, 0, 67, 20000, 0, 1) = 0  "
                        "[error 2: channel count outside 1 to 66]");
    EXPECT_EQ(trace[9].rfind("adcard: GetLastADError() = 2", 0), 0u) << trace[9];
    EXPECT_EQ(trace[10], "adcard: StopIntr() = 1");
}

TEST_F(SimCardSettings, WithoutTheTraceTheCardIsSilent)
{
    testing::internal::CaptureStderr();
    startAsTheProgramDoes();
    advance(BlockPeriodMs);
    card->QueryBuf();
    takeBlock();
    card->StopIntr();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

using SimCardUncalledOperations = LoadedSimCard;

// The program never calls these, but a real driver has them: they must be there to be
// found by name, and here they do nothing.
TEST_F(SimCardUncalledOperations, AreExportedAndReturnZero)
{
    int16_t buffer[4] = {1, 2, 3, 4};
    EXPECT_EQ(extra<decltype(&StartSnapshot)>("StartSnapshot")(1, 2, 3, 4, 5, 6, 7, 8), 0);
    EXPECT_EQ(extra<decltype(&RegisterNotify)>("RegisterNotify")(1, 2, 3, 4, 5), 0);
    EXPECT_EQ(extra<decltype(&ADResultRecent)>("ADResultRecent")(buffer), 0);
    EXPECT_EQ(extra<decltype(&GetSnapshot)>("GetSnapshot")(1, 2, buffer), 0);
    EXPECT_EQ(extra<decltype(&ConfigInfo)>("ConfigInfo")(1, 2, 3, 4, 5, 6, 7, 8), 0);
    EXPECT_EQ(extra<decltype(&ChannelFrq)>("ChannelFrq")(1, 2), 0);
    EXPECT_EQ(extra<decltype(&Qal_ADResult)>("Qal_ADResult")(4, buffer), 0);
    EXPECT_EQ(extra<decltype(&Qal_Init)>("Qal_Init")(1, 2, 3), 0);
    EXPECT_EQ(extra<decltype(&Qal_DA)>("Qal_DA")(1, 2), 0);
    EXPECT_EQ(extra<decltype(&Qal_USB_Inportb)>("Qal_USB_Inportb")(1, 2, 3), 0);
    EXPECT_EQ(extra<decltype(&Qal_USB_Outportb)>("Qal_USB_Outportb")(1, 2, 3), 0);
    EXPECT_EQ(extra<decltype(&Qal_Readb)>("Qal_Readb")(1, 2, 3, 4), 0);
    EXPECT_EQ(extra<decltype(&Qal_Writeb)>("Qal_Writeb")(1, 2, 3, 4), 0);
    EXPECT_EQ(buffer[0] + buffer[1] + buffer[2] + buffer[3], 10) << "no table is written";
}

}  // namespace
