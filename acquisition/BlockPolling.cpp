// The poll tick of TimerAD: block draining, counters, channel values, digital inputs.
// Program side of the card boundary; the card is reached through CardDriver.
#include "acquisition/BlockPolling.h"

#include "acquisition/BlockLayout.h"
#include "acquisition/ChannelValues.h"
#include "common/NumberText.h"

#include <algorithm>
#include <limits>

namespace {

// The block in BlockBuf words 1..N goes to RingBuf words RingPos..RingPos+N-1, in
// order. RingPos then moves on one block and wraps to 0 after BlockCount blocks,
// so once the ring has filled it marks the oldest block, the next to be overwritten.
void appendToRing(DllDef::ModuleState& module, const BlockLayout& layout)
{
    if (!ringHasRoom(module, layout)) return;
    const auto block = module.BlockBuf.begin() + 1;  // word 0 is not part of the block
    std::copy_n(block, layout.samples, module.RingBuf.begin() + module.RingPos);
    module.RingPos += layout.samples;
    if (module.RingPos >= layout.ringSpan) module.RingPos = 0;
}

}  // namespace

void drainBlocks(DllDef::ModuleState& module, CardDriver& card, int16_t announced)
{
    drainBlocks(module, card, announced, {});
}

void drainBlocks(DllDef::ModuleState& module, CardDriver& card, int16_t announced,
                 const std::function<void(const BlockView&)>& delivered)
{
    // The card writes a whole block into the table it is handed; it gets none that
    // is missing or too small.
    const auto layout = blockBufLayout(module);
    if (!layout) return;
    const auto block = delivered ? currentBlock(module) : std::nullopt;
    for (int i = 0; i < announced; ++i) {
        // Only a result of exactly 1 means a block was copied into BlockBuf.
        if (card.ADResult(module.BlockBuf.data()) == 1) {
            appendToRing(module, *layout);
            if (block) delivered(*block);
        }
    }
}

int16_t countAnnounced(int16_t blocksReceived, int16_t announced)
{
    // In 32 bits the sum cannot overflow; the counter then starts again from 0 past
    // 32000 (32000 itself stays), and likewise below the 16-bit range, which only a
    // run of negative counts can reach.
    const int32_t sum = int32_t{blocksReceived} + announced;
    if (sum > 32000 || sum < std::numeric_limits<int16_t>::min()) return 0;
    return static_cast<int16_t>(sum);
}

TickTexts pollTick(DllDef::ModuleState& module, DllDef::WindowState& window, CardDriver& card)
{
    TickTexts texts;
    // Only the low 16 bits of the answer count, read as signed: 0xFFFF is -1.
    const auto announced = static_cast<int16_t>(card.QueryBuf());
    if (announced == 0) return texts;
    texts.blocksAnnounced = true;

    drainBlocks(module, card, announced);
    // Announced, not delivered: a block ADResult did not hand over still counts.
    window.BlocksReceived = countAnnounced(window.BlocksReceived, announced);
    texts.blockCaption = NumberText::leadingSpaceDecimal(window.BlocksReceived);
    texts.ptrCaption = NumberText::leadingSpaceDecimal(module.RingPos);

    texts.voltageCaptions = channelValues(module, window);
    texts.inputCaptions = readDigitalInputs(window, card);
    return texts;
}
