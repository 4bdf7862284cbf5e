// Writing a sigrok session: the version and metadata entries first, then each
// channel's samples as little-endian 32-bit floats in entries "analog-1-<k>-<n>", k the
// channel's place in the metadata (from 1), n the chunk's number (from 1).
#include "capture/SessionWriter.h"

#include <algorithm>
#include <bit>
#include <limits>

static_assert(std::endian::native == std::endian::little,
              "session entries hold little-endian floats, stored as they lie in memory");

SessionWriter::SessionWriter(OutputFile& file, CaptureColumns columns,
                             const std::vector<float>& values, int32_t scansPerSecond)
    : archive_(file), columns_(std::move(columns)), values_(values), linear_(linearForm(values)),
      chunks_(columns_.channels.size() * ChunkSamples)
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

void SessionWriter::write(const BlockView& block)
{
    // Channel by channel into each chunk's contiguous run: the first channel brings the
    // whole block into the cache, every later one reads it from there. Each value is
    // one multiply where the table is that, four samples an instruction, rather than a
    // lookup in a table of 256 KiB that the card's block has pushed out of the cache.
    const size_t stride = block.channels;
    for (int32_t done = 0; done < block.scans;) {
        const int32_t run = std::min(block.scans - done, ChunkSamples - filled_);
        const int16_t* const firstScan = block.samples + size_t(done) * stride;
        for (size_t k = 0; k < columns_.channels.size(); ++k) {
            const int16_t* const words = firstScan + columns_.channels[k];
            float* const samples = chunk(k) + filled_;
            if (linear_) {
                const LinearValues form = *linear_;
                for (int32_t s = 0; s < run; ++s) samples[s] = form(codeOf(words[s * stride]));
            } else {
                const float* const values = values_.data();
                for (int32_t s = 0; s < run; ++s) samples[s] = values[codeOf(words[s * stride])];
            }
        }
        filled_ += run;
        done += run;
        if (filled_ == ChunkSamples) storeChunks();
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
                          static_cast<uint32_t>(filled_ * sizeof(float)));
    }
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
    return archive_.salvage();
}
