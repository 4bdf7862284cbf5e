// Reading a sigrok session: the "version" and "metadata" entries, then each analog
// channel's samples, little-endian 32-bit floats in entries "analog-1-<N>-<M>", N the
// number of the channel's "analogN" key in the metadata, M the chunk's number from 1.
#include "simcard/SessionReplayFile.h"

#include "simcard/ZipLibrary.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <map>
#include <string_view>
#include <system_error>

static_assert(std::endian::native == std::endian::little,
              "session entries hold little-endian floats, read as they lie in memory");

namespace {

// The metadata is a few lines; a larger entry is not a session's.
constexpr zip_uint64_t MaxMetadataBytes = 1 << 20;

std::string_view trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

bool parseCount(std::string_view text, int64_t& value)
{
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && stop == end && value >= 0;
}

// "200 kHz", "20000 Hz", "1.5 MHz", "1M": a number, an SI prefix, "Hz" or nothing.
std::optional<double> parseRate(std::string_view text)
{
    double number = 0.0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, number);
    if (error != std::errc()) return std::nullopt;
    std::string_view unit = trimmed(std::string_view(stop, end - stop));
    double factor = 1.0;
    if (!unit.empty() && unit != "Hz") {
        switch (unit.front()) {
        case 'k': case 'K': factor = 1e3; break;
        case 'M': factor = 1e6; break;
        case 'G': factor = 1e9; break;
        default: return std::nullopt;
        }
        unit.remove_prefix(1);
        if (!unit.empty() && unit != "Hz") return std::nullopt;
    }
    const double rate = number * factor;
    // Far beyond any device's: a damaged or made-up entry.
    if (!std::isfinite(rate) || rate <= 0.0 || rate > ReplayFile::MaxScansPerSecond) return std::nullopt;
    return rate;
}

}  // namespace

SessionReplayFile::SessionReplayFile(const std::string& path) : ReplayFile(path)
{
    info_.format = "sigrok session";
    std::string loadError;
    zip_ = ZipLibrary::get(loadError);
    if (zip_ == nullptr) fail("not readable: " + loadError);
    int errorCode = 0;
    archive_ = zip_->open(path.c_str(), ZIP_RDONLY, &errorCode);
    if (archive_ == nullptr) {
        zip_error_t error;
        zip_->error_init_with_code(&error, errorCode);
        const std::string reason = zip_->error_strerror(&error);
        zip_->error_fini(&error);
        fail("not a readable sigrok session (" + reason + ")");
    }
    try {
        readMetadata();
        findChunks();
        seek(0);
    } catch (...) {
        for (Channel& channel : channels_) closeChunk(channel, false);
        zip_->discard(archive_);
        throw;
    }
}

SessionReplayFile::~SessionReplayFile()
{
    for (Channel& channel : channels_) closeChunk(channel, false);
    zip_->discard(archive_);
}

void SessionReplayFile::readMetadata()
{
    // The whole entry, small as it is, read once.
    const auto readEntry = [this](const char* name) {
        zip_stat_t stat;
        zip_->stat_init(&stat);
        if (zip_->stat(archive_, name, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) {
            fail(std::string("not a sigrok session: no \"") + name + "\" entry");
        }
        if (stat.size > MaxMetadataBytes) fail(std::string("the \"") + name + "\" entry is too large");
        std::string text(stat.size, '\0');
        zip_file_t* file = zip_->fopen(archive_, name, 0);
        const zip_int64_t got = file != nullptr ? zip_->fread(file, text.data(), stat.size) : -1;
        if (file != nullptr) zip_->fclose(file);
        if (got != static_cast<zip_int64_t>(stat.size)) {
            fail(std::string("the \"") + name + "\" entry cannot be read");
        }
        return text;
    };

    const std::string version = readEntry("version");
    if (trimmed(version) != "2") {
        fail("sigrok session version \"" + std::string(trimmed(version)) +
             "\"; only version 2 can be replayed");
    }

    // An INI text: the first device's section holds the rate and the channel names.
    const std::string metadata = readEntry("metadata");
    std::map<int, std::string> analogNames;  // by the N of "analogN", so in channel order
    std::string_view section;
    std::string_view device;
    for (size_t start = 0; start < metadata.size();) {
        size_t stop = metadata.find('\n', start);
        if (stop == std::string::npos) stop = metadata.size();
        const std::string_view line = trimmed(std::string_view(metadata).substr(start, stop - start));
        start = stop + 1;
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            section = line;
            if (device.empty() && section.starts_with("[device ")) device = section;
            continue;
        }
        if (section.empty() || section != device) continue;
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = trimmed(line.substr(0, equals));
        const std::string_view value = trimmed(line.substr(equals + 1));
        int64_t number = 0;
        if (key == "samplerate") {
            info_.scansPerSecond = parseRate(value);
            if (!info_.scansPerSecond) fail("the sample rate \"" + std::string(value) + "\" cannot be read");
        } else if (key.starts_with("analog") && parseCount(key.substr(6), number) && number >= 1 &&
                   number <= 1'000'000) {
            analogNames[static_cast<int>(number)] = std::string(value);
        }
    }
    if (device.empty()) fail("not a sigrok session: its metadata names no device");
    if (analogNames.empty()) fail("no analog channel (a session of logic channels only?)");
    if (analogNames.size() > MaxChannels) {
        fail(std::to_string(analogNames.size()) + " analog channels; the card has " +
             std::to_string(MaxChannels));
    }
    for (const auto& [key, name] : analogNames) {
        metadataKeys_.push_back(key);
        info_.channelNames.push_back(name);
        info_.units.push_back(ValueUnit::Volts);
    }
}

void SessionReplayFile::findChunks()
{
    // Every entry named "analog-1-<N>-<M>", with its size, sorted by channel and chunk
    // number. A flat list, not a map of maps: an hour of 32 channels has 23 000 of them,
    // and a node each would take more than libzip's own directory adds for them.
    struct Chunk {
        int64_t key;
        int64_t number;
        uint64_t entry;
        uint64_t bytes;
        bool stored;
    };
    std::vector<Chunk> chunks;
    const zip_int64_t entries = zip_->get_num_entries(archive_, 0);
    chunks.reserve(static_cast<size_t>(std::max<zip_int64_t>(entries, 0)));
    for (zip_int64_t index = 0; index < entries; ++index) {
        const char* name = zip_->get_name(archive_, index, 0);
        if (name == nullptr) continue;
        std::string_view text(name);
        if (!text.starts_with("analog-1-")) continue;
        text.remove_prefix(9);
        const size_t dash = text.find('-');
        int64_t key = 0;
        int64_t chunk = 0;
        if (dash == std::string_view::npos || !parseCount(text.substr(0, dash), key) ||
            !parseCount(text.substr(dash + 1), chunk) || chunk < 1) {
            continue;
        }
        zip_stat_t stat;
        zip_->stat_init(&stat);
        if (zip_->stat_index(archive_, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) {
            fail("the entry " + std::string(name) + " cannot be read");
        }
        const bool stored = (stat.valid & ZIP_STAT_COMP_METHOD) && stat.comp_method == ZIP_CM_STORE;
        chunks.push_back({key, chunk, static_cast<uint64_t>(index), stat.size, stored});
    }
    // Of two entries of one name, the archive's later one counts.
    std::sort(chunks.begin(), chunks.end(), [](const Chunk& a, const Chunk& b) {
        if (a.key != b.key) return a.key < b.key;
        return a.number != b.number ? a.number < b.number : a.entry > b.entry;
    });
    chunks.erase(std::unique(chunks.begin(), chunks.end(),
                             [](const Chunk& a, const Chunk& b) { return a.key == b.key && a.number == b.number; }),
                 chunks.end());

    channels_.resize(metadataKeys_.size());
    for (size_t k = 0; k < channels_.size(); ++k) {
        const auto [begin, end] = std::equal_range(chunks.begin(), chunks.end(),
                                                   Chunk{metadataKeys_[k], 0, 0, 0, false},
                                                   [](const Chunk& a, const Chunk& b) { return a.key < b.key; });
        Channel& channel = channels_[k];
        const auto count = static_cast<size_t>(end - begin);
        channel.entries.reserve(count);
        channel.stored.reserve(count);
        channel.chunkStarts.reserve(count + 1);
        uint64_t total = 0;
        int64_t expected = 1;
        for (auto it = begin; it != end; ++it) {
            const Chunk& chunk = *it;
            const int64_t number = chunk.number;
            const std::string name =
                "analog-1-" + std::to_string(metadataKeys_[k]) + "-" + std::to_string(number);
            if (number != expected) {
                fail("chunk analog-1-" + std::to_string(metadataKeys_[k]) + "-" +
                     std::to_string(expected) + " of channel " + info_.channelNames[k] +
                     " is missing");
            }
            if (chunk.bytes % sizeof(float) != 0) {
                fail("truncated chunk " + name + ": " + std::to_string(chunk.bytes) +
                     " bytes are not whole 4-byte samples");
            }
            channel.entries.push_back(chunk.entry);
            channel.stored.push_back(chunk.stored);
            channel.chunkStarts.push_back(total);
            total += chunk.bytes / sizeof(float);
            ++expected;
        }
        channel.chunkStarts.push_back(total);
        channel.checked.assign(channel.entries.size(), false);
        if (k == 0) {
            info_.scans = total;
        } else if (total != info_.scans) {
            fail("channel " + info_.channelNames[k] + " holds " + std::to_string(total) +
                 " samples and " + info_.channelNames[0] + " " + std::to_string(info_.scans) +
                 ": a chunk is missing or cut short");
        }
    }
    if (info_.scans == 0) fail("no samples");
}

uint64_t SessionReplayFile::read(float* values, uint64_t count)
{
    const uint64_t scans = std::min(count, info_.scans - channels_.front().sample);
    const size_t channelCount = channels_.size();
    column_.resize(scans);
    for (size_t k = 0; k < channelCount; ++k) {
        readChannel(channels_[k], column_.data(), scans);
        for (uint64_t s = 0; s < scans; ++s) values[s * channelCount + k] = column_[s];
    }
    return scans;
}

void SessionReplayFile::readChannel(Channel& channel, float* column, uint64_t count)
{
    while (count > 0) {
        if (channel.sample == channel.chunkStarts[channel.chunk + 1]) {
            closeChunk(channel, true);
            openChunk(channel, channel.chunk + 1);
        }
        const uint64_t piece = std::min(count, channel.chunkStarts[channel.chunk + 1] - channel.sample);
        readBytes(channel, column, piece * sizeof(float));
        channel.sample += piece;
        column += piece;
        count -= piece;
    }
}

void SessionReplayFile::seek(uint64_t scan)
{
    for (Channel& channel : channels_) moveTo(channel, scan);
}

void SessionReplayFile::moveTo(Channel& channel, uint64_t sample)
{
    // The chunk that holds the sample: the last one starting at or before it.
    const auto after =
        std::upper_bound(channel.chunkStarts.begin(), channel.chunkStarts.end() - 1, sample);
    const auto chunk = static_cast<size_t>(after - channel.chunkStarts.begin() - 1);
    // Ahead in the chunk already open, the replay reads on from where it is (the case
    // after dropped blocks); anything else starts the chunk again.
    if (channel.open == nullptr || chunk != channel.chunk || sample < channel.sample) {
        closeChunk(channel, false);
        openChunk(channel, chunk);
    }
    if (sample == channel.sample) return;
    // A stored entry moves at once. A compressed one cannot: it is read on to the sample,
    // which is at most the rest of the chunk.
    if (channel.stored[chunk]) {
        const uint64_t offset = (sample - channel.chunkStarts[chunk]) * sizeof(float);
        if (zip_->fseek(channel.open, static_cast<zip_int64_t>(offset), SEEK_SET) != 0) {
            fail("the chunk " + entryName(channel.entries[chunk]) + " cannot be read (" +
                 zip_->file_strerror(channel.open) + ")");
        }
        channel.sample = sample;
        return;
    }
    skipSamples(channel, sample - channel.sample);
}

void SessionReplayFile::skipSamples(Channel& channel, uint64_t count)
{
    float discarded[4096];
    while (count > 0) {
        const uint64_t piece = std::min<uint64_t>(count, std::size(discarded));
        readBytes(channel, discarded, piece * sizeof(float));
        channel.sample += piece;
        count -= piece;
    }
}

void SessionReplayFile::openChunk(Channel& channel, size_t chunk)
{
    // A streamed entry's checksum is known only at its end: a chunk is read through
    // once before any of its samples is given, so that damaged data is never replayed.
    if (!channel.checked[chunk]) {
        openEntry(channel, chunk);
        skipSamples(channel, channel.chunkStarts[chunk + 1] - channel.chunkStarts[chunk]);
        closeChunk(channel, true);
        channel.checked[chunk] = true;
    }
    openEntry(channel, chunk);
}

void SessionReplayFile::openEntry(Channel& channel, size_t chunk)
{
    channel.chunk = chunk;
    channel.sample = channel.chunkStarts[chunk];
    channel.open = zip_->fopen_index(archive_, channel.entries[chunk], 0);
    if (channel.open == nullptr) {
        fail("the chunk " + entryName(channel.entries[chunk]) + " cannot be opened (" +
             zip_->strerror(archive_) + ")");
    }
}

void SessionReplayFile::closeChunk(Channel& channel, bool atEnd)
{
    if (channel.open == nullptr) return;
    zip_file_t* file = channel.open;
    channel.open = nullptr;
    if (!atEnd) {
        zip_->fclose(file);
        return;
    }
    // Reading past the last byte is what makes libzip compare the checksum.
    char extra = 0;
    const zip_int64_t got = zip_->fread(file, &extra, 1);
    const std::string reason = got < 0 ? zip_->file_strerror(file) : "";
    zip_->fclose(file);
    if (got != 0) {
        fail("the chunk " + entryName(channel.entries[channel.chunk]) +
             (got > 0 ? " holds more than its size in the directory" : " is damaged (" + reason + ")"));
    }
}

void SessionReplayFile::readBytes(Channel& channel, void* bytes, uint64_t count)
{
    const zip_int64_t got = zip_->fread(channel.open, bytes, count);
    if (got > 0) bytesRead_ += static_cast<uint64_t>(got);
    if (got != static_cast<zip_int64_t>(count)) {
        const std::string reason = got < 0 ? zip_->file_strerror(channel.open) : "it ends early";
        fail("the chunk " + entryName(channel.entries[channel.chunk]) + " cannot be read (" +
             reason + ")");
    }
}

std::string SessionReplayFile::entryName(uint64_t index) const
{
    const char* name = zip_->get_name(archive_, index, 0);
    return name != nullptr ? name : "#" + std::to_string(index);
}
