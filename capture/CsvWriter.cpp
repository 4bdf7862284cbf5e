// Writing scans as CSV lines. Every code's text is worked out once, so a line costs a
// time stamp and a copy of a few characters per channel.
#include "capture/CsvWriter.h"

#include <algorithm>

#include <charconv>
#include <cmath>

namespace {

// Lines are handed to the file in pieces of at most about this many bytes, and at the
// latest when the recording flushes (each second).
constexpr size_t FlushBytes = 1 << 18;

}  // namespace

CsvWriter::CsvWriter(OutputFile& file, CaptureColumns columns, const std::vector<float>& values,
                     int32_t scansPerSecond, int64_t firstScan)
    : file_(file), columns_(std::move(columns)), codeTexts_(values.size()),
      scansPerSecond_(scansPerSecond), scan_(firstScan)
{
    // The shortest text that reads back as the same single-precision value, in plain
    // decimals with "." whatever the locale: to_chars knows no locale.
    for (size_t code = 0; code < values.size(); ++code) {
        CodeText& text = codeTexts_[code];
        text.length = 0;
        if (std::isnan(values[code])) continue;
        char* const first = text.characters.data();
        char* const last = first + text.characters.size();
        auto result = std::to_chars(first, last, values[code], std::chars_format::fixed);
        // Only a value far outside the card's span needs an exponent to fit.
        if (result.ec != std::errc()) result = std::to_chars(first, last, values[code]);
        text.length = static_cast<uint8_t>(result.ptr - first);
    }

    buffer_.reserve(FlushBytes + 4096);
    buffer_ += header(columns_);
    buffer_ += '\n';
}

std::string CsvWriter::header(const CaptureColumns& columns)
{
    // Each column says its unit, so volts and codes never read alike; the names stay
    // plain words that spreadsheets, pandas and numpy take as they are.
    std::string line = "time (s)";
    for (const auto& name : columns.names) {
        line += ',';
        line += name + " (" + columns.unit() + ")";
    }
    return line;
}

void CsvWriter::appendTime()
{
    // The scan's number over the nominal rate, in the shortest plain form. The number
    // counts the scans lost too, so the time stays true after a gap.
    char text[32];
    const double seconds = static_cast<double>(scan_) / scansPerSecond_;
    const auto result = std::to_chars(text, text + sizeof text, seconds, std::chars_format::fixed);
    buffer_.append(text, result.ptr);
}

void CsvWriter::write(const BlockView& block)
{
    for (int32_t s = 0; s < block.scans; ++s) {
        const int16_t* scan = block.samples + s * block.channels;
        appendTime();
        for (const int32_t channel : columns_.channels) {
            const CodeText& text = codeTexts_[codeOf(scan[channel])];
            buffer_ += ',';
            buffer_.append(text.characters.data(), text.length);
        }
        buffer_ += '\n';
        ++scan_;
        ++bufferedScans_;
        // Only whole lines are handed on, so the file always ends at a whole scan.
        if (buffer_.size() >= FlushBytes) writeBuffer();
    }
}

void CsvWriter::lose(int64_t scans) { scan_ += scans; }

void CsvWriter::writeBuffer()
{
    if (buffer_.empty()) return;
    file_.write(buffer_.data(), buffer_.size());
    buffer_.clear();
    wholeSize_ = file_.size();
    scansInFile_ += bufferedScans_;
    bufferedScans_ = 0;
}

void CsvWriter::flush() { writeBuffer(); }

void CsvWriter::finish() { writeBuffer(); }

bool CsvWriter::salvage() noexcept
{
    // The whole lines of a piece the file took only in part are the reader's already,
    // where the file cannot be cut back (a pipe): they are counted.
    const uint64_t taken = file_.size() - wholeSize_;
    const auto linesTaken = std::count(buffer_.begin(),
                                       buffer_.begin() + static_cast<std::ptrdiff_t>(
                                                             std::min<uint64_t>(taken, buffer_.size())),
                                       '\n');
    buffer_.clear();
    bufferedScans_ = 0;
    // A piece the file took only in part ends inside a line: that part goes.
    if (file_.size() == wholeSize_) return true;
    if (file_.cutTo(wholeSize_)) return true;
    scansInFile_ += linesTaken;
    return false;
}
