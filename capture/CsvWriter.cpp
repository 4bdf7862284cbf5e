// Writing scans as CSV lines. Every code's field is worked out once, so a line costs a
// time stamp and one fixed copy per channel.
#include "capture/CsvWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// Lines are handed to the file in pieces of at least about this many bytes, and at the
// latest when the recording flushes (each second).
constexpr size_t FlushBytes = 1 << 18;

}  // namespace

CsvWriter::CsvWriter(OutputFile& file, CaptureColumns columns, const std::vector<float>& values,
                     double scansPerSecond, int64_t firstScan)
    : file_(file), columns_(std::move(columns)), fields_(values.size()), fieldSizes_(values.size()),
      scansPerSecond_(scansPerSecond), scan_(firstScan),
      lineBound_(TimeBytes + FieldBytes * columns_.channels.size() + 1)
{
    for (size_t code = 0; code < values.size(); ++code) {
        Field& field = fields_[code];
        field.bytes.fill(0);
        field.bytes[0] = ',';
        fieldSizes_[code] = static_cast<uint8_t>(1 + valueText(values[code], field.bytes.data() + 1));
    }

    const std::string firstLine = header(columns_) + '\n';
    buffer_.resize(std::max(FlushBytes, firstLine.size()) + lineBound_);
    std::memcpy(buffer_.data(), firstLine.data(), firstLine.size());
    buffered_ = firstLine.size();
}

size_t CsvWriter::valueText(float value, char* text)
{
    if (std::isnan(value)) return 0;
    // The shortest text that reads back as the same single-precision value, in plain
    // decimals with "." whatever the locale: to_chars knows no locale.
    char* const last = text + FieldBytes - 1;
    auto result = std::to_chars(text, last, value, std::chars_format::fixed);
    // Only a value far outside the card's span needs an exponent to fit.
    if (result.ec != std::errc()) result = std::to_chars(text, last, value);
    return static_cast<size_t>(result.ptr - text);
}

std::string CsvWriter::header(const CaptureColumns& columns)
{
    // Each column says its unit, so volts and codes never read alike; the names stay
    // plain words that spreadsheets, pandas and numpy take as they are.
    std::string line = "time (s)";
    for (size_t k = 0; k < columns.names.size(); ++k) {
        line += ',';
        line += columns.names[k] + " (" + columns.unit(k) + ")";
    }
    return line;
}

char* CsvWriter::appendTime(char* line) const
{
    // The scan's number over the nominal rate, in the shortest plain form. The number
    // counts the scans lost too, so the time stays true after a gap.
    const double seconds = static_cast<double>(scan_) / scansPerSecond_;
    return std::to_chars(line, line + TimeBytes, seconds, std::chars_format::fixed).ptr;
}

void CsvWriter::write(const BlockView& block)
{
    // Held in locals: the copies into the buffer could otherwise alias them.
    const int32_t* const channels = columns_.channels.data();
    const size_t channelCount = columns_.channels.size();
    const Field* const fields = fields_.data();
    const uint8_t* const fieldSizes = fieldSizes_.data();
    for (int32_t s = 0; s < block.scans; ++s) {
        const int16_t* scan = block.samples + s * block.channels;
        // The buffer always has room for one more line past its whole lines.
        char* line = appendTime(buffer_.data() + buffered_);
        for (size_t k = 0; k < channelCount; ++k) {
            const uint16_t code = codeOf(scan[channels[k]]);
            std::memcpy(line, fields[code].bytes.data(), FieldBytes);
            line += fieldSizes[code];
        }
        lineEnded(line);
    }
}

void CsvWriter::writeValues(const ValueBlock& block)
{
    const int32_t* const channels = columns_.channels.data();
    const size_t channelCount = columns_.channels.size();
    for (int32_t s = 0; s < block.scans; ++s) {
        const float* scan = block.values + static_cast<size_t>(s) * block.channels;
        char* line = appendTime(buffer_.data() + buffered_);
        for (size_t k = 0; k < channelCount; ++k) {
            *line++ = ',';
            line += valueText(scan[channels[k]], line);
        }
        lineEnded(line);
    }
}

void CsvWriter::lineEnded(char* end)
{
    *end++ = '\n';
    buffered_ = static_cast<size_t>(end - buffer_.data());
    ++scan_;
    ++bufferedScans_;
    // Only whole lines are handed on, so the file always ends at a whole scan.
    if (buffered_ >= FlushBytes) writeBuffer();
}

void CsvWriter::lose(int64_t scans) { scan_ += scans; }

void CsvWriter::writeBuffer()
{
    if (buffered_ == 0) return;
    file_.write(buffer_.data(), buffered_);
    buffered_ = 0;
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
                                                             std::min<uint64_t>(taken, buffered_)),
                                       '\n');
    buffered_ = 0;
    bufferedScans_ = 0;
    // A piece the file took only in part ends inside a line: that part goes.
    if (file_.size() == wholeSize_) return true;
    if (file_.cutTo(wholeSize_)) return true;
    scansInFile_ += linesTaken;
    return false;
}
