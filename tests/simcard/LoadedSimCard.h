// A test fixture: the simulated card loaded through the program's own loader,
// its test extras resolved from the same library, settings cleared and the manual
// clock standing at 0 before every test.
#pragma once

#include "driver/LoadedCardDriver.h"
#include "simcard/QalSim.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// One QALSIM_* variable and its value.
using Setting = std::pair<const char*, const char*>;

class LoadedSimCard : public ::testing::Test {
protected:
    // The program's fixed settings and what follows from them.
    static constexpr int16_t ChannelCount = 32;
    static constexpr int32_t ScansPerBlock = 300;
    static constexpr int32_t ScansPerSecond = 20000;
    static constexpr int32_t SamplesPerBlock = ChannelCount * ScansPerBlock;  // N = 9600
    static constexpr int32_t BlockPeriodMs = 15;  // 300 scans at 20000 scans per second
    static constexpr int SequenceChannel = ChannelCount - 1;

    void SetUp() override
    {
        clearSettings();
        std::string error;
        card = LoadedCardDriver::load(error);  // as the program finds and loads it
        ASSERT_NE(card, nullptr) << error;
        reset = extra<decltype(&QalSim_Reset)>("QalSim_Reset");
        useManualClock = extra<decltype(&QalSim_UseManualClock)>("QalSim_UseManualClock");
        advanceClock = extra<decltype(&QalSim_AdvanceClock)>("QalSim_AdvanceClock");
        droppedBlocks = extra<decltype(&QalSim_DroppedBlocks)>("QalSim_DroppedBlocks");
        ASSERT_TRUE(reset && useManualClock && advanceClock && droppedBlocks);
        restartWith({});
    }

    void TearDown() override
    {
        clearSettings();
        if (reset != nullptr) reset();
    }

    // Sets exactly these QALSIM_* variables, has the card read them afresh and puts it
    // on the manual clock at 0.
    void restartWith(std::initializer_list<Setting> settings)
    {
        clearSettings();
        for (const auto& [name, value] : settings) setenv(name, value, 1);
        reset();
        useManualClock();
    }

    static void clearSettings()
    {
        for (const char* name : {"QALSIM_RESOLUTION", "QALSIM_INITIAL_ERROR",
                                 "QALSIM_START_ERROR", "QALSIM_SPEED", "QALSIM_WAVES",
                                 "QALSIM_INPUTS", "QALSIM_SEED", "QALSIM_TRACE",
                                 "QALSIM_REPLAY", "QALSIM_REPLAY_END", "QALSIM_TONE",
                                 "QALSIM_CROSSTALK"}) {
            unsetenv(name);
        }
    }

    // A further symbol of the loaded library, typed from its declaration.
    template <typename Function>
    Function extra(const char* name)
    {
        void* address = dlsym(card->handle(), name);
        EXPECT_NE(address, nullptr) << name << " is not exported";
        return reinterpret_cast<Function>(address);
    }

    // Initial and StartIntr as the program's start command calls them.
    void startAsTheProgramDoes()
    {
        ASSERT_EQ(card->Initial(0, 0, 0, 0), 1);
        ASSERT_EQ(card->StartIntr(10, ScansPerBlock, 0, ChannelCount, ScansPerSecond, 0, 1), 1);
    }

    void advance(int32_t milliseconds) { ASSERT_EQ(advanceClock(milliseconds), 1); }

    // Takes the next block into a table of words 0..N+1; empty when none was delivered.
    std::vector<int16_t> takeBlock(int32_t samplesPerBlock = SamplesPerBlock)
    {
        std::vector<int16_t> table(samplesPerBlock + 2);
        if (card->ADResult(table.data()) != 1) return {};
        return table;
    }

    // Lets blocks 1 to number finish and returns block number, taking the ones before.
    std::vector<int16_t> takeBlockNumber(int number)
    {
        EXPECT_EQ(advanceClock(number * BlockPeriodMs), 1);
        std::vector<int16_t> table(SamplesPerBlock + 2);
        for (int block = 1; block <= number; ++block) {
            if (card->ADResult(table.data()) != 1) return {};
        }
        return table;
    }

    // The sample of channel c in scan s: word 1 + s * channels + c, read as its code.
    static int32_t code(const std::vector<int16_t>& table, int32_t scan, int32_t channel,
                        int32_t channels = ChannelCount)
    {
        return static_cast<uint16_t>(table.at(1 + scan * channels + channel));
    }

    static std::vector<std::string> lines(const std::string& text)
    {
        std::vector<std::string> result;
        std::istringstream stream(text);
        for (std::string line; std::getline(stream, line);) result.push_back(line);
        return result;
    }

    std::unique_ptr<LoadedCardDriver> card;
    decltype(&QalSim_Reset) reset = nullptr;
    decltype(&QalSim_UseManualClock) useManualClock = nullptr;
    decltype(&QalSim_AdvanceClock) advanceClock = nullptr;
    decltype(&QalSim_DroppedBlocks) droppedBlocks = nullptr;
};
