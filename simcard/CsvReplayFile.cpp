// Reading the recorder's CSV: "time (s),CH0 (V),CH1 (code),..." (or the older header
// without units, read as volts), then a line per scan. The time column counts the scans
// the recorder lost, so a jump in it is a gap: those scans read as no value.
#include "simcard/CsvReplayFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>

namespace {

constexpr size_t BufferBytes = 1 << 20;
// A line longer than this is not one of a recording of at most 32 channels.
constexpr size_t MaxLineBytes = 1 << 16;
// Every this many lines the survey notes a place to start reading from: a fine screen's
// read starts at most this many lines before its first, and an hour at 20 000 scans a
// second takes 420 kB of places.
constexpr uint64_t PlaceEvery = 1 << 12;
// The rate is taken from the smallest step of the time over this many first lines:
// a gap only makes a step larger.
constexpr uint64_t RateLines = 1024;

std::string_view field(std::string_view line, size_t& start)
{
    const size_t comma = line.find(',', start);
    const size_t stop = comma == std::string_view::npos ? line.size() : comma;
    const std::string_view text = line.substr(start, stop - start);
    start = stop + 1;
    return text;
}

// The field of `line` from `start`, when it is a plain decimal ("-0.30517578", "32768"):
// its value as from_chars gives it, but faster, and read in the same pass that finds
// the field's end, as parsing is what reading a CSV's screen waits for. A mantissa of at
// most 15 digits and 10^fraction are both exact in double, so their quotient is the
// double nearest the decimal (IEEE division is rounded correctly); rounded again to
// float it is the float nearest the decimal too, unless it lies exactly halfway between
// two floats, where the first rounding may have put it. Then `start` moves past the
// field's comma, as field() moves it. False, `start` kept, for any other field (empty,
// an exponent, more digits, that halfway case), which from_chars then reads.
bool plainDecimal(std::string_view line, size_t& start, float& value)
{
    static constexpr double Tens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                      1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const char* at = line.data() + std::min(start, line.size());
    const char* const end = line.data() + line.size();
    const bool negative = at != end && *at == '-';
    if (negative) ++at;
    uint64_t mantissa = 0;
    int digits = 0;
    int fraction = -1;  // digits after the point, -1 before it
    for (; at != end && *at != ','; ++at) {
        if (*at == '.' && fraction < 0) {
            fraction = 0;
            continue;
        }
        const unsigned digit = static_cast<unsigned char>(*at) - '0';
        if (digit > 9 || ++digits > 15) return false;
        mantissa = mantissa * 10 + digit;
        if (fraction >= 0) ++fraction;
    }
    if (digits == 0 || fraction >= static_cast<int>(std::size(Tens))) return false;
    const double nearest = static_cast<double>(mantissa) / Tens[std::max(fraction, 0)];
    // Halfway between two floats: the 29 bits a float drops are 1000...0.
    if ((std::bit_cast<uint64_t>(nearest) & 0x1FFFFFFFu) == 0x10000000u) return false;
    value = static_cast<float>(negative ? -nearest : nearest);
    start = static_cast<size_t>(at - line.data()) + 1;
    return true;
}

std::string_view trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

CsvReplayFile::CsvReplayFile(const std::string& path) : ReplayFile(path), buffer_(BufferBytes)
{
    info_.format = "CSV";
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) fail(std::strerror(errno));
    try {
        std::string_view header;
        if (!nextLine(header)) fail("empty file");
        readHeader(header);
        surveyLines();
        seek(0);
    } catch (...) {
        ::close(fd_);
        throw;
    }
}

CsvReplayFile::CsvReplayFile(const CsvReplayFile& other, Reopened)
    : ReplayFile(other.path_), buffer_(BufferBytes), firstTime_(other.firstTime_), rate_(other.rate_),
      places_(other.places_)
{
    info_ = other.info_;
    // Through the open descriptor, so that it is the same file even if another was put
    // at its path since, with a file offset of its own.
    fd_ = ::open(("/proc/self/fd/" + std::to_string(other.fd_)).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) fail(std::strerror(errno));
    try {
        seek(0);
    } catch (...) {
        ::close(fd_);
        throw;
    }
}

std::unique_ptr<ReplayFile> CsvReplayFile::anotherReader() const
{
    return std::unique_ptr<ReplayFile>(new CsvReplayFile(*this, Reopened{}));
}

CsvReplayFile::~CsvReplayFile() { ::close(fd_); }

bool CsvReplayFile::nextLine(std::string_view& line)
{
    while (true) {
        const char* first = buffer_.data() + begin_;
        const auto* newline = static_cast<const char*>(std::memchr(first, '\n', end_ - begin_));
        if (newline != nullptr || (endOfFile_ && begin_ < end_)) {
            const char* stop = newline != nullptr ? newline : buffer_.data() + end_;
            line = std::string_view(first, stop - first);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            lineOffset_ = bufferOffset_ + begin_;
            ++lineNumber_;
            begin_ = static_cast<size_t>(stop - buffer_.data()) + (newline != nullptr ? 1 : 0);
            return true;
        }
        if (endOfFile_) return false;
        if (end_ - begin_ > MaxLineBytes) {
            fail("line " + std::to_string(lineNumber_ + 1) + " is longer than " +
                 std::to_string(MaxLineBytes) + " bytes");
        }
        // Keep the unfinished line, then fill the rest of the buffer after it.
        std::memmove(buffer_.data(), first, end_ - begin_);
        bufferOffset_ += begin_;
        end_ -= begin_;
        begin_ = 0;
        const ssize_t got = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
        if (got < 0) {
            if (errno == EINTR) continue;
            fail(std::strerror(errno));
        }
        if (got == 0) endOfFile_ = true;
        end_ += static_cast<size_t>(got);
    }
}

void CsvReplayFile::moveToByte(uint64_t offset)
{
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) fail(std::strerror(errno));
    bufferOffset_ = offset;
    begin_ = end_ = 0;
    endOfFile_ = false;
}

void CsvReplayFile::readHeader(std::string_view header)
{
    if (header.starts_with("\xEF\xBB\xBF")) header.remove_prefix(3);  // a byte-order mark
    size_t start = 0;
    const std::string_view time = trimmed(field(header, start));
    if (time != "time" && time != "time (s)") {
        fail("not a recording: the first column is \"" + std::string(time) +
             "\", not \"time (s)\"");
    }
    while (start <= header.size()) {
        std::string_view name = trimmed(field(header, start));
        ValueUnit unit = ValueUnit::Volts;  // the older header names no unit: volts
        const size_t open = name.rfind(" (");
        if (name.ends_with(')') && open != std::string_view::npos) {
            const std::string_view text = name.substr(open + 2, name.size() - open - 3);
            if (text == "code") {
                unit = ValueUnit::Code;
            } else if (text != "V") {
                fail("the column \"" + std::string(name) + "\" is in neither V nor code");
            }
            name = name.substr(0, open);
        }
        info_.channelNames.emplace_back(name);
        info_.units.push_back(unit);
    }
    if (info_.channelNames.empty()) fail("no analog channel: the header names only the time");
    if (info_.channelNames.size() > MaxChannels) {
        fail(std::to_string(info_.channelNames.size()) + " channels; the card has " +
             std::to_string(MaxChannels));
    }
}

void CsvReplayFile::surveyLines()
{
    // The times of the noted places, turned into scans once the rate is known.
    std::vector<double> placeTimes;
    std::vector<Place> places;
    double smallestStep = std::numeric_limits<double>::infinity();
    double previousTime = 0.0;
    uint64_t lines = 0;
    uint64_t lastLineOffset = 0;
    std::string_view line;
    while (nextLine(line)) {
        if (fieldCount(line) != info_.channelNames.size() + 1) {
            const uint64_t badLine = lineNumber_;
            const size_t fields = line.empty() ? 0 : fieldCount(line);
            std::string_view next;
            const bool last = !nextLine(next);
            if (last && fields == 0) break;  // an empty line at the very end
            fail("line " + std::to_string(badLine) + " has " + std::to_string(fields) +
                 " fields and the header " + std::to_string(info_.channelNames.size() + 1) +
                 (last ? ": the file is cut short" : ""));
        }
        const bool noted = lines % PlaceEvery == 0;
        if (noted || lines < RateLines) {
            const double time = timeOf(line);
            if (lines == 0) firstTime_ = info_.firstSeconds = time;
            if (lines > 0 && lines < RateLines && time > previousTime) {
                smallestStep = std::min(smallestStep, time - previousTime);
            }
            previousTime = time;
            if (noted) {
                places.push_back({0, lineNumber_, lineOffset_});
                placeTimes.push_back(time);
            }
        }
        lastLineOffset = lineOffset_;
        ++lines;
    }
    if (lines == 0) fail("no scans: the file holds its header only");
    if (lines > 1) {
        if (!std::isfinite(smallestStep)) fail("the time column does not advance");
        rate_ = 1.0 / smallestStep;
        if (rate_ > MaxScansPerSecond) fail("the time column steps by less than a picosecond");
        // Times are written as text: a whole rate comes back a hair off.
        if (std::abs(rate_ - std::round(rate_)) < 1e-6 * rate_) rate_ = std::round(rate_);
        info_.scansPerSecond = rate_;
    }
    for (size_t p = 0; p < places.size(); ++p) {
        lineNumber_ = places[p].line;
        places[p].scan = scanAt(placeTimes[p]);
        if (p > 0 && places[p].scan <= places[p - 1].scan) failTimeGoesBack();
    }
    // The last line's time says how many scans the file spans, gaps included.
    moveToByte(lastLineOffset);
    lineNumber_ = lines;  // the header's line is not counted among them: the last is lines + 1
    nextLine(line);
    info_.scans = scanOfTime(line) + 1;
    if (info_.scans <= places.back().scan) failTimeGoesBack();
    places_ = std::make_shared<const std::vector<Place>>(std::move(places));
}

double CsvReplayFile::timeOf(std::string_view line) const
{
    size_t start = 0;
    const std::string_view text = field(line, start);
    double time = 0.0;
    const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), time);
    if (error != std::errc() || stop != text.data() + text.size() || !std::isfinite(time)) {
        fail("line " + std::to_string(lineNumber_) + ": the time \"" + std::string(text) +
             "\" is not a number");
    }
    return time;
}

uint64_t CsvReplayFile::scanOfTime(std::string_view line) const
{
    return scanAt(timeOf(line));
}

uint64_t CsvReplayFile::scanAt(double time) const
{
    const double scan = std::round((time - firstTime_) * rate_);
    if (scan < 0.0) failTimeGoesBack();
    // Far past any recording (2^53 scans is over a thousand years at the top rate), and
    // the last count a double holds whole.
    if (!(scan < 0x1p53)) fail("line " + std::to_string(lineNumber_) + ": the time is too far on");
    return static_cast<uint64_t>(scan);
}

void CsvReplayFile::failTimeGoesBack() const
{
    fail("line " + std::to_string(lineNumber_) + ": the time goes back");
}

size_t CsvReplayFile::fieldCount(std::string_view line) const
{
    return static_cast<size_t>(std::count(line.begin(), line.end(), ',')) + 1;
}

void CsvReplayFile::parseValues(std::string_view line, float* values) const
{
    size_t start = 0;
    field(line, start);  // the time
    for (size_t k = 0; k < info_.channelNames.size(); ++k) {
        float value = std::numeric_limits<float>::quiet_NaN();
        if (plainDecimal(line, start, value)) {
            values[k] = value;
            continue;
        }
        const std::string_view text = field(line, start);
        // An empty field is no value: the recorder's, when the scale was unknown.
        if (!text.empty()) {
            const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
            // A value beyond float's range is far outside the span all the same.
            if (error == std::errc::result_out_of_range) {
                value = text.front() == '-' ? -std::numeric_limits<float>::infinity()
                                            : std::numeric_limits<float>::infinity();
            } else if (error != std::errc() || stop != text.data() + text.size()) {
                fail("line " + std::to_string(lineNumber_) + ": \"" + std::string(text) +
                     "\" in column " + info_.channelNames[k] + " is not a number");
            }
        }
        values[k] = value;
    }
}

uint64_t CsvReplayFile::read(float* values, uint64_t count)
{
    const size_t channels = info_.channelNames.size();
    uint64_t done = 0;
    std::string_view line;
    positioned_ = false;  // a failure part way leaves the reader where seek cannot trust it
    while (done < count && scan_ < info_.scans) {
        float* scan = values + done * channels;
        if (!lineAhead_) {
            if (!nextLine(line)) fail("the file ends before its last line (was it changed?)");
            const uint64_t lineScan = scanOfTime(line);
            if (lineScan < scan_) failTimeGoesBack();
            if (lineScan > scan_) {
                // Scans the recorder lost: no value until this line's time.
                lineAhead_ = true;
                nextLineScan_ = lineScan;
                aheadLine_.assign(line);
            }
        }
        if (lineAhead_ && nextLineScan_ > scan_) {
            std::fill(scan, scan + channels, std::numeric_limits<float>::quiet_NaN());
        } else if (lineAhead_) {
            parseValues(aheadLine_, scan);
            lineAhead_ = false;
        } else {
            parseValues(line, scan);
        }
        ++scan_;
        ++done;
    }
    positioned_ = true;
    return done;
}

void CsvReplayFile::seek(uint64_t scan)
{
    // From the last noted place at or before the scan, line by line to it. A line's time
    // says its scan, so no value is read on the way and a gap of any length (a day's
    // jump in the time) is passed in one step.
    const auto after = std::upper_bound(places_->begin(), places_->end(), scan,
                                        [](uint64_t s, const Place& place) { return s < place.scan; });
    const Place& place = *(after - 1);
    uint64_t next = place.scan;  // the lowest scan the next line may hold
    if (positioned_ && scan >= scan_ && scan_ >= place.scan) {
        // Where the last read or seek stopped is already past that place: a viewer reading
        // blocks one after another goes on from there instead of walking the same lines
        // again for every block.
        if (lineAhead_ && nextLineScan_ >= scan) {
            scan_ = scan;
            return;
        }
        next = lineAhead_ ? nextLineScan_ + 1 : scan_;
    } else {
        moveToByte(place.offset);
        lineNumber_ = place.line - 1;
    }
    positioned_ = false;  // until the line is found: a failure on the way leaves no place
    std::string_view line;
    while (true) {
        if (!nextLine(line)) fail("the file ends before its last line (was it changed?)");
        const uint64_t lineScan = scanOfTime(line);
        if (lineScan < next) failTimeGoesBack();
        if (lineScan >= scan) {
            // The line read() gives at its time; the scans before it, if any, are a gap.
            lineAhead_ = true;
            nextLineScan_ = lineScan;
            aheadLine_.assign(line);
            break;
        }
        next = lineScan + 1;
    }
    scan_ = scan;
    positioned_ = true;
}
