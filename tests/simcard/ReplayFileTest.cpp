// The replay's file readers on their own: what moving far ahead in a file costs.
#include "ReplayFiles.h"

#include "simcard/SessionReplayFile.h"

#include <gtest/gtest.h>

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

}  // namespace
