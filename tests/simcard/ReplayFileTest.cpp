// The replay's file readers on their own: what moving far ahead in a file costs.
#include "ReplayFiles.h"

#include "simcard/CsvReplayFile.h"
#include "simcard/SessionReplayFile.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct SeekCase {
    const char* name;
    bool deflated;
    // Bytes read through libzip for the moves, at most, in chunks' bytes.
    double bytesRead;
};

void PrintTo(const SeekCase& row, std::ostream* out) { *out << row.name; }

class SessionSeek : public ::testing::TestWithParam<SeekCase> {};

TEST_P(SessionSeek, MovesAheadFromWhereItIsNotFromTheChunksStart)
{
    // One chunk of a million samples, each its own number: a compressed entry can only
    // be read through, so moving ahead in it must go on from where the reader stands.
    constexpr size_t Samples = 1'000'000;
    std::vector<float> counting(Samples);
    for (size_t s = 0; s < Samples; ++s) counting[s] = static_cast<float>(s);
    ScratchFolder folder;
    const std::string path =
        writeSessionOf(folder.file("one-chunk.sr"), {"A0"}, {counting}, Samples, GetParam().deflated);
    SessionReplayFile file(path);
    std::vector<float> values(300);
    for (uint64_t scan : {0u, 200'000u, 400'000u, 600'000u, 800'000u, 999'700u}) {
        file.seek(scan);
        ASSERT_EQ(file.read(values.data(), values.size()), values.size());
        ASSERT_EQ(values.front(), static_cast<float>(scan));
        ASSERT_EQ(values.back(), static_cast<float>(scan + 299));
    }
    // The chunk's checksum is found by reading it through once, before its first sample.
    const double chunkBytes = Samples * sizeof(float);
    EXPECT_LE(file.bytesRead(), GetParam().bytesRead * chunkBytes + 64 * 1024);
}

INSTANTIATE_TEST_SUITE_P(Rows, SessionSeek,
                         ::testing::Values(SeekCase{"Stored", false, 1.0},
                                           SeekCase{"Deflated", true, 2.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A CSV of one channel counting its scans, with lines lost in two places: scans of the
// lost lines read as NaN.
struct CsvSeekCase {
    const char* name;
    // Each move: the scan sought, then how many scans read from it.
    std::vector<std::pair<uint64_t, uint64_t>> moves;
};

void PrintTo(const CsvSeekCase& row, std::ostream* out) { *out << row.name; }

class CsvSeek : public ::testing::TestWithParam<CsvSeekCase> {};

constexpr uint64_t CsvScans = 200'000;
constexpr uint64_t LostFirst = 70'000, LostEnd = 70'500;      // across places of the line index
constexpr uint64_t LostFirst2 = 131'500, LostEnd2 = 131'700;

bool lost(uint64_t scan)
{
    return (scan >= LostFirst && scan < LostEnd) || (scan >= LostFirst2 && scan < LostEnd2);
}

TEST_P(CsvSeek, ReadsWhatTheScansHoldWhereverItComesFrom)
{
    ScratchFolder folder;
    const std::string path = folder.file("counting.csv");
    {
        std::FILE* file = std::fopen(path.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs("time (s),A0 (V)\n", file);
        for (uint64_t s = 0; s < CsvScans; ++s) {
            if (!lost(s)) std::fprintf(file, "%.4f,%llu\n", s / 1000.0, static_cast<unsigned long long>(s));
        }
        std::fclose(file);
    }
    CsvReplayFile file(path);
    ASSERT_EQ(file.info().scans, CsvScans);
    std::vector<float> values;
    for (const auto& [scan, count] : GetParam().moves) {
        file.seek(scan);
        values.assign(count, 0.0f);
        ASSERT_EQ(file.read(values.data(), count), count) << "from scan " << scan;
        for (uint64_t k = 0; k < count; ++k) {
            const uint64_t s = scan + k;
            if (lost(s)) {
                ASSERT_TRUE(std::isnan(values[k])) << "scan " << s << ", sought " << scan;
            } else {
                ASSERT_EQ(values[k], static_cast<float>(s)) << "scan " << s << ", sought " << scan;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CsvSeek,
    ::testing::Values(
        CsvSeekCase{"BlocksOneAfterAnother", {{69'000, 1024}, {70'024, 1024}, {71'048, 1024}, {72'072, 1024}}},
        CsvSeekCase{"AheadWithinABlockLeft", {{1000, 10}, {1005, 10}, {1020, 10}}},
        CsvSeekCase{"IntoALostStretchAfterReadingUpToIt", {{69'990, 10}, {70'200, 400}, {70'600, 10}}},
        CsvSeekCase{"PastTheLineHeldAfterALostStretch", {{69'990, 20}, {70'600, 10}}},
        CsvSeekCase{"AcrossAPlace", {{131'400, 200}, {131'650, 200}, {131'850, 10}}},
        CsvSeekCase{"Back", {{150'000, 10}, {1000, 10}, {149'000, 10}, {70'499, 2}}},
        CsvSeekCase{"FarAheadPastPlaces", {{10, 10}, {199'990, 10}}},
        CsvSeekCase{"SameScanAgain", {{5000, 0}, {5000, 3}, {5003, 0}, {5003, 2}}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- A CSV's values read exactly as from_chars reads them ----

struct CsvTextsCase {
    const char* name;
    std::vector<std::string> (*texts)();
};

void PrintTo(const CsvTextsCase& row, std::ostream* out) { *out << row.name; }

// Floats spread over many magnitudes, each written as the recorder writes it: the
// shortest plain decimal that reads back as the same float.
std::vector<std::string> shortestTexts()
{
    std::vector<std::string> texts;
    uint32_t bits = 12345;
    for (int k = 0; k < 200'000; ++k) {
        bits = bits * 1664525u + 1013904223u;
        float value = std::bit_cast<float>(bits);
        if (!std::isfinite(value) || std::fabs(value) > 1e9f || std::fabs(value) < 1e-9f) value = (bits % 200'000) * 1e-4f - 10.0f;
        char text[64];
        texts.emplace_back(text, std::to_chars(text, text + sizeof text, value, std::chars_format::fixed).ptr);
    }
    return texts;
}

std::vector<std::string> printfTexts()
{
    std::vector<std::string> texts;
    char text[64];
    for (int k = -50'000; k < 50'000; ++k) {
        for (const char* format : {"%.6f", "%.9f", "%.3f"}) {
            std::snprintf(text, sizeof text, format, k * 3.0517578125e-4 + k * 1e-9);
            texts.emplace_back(text);
        }
    }
    return texts;
}

std::vector<std::string> codeTexts()
{
    std::vector<std::string> texts;
    for (int code = 0; code <= 65535; ++code) texts.push_back(std::to_string(code));
    return texts;
}

// Those from_chars must read itself: more digits than a double holds exactly, an
// exponent, a decimal exactly halfway between two floats (ties to even), a lone point;
// and decimals of 15 digits just off halfway between two floats, whose nearest double
// lies exactly halfway, so that rounding it to float goes the wrong way half the time.
std::vector<std::string> unusualTexts()
{
    return {"1.00000661611557",  "1.00001460313797",   "1.00002783536911",    "1.00003319978714",
            "12345678901234567890123", "-98765432109876543210.5",
            "16777217",          "16777219",           "16777217.0",          "-16777219.00",
            "0.30517578125000001", "123456789012345678", "1.00000005960464477539062", "1e-5",
            "-2.5E3",            "0.000000000000000000000001", "5.", "-.5", "-0", "0.0000000", "00012.50"};
}

class CsvValues : public ::testing::TestWithParam<CsvTextsCase> {};

TEST_P(CsvValues, ReadAsFromCharsReadsTheirText)
{
    const std::vector<std::string> texts = GetParam().texts();
    ScratchFolder folder;
    std::string csv = "time (s),A0 (V)\n";
    for (size_t k = 0; k < texts.size(); ++k) csv += std::to_string(k) + "," + texts[k] + "\n";
    CsvReplayFile file(writeText(folder.file("values.csv"), csv));
    std::vector<float> values(texts.size());
    ASSERT_EQ(file.read(values.data(), values.size()), values.size());
    for (size_t k = 0; k < texts.size(); ++k) {
        float expected = 0.0f;
        std::from_chars(texts[k].data(), texts[k].data() + texts[k].size(), expected);
        ASSERT_EQ(std::bit_cast<uint32_t>(values[k]), std::bit_cast<uint32_t>(expected)) << '"' << texts[k] << '"';
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, CsvValues,
                         ::testing::Values(CsvTextsCase{"TheRecordersShortestTexts", shortestTexts},
                                           CsvTextsCase{"PrintfsFixedDigits", printfTexts},
                                           CsvTextsCase{"Codes", codeTexts},
                                           CsvTextsCase{"UnusualTexts", unusualTexts}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
