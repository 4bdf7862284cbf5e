// The summary's cache file: a header that names the recording it is for, the disk levels'
// entries as the pass writes them, then a tail (the blocks' checksums, the small levels,
// the gaps). The header goes last, so a file cut short by a crash is never taken whole;
// it is written under a temporary name and renamed into place once complete.
#include "recording/SummaryFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <system_error>

namespace {

constexpr char Magic[8] = {'Q', 'A', 'L', 'S', 'U', 'M', 'M', '\n'};
constexpr uint32_t Version = 1;
constexpr size_t MostLevels = 8;
// The entries start on a page of their own, after the header and the recording's path.
constexpr uint64_t Page = 4096;

uint64_t roundUp(uint64_t value, uint64_t step) { return (value + step - 1) / step * step; }

uint32_t crcOf(const void* bytes, size_t count, uint32_t crc = 0)
{
    // zlib takes an unsigned int length: large runs in parts.
    const auto* at = static_cast<const Bytef*>(bytes);
    while (count > 0) {
        const auto piece = static_cast<uInt>(std::min<size_t>(count, 1u << 30));
        crc = static_cast<uint32_t>(crc32(crc, at, piece));
        at += piece;
        count -= piece;
    }
    return crc;
}

bool readAll(int fd, void* bytes, size_t count, uint64_t offset)
{
    auto* at = static_cast<char*>(bytes);
    while (count > 0) {
        const ssize_t got = pread(fd, at, count, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        at += got;
        count -= static_cast<size_t>(got);
        offset += static_cast<uint64_t>(got);
    }
    return true;
}

bool writeAll(int fd, const void* bytes, size_t count, uint64_t offset)
{
    const auto* at = static_cast<const char*>(bytes);
    while (count > 0) {
        const ssize_t put = pwrite(fd, at, count, static_cast<off_t>(offset));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        at += put;
        count -= static_cast<size_t>(put);
        offset += static_cast<uint64_t>(put);
    }
    return true;
}

// The tail is a row of arrays, each after its count of elements, written and read in
// place with the checksum running over them, so that no second copy of it is made.
struct TailWriter {
    int fd;
    uint64_t offset;
    uint32_t crc = 0;
    bool good = true;
    void put(const void* bytes, size_t count)
    {
        good = good && writeAll(fd, bytes, count, offset);
        crc = crcOf(bytes, count, crc);
        offset += count;
    }
    template <typename T>
    void array(const std::vector<T>& values)
    {
        const uint64_t count = values.size();
        put(&count, sizeof count);
        put(values.data(), values.size() * sizeof(T));
    }
};

struct TailReader {
    int fd;
    uint64_t offset;
    uint64_t end;
    uint32_t crc = 0;
    bool take(void* bytes, size_t count)
    {
        if (end - offset < count || !readAll(fd, bytes, count, offset)) return false;
        crc = crcOf(bytes, count, crc);
        offset += count;
        return true;
    }
    template <typename T>
    bool array(std::vector<T>& values)
    {
        uint64_t count = 0;
        if (!take(&count, sizeof count) || count > (end - offset) / sizeof(T)) return false;
        values.resize(count);
        return take(values.data(), count * sizeof(T));
    }
};

// FNV-1a: a name that stays the same from one run and one build to the next.
std::string nameOf(const std::string& path)
{
    uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : path) hash = (hash ^ c) * 1099511628211ull;
    char name[32];
    std::snprintf(name, sizeof name, "%016llx.summary", static_cast<unsigned long long>(hash));
    return name;
}

// The names nameOf gives, and those of an unfinished one (mkostemp's six characters).
bool isSummaryName(const std::string& name)
{
    static const std::regex summary("[0-9a-f]{16}\\.summary");
    return std::regex_match(name, summary);
}

bool isUnfinishedSummaryName(const std::string& name)
{
    static const std::regex unfinished("[0-9a-f]{16}\\.summary\\.[A-Za-z0-9]{6}");
    return std::regex_match(name, unfinished);
}

}  // namespace

struct SummaryFile::Header {
    char magic[8];
    uint32_t version;
    uint32_t channels;
    uint64_t scans;
    uint64_t bytes;
    int64_t changedSeconds;
    int64_t changedNanoseconds;
    uint64_t layout[MostLevels];
    uint32_t levelCount;
    uint32_t pathBytes;
    uint64_t blockEntries;
    uint64_t tailBytes;
    uint32_t tailCrc;
    uint32_t headerCrc;  // of the header with this field 0, and the path after it
};

std::string summaryCachePath(const std::string& recordingPath)
{
    std::filesystem::path folder;
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache != nullptr && cache[0] == '/') {
        folder = cache;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        folder = std::filesystem::path(home) / ".cache";
    } else {
        return {};
    }
    return (folder / "qal4410" / "summaries" / nameOf(recordingPath)).string();
}

size_t pruneSummaryCache(const std::string& keep, const SummaryCacheLimits& limits)
{
    namespace fs = std::filesystem;
    const std::string anyPath = summaryCachePath({});
    if (anyPath.empty()) return 0;
    const fs::path folder = fs::path(anyPath).parent_path();
    struct Summary {
        fs::path path;
        fs::file_time_type used;
        uint64_t bytes;
    };
    std::vector<Summary> kept;
    std::vector<fs::path> gone;
    const auto now = fs::file_time_type::clock::now();
    // A pass writes its unfinished file all along: one left unchanged for a day is a
    // pass that ended without tidying up.
    const auto abandoned = now - std::chrono::hours(24);
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        std::error_code statError;
        // symlink_status: a link named like a summary is not one this program wrote.
        if (!fs::is_regular_file(entry->symlink_status(statError)) || entry->path() == fs::path(keep)) continue;
        const auto used = fs::last_write_time(entry->path(), statError);
        const uint64_t bytes = fs::file_size(entry->path(), statError);
        if (statError) continue;
        if (isUnfinishedSummaryName(name)) {
            if (used < abandoned) gone.push_back(entry->path());
        } else if (isSummaryName(name)) {
            if (used < now - limits.unusedFor) {
                gone.push_back(entry->path());
            } else {
                kept.push_back({entry->path(), used, bytes});
            }
        }
    }
    // The most recently used first; the one in use counts towards the total.
    std::sort(kept.begin(), kept.end(), [](const Summary& a, const Summary& b) { return a.used > b.used; });
    uint64_t total = 0;
    if (!keep.empty()) {
        const uint64_t inUse = fs::file_size(keep, error);
        if (!error) total = inUse;
    }
    for (const Summary& summary : kept) {
        total += summary.bytes;
        if (total > limits.mostBytes) gone.push_back(summary.path);
    }
    size_t removed = 0;
    for (const fs::path& path : gone) removed += fs::remove(path, error) ? 1 : 0;
    return removed;
}

std::optional<SummaryKey> SummaryKey::of(const std::string& recordingPath, uint64_t scans, uint32_t channels)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(recordingPath, error);
    struct stat status {};
    if (error || ::stat(recordingPath.c_str(), &status) != 0) return std::nullopt;
    return SummaryKey{absolute.lexically_normal().string(), static_cast<uint64_t>(status.st_size),
                      status.st_mtim.tv_sec, status.st_mtim.tv_nsec, scans, channels};
}

SummaryFile::SummaryFile(const SummaryKey& key, std::vector<uint64_t> levelEntries, std::vector<uint64_t> layout)
    : key_(key), levelEntries_(std::move(levelEntries)), layout_(std::move(layout)),
      path_(summaryCachePath(key.path))
{
    for (size_t level = 0; level < levelEntries_.size(); ++level) blockCrcs_.emplace_back(blocks(level), 0u);
}

SummaryFile::~SummaryFile()
{
    discard();
    if (fd_ >= 0) ::close(fd_);
}

uint64_t SummaryFile::levelOffset(size_t level) const
{
    uint64_t offset = roundUp(sizeof(Header) + key_.path.size(), Page);
    for (size_t l = 0; l < level; ++l) offset += levelEntries_[l] * key_.channels * sizeof(MinMax);
    return offset;
}

uint64_t SummaryFile::tailOffset() const { return levelOffset(levelEntries_.size()); }

std::vector<char> SummaryFile::headerBytes(uint64_t tailBytes, uint32_t tailCrc) const
{
    Header header{};
    std::memcpy(header.magic, Magic, sizeof Magic);
    header.version = Version;
    header.channels = key_.channels;
    header.scans = key_.scans;
    header.bytes = key_.bytes;
    header.changedSeconds = key_.changedSeconds;
    header.changedNanoseconds = key_.changedNanoseconds;
    for (size_t l = 0; l < layout_.size() && l < MostLevels; ++l) header.layout[l] = layout_[l];
    header.levelCount = static_cast<uint32_t>(layout_.size());
    header.pathBytes = static_cast<uint32_t>(key_.path.size());
    header.blockEntries = BlockEntries;
    header.tailBytes = tailBytes;
    header.tailCrc = tailCrc;
    std::vector<char> bytes(sizeof header + key_.path.size());
    std::copy(key_.path.begin(), key_.path.end(), bytes.begin() + sizeof header);
    std::memcpy(bytes.data(), &header, sizeof header);
    header.headerCrc = crcOf(bytes.data(), bytes.size());
    std::memcpy(bytes.data(), &header, sizeof header);
    return bytes;
}

bool SummaryFile::openCached(SummaryTail& tail)
{
    if (path_.empty() || layout_.size() > MostLevels) return false;
    const int fd = ::open(path_.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    // Whatever fails below, the file is not this recording's summary as it is now.
    const auto refuse = [fd] {
        ::close(fd);
        return false;
    };
    Header found{};
    struct stat status {};
    if (fstat(fd, &status) != 0 || !readAll(fd, &found, sizeof found, 0)) return refuse();
    const std::vector<char> expected = headerBytes(found.tailBytes, found.tailCrc);
    std::vector<char> bytes(expected.size());
    if (!readAll(fd, bytes.data(), bytes.size(), 0) || bytes != expected) return refuse();
    if (static_cast<uint64_t>(status.st_size) != tailOffset() + found.tailBytes) return refuse();
    TailReader reader{fd, tailOffset(), tailOffset() + found.tailBytes};
    SummaryTail loaded;
    std::vector<std::vector<uint32_t>> crcs(levelEntries_.size());
    for (size_t level = 0; level < levelEntries_.size(); ++level) {
        if (!reader.array(crcs[level]) || crcs[level].size() != blocks(level)) return refuse();
    }
    std::vector<uint64_t> memoryLevels;
    if (!reader.array(memoryLevels) || memoryLevels.size() != 1 || memoryLevels[0] > MostLevels) return refuse();
    loaded.memoryLevels.resize(memoryLevels[0]);
    for (auto& level : loaded.memoryLevels) {
        if (!reader.array(level)) return refuse();
    }
    if (!reader.array(loaded.gapEntries) || !reader.array(loaded.gaps) || reader.offset != reader.end ||
        reader.crc != found.tailCrc) {
        return refuse();
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
    // Used now: the cache's pruning goes by its time of change.
    ::futimens(fd_, nullptr);
    blockCrcs_ = std::move(crcs);
    tail = std::move(loaded);
    return true;
}

std::string SummaryFile::create()
{
    discard();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    for (auto& crcs : blockCrcs_) std::fill(crcs.begin(), crcs.end(), 0u);
    if (!path_.empty()) {
        std::error_code error;
        std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), error);
        std::string part = path_ + ".XXXXXX";
        if (!error) fd_ = mkostemp(part.data(), O_CLOEXEC);
        if (fd_ >= 0) partPath_ = part;
    }
    // No cache folder to be had: the summary still goes to disk, in a file of no name
    // that goes when it is closed.
    if (fd_ < 0) {
        const char* temporary = std::getenv("TMPDIR");
        fd_ = ::open(temporary != nullptr && temporary[0] == '/' ? temporary : "/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    }
    if (fd_ < 0) return "no file can be made for its summary (" + std::string(std::strerror(errno)) + ")";
    return {};
}

bool SummaryFile::write(size_t level, uint64_t first, const MinMax* entries, uint64_t count)
{
    const size_t rowBytes = key_.channels * sizeof(MinMax);
    if (!writeAll(fd_, entries, count * rowBytes, levelOffset(level) + first * rowBytes)) return false;
    // The pass writes each level front to back, so a block's checksum runs on.
    for (uint64_t done = 0; done < count;) {
        const uint64_t block = (first + done) / BlockEntries;
        const uint64_t piece = std::min(count - done, (block + 1) * BlockEntries - first - done);
        blockCrcs_[level][block] = crcOf(entries + done * key_.channels, piece * rowBytes, blockCrcs_[level][block]);
        done += piece;
    }
    return true;
}

bool SummaryFile::finish(const std::vector<std::vector<MinMax>>& memoryLevels,
                         const std::vector<uint64_t>& gapEntries, const std::vector<RecordingGap>& gaps)
{
    TailWriter writer{fd_, tailOffset()};
    for (const auto& crcs : blockCrcs_) writer.array(crcs);
    writer.array(std::vector<uint64_t>{memoryLevels.size()});
    for (const auto& level : memoryLevels) writer.array(level);
    writer.array(gapEntries);
    writer.array(gaps);
    const std::vector<char> header = headerBytes(writer.offset - tailOffset(), writer.crc);
    if (!writer.good || ftruncate(fd_, static_cast<off_t>(writer.offset)) != 0 ||
        !writeAll(fd_, header.data(), header.size(), 0)) {
        return false;
    }
    if (!partPath_.empty()) {
        if (std::rename(partPath_.c_str(), path_.c_str()) != 0) return false;
        partPath_.clear();
    }
    return true;
}

void SummaryFile::discard()
{
    // Only the file this pass made, never the cache another opening may be reading.
    if (partPath_.empty()) return;
    ::unlink(partPath_.c_str());
    partPath_.clear();
}

bool SummaryFile::readBlock(size_t level, uint64_t block, std::vector<MinMax>& into) const
{
    const uint64_t first = block * BlockEntries;
    const uint64_t count = std::min(BlockEntries, levelEntries_[level] - first);
    into.resize(count * key_.channels);
    const size_t bytes = into.size() * sizeof(MinMax);
    return readAll(fd_, into.data(), bytes, levelOffset(level) + first * key_.channels * sizeof(MinMax)) &&
           crcOf(into.data(), bytes) == blockCrcs_[level][block];
}

void SummaryFile::repairBlock(size_t level, uint64_t block, const std::vector<MinMax>& entries)
{
    // Best effort: the block is right in memory whether or not it can be put back.
    writeAll(fd_, entries.data(), entries.size() * sizeof(MinMax),
             levelOffset(level) + block * BlockEntries * key_.channels * sizeof(MinMax));
}

bool SummaryFile::readWritten(size_t level, uint64_t first, uint64_t count, MinMax* into) const
{
    const size_t rowBytes = key_.channels * sizeof(MinMax);
    return fd_ >= 0 && readAll(fd_, into, count * rowBytes, levelOffset(level) + first * rowBytes);
}
