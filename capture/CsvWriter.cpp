// Writing scans as CSV lines. Every code's text is worked out once, so a line costs a
// time stamp and a copy of a few characters per channel.
#include "capture/CsvWriter.h"

#include <charconv>
#include <cmath>

namespace {

// Lines are handed to the file in pieces of about this many bytes.
constexpr size_t FlushBytes = 1 << 18;

}  // namespace

CsvWriter::CsvWriter(OutputFile& file, CaptureColumns columns, const std::vector<float>& values,
                     int32_t scansPerSecond)
    : file_(file), columns_(std::move(columns)), codeTexts_(values.size()),
      scansPerSecond_(scansPerSecond)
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
    buffer_ += "time";
    for (const auto& name : columns_.names) {
        buffer_ += ',';
        buffer_ += name;
    }
    buffer_ += '\n';
}

void CsvWriter::appendTime()
{
    // Seconds since the first scan at the nominal rate, in the shortest plain form.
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
        flushIfFull();
    }
}

void CsvWriter::flushIfFull()
{
    // Only whole lines are handed on, so a file cut short by an interrupt still ends
    // at a whole scan.
    if (buffer_.size() < FlushBytes) return;
    file_.write(buffer_.data(), buffer_.size());
    buffer_.clear();
}

void CsvWriter::finish()
{
    file_.write(buffer_.data(), buffer_.size());
    buffer_.clear();
}
