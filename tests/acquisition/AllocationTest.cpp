// Allocation on purpose: a start whose buffers cannot be allocated, and a tick whose
// data stages must not allocate at all. The global allocation functions are replaced
// in this program so a test can make large allocations fail and count them all.
#include "acquisition/BlockPolling.h"
#include "acquisition/ChannelValues.h"
#include "acquisition/StartStop.h"
#include "AcquisitionState.h"
#include "support/FakeCard.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {

// While armed, every allocation is counted and one of `failFrom` bytes or more fails.
bool armed = false;
size_t failFrom = SIZE_MAX;
int allocations = 0;

void* allocate(size_t size)
{
    if (armed) {
        ++allocations;
        if (size >= failFrom) throw std::bad_alloc();
    }
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}

// Arms the counting (and failing) for one scope.
class Armed {
public:
    explicit Armed(size_t failFromBytes = SIZE_MAX)
    {
        failFrom = failFromBytes;
        allocations = 0;
        armed = true;
    }
    ~Armed() { armed = false; }
};

}  // namespace

void* operator new(size_t size) { return allocate(size); }
void* operator new[](size_t size) { return allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }

namespace {

using AcquisitionState::BlockSamples;
using AcquisitionState::RingSpan;

// BlockBuf takes 19204 bytes, RingBuf 384002.
struct FaultCase {
    const char* name;
    size_t failFrom;
    bool freshBlockBuf;  // BlockBuf replaced before the fault
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class StartFaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(StartFaultTest, FailedAllocationEndsTheStartSilentlyWithTheStepsTakenInEffect)
{
    const FaultCase& c = GetParam();
    DllDef::ModuleState module = AcquisitionState::started();
    module.BlockBuf[1] = 5;
    module.RingBuf[0] = 6;
    FakeCard card;
    card.calls.reserve(16);  // the fake's own record must not trip the fault

    StartOutcome outcome;
    {
        Armed failing(c.failFrom);
        outcome = startAcquisition(module, card);
    }

    EXPECT_FALSE(outcome.switchTimerOn);
    EXPECT_EQ(outcome.blockCaption, std::nullopt);
    EXPECT_EQ(card.operations(), (std::vector<std::string>{"StopIntr", "Initial"}));
    EXPECT_EQ(module.BlockBuf.size(), size_t{BlockSamples + 2});
    EXPECT_EQ(module.BlockBuf[1], c.freshBlockBuf ? 0 : 5);
    EXPECT_EQ(module.RingBuf.size(), size_t{RingSpan + 1});
    EXPECT_EQ(module.RingBuf[0], 6) << "the ring that could not be replaced stays";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, StartFaultTest,
    ::testing::Values(FaultCase{"BlockBufFails", 10'000, false},
                      FaultCase{"RingBufFails", 100'000, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StartFault, FirstStartThatCannotAllocateLeavesNoBufferAndTheTickTakesNoBlock)
{
    DllDef::ModuleState module;
    module.BlockCount = 20;
    DllDef::WindowState window = AcquisitionState::scaled(16);
    FakeCard card;
    {
        Armed failing(10'000);
        startAcquisition(module, card);
    }
    EXPECT_TRUE(module.BlockBuf.empty());
    EXPECT_TRUE(module.RingBuf.empty());

    card.calls.clear();
    card.queue("QueryBuf", {1});
    const TickTexts texts = pollTick(module, window, card);
    EXPECT_EQ(card.operations(), (std::vector<std::string>{"QueryBuf", "Qal_DI"}));
    EXPECT_FALSE(texts.voltageCaptions.has_value());
}

// A card that hands over a block on every ADResult and records nothing: the fake
// card's own record of calls would allocate.
class DeliveringCard : public CardDriver {
public:
    int32_t Initial(int32_t, int32_t, int32_t, int32_t) override { return 1; }
    int32_t StartIntr(int16_t, int32_t, int16_t, int16_t, int32_t, int32_t, int16_t) override
    {
        return 1;
    }
    int32_t StopIntr() override { return 1; }
    int32_t QueryBuf() override { return 0; }
    int32_t ADResult(int16_t* blockBuf) override
    {
        blockBuf[1] = static_cast<int16_t>(++delivered);
        return 1;
    }
    int32_t GetLastADError() override { return 0; }
    int32_t IOCtl(int32_t, uint8_t*, int32_t, uint8_t*) override { return 0; }
    int32_t Qal_DI(int32_t, int16_t*) override { return 0; }
    int32_t Qal_DO(int16_t, int16_t) override { return 0; }
    int32_t Qal_DOBit(int16_t, int16_t) override { return 0; }

    int delivered = 0;
};

// Buffers are sized once per start; the tick's work on the block allocates nothing.
TEST(TickAllocation, DrainingAndChannelValuesAllocateNothing)
{
    DllDef::ModuleState module = AcquisitionState::started();
    DllDef::WindowState window = AcquisitionState::scaled(16);
    DeliveringCard card;
    const auto block = currentBlock(module);
    ASSERT_TRUE(block.has_value());

    Armed counting;
    drainBlocks(module, card, 13);
    readNewestScan(*block, window);
    averageBlock(*block, window);
    const int counted = allocations;
    armed = false;

    EXPECT_EQ(counted, 0);
    EXPECT_EQ(card.delivered, 13);
    EXPECT_EQ(module.RingPos, 13 * BlockSamples);
    EXPECT_EQ(module.RingBuf[12 * BlockSamples], 13);
}

}  // namespace
