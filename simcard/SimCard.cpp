// The simulated card's behaviour: readiness, pacing with catch-up worked out from the
// clock on each call (no threads), the bounded queue, the card record, the digital I/O.
#include "simcard/SimCard.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace {

constexpr int64_t nanosecondsPerSecond = 1'000'000'000;

const char* errorText(CardError error)
{
    switch (error) {
    case CardError::None: return "no failure";
    case CardError::NotInitialised: return "StartIntr before a successful Initial";
    case CardError::BadChannelCount: return "channel count outside 1 to 66";
    case CardError::BadScansPerBlock: return "scans per block below 1";
    case CardError::BlockTooLarge: return "more than 65536 samples per block";
    case CardError::BadScanRate: return "scans per second below 1";
    case CardError::Overrun: return "overrun: the oldest finished blocks were dropped";
    case CardError::UnknownRequest: return "unknown IOCtl request";
    case CardError::ReplayUnusable: return "the QALSIM_REPLAY file cannot be replayed";
    case CardError::ReplayFailed: return "the QALSIM_REPLAY file failed while replayed";
    case CardError::ToneMalformed: return "QALSIM_TONE or QALSIM_CROSSTALK is malformed";
    }
    return "unknown";
}

}  // namespace

SimCard::SimCard(const SimSettings& settings, Clock clock)
    : settings_(settings), clock_(std::move(clock)),
      signals_(settings.resolution, settings.seed, settings.waveFactor),
      tone_(signals_, settings.seed, settings.waveFactor, settings.tone, settings.crosstalkDb)
{
    if (!settings_.replayFile.empty()) {
        replay_ = std::make_unique<SimReplay>(settings_.replayFile, settings_.replayEnd,
                                              signals_.codeCount());
    }
}

bool SimCard::initial()
{
    endRun();
    emptyQueue();
    ready_ = settings_.initialError == 0;
    if (!ready_) {
        fail(settings_.initialError, "Initial refused by QALSIM_INITIAL_ERROR");
        return false;
    }
    if (settings_.toneMalformed) {
        ready_ = false;
        fail(CardError::ToneMalformed);
        return false;
    }
    if (replay_ && !replay_->ready()) {
        ready_ = false;
        fail(CardError::ReplayUnusable);
        return false;
    }
    lastError_ = 0;
    lastErrorText_ = errorText(CardError::None);
    return true;
}

bool SimCard::start(int32_t channelCount, int32_t scansPerBlock,
                    int32_t requestedScansPerSecond)
{
    // Whatever happens next, the blocks of an earlier run are gone.
    endRun();
    emptyQueue();
    if (!ready_) {
        fail(CardError::NotInitialised);
        return false;
    }
    if (settings_.startError != 0) {
        fail(settings_.startError, "StartIntr refused by QALSIM_START_ERROR");
        return false;
    }
    const CardError refusal = checkStart(channelCount, scansPerBlock, requestedScansPerSecond);
    if (refusal != CardError::None) {
        fail(refusal);
        return false;
    }
    // A faster request than the card's stated speed gets the card's speed.
    shape_ = {channelCount, scansPerBlock, std::min(requestedScansPerSecond, MaxScansPerSecond)};
    startTime_ = clock_();
    running_ = true;
    if (replay_) replay_->start(shape_);
    return true;
}

CardError SimCard::checkStart(int32_t channelCount, int32_t scansPerBlock,
                              int32_t requestedScansPerSecond) const
{
    if (channelCount < 1 || channelCount > MaxChannels) return CardError::BadChannelCount;
    if (scansPerBlock < 1) return CardError::BadScansPerBlock;
    // In 64 bits: 66 channels times a large scan count overflows 32.
    if (int64_t{channelCount} * scansPerBlock > MaxSamplesPerBlock) {
        return CardError::BlockTooLarge;
    }
    if (requestedScansPerSecond < 1) return CardError::BadScanRate;
    return CardError::None;
}

void SimCard::stop()
{
    catchUp();  // what finished before the stop can still be taken
    endRun();
}

void SimCard::endRun()
{
    if (running_ && replay_) replay_->stop();
    running_ = false;
}

int32_t SimCard::waitingBlocks()
{
    catchUp();
    return static_cast<int32_t>(waiting_);
}

uint64_t SimCard::takeBlock(int16_t* table)
{
    catchUp();
    if (waiting_ == 0 || table == nullptr) return 0;
    const uint64_t number = oldestWaiting_;
    // Word 0 is the caller's; the block is words 1..N.
    if (!replay_ && (settings_.tone || settings_.crosstalkDb)) {
        tone_.produceBlock(shape_, number, table + 1);
    } else if (!replay_) {
        signals_.produceBlock(shape_, number, table + 1);
    } else if (!replay_->produceBlock(shape_, number, table + 1)) {
        // A file that fails is not replayed further: no half block, no block at all.
        running_ = false;
        emptyQueue();
        fail(CardError::ReplayFailed);
        return 0;
    }
    ++oldestWaiting_;
    --waiting_;
    return number;
}

int32_t SimCard::lastError()
{
    catchUp();  // an overrun that has happened by now is reported now
    return lastError_;
}

bool SimCard::readCardRecord(int32_t querySize, const uint8_t* query, int32_t infoSize,
                             uint8_t* info)
{
    const bool recordRequest = query != nullptr && querySize >= 3 && query[0] == 70 &&
                               query[1] == 64 && query[2] == 0;
    if (!recordRequest || info == nullptr || infoSize < 5) {
        fail(CardError::UnknownRequest);
        return false;
    }
    const uint8_t record[] = {NameFirst, NameSecond, SpeedByte, settings_.resolution, CardType};
    std::copy(std::begin(record), std::end(record), info);
    return true;
}

int32_t SimCard::readInputs(int32_t count, int16_t* groups)
{
    if (groups == nullptr || count < 1) return 0;
    std::array<uint8_t, 2> levels = outputs_;  // the loopback plug
    if (settings_.inputs == InputMode::Counting) {
        levels = {inputReads_, static_cast<uint8_t>(255 - inputReads_)};
        ++inputReads_;  // wraps at 256, as an 8-bit counter does
    }
    const int32_t filled = std::min(count, 2);
    for (int32_t group = 0; group < filled; ++group) groups[group] = levels[group];
    return filled;
}

bool SimCard::writeOutputGroup(int16_t group, int16_t value)
{
    if (group < 0 || group > 1) return false;
    outputs_[group] = static_cast<uint8_t>(value & 0xFF);
    return true;
}

bool SimCard::writeOutputBit(int16_t bitIndex, int16_t value)
{
    if (bitIndex < 0 || bitIndex > 15) return false;
    uint8_t& group = outputs_[bitIndex / 8];
    const auto mask = static_cast<uint8_t>(1u << (bitIndex % 8));
    group = value != 0 ? group | mask : group & ~mask;
    return true;
}

double SimCard::blocksPerSecond() const
{
    if (shape_.scansPerBlock < 1) return 0.0;
    return shape_.scansPerSecond * settings_.speedFactor / shape_.scansPerBlock;
}

void SimCard::catchUp()
{
    if (!running_) return;
    const uint64_t finished = blocksFinishedBy(clock_());
    if (finished <= finishedBlocks_) return;
    waiting_ += finished - finishedBlocks_;
    finishedBlocks_ = finished;
    if (waiting_ > MaxWaitingBlocks) {
        // The program fell behind: keep the newest, as a card's ring buffer would.
        const uint64_t excess = waiting_ - MaxWaitingBlocks;
        droppedBlocks_ += excess;
        oldestWaiting_ += excess;
        waiting_ = MaxWaitingBlocks;
        fail(CardError::Overrun);
    }
}

uint64_t SimCard::blocksFinishedBy(std::chrono::nanoseconds now) const
{
    const int64_t wallTime = std::max<int64_t>(0, (now - startTime_).count());
    // Card time in whole nanoseconds; the cap keeps a run of centuries from overflowing.
    const double scaled = std::min(static_cast<double>(wallTime) * settings_.speedFactor, 9.0e18);
    const auto cardTime = static_cast<int64_t>(std::llround(scaled));
    // Whole scans done, split at the second so that the product stays within 64 bits.
    const int64_t rate = shape_.scansPerSecond;
    const int64_t scans = cardTime / nanosecondsPerSecond * rate +
                          cardTime % nanosecondsPerSecond * rate / nanosecondsPerSecond;
    const auto blocks = static_cast<uint64_t>(scans / shape_.scansPerBlock);
    // A replay that stops at the end of its file finishes its whole blocks only.
    return replay_ ? std::min(blocks, replay_->blockLimit(shape_)) : blocks;
}

void SimCard::emptyQueue()
{
    finishedBlocks_ = 0;
    oldestWaiting_ = 1;
    waiting_ = 0;
    droppedBlocks_ = 0;
}

void SimCard::fail(CardError error)
{
    fail(static_cast<int32_t>(error), errorText(error));
}

void SimCard::fail(int32_t code, const char* text)
{
    lastError_ = code;
    lastErrorText_ = text;
}
