// A soak session: the real window on the simulated card, loaded by name through the
// program's own loader, run for tens of thousands of blocks. A recording card in front
// of the library notes what every tick took; after every tick the counter, the ring
// position, the ring's contents and the sequence of blocks taken are checked.
#pragma once

#include "driver/CardDriver.h"
#include "driver/DllDef.h"
#include "driver/LoadedCardDriver.h"
#include "simcard/QalSim.h"
#include "ui/FrmMultiBuf.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

// Sanitizer builds keep freed memory in quarantine, so resident memory says nothing there.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool MemoryIsMeaningful = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool MemoryIsMeaningful = false;
#else
inline constexpr bool MemoryIsMeaningful = true;
#endif
#else
inline constexpr bool MemoryIsMeaningful = true;
#endif

// The program's fixed acquisition settings, as the start command writes them.
inline constexpr int32_t ChannelCount = 32;
inline constexpr int32_t ScansPerBlock = 300;
inline constexpr int32_t SamplesPerBlock = ChannelCount * ScansPerBlock;  // N
inline constexpr int32_t BlockCount = 20;
inline constexpr int32_t RingWords = SamplesPerBlock * BlockCount;
// The simulated card numbers its blocks from 1 after each start in its last channel,
// in every scan, modulo the converter's codes.
inline constexpr int32_t SequenceChannel = ChannelCount - 1;

// The card the window is given: every call goes on to the loaded library; the poll's
// answers and the sequence number of every block delivered are noted on the way.
class RecordingCard final : public CardDriver {
public:
    explicit RecordingCard(CardDriver& card) : card_(card) {}

    // What the last tick took from the card.
    struct Poll {
        int queries = 0;                      // QueryBuf calls
        int32_t announced = 0;                // QueryBuf's last answer
        std::vector<uint16_t> sequenceCodes;  // one per block delivered, in order
    };

    // What the card was asked since the last call, and a fresh start for the next tick.
    Poll takePoll()
    {
        Poll poll = std::move(poll_);
        poll_ = {};
        return poll;
    }

    int32_t QueryBuf() override
    {
        const int32_t answer = card_.QueryBuf();
        ++poll_.queries;
        poll_.announced = answer;
        return answer;
    }
    int32_t ADResult(int16_t* blockBuf) override
    {
        const int32_t result = card_.ADResult(blockBuf);
        if (result == 1) poll_.sequenceCodes.push_back(static_cast<uint16_t>(blockBuf[1 + SequenceChannel]));
        return result;
    }

    int32_t Initial(int32_t a1, int32_t a2, int32_t a3, int32_t a4) override
    {
        return card_.Initial(a1, a2, a3, a4);
    }
    int32_t StartIntr(int16_t a1, int32_t scans, int16_t a3, int16_t channels, int32_t a5,
                      int32_t a6, int16_t a7) override
    {
        return card_.StartIntr(a1, scans, a3, channels, a5, a6, a7);
    }
    int32_t StopIntr() override { return card_.StopIntr(); }
    int32_t GetLastADError() override { return card_.GetLastADError(); }
    int32_t IOCtl(int32_t querySize, uint8_t* query, int32_t infoSize, uint8_t* info) override
    {
        return card_.IOCtl(querySize, query, infoSize, info);
    }
    int32_t Qal_DI(int32_t count, int16_t* diIn) override { return card_.Qal_DI(count, diIn); }
    int32_t Qal_DO(int16_t group, int16_t value) override { return card_.Qal_DO(group, value); }
    int32_t Qal_DOBit(int16_t bit, int16_t value) override { return card_.Qal_DOBit(bit, value); }

private:
    CardDriver& card_;
    Poll poll_;
};

// Checks the state the window left after one tick against what the card gave it.
class TickChecker {
public:
    // Figures of the whole run.
    int64_t ticks = 0;
    int64_t ticksWithBlocks = 0;
    int64_t announced = 0;
    int64_t delivered = 0;
    int64_t missing = 0;  // gaps in the sequence: blocks the card dropped
    int wraps = 0;
    int32_t mostInOneTick = 0;

    void afterTick(const DllDef::WindowState& window, const DllDef::ModuleState& module,
                   RecordingCard& card)
    {
        const RecordingCard::Poll poll = card.takePoll();
        ++ticks;
        if (::testing::Test::HasFailure()) return;  // one fault, not thousands of lines
        ASSERT_EQ(poll.queries, 1) << "tick " << ticks << " asked the card more than once";
        const auto n = static_cast<int16_t>(poll.announced);
        if (n == 0) {
            EXPECT_EQ(window.BlocksReceived, blocksReceived_) << "tick " << ticks;
            EXPECT_EQ(module.RingPos, ringPos_) << "tick " << ticks;
            return;
        }
        ++ticksWithBlocks;
        announced += n;
        delivered += static_cast<int64_t>(poll.sequenceCodes.size());
        mostInOneTick = std::max<int32_t>(mostInOneTick, n);

        // The counter counts announced blocks and starts again at 0 once past 32000.
        int32_t expectedCount = blocksReceived_ + n;
        if (expectedCount > 32000) {
            expectedCount = 0;
            ++wraps;
        }
        ASSERT_EQ(window.BlocksReceived, expectedCount) << "tick " << ticks << ", " << n << " blocks";
        blocksReceived_ = window.BlocksReceived;

        // The ring position moves one block per block delivered and wraps at the ring's end.
        for (size_t i = 0; i < poll.sequenceCodes.size(); ++i) {
            ringPos_ += SamplesPerBlock;
            if (ringPos_ >= RingWords) ringPos_ = 0;
        }
        ASSERT_EQ(module.RingPos, ringPos_) << "tick " << ticks;
        ASSERT_EQ(module.RingPos % SamplesPerBlock, 0);
        ASSERT_LT(module.RingPos, RingWords);

        // Every block taken is a new one: its number is past the last one's.
        for (uint16_t code : poll.sequenceCodes) {
            if (haveSequence_) {
                const auto step = static_cast<uint16_t>(code - lastSequence_);
                ASSERT_NE(step, 0) << "block " << code << " taken twice, tick " << ticks;
                ASSERT_LT(step, 32768) << "block " << code << " after " << lastSequence_;
                missing += step - 1;
            }
            lastSequence_ = code;
            haveSequence_ = true;
        }

        // The ring holds the newest blocks taken, the newest just before RingPos, each
        // whole: its first and last scans carry its own number.
        const size_t inRing = std::min<size_t>(poll.sequenceCodes.size(), BlockCount);
        for (size_t back = 1; back <= inRing; ++back) {
            const int32_t start =
                (module.RingPos - static_cast<int32_t>(back) * SamplesPerBlock + RingWords) % RingWords;
            const uint16_t expected = poll.sequenceCodes[poll.sequenceCodes.size() - back];
            const auto firstScan = static_cast<uint16_t>(module.RingBuf.at(start + SequenceChannel));
            const auto lastScan = static_cast<uint16_t>(
                module.RingBuf.at(start + (ScansPerBlock - 1) * ChannelCount + SequenceChannel));
            ASSERT_EQ(firstScan, expected) << "ring block at " << start << ", tick " << ticks;
            ASSERT_EQ(lastScan, expected) << "ring block at " << start << ", tick " << ticks;
        }
    }

private:
    int32_t blocksReceived_ = 0;
    int32_t ringPos_ = 0;
    uint16_t lastSequence_ = 0;
    bool haveSequence_ = false;
};

// The process's resident memory in bytes.
inline int64_t residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    int64_t size = 0;
    int64_t resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

class SoakSession : public ::testing::Test {
protected:
    // Loads the simulated card at the given speed factor, on its manual clock or the
    // wall clock, and opens the window on it, shown offscreen.
    void open(const char* speedFactor, bool manualClock)
    {
        for (const char* name : {"QALSIM_RESOLUTION", "QALSIM_INITIAL_ERROR", "QALSIM_START_ERROR",
                                 "QALSIM_INPUTS", "QALSIM_SEED", "QALSIM_TRACE"}) {
            unsetenv(name);
        }
        setenv("QALSIM_SPEED", speedFactor, 1);
        // By the built library's full path: under the address sanitizer the runtime's
        // own dlopen stands between the program and the loader, which then no longer
        // searches the test's RUNPATH. Which library a name finds is tested elsewhere.
        std::string error;
        library_ = LoadedCardDriver::load(error, QAL_SIMCARD_PATH);
        ASSERT_NE(library_, nullptr) << error;
        auto reset = extra<decltype(&QalSim_Reset)>("QalSim_Reset");
        auto useManualClock = extra<decltype(&QalSim_UseManualClock)>("QalSim_UseManualClock");
        advanceClock_ = extra<decltype(&QalSim_AdvanceClock)>("QalSim_AdvanceClock");
        droppedBlocks_ = extra<decltype(&QalSim_DroppedBlocks)>("QalSim_DroppedBlocks");
        ASSERT_TRUE(reset && useManualClock && advanceClock_ && droppedBlocks_);
        reset();  // the speed factor set above, whatever was read at load
        if (manualClock) useManualClock();

        card_ = std::make_unique<RecordingCard>(*library_);
        window_ = std::make_unique<FrmMultiBuf>(module_, *card_);
        // Runs after the window's own handler, which was connected first.
        QObject::connect(timer(), &QTimer::timeout, [this] {
            checker_.afterTick(window_->windowState(), module_, *card_);
        });
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }

    void TearDown() override
    {
        window_.reset();
        card_.reset();
        library_.reset();
        unsetenv("QALSIM_SPEED");
    }

    void click(const char* button)
    {
        auto* found = window_->findChild<QPushButton*>(QString::fromLatin1(button));
        ASSERT_NE(found, nullptr) << button;
        QTest::mouseClick(found, Qt::LeftButton);
    }

    QTimer* timer() const { return window_->findChild<QTimer*>(QStringLiteral("TimerAD")); }

    // One tick of TimerAD, through its own signal, as the timer gives it.
    void tick() { QMetaObject::invokeMethod(timer(), "timeout"); }

    template <typename Function>
    Function extra(const char* name)
    {
        void* address = dlsym(library_->handle(), name);
        EXPECT_NE(address, nullptr) << name << " is not exported";
        return reinterpret_cast<Function>(address);
    }

    void printFigures(const char* run, int64_t memoryAfterFirstPart, int64_t memoryAtEnd) const
    {
        std::cout << run << ": " << checker_.ticks << " ticks, " << checker_.ticksWithBlocks
                  << " with blocks, " << checker_.announced << " blocks announced, "
                  << checker_.delivered << " taken, " << checker_.missing
                  << " dropped by the card, at most " << checker_.mostInOneTick
                  << " in one tick, counter wrapped " << checker_.wraps << " times; resident "
                  << memoryAfterFirstPart / 1024 << " KiB after the first part, "
                  << memoryAtEnd / 1024 << " KiB at the end\n";
    }

    // Resident memory at the end no more than a few percent above the first part's.
    static void expectSteadyMemory(int64_t afterFirstPart, int64_t atEnd)
    {
        if (!MemoryIsMeaningful) return;
        EXPECT_LE(atEnd, afterFirstPart + afterFirstPart * 3 / 100)
            << "resident memory grew from " << afterFirstPart << " to " << atEnd << " bytes";
    }

    DllDef::ModuleState module_;
    std::unique_ptr<LoadedCardDriver> library_;
    std::unique_ptr<RecordingCard> card_;
    std::unique_ptr<FrmMultiBuf> window_;
    TickChecker checker_;
    decltype(&QalSim_AdvanceClock) advanceClock_ = nullptr;
    decltype(&QalSim_DroppedBlocks) droppedBlocks_ = nullptr;
};
