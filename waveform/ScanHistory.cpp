// The window's history: per-channel rings of codes, filled block by block from the
// main window's ring.
#include "waveform/ScanHistory.h"

#include "acquisition/BlockLayout.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <type_traits>

void ScanHistory::reset(int32_t channels, int64_t capacityScans)
{
    channels_ = std::max<int32_t>(0, channels);
    capacity_ = std::max<int64_t>(0, capacityScans);
    if (channels_ == 0) capacity_ = 0;
    first_ = end_ = lost_ = 0;
    // Atomic, so that histories made on any thread, as tests and exports do, never share one.
    static std::atomic<uint64_t> fillings{0};
    filling_ = ++fillings;
    // assign() keeps the allocation when the size is the same, as after each start
    // with the same settings.
    codes_.assign(static_cast<size_t>(channels_) * static_cast<size_t>(capacity_), 0);
    // Room for every block the capacity can hold whole, the two it can hold in part,
    // so that the one being filled never overwrites one still read.
    blocks_ = capacity_ > 0 ? capacity_ / SummaryScans + 2 : 0;
    summary_.assign(static_cast<size_t>(channels_) * static_cast<size_t>(blocks_), NoScans);
    sumBlocks_ = capacity_ > 0 ? capacity_ / SumScans + 2 : 0;
    sums_.assign(static_cast<size_t>(channels_) * static_cast<size_t>(sumBlocks_), BlockSums{});
}

void ScanHistory::append(const int16_t* words, int64_t scans, int32_t stride)
{
    if (capacity_ == 0 || scans <= 0 || words == nullptr || stride < channels_) return;
    // Of more scans than fit, only the newest can stay.
    if (scans > capacity_) {
        words += (scans - capacity_) * stride;
        end_ += scans - capacity_;
        first_ = end_;
        scans = capacity_;
    }
    // In at most two pieces: up to the rings' end, then from their start.
    int64_t done = 0;
    while (done < scans) {
        const int64_t place = (end_ + done) % capacity_;
        const int64_t piece = std::min(scans - done, capacity_ - place);
        // In stretches whose scans stay in the cache while each channel in turn is taken
        // from them into its own ring and summarised there, still in the cache.
        constexpr int64_t Stretch = 512;
        for (int64_t begin = 0; begin < piece; begin += Stretch) {
            const int64_t count = std::min(Stretch, piece - begin);
            const int16_t* const from = words + (done + begin) * stride;
            for (int32_t channel = 0; channel < channels_; ++channel) {
                uint16_t* const to = codes_.data() + channel * capacity_ + place + begin;
                for (int64_t scan = 0; scan < count; ++scan) {
                    to[scan] = static_cast<uint16_t>(from[scan * stride + channel]);
                }
                summarise(channel, end_ + done + begin, end_ + done + begin + count);
            }
        }
        done += piece;
    }
    end_ += scans;
    first_ = std::max(first_, end_ - capacity_);
}

void ScanHistory::summarise(int32_t channel, int64_t from, int64_t to)
{
    const uint16_t* ring = codes_.data() + channel * capacity_;
    CodeRange* summary = summary_.data() + channel * blocks_;
    // [from, to) lies within one piece of the ring, so its codes are contiguous there.
    const uint16_t* codes = ring + from % capacity_;
    for (int64_t begin = from; begin < to;) {
        const int64_t block = begin / SummaryScans;
        const int64_t end = std::min(to, (block + 1) * SummaryScans);
        CodeRange& entry = summary[block % blocks_];
        if (begin % SummaryScans == 0) entry = NoScans;
        // Kept in locals: the entry's codes could alias the ring's, which would keep the
        // compiler from taking the lowest and highest in vector registers.
        uint16_t low = entry.low;
        uint16_t high = entry.high;
        const uint16_t* const run = codes + (begin - from);
        if (end - begin == SummaryScans) {
            // A whole block, the common case: a loop of known length, taken in vector registers.
            for (int64_t scan = 0; scan < SummaryScans; ++scan) {
                low = std::min(low, run[scan]);
                high = std::max(high, run[scan]);
            }
        } else {
            for (int64_t scan = 0; scan < end - begin; ++scan) {
                low = std::min(low, run[scan]);
                high = std::max(high, run[scan]);
            }
        }
        entry = {low, high};
        begin = end;
    }
    BlockSums* sums = sums_.data() + channel * sumBlocks_;
    for (int64_t begin = from; begin < to;) {
        const int64_t block = begin / SumScans;
        const int64_t end = std::min(to, (block + 1) * SumScans);
        BlockSums& entry = sums[block % sumBlocks_];
        if (begin % SumScans == 0) entry = {};
        uint32_t total = 0;
        uint64_t squares = 0;
        for (int64_t scan = begin; scan < end; ++scan) {
            total += codes[scan - from];
            squares += uint64_t{codes[scan - from]} * codes[scan - from];
        }
        entry.codes += total;
        entry.squares += squares;
        begin = end;
    }
}

CodeSums ScanHistory::sums(int32_t channel, int64_t begin, int64_t end) const
{
    begin = std::max(begin, first_);
    end = std::min(end, end_);
    CodeSums sums;
    if (channel < 0 || channel >= channels_ || end <= begin) return sums;
    // The lowest and highest from the finer summary, the sums from whole blocks and the
    // scans either side of them.
    const CodeRange codeRange = range(channel, begin, end);
    const int64_t wholeBegin = (begin + SumScans - 1) / SumScans;
    const int64_t wholeEnd = end / SumScans;
    if (wholeEnd <= wholeBegin) {
        sums.add(run(channel, begin, end - begin));
    } else {
        sums.add(run(channel, begin, wholeBegin * SumScans - begin));
        const BlockSums* blocks = sums_.data() + channel * sumBlocks_;
        for (int64_t block = wholeBegin; block < wholeEnd; ++block) {
            const BlockSums& entry = blocks[block % sumBlocks_];
            sums.codes += entry.codes;
            sums.squares += static_cast<int64_t>(entry.squares);
        }
        sums.count += (wholeEnd - wholeBegin) * SumScans;
        sums.add(run(channel, wholeEnd * SumScans, end - wholeEnd * SumScans));
    }
    sums.lowest = codeRange.low;
    sums.highest = codeRange.high;
    return sums;
}

CodeRange ScanHistory::range(int32_t channel, int64_t begin, int64_t end) const
{
    begin = std::max(begin, first_);
    end = std::min(end, end_);
    if (channel < 0 || channel >= channels_ || end <= begin) return NoScans;
    // Whole blocks from the first block boundary at or after begin to the last at or
    // before end; the scans either side of them are read one by one. Each stretch is
    // found in its ring with one division and read in at most two contiguous pieces:
    // a column's envelope is a few dozen codes, so divisions would cost more than them.
    const int64_t wholeBegin = (begin + SummaryScans - 1) / SummaryScans;
    const int64_t wholeEnd = end / SummaryScans;
    CodeRange range = NoScans;
    const auto widen = [&range](const auto* from, int64_t count) {
        uint16_t low = range.low;
        uint16_t high = range.high;
        for (int64_t i = 0; i < count; ++i) {
            if constexpr (std::is_same_v<std::remove_cv_t<std::remove_pointer_t<decltype(from)>>, CodeRange>) {
                low = std::min(low, from[i].low);
                high = std::max(high, from[i].high);
            } else {
                low = std::min(low, from[i]);
                high = std::max(high, from[i]);
            }
        }
        range = {low, high};
    };
    // [from, to) of a ring of `size` entries at `ring`, in one or two pieces.
    const auto widenRing = [&widen](const auto* ring, int64_t size, int64_t from, int64_t to) {
        const int64_t place = from % size;
        const int64_t older = std::min(to - from, size - place);
        widen(ring + place, older);
        widen(ring, to - from - older);
    };
    const uint16_t* codes = codes_.data() + channel * capacity_;
    if (wholeEnd <= wholeBegin) {
        widenRing(codes, capacity_, begin, end);
        return range;
    }
    widenRing(codes, capacity_, begin, wholeBegin * SummaryScans);
    widenRing(summary_.data() + channel * blocks_, blocks_, wholeBegin, wholeEnd);
    widenRing(codes, capacity_, wholeEnd * SummaryScans, end);
    return range;
}

void ScanHistory::skip(int64_t scans)
{
    if (scans <= 0) return;
    end_ += scans;
    first_ = end_;
    lost_ += scans;
}

CodeRun ScanHistory::run(int32_t channel, int64_t first, int64_t count) const
{
    if (channel < 0 || channel >= channels_ || count <= 0) return {};
    const int64_t begin = std::max(first, first_);
    const int64_t end = std::min(first + count, end_);
    if (end <= begin) return {};
    const uint16_t* ring = codes_.data() + channel * capacity_;
    const int64_t place = begin % capacity_;
    const int64_t length = end - begin;
    const int64_t older = std::min(length, capacity_ - place);
    return CodeRun{{ring + place, static_cast<size_t>(older)},
                   {ring, static_cast<size_t>(length - older)}};
}

uint16_t ScanHistory::code(int32_t channel, int64_t scan) const
{
    if (channel < 0 || channel >= channels_ || !holds(scan)) return 0;
    return codes_[static_cast<size_t>(channel * capacity_ + scan % capacity_)];
}

int64_t HistoryFeed::capacityFor(const DllDef::ModuleState& module)
{
    if (module.ScansPerBlock <= 0 || module.StartArg5 <= 0) return 0;
    const auto wanted = static_cast<int64_t>(std::ceil(HeldSeconds * module.StartArg5));
    const int64_t blocks = (wanted + module.ScansPerBlock - 1) / module.ScansPerBlock;
    const int64_t scans = std::max<int64_t>(blocks, module.BlockCount) * module.ScansPerBlock;
    return std::min(scans, MostScans);
}

void HistoryFeed::started(const DllDef::ModuleState& module, const DllDef::WindowState& window)
{
    reader_.started(module, window);
    followRing(module);
}

void HistoryFeed::followRing(const DllDef::ModuleState& module)
{
    // A start that sized the ring anew starts the history anew; a refused one, which
    // left the ring as it was, leaves the history too.
    if (RingIdentity::of(module) == ring_) return;
    ring_ = RingIdentity::of(module);
    history_.reset(ringScans(module, 0) ? module.ChannelCount : 0, capacityFor(module));
    rate_ = module.StartArg5 > 0 ? module.StartArg5 : 0.0;
    lostBlocks_ = 0;
}

void HistoryFeed::blocksTaken(const DllDef::ModuleState& module, const DllDef::WindowState& window)
{
    take(reader_.blocksTaken(module, window), module);
}

void HistoryFeed::take(const TickBlocks& blocks, const DllDef::ModuleState& module)
{
    // A start this feed was not told of: what the ring held before it is unknown.
    if (blocks.newRing || RingIdentity::of(module) != ring_) {
        followRing(module);
        return;
    }
    if (blocks.overwritten > 0) {
        lostBlocks_ += blocks.overwritten;
        history_.skip(int64_t{blocks.overwritten} * module.ScansPerBlock);
    }
    if (!blocks.scans) return;
    const RingScans& scans = *blocks.scans;
    // The newest blocks end just before RingPos; blocks never straddle the ring's end,
    // so they lie in at most two pieces: up to the ring's end, then from word 0.
    const int32_t scanWords = scans.channels;
    const int32_t wordsToEnd = scans.ringSpan - scans.firstWord;
    const int64_t firstPiece = std::min<int64_t>(scans.scans, wordsToEnd / scanWords);
    history_.append(scans.ring + scans.firstWord, firstPiece, scanWords);
    history_.append(scans.ring, scans.scans - firstPiece, scanWords);
}
