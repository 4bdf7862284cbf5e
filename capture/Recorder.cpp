// The capture loop, built from the window's own start sequence and block draining.
#include "capture/Recorder.h"

#include "acquisition/BlockPolling.h"
#include "acquisition/StartStop.h"
#include "capture/CaptureColumns.h"
#include "capture/OutputFile.h"

#include <algorithm>
#include <cmath>

namespace {

// Past this many lines about lost blocks, only the total is given at the end.
constexpr int LossReportsShown = 10;

// Follows the block numbers the simulated card puts in its last channel: each block
// must carry the number after the last one's.
class SequenceCheck {
public:
    explicit SequenceCheck(int32_t modulus) : modulus_(modulus) {}

    // The blocks missing before this one: 0 when it follows the last one.
    int64_t missingBefore(const BlockView& block)
    {
        if (modulus_ == 0) return 0;
        // Every scan of a block carries its number; the first scan's is enough.
        const int32_t number = codeOf(block.samples[block.channels - 1]);
        // The first block after the start is number 1, so 0 blocks went before it.
        const int32_t previous = last_.value_or(0);
        last_ = number;
        return (number - previous - 1 + modulus_) % modulus_;
    }

    int32_t last() const { return last_.value_or(0); }

private:
    int32_t modulus_;
    std::optional<int32_t> last_;
};

}  // namespace

std::optional<int64_t> scanLimit(const RecordSettings& settings, int32_t scansPerBlock)
{
    if (settings.blocks) return *settings.blocks * scansPerBlock;
    if (settings.seconds) {
        return std::max<int64_t>(1, std::llround(*settings.seconds * settings.scansPerSecond));
    }
    return std::nullopt;
}

int32_t sequenceModulus(uint8_t resolutionBits)
{
    // The card makes codes of 1 to 16 bits, and 16-bit codes for any other resolution.
    return 1 << (resolutionBits >= 1 && resolutionBits <= 16 ? resolutionBits : 16);
}

RecordOutcome record(DllDef::ModuleState& module, CardDriver& card, CaptureWriter& writer,
                     const RecordSettings& settings, const RecordHooks& hooks)
{
    RecordOutcome outcome;
    const StartOutcome started = startAcquisition(module, card, settings.scansPerSecond);
    if (!started.switchTimerOn) {
        // After a refusal the card's code reads as the window shows it, e.g. "Error=-2".
        hooks.report(started.blockCaption
                         ? "the card refused to start: " + *started.blockCaption
                         : std::string("the start could not size the block buffers"));
        stopAcquisition(card);
        outcome.status = ExitFailure;
        return outcome;
    }

    RecordProgress& progress = outcome.progress;
    progress.scanLimit = scanLimit(settings, module.ScansPerBlock);
    const auto limitReached = [&] {
        return progress.scanLimit && progress.scans >= *progress.scanLimit;
    };
    int lossReports = 0;
    const auto reportLoss = [&](const std::string& line) {
        if (++lossReports <= LossReportsShown) hooks.report(line);
    };
    SequenceCheck sequence(settings.sequenceModulus);

    try {
        while (true) {
            // Only the low 16 bits of the answer count, read as signed, as in the window.
            const auto announced = static_cast<int16_t>(card.QueryBuf());
            int32_t delivered = 0;
            drainBlocks(module, card, announced, [&](const BlockView& block) {
                ++delivered;
                if (limitReached()) return;  // finished after the limit: not wanted
                if (const int64_t missing = sequence.missingBefore(block); missing > 0) {
                    outcome.blocksLost += missing;
                    reportLoss("overrun: " + std::to_string(missing) +
                               " blocks lost before block number " +
                               std::to_string(sequence.last()));
                }
                // The limit may end inside a block; the file then ends at a whole scan.
                BlockView part = block;
                if (progress.scanLimit) {
                    part.scans = static_cast<int32_t>(
                        std::min<int64_t>(block.scans, *progress.scanLimit - progress.scans));
                }
                writer.write(part);
                progress.scans += part.scans;
                ++progress.blocks;
            });
            if (announced > delivered) {
                const int32_t undelivered = announced - delivered;
                outcome.blocksLost += undelivered;
                reportLoss("the card announced " + std::to_string(announced) +
                           " blocks and delivered " + std::to_string(delivered) + ": " +
                           std::to_string(undelivered) + " blocks lost");
            }
            if (!outcome.overrun && card.GetLastADError() == OverrunError) {
                // The card keeps the code until it is readied again: said once.
                outcome.overrun = true;
                hooks.report("overrun: the card fell behind and dropped blocks (error " +
                             std::to_string(OverrunError) + ")");
            }
            if (hooks.progress) hooks.progress(progress);
            if (limitReached()) break;
            if (hooks.waitForNextPoll()) {
                outcome.interrupted = true;
                break;
            }
        }
        stopAcquisition(card);
        writer.finish();
    } catch (const WriteError& error) {
        stopAcquisition(card);
        hooks.report(error.what());
        outcome.status = ExitFailure;
        return outcome;
    }

    if (lossReports > LossReportsShown) {
        hooks.report(std::to_string(outcome.blocksLost) + " blocks lost in all");
    }
    const bool cutShort = outcome.interrupted && progress.scanLimit;
    if (outcome.blocksLost > 0 || outcome.overrun || cutShort) outcome.status = ExitIncomplete;
    return outcome;
}
