// The capture loop, built from the window's own start sequence and block draining.
#include "capture/Recorder.h"

#include "acquisition/BlockPolling.h"
#include "acquisition/StartStop.h"
#include "capture/CaptureColumns.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Past this many lines about lost blocks, only the total is given at the end.
constexpr int LossReportsShown = 10;
// A poll that drains a long backlog can find a gap every few blocks; its line names
// this many of them and sums up the rest, so that it stays a line a person reads.
constexpr size_t GapsNamedInALine = 5;

// Follows the block numbers the simulated card puts in its last channel: each block
// must carry the number after the last one's. The numbers wrap with the codes (at 4096
// on a 12-bit card), so a long stall can hide whole wraps; the time since the start at
// the nominal rate tells how many blocks the card made, and so how many wraps a gap spans.
class SequenceCheck {
public:
    explicit SequenceCheck(int32_t modulus) : modulus_(modulus) {}

    bool active() const { return modulus_ != 0; }
    // True when a gap's wraps can be told: the card's queue makes the block a poll
    // finds up to that many blocks older than the newest, which a wrap must outgrow.
    bool wrapsKnown() const { return modulus_ > 2 * CardQueueBlocks; }

    // The blocks missing before this one: 0 when it follows the last one. `blocksMade`,
    // when known, is how many blocks the card has made since the start by now.
    int64_t missingBefore(const BlockView& block, std::optional<double> blocksMade)
    {
        if (modulus_ == 0) return 0;
        // Every scan of a block carries its number; the first scan's is enough.
        const int32_t number = codeOf(block.samples[block.channels - 1]);
        // The first block after the start is number 1, so 0 blocks went before it.
        const int32_t previous = last_.value_or(0);
        last_ = number;
        int64_t missing = (number - previous - 1 + modulus_) % modulus_;
        if (blocksMade && wrapsKnown()) {
            // The block found is one of the newest the card keeps: half its queue
            // behind the newest, on the average.
            const double expected = *blocksMade - CardQueueBlocks / 2.0;
            const double wraps = std::round((expected - (counted_ + 1 + missing)) / modulus_);
            if (wraps > 0) missing += static_cast<int64_t>(wraps) * modulus_;
        }
        counted_ += missing + 1;
        return missing;
    }

    int32_t last() const { return last_.value_or(0); }

private:
    // The finished blocks the card keeps before it drops the oldest.
    static constexpr int32_t CardQueueBlocks = 256;

    int32_t modulus_;
    std::optional<int32_t> last_;
    int64_t counted_ = 0;  // blocks since the start, delivered or counted lost
};

// What one poll found lost, told in one line.
struct PollLosses {
    std::vector<std::pair<int64_t, int32_t>> gaps;  // blocks missing, before which number
    int32_t announced = 0;
    int32_t undelivered = 0;
    bool overrunCode = false;  // the card's overrun code appeared in this poll

    bool any() const { return !gaps.empty() || undelivered > 0 || overrunCode; }

    std::string line(bool countsKnown) const
    {
        std::vector<std::string> parts;
        for (size_t i = 0; i < gaps.size() && i < GapsNamedInALine; ++i) {
            parts.push_back(countOf(gaps[i].first, "block", "blocks") +
                            " lost before block number " + std::to_string(gaps[i].second));
        }
        if (gaps.size() > GapsNamedInALine) {
            int64_t more = 0;
            for (size_t i = GapsNamedInALine; i < gaps.size(); ++i) more += gaps[i].first;
            parts.push_back(countOf(more, "block", "blocks") + " more lost in " +
                            countOf(static_cast<int64_t>(gaps.size() - GapsNamedInALine), "gap",
                                    "gaps") +
                            ", the last before block number " + std::to_string(gaps.back().second));
        }
        if (undelivered > 0) {
            parts.push_back("the card announced " + countOf(announced, "block", "blocks") +
                            " and delivered " + std::to_string(announced - undelivered) + ": " +
                            countOf(undelivered, "block", "blocks") + " lost");
        }
        if (overrunCode) {
            parts.push_back(std::string("the card fell behind and dropped blocks (error ") +
                            std::to_string(OverrunError) + ")" +
                            (countsKnown ? ""
                                         : "; it does not say how many, so the times after "
                                           "this point may be early by an unknown number of "
                                           "blocks"));
        }
        std::string text = "overrun: ";
        for (size_t i = 0; i < parts.size(); ++i) text += (i > 0 ? "; " : "") + parts[i];
        return text;
    }
};

}  // namespace

std::optional<int64_t> scanLimit(const RecordSettings& settings, int32_t scansPerBlock)
{
    constexpr auto most = std::numeric_limits<int64_t>::max();
    if (settings.blocks) {
        if (*settings.blocks > most / scansPerBlock) return std::nullopt;
        return *settings.blocks * scansPerBlock;
    }
    if (settings.seconds) {
        const double scans = std::round(*settings.seconds * settings.scansPerSecond);
        // 2^63 itself is the first double past the range.
        if (!std::isfinite(scans) || scans >= 9223372036854775808.0) return std::nullopt;
        return static_cast<int64_t>(scans);
    }
    return std::nullopt;
}

int32_t sequenceModulus(uint8_t resolutionBits)
{
    // The card makes codes of 1 to 16 bits, and 16-bit codes for any other resolution.
    return 1 << (resolutionBits >= 1 && resolutionBits <= 16 ? resolutionBits : 16);
}

RecordOutcome record(DllDef::ModuleState& module, CardDriver& card, ScanSink& sink,
                     const RecordSettings& settings, const RecordHooks& hooks)
{
    RecordOutcome outcome;
    const StartOutcome started = startAcquisition(module, card, settings.scansPerSecond);
    if (!started.switchTimerOn) {
        stopAcquisition(card);
        if (hooks.interruptRequested && hooks.interruptRequested()) {
            // The signal broke the start: that is what the user did, not the card's refusal.
            hooks.report("interrupted while the card was starting: nothing was recorded");
            outcome.interrupted = true;
            outcome.status = ExitInterrupted;
            return outcome;
        }
        // After a refusal the card's code reads as the window shows it, e.g. "Error=-2".
        hooks.report(started.blockCaption
                         ? "the card refused to start: " + *started.blockCaption
                         : std::string("the start could not size the block buffers"));
        outcome.status = ExitFailure;
        return outcome;
    }
    outcome.started = true;

    RecordProgress& progress = outcome.progress;
    const int32_t scansPerBlock = module.ScansPerBlock;
    if (settings.blocks || settings.seconds) progress.scanLimit = scanLimit(settings, scansPerBlock);
    const auto limitReached = [&] {
        return progress.scanLimit && progress.scans >= *progress.scanLimit;
    };
    int lossReports = 0;
    SequenceCheck sequence(settings.sequenceModulus);
    // Without numbers that tell every gap, the card's overrun code leaves a gap unsized.
    const bool countsKnown = sequence.active() && sequence.wrapsKnown();
    bool failed = false;
    // The card's clock when it started: blocks made since then, at the nominal rate.
    const std::optional<double> startedAt =
        hooks.cardSeconds ? std::optional(hooks.cardSeconds()) : std::nullopt;
    const auto blocksMade = [&]() -> std::optional<double> {
        if (!startedAt) return std::nullopt;
        return (hooks.cardSeconds() - *startedAt) * settings.scansPerSecond / scansPerBlock;
    };
    std::optional<TriggerGate> trigger;
    if (settings.trigger) trigger.emplace(*settings.trigger);
    progress.waitingForTrigger = trigger.has_value();
    // Scans lost while armed are none of the file's: the pre-trigger starts again after them.
    const auto lose = [&](int64_t scans) {
        if (progress.waitingForTrigger) {
            trigger->gap();
        } else {
            outcome.gapsInFile = true;
            if (!sink.lose(scans)) failed = true;
        }
    };

    while (true) {
        PollLosses losses;
        const bool armedAtPollStart = progress.waitingForTrigger;
        const std::optional<double> madeByNow = blocksMade();
        // Only the low 16 bits of the answer count, read as signed, as in the window.
        const auto announced = static_cast<int16_t>(card.QueryBuf());
        int32_t delivered = 0;
        drainBlocks(module, card, announced, [&](const BlockView& block) {
            ++delivered;
            if (failed || limitReached()) return;  // finished after the limit: not wanted
            if (const int64_t missing = sequence.missingBefore(block, madeByNow); missing > 0) {
                outcome.blocksLost += missing;
                losses.gaps.emplace_back(missing, sequence.last());
                // The next scan written comes that many scans later than the last one.
                lose(missing * scansPerBlock);
            }
            BlockView part = block;
            if (progress.waitingForTrigger) {
                const auto fired = trigger->look(block, sink, failed);
                if (failed || !fired) return;
                // From the trigger's scan on, the block is written and counted.
                part.samples += *fired * block.channels;
                part.scans -= *fired;
                progress.waitingForTrigger = false;
            }
            // The limit may end inside a block; the file then ends at a whole scan.
            if (progress.scanLimit) {
                part.scans = static_cast<int32_t>(
                    std::min<int64_t>(part.scans, *progress.scanLimit - progress.scans));
            }
            if (failed || !sink.write(part)) {
                failed = true;
                return;
            }
            progress.scans += part.scans;
            ++progress.blocks;
        });
        // The sequence, where the card has one, says which blocks are lost, and when:
        // a block announced and not delivered yet may still come at the next poll.
        if (announced > delivered && !sequence.active() && !failed && !limitReached()) {
            losses.announced = announced;
            losses.undelivered = announced - delivered;
            outcome.blocksLost += losses.undelivered;
            lose(int64_t{losses.undelivered} * scansPerBlock);
        }
        const int32_t cardCode = card.GetLastADError();
        if (!outcome.overrun && cardCode == OverrunError) {
            // The card keeps the code until it is readied again: said once.
            outcome.overrun = true;
            losses.overrunCode = true;
            // Its oldest blocks went, those before this poll's: the file's, once armed.
            if (!armedAtPollStart) outcome.gapsInFile = true;
        }
        // At most one line a poll, however many gaps it found.
        if (losses.any() && ++lossReports <= LossReportsShown) {
            hooks.report(losses.line(countsKnown));
        }
        if (cardCode != 0 && cardCode != OverrunError) {
            // Any other code means the card stopped giving data: waiting on would never
            // end. What was written is kept.
            outcome.cardError = cardCode;
            hooks.report("the card failed with error " + std::to_string(cardCode) +
                         " after the start; the recording ends with what it took");
        }
        if (!failed && !sink.tick()) failed = true;
        if (hooks.progress) hooks.progress(progress);
        if (failed || outcome.cardError || limitReached()) break;
        if (hooks.waitForNextPoll()) {
            outcome.interrupted = true;
            break;
        }
    }
    stopAcquisition(card);

    if (lossReports > LossReportsShown) {
        hooks.report(countOf(outcome.blocksLost, "block", "blocks") + " lost in all");
    }
    if (failed || outcome.cardError) {
        outcome.status = ExitFailure;
    } else if (outcome.gapsInFile) {
        outcome.status = ExitBlocksLost;
    } else if (outcome.interrupted && (progress.scanLimit || progress.waitingForTrigger)) {
        outcome.status = ExitInterrupted;
    }
    return outcome;
}
