// Writing a sigrok session: the version and metadata entries first, then each
// channel's samples as little-endian 32-bit floats in entries "analog-1-<k>-<n>", k the
// channel's place in the metadata (from 1), n the chunk's number (from 1).
#include "capture/SessionWriter.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <libdeflate.h>
#include <limits>

static_assert(std::endian::native == std::endian::little,
              "session entries hold little-endian floats, stored as they lie in memory");

SessionWriter::SessionWriter(OutputFile& file, CaptureColumns columns,
                             const std::vector<float>& values, int32_t scansPerSecond)
    : archive_(file), columns_(std::move(columns)), values_(values), linear_(linearForm(values)),
      chunks_(columns_.channels.size() * ChunkPitch), crcs_(columns_.channels.size(), 0)
{
    archive_.addEntry("version", "2", 1);
    const std::string meta = metadata(columns_, scansPerSecond);
    archive_.addEntry("metadata", meta.data(), static_cast<uint32_t>(meta.size()));
    archive_.markWhole();
}

std::string SessionWriter::metadata(const CaptureColumns& columns, int32_t scansPerSecond)
{
    std::string text = "[device 1]\nsamplerate=" + std::to_string(scansPerSecond) +
                       " Hz\ntotal analog=" + std::to_string(columns.names.size()) + "\n";
    for (size_t k = 0; k < columns.names.size(); ++k) {
        text += "analog" + std::to_string(k + 1) + "=" + columns.names[k] + "\n";
    }
    return text;
}

std::optional<SessionWriter::LinearValues> SessionWriter::linearForm(const std::vector<float>& values)
{
    if (values.size() != CodeCount) return std::nullopt;
    const auto isZero = [](float value) { return std::bit_cast<uint32_t>(value) == 0; };
    const auto zero = std::find_if(values.begin(), values.end() - 1, isZero);
    if (zero == values.end() - 1) return std::nullopt;
    const LinearValues form{static_cast<int32_t>(zero - values.begin()), *(zero + 1)};
    for (int32_t code = 0; code < CodeCount; ++code) {
        const auto value = form(static_cast<uint16_t>(code));
        if (std::bit_cast<uint32_t>(value) != std::bit_cast<uint32_t>(values[code])) return std::nullopt;
    }
    return form;
}

namespace {

// Four floats, four 32-bit integers and eight codes in the processor's vector registers,
// in GCC's and Clang's vector types, which name no instruction set: the compiler picks
// the target's.
using Floats4 = float __attribute__((vector_size(16)));
using Ints4 = int32_t __attribute__((vector_size(16)));
using Codes8 = uint16_t __attribute__((vector_size(16)));
using Longs2 = uint64_t __attribute__((vector_size(16)));

// The values of four codes side by side in a scan: LinearValues' float for each, the
// same subtraction, conversion and multiply four at a time.
Floats4 valuesOf4(const int16_t* words, SessionWriter::LinearValues form)
{
    uint64_t fourCodes;
    std::memcpy(&fourCodes, words, sizeof fourCodes);
    // Each code widened to 32 bits by zeros interleaved above it (little-endian lanes):
    // one instruction, where a conversion of four 16-bit lanes takes GCC several.
    const Codes8 codes = reinterpret_cast<Codes8>(Longs2{fourCodes, 0});
    const Ints4 widened = reinterpret_cast<Ints4>(__builtin_shufflevector(codes, Codes8{}, 0, 8, 1, 9, 2, 10, 3, 11));
    return __builtin_convertvector(widened - form.zeroCode, Floats4) * form.step;
}

// Four scans of four channels in, four channels of four scans out.
void transpose(Floats4& a, Floats4& b, Floats4& c, Floats4& d)
{
    const Floats4 ab01 = __builtin_shufflevector(a, b, 0, 4, 1, 5);
    const Floats4 ab23 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
    const Floats4 cd01 = __builtin_shufflevector(c, d, 0, 4, 1, 5);
    const Floats4 cd23 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
    a = __builtin_shufflevector(ab01, cd01, 0, 1, 4, 5);
    b = __builtin_shufflevector(ab01, cd01, 2, 3, 6, 7);
    c = __builtin_shufflevector(ab23, cd23, 0, 1, 4, 5);
    d = __builtin_shufflevector(ab23, cd23, 2, 3, 6, 7);
}

}  // namespace

void SessionWriter::write(const BlockView& block)
{
    for (int32_t done = 0; done < block.scans;) {
        // Up to the chunks' end, and a few hundred scans at a time, so that the block's
        // words the first group of channels reads are still in the cache for the last.
        const int32_t piece = std::min({block.scans - done, ChunkSamples - filled_, PieceScans});
        const BlockView scans{block.samples + size_t(done) * block.channels, block.channels, piece};
        if (linear_) {
            convertInGroups(scans);
        } else {
            lookUp(scans);
        }
        takeCrcs(piece);
        filled_ += piece;
        done += piece;
        if (filled_ == ChunkSamples) storeChunks();
    }
}

// Four channels at a time: the block's words of four neighbouring channels, four scans
// at a time, turned into their floats and transposed in registers, each channel's four
// floats stored at once. The first group's pass brings the block into the cache, and
// each chunk is written front to back, four samples an instruction, instead of a
// channel gathered one word at a time at the scans' stride.
void SessionWriter::convertInGroups(const BlockView& scans)
{
    planFor(scans.channels);
    const LinearValues form = *linear_;
    const size_t stride = scans.channels;
    // Held here, so the compiler need not read them again after every store.
    const int16_t* const samples = scans.samples;
    const int32_t count = scans.scans;
    for (const int32_t first : groups_) {
        float* lanes[4];
        for (int32_t lane = 0; lane < 4; ++lane) {
            const int32_t column = firstColumn_[first + lane];
            lanes[lane] = column >= 0 ? chunk(column) + filled_ : unused_.data();
        }
        int32_t s = 0;
        for (; s + 4 <= count; s += 4) {
            const int16_t* const scan = samples + s * stride + first;
            Floats4 a = valuesOf4(scan, form);
            Floats4 b = valuesOf4(scan + stride, form);
            Floats4 c = valuesOf4(scan + 2 * stride, form);
            Floats4 d = valuesOf4(scan + 3 * stride, form);
            transpose(a, b, c, d);
            std::memcpy(lanes[0] + s, &a, sizeof a);
            std::memcpy(lanes[1] + s, &b, sizeof b);
            std::memcpy(lanes[2] + s, &c, sizeof c);
            std::memcpy(lanes[3] + s, &d, sizeof d);
        }
        for (; s < count; ++s) {
            for (int32_t lane = 0; lane < 4; ++lane) {
                lanes[lane][s] = form(codeOf(samples[s * stride + first + lane]));
            }
        }
    }
    // Channels past the last group of four, one sample at a time.
    for (int32_t channel = scans.channels / 4 * 4; channel < scans.channels; ++channel) {
        if (firstColumn_[channel] < 0) continue;
        float* const values = chunk(firstColumn_[channel]) + filled_;
        for (int32_t s = 0; s < count; ++s) values[s] = form(codeOf(samples[s * stride + channel]));
    }
    // A channel written twice: its samples again.
    for (const auto& [column, same] : repeats_) {
        std::memcpy(chunk(column) + filled_, chunk(same) + filled_, count * sizeof(float));
    }
}

// Which column each of a block's channels goes to first, the groups of four holding
// one, and the columns that repeat a channel; worked out again only when a block has
// another number of channels.
void SessionWriter::planFor(int32_t channels)
{
    if (channels == plannedChannels_) return;
    plannedChannels_ = channels;
    firstColumn_.assign(channels, -1);
    groups_.clear();
    repeats_.clear();
    for (size_t k = 0; k < columns_.channels.size(); ++k) {
        int32_t& first = firstColumn_.at(columns_.channels[k]);
        if (first >= 0) {
            repeats_.emplace_back(k, first);
        } else {
            first = static_cast<int32_t>(k);
        }
    }
    for (int32_t group = 0; group + 4 <= channels; group += 4) {
        if (std::any_of(&firstColumn_[group], &firstColumn_[group] + 4, [](int32_t k) { return k >= 0; })) {
            groups_.push_back(group);
        }
    }
}

// Where the table is no multiply: each code's value looked up.
void SessionWriter::lookUp(const BlockView& scans)
{
    const size_t stride = scans.channels;
    const float* const values = values_.data();
    for (size_t k = 0; k < columns_.channels.size(); ++k) {
        const int16_t* const words = scans.samples + columns_.channels[k];
        float* const samples = chunk(k) + filled_;
        for (int32_t s = 0; s < scans.scans; ++s) samples[s] = values[codeOf(words[s * stride])];
    }
}

// Each chunk's CRC-32 carried over the samples just put in it, while they are still in
// the cache, rather than over the whole chunk again once it is full.
void SessionWriter::takeCrcs(int32_t samples)
{
    for (size_t k = 0; k < columns_.channels.size(); ++k) {
        crcs_[k] = libdeflate_crc32(crcs_[k], chunk(k) + filled_, samples * sizeof(float));
    }
}

void SessionWriter::writeValues(const ValueBlock& block)
{
    const size_t stride = block.channels;
    for (int32_t done = 0; done < block.scans;) {
        const int32_t run = std::min(block.scans - done, ChunkSamples - filled_);
        const float* const firstScan = block.values + size_t(done) * stride;
        for (size_t k = 0; k < columns_.channels.size(); ++k) {
            const float* const values = firstScan + columns_.channels[k];
            float* const samples = chunk(k) + filled_;
            for (int32_t s = 0; s < run; ++s) samples[s] = values[s * stride];
        }
        takeCrcs(run);
        filled_ += run;
        done += run;
        if (filled_ == ChunkSamples) storeChunks();
    }
}

void SessionWriter::lose(int64_t scans)
{
    constexpr float noValue = std::numeric_limits<float>::quiet_NaN();
    while (scans > 0) {
        const auto run = static_cast<int32_t>(std::min<int64_t>(scans, ChunkSamples - filled_));
        for (size_t k = 0; k < columns_.channels.size(); ++k) std::fill_n(chunk(k) + filled_, run, noValue);
        takeCrcs(run);
        filled_ += run;
        lostFilled_ += run;
        scans -= run;
        if (filled_ == ChunkSamples) storeChunks();
    }
}

void SessionWriter::storeChunks()
{
    if (filled_ == 0) return;
    ++chunkNumber_;
    const std::string suffix = "-" + std::to_string(chunkNumber_);
    for (size_t k = 0; k < columns_.channels.size(); ++k) {
        archive_.addEntry("analog-1-" + std::to_string(k + 1) + suffix, chunk(k),
                          static_cast<uint32_t>(filled_ * sizeof(float)), crcs_[k]);
    }
    std::fill(crcs_.begin(), crcs_.end(), 0);
    // A set is kept whole or not at all: every channel ends at the same sample.
    archive_.markWhole();
    samplesStored_ += filled_;
    lostStored_ += lostFilled_;
    scansInFile_ = samplesStored_ - lostStored_;
    filled_ = 0;
    lostFilled_ = 0;
}

void SessionWriter::flush() { storeChunks(); }

void SessionWriter::finish()
{
    storeChunks();
    archive_.finish();
}

bool SessionWriter::salvage() noexcept
{
    // The chunks still in memory are not tried again: the file just refused data.
    filled_ = 0;
    lostFilled_ = 0;
    std::fill(crcs_.begin(), crcs_.end(), 0);
    return archive_.salvage();
}
