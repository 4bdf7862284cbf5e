// Reading a sigrok session: the "version" and "metadata" entries, then each analog
// channel's samples, little-endian 32-bit floats in entries "analog-1-<N>-<M>", N the
// number of the channel's "analogN" key in the metadata, M the chunk's number from 1.
#include "simcard/SessionReplayFile.h"

#include "common/ZipRecords.h"
#include "simcard/ZipLibrary.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <string_view>
#include <system_error>

static_assert(std::endian::native == std::endian::little,
              "session entries hold little-endian floats, read as they lie in memory");

namespace {

// The metadata is a few lines; a larger entry is not a session's.
constexpr zip_uint64_t MaxMetadataBytes = 1 << 20;
// The highest N of an "analogN" key taken: far more than any device's channels.
constexpr int64_t MaxAnalogKey = 1'000'000;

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

// An archive of one entry, which libzip reads as it reads any: the entry's local header
// and data as the file holds them, then its central record, its offset made 0, then ZIP64
// end records for a directory of that one record. libzip holds one record, not the file's
// whole directory, and looks for the end records in these few bytes only. Read through a
// libzip source function.
struct OneEntryArchive {
    int fd;
    uint64_t start;      // of the local header in the file
    uint64_t length;     // of the local header and data
    std::string ending;  // the central record and the end records after them
    uint64_t position = 0;
    int errorCode[2] = {ZIP_ER_OK, 0};  // libzip's code and errno, as ZIP_SOURCE_ERROR gives them

    uint64_t size() const { return length + ending.size(); }

    zip_int64_t read(char* bytes, uint64_t count)
    {
        count = std::min(count, size() - position);
        uint64_t done = 0;
        while (done < count && position < length) {
            const auto piece = static_cast<size_t>(std::min(count - done, length - position));
            const ssize_t got = ::pread(fd, bytes + done, piece, static_cast<off_t>(start + position));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return failed(ZIP_ER_READ, got < 0 ? errno : EIO);
            done += static_cast<uint64_t>(got);
            position += static_cast<uint64_t>(got);
        }
        if (done < count) {
            std::memcpy(bytes + done, ending.data() + (position - length), count - done);
            position += count - done;
            done = count;
        }
        return static_cast<zip_int64_t>(done);
    }

    zip_int64_t failed(int code, int systemError)
    {
        errorCode[0] = code;
        errorCode[1] = systemError;
        return -1;
    }

    static zip_int64_t command(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command);
};

void putLittleEndian(std::string& out, uint64_t value, int bytes)
{
    for (int k = 0; k < bytes; ++k) out += static_cast<char>((value >> (8 * k)) & 0xFF);
}

zip_int64_t OneEntryArchive::command(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto& archive = *static_cast<OneEntryArchive*>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        archive.position = 0;
        return 0;
    case ZIP_SOURCE_READ:
        return archive.read(static_cast<char*>(data), length);
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        if (length < sizeof(zip_stat_t)) return archive.failed(ZIP_ER_INVAL, 0);
        auto* stat = static_cast<zip_stat_t*>(data);
        std::memset(stat, 0, sizeof *stat);
        stat->valid = ZIP_STAT_SIZE;
        stat->size = archive.size();
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_SEEK: {
        if (length < sizeof(zip_source_args_seek_t)) return archive.failed(ZIP_ER_INVAL, 0);
        const auto* seek = static_cast<const zip_source_args_seek_t*>(data);
        uint64_t base = 0;
        if (seek->whence == SEEK_CUR) base = archive.position;
        else if (seek->whence == SEEK_END) base = archive.size();
        else if (seek->whence != SEEK_SET) return archive.failed(ZIP_ER_INVAL, 0);
        // Within the archive, with no sum that wraps.
        const bool back = seek->offset < 0;
        const uint64_t distance =
            back ? 0 - static_cast<uint64_t>(seek->offset) : static_cast<uint64_t>(seek->offset);
        if (back ? distance > base : distance > archive.size() - base) return archive.failed(ZIP_ER_INVAL, 0);
        archive.position = back ? base - distance : base + distance;
        return 0;
    }
    case ZIP_SOURCE_TELL:
        return static_cast<zip_int64_t>(archive.position);
    case ZIP_SOURCE_ERROR:
        if (length < sizeof archive.errorCode) return -1;
        std::memcpy(data, archive.errorCode, sizeof archive.errorCode);
        return sizeof archive.errorCode;
    case ZIP_SOURCE_FREE:
        delete &archive;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return ZIP_SOURCE_SUPPORTS_SEEKABLE;
    default:
        return archive.failed(ZIP_ER_OPNOTSUPP, 0);
    }
}

// The end of a directory of one record, `recordLength` bytes at `offset`: always in the
// ZIP64 form, which holds an offset past 4 GiB.
std::string oneEntryEnd(uint64_t offset, uint64_t recordLength)
{
    std::string end;
    const auto put = [&end](uint64_t value, int bytes) { putLittleEndian(end, value, bytes); };
    put(Zip64EndSignature, 4);
    put(44, 8);               // its bytes after this field
    put(45, 2);               // made by and needed: 4.5, ZIP64
    put(45, 2);
    put(0, 4);                // this disk and the directory's
    put(0, 4);
    put(1, 8);                // entries on this disk, and in all
    put(1, 8);
    put(recordLength, 8);
    put(offset, 8);
    put(Zip64LocatorSignature, 4);
    put(0, 4);
    put(offset + recordLength, 8);
    put(1, 4);                // disks in all
    put(ZipEndSignature, 4);  // the classic end record: the same, as far as it fits
    put(0, 2);
    put(0, 2);
    put(1, 2);
    put(1, 2);
    put(recordLength, 4);
    put(std::min<uint64_t>(offset, 0xFFFFFFFF), 4);
    put(0, 2);                // no comment
    return end;
}

// count bytes at offset, all of them; false with the reason in `error` otherwise.
bool readAt(int fd, uint64_t offset, void* bytes, size_t count, std::string& error)
{
    for (size_t done = 0; done < count;) {
        const ssize_t got =
            ::pread(fd, static_cast<char*>(bytes) + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            error = got < 0 ? std::strerror(errno) : "the file is shorter than when it was opened";
            return false;
        }
        done += static_cast<size_t>(got);
    }
    return true;
}

}  // namespace

// A chunk as the directory lists it, until the channels take theirs: 32 bytes, for a
// session may have hundreds of thousands.
struct SessionReplayFile::FoundChunk {
    uint64_t recordOffset;     // its central record: also the archive's order of entries
    uint64_t bytes;
    int64_t number;
    uint32_t recordLength : 31;
    uint32_t stored : 1;
    int32_t key;
};

SessionReplayFile::SessionReplayFile(const std::string& path) : ReplayFile(path)
{
    info_.format = "sigrok session";
    std::string loadError;
    zip_ = ZipLibrary::get(loadError);
    if (zip_ == nullptr) fail("not readable: " + loadError);
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) fail(std::strerror(errno));
    try {
        std::vector<FoundChunk> chunks = readDirectory();
        readMetadata();
        findChunks(chunks);
        seek(0);
    } catch (...) {
        for (Channel& channel : channels_) closeChunk(channel, false);
        ::close(fd_);
        throw;
    }
}

SessionReplayFile::~SessionReplayFile()
{
    for (Channel& channel : channels_) closeChunk(channel, false);
    ::close(fd_);
}

std::vector<SessionReplayFile::FoundChunk> SessionReplayFile::readDirectory()
{
    struct stat status {};
    if (::fstat(fd_, &status) != 0) fail(std::strerror(errno));
    // Every entry named "analog-1-<N>-<M>", N a key the metadata may name; the first
    // "version" and "metadata", as a lookup by name finds them.
    std::vector<FoundChunk> chunks;
    const auto keep = [&](const ZipDirectoryEntry& entry) {
        if (entry.name == "version" || entry.name == "metadata") {
            ZipDirectoryEntry& found = entry.name == "version" ? version_ : metadata_;
            if (found.place.recordLength == 0) {
                found = entry;
                found.name = {};
            }
            return;
        }
        std::string_view text = entry.name;
        if (!text.starts_with("analog-1-")) return;
        text.remove_prefix(9);
        const size_t dash = text.find('-');
        int64_t key = 0;
        int64_t number = 0;
        if (dash == std::string_view::npos || !parseCount(text.substr(0, dash), key) || key > MaxAnalogKey ||
            !parseCount(text.substr(dash + 1), number) || number < 1) {
            return;
        }
        chunks.push_back({entry.place.recordOffset, entry.size, number, entry.place.recordLength,
                          entry.stored, static_cast<int32_t>(key)});
    };
    try {
        dataEnd_ = readZipDirectory(fd_, static_cast<uint64_t>(status.st_size), keep);
    } catch (const ZipDirectoryError& error) {
        fail(std::string("not a readable sigrok session (") + error.what() + ")");
    }
    return chunks;
}

SessionReplayFile::OpenEntry SessionReplayFile::openEntry(const ZipEntryPlace& place, std::string& error) const
{
    // The record again, and the local header it points to, whose name and extra field
    // may differ in length from the record's.
    OpenEntry entry;
    std::string record(place.recordLength, '\0');
    if (!readAt(fd_, place.recordOffset, record.data(), record.size(), error)) return entry;
    const auto* recordBytes = reinterpret_cast<unsigned char*>(record.data());
    ZipCentralRecord fields;
    unsigned char header[ZipLocalFixedLength];
    if (!readZipCentralRecord(recordBytes, fields) ||
        !readAt(fd_, fields.localOffset, header, sizeof header, error)) {
        if (error.empty()) error = "its directory record is damaged";
        return entry;
    }
    const uint64_t headerLength = zipLocalHeaderLength(header);
    // The header, its name and extra field included, and the data before the directory.
    const bool fits = headerLength != 0 && fields.localOffset <= dataEnd_ &&
                      headerLength <= dataEnd_ - fields.localOffset &&
                      fields.compressed <= dataEnd_ - fields.localOffset - headerLength;
    if (!fits) {
        error = "its local header is damaged";
        return entry;
    }
    for (int k = 0; k < fields.localOffsetWidth; ++k) record[fields.localOffsetField + k] = 0;
    auto* archive = new OneEntryArchive{fd_, fields.localOffset, headerLength + fields.compressed,
                                        record + oneEntryEnd(headerLength + fields.compressed, record.size())};

    zip_error_t zipError;
    zip_->error_init(&zipError);
    zip_source_t* source = zip_->source_function_create(&OneEntryArchive::command, archive, &zipError);
    if (source == nullptr) delete archive;
    entry.archive = source != nullptr ? zip_->open_from_source(source, ZIP_RDONLY, &zipError) : nullptr;
    if (entry.archive == nullptr) {
        if (source != nullptr) zip_->source_free(source);
        error = zip_->error_strerror(&zipError);
    } else {
        entry.file = zip_->fopen_index(entry.archive, 0, 0);
        if (entry.file == nullptr) {
            error = zip_->strerror(entry.archive);
            closeEntry(entry);
        }
    }
    zip_->error_fini(&zipError);
    return entry;
}

void SessionReplayFile::closeEntry(OpenEntry& entry) const
{
    if (entry.file != nullptr) zip_->fclose(entry.file);
    if (entry.archive != nullptr) zip_->discard(entry.archive);
    entry = {};
}

std::string SessionReplayFile::readWholeEntry(const char* name, const ZipDirectoryEntry& found)
{
    if (found.place.recordLength == 0) fail(std::string("not a sigrok session: no \"") + name + "\" entry");
    if (found.size > MaxMetadataBytes) fail(std::string("the \"") + name + "\" entry is too large");
    std::string text(found.size, '\0');
    std::string error;
    OpenEntry entry = openEntry(found.place, error);
    const zip_int64_t got = entry.file != nullptr ? zip_->fread(entry.file, text.data(), found.size) : -1;
    closeEntry(entry);
    if (got != static_cast<zip_int64_t>(found.size)) {
        fail(std::string("the \"") + name + "\" entry cannot be read" +
             (error.empty() ? "" : " (" + error + ")"));
    }
    return text;
}

void SessionReplayFile::readMetadata()
{
    const std::string version = readWholeEntry("version", version_);
    if (trimmed(version) != "2") {
        fail("sigrok session version \"" + std::string(trimmed(version)) +
             "\"; only version 2 can be replayed");
    }

    // An INI text: the first device's section holds the rate and the channel names.
    const std::string metadata = readWholeEntry("metadata", metadata_);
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
                   number <= MaxAnalogKey) {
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

void SessionReplayFile::findChunks(std::vector<FoundChunk>& chunks)
{
    // Sorted by channel and chunk number: a flat list, not a map of maps, for an hour of
    // 32 channels has 23 000 of them. Of two entries of one name, the archive's later one
    // counts.
    std::sort(chunks.begin(), chunks.end(), [](const FoundChunk& a, const FoundChunk& b) {
        if (a.key != b.key) return a.key < b.key;
        return a.number != b.number ? a.number < b.number : a.recordOffset > b.recordOffset;
    });
    chunks.erase(std::unique(chunks.begin(), chunks.end(),
                             [](const FoundChunk& a, const FoundChunk& b) {
                                 return a.key == b.key && a.number == b.number;
                             }),
                 chunks.end());

    channels_.resize(metadataKeys_.size());
    for (size_t k = 0; k < channels_.size(); ++k) {
        const auto [begin, end] = std::equal_range(
            chunks.begin(), chunks.end(), FoundChunk{0, 0, 0, 0, 0, metadataKeys_[k]},
            [](const FoundChunk& a, const FoundChunk& b) { return a.key < b.key; });
        Channel& channel = channels_[k];
        channel.key = metadataKeys_[k];
        const auto count = static_cast<size_t>(end - begin);
        channel.entries.reserve(count);
        channel.stored.reserve(count);
        channel.chunkStarts.reserve(count + 1);
        uint64_t total = 0;
        int64_t expected = 1;
        for (auto it = begin; it != end; ++it) {
            const FoundChunk& chunk = *it;
            if (chunk.number != expected) {
                fail("chunk " + chunkName(channel, channel.entries.size()) + " of channel " +
                     info_.channelNames[k] + " is missing");
            }
            if (chunk.bytes % sizeof(float) != 0) {
                fail("truncated chunk " + chunkName(channel, channel.entries.size()) + ": " +
                     std::to_string(chunk.bytes) + " bytes are not whole 4-byte samples");
            }
            channel.entries.push_back({chunk.recordOffset, chunk.recordLength});
            channel.stored.push_back(chunk.stored != 0);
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
    chunks = {};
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
    if (channel.open.file == nullptr || chunk != channel.chunk || sample < channel.sample) {
        closeChunk(channel, false);
        openChunk(channel, chunk);
    }
    if (sample == channel.sample) return;
    // A stored entry moves at once. A compressed one cannot: it is read on to the sample,
    // which is at most the rest of the chunk.
    if (channel.stored[chunk]) {
        const uint64_t offset = (sample - channel.chunkStarts[chunk]) * sizeof(float);
        if (zip_->fseek(channel.open.file, static_cast<zip_int64_t>(offset), SEEK_SET) != 0) {
            fail("the chunk " + chunkName(channel, chunk) + " cannot be read (" +
                 zip_->file_strerror(channel.open.file) + ")");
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
    openChunkEntry(channel, chunk);
    if (channel.checked[chunk]) return;
    // A streamed entry's checksum is known only at its end: a chunk is read through
    // once before any of its samples is given, so that damaged data is never replayed,
    // then opened again from its start in the same archive.
    skipSamples(channel, channel.chunkStarts[chunk + 1] - channel.chunkStarts[chunk]);
    finishFile(channel);
    channel.checked[chunk] = true;
    channel.sample = channel.chunkStarts[chunk];
    channel.open.file = zip_->fopen_index(channel.open.archive, 0, 0);
    if (channel.open.file == nullptr) {
        fail("the chunk " + chunkName(channel, chunk) + " cannot be opened (" +
             zip_->strerror(channel.open.archive) + ")");
    }
}

void SessionReplayFile::openChunkEntry(Channel& channel, size_t chunk)
{
    channel.chunk = chunk;
    channel.sample = channel.chunkStarts[chunk];
    std::string error;
    channel.open = openEntry(channel.entries[chunk], error);
    if (channel.open.file == nullptr) {
        fail("the chunk " + chunkName(channel, chunk) + " cannot be opened (" + error + ")");
    }
}

void SessionReplayFile::finishFile(Channel& channel)
{
    // Reading past the last byte is what makes libzip compare the checksum.
    char extra = 0;
    const zip_int64_t got = zip_->fread(channel.open.file, &extra, 1);
    const std::string reason = got < 0 ? zip_->file_strerror(channel.open.file) : "";
    zip_->fclose(channel.open.file);
    channel.open.file = nullptr;
    if (got != 0) {
        fail("the chunk " + chunkName(channel, channel.chunk) +
             (got > 0 ? " holds more than its size in the directory" : " is damaged (" + reason + ")"));
    }
}

void SessionReplayFile::closeChunk(Channel& channel, bool atEnd)
{
    // A failed check leaves the archive open, to be closed here on the next move or at
    // the end.
    if (atEnd && channel.open.file != nullptr) finishFile(channel);
    closeEntry(channel.open);
}

void SessionReplayFile::readBytes(Channel& channel, void* bytes, uint64_t count)
{
    const zip_int64_t got = zip_->fread(channel.open.file, bytes, count);
    if (got > 0) bytesRead_ += static_cast<uint64_t>(got);
    if (got != static_cast<zip_int64_t>(count)) {
        const std::string reason = got < 0 ? zip_->file_strerror(channel.open.file) : "it ends early";
        fail("the chunk " + chunkName(channel, channel.chunk) + " cannot be read (" + reason + ")");
    }
}

std::string SessionReplayFile::chunkName(const Channel& channel, size_t chunk) const
{
    return "analog-1-" + std::to_string(channel.key) + "-" + std::to_string(chunk + 1);
}
