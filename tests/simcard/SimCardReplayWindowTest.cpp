// A sigrok demo session replayed into the real window on the simulated card: the ring and
// the voltages the window shows hold the session's values within one code, the block
// number in channel 31; a file of another rate keeps its frequency in the ring; a file
// the card refuses makes the start show "Error=8".
#include "ReplayFiles.h"
#include "e2e/UserSession.h"

#include <zip.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// One channel's samples of a session, its chunks in order, read with libzip alone.
std::vector<float> sessionChannel(const std::string& path, int key)
{
    std::vector<float> samples;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, nullptr);
    if (archive == nullptr) return samples;
    for (int chunk = 1;; ++chunk) {
        const std::string name = "analog-1-" + std::to_string(key) + "-" + std::to_string(chunk);
        zip_stat_t stat;
        if (zip_stat(archive, name.c_str(), 0, &stat) != 0) break;
        std::vector<float> piece(stat.size / sizeof(float));
        zip_file_t* file = zip_fopen(archive, name.c_str(), 0);
        zip_fread(file, piece.data(), stat.size);
        zip_fclose(file);
        samples.insert(samples.end(), piece.begin(), piece.end());
    }
    zip_discard(archive);
    return samples;
}

// The card's rule: the code of a voltage, clipped to the 16-bit codes.
int32_t codeOfVolts(double volts)
{
    return static_cast<int32_t>(std::clamp(std::lround(32768 + volts / 10.0 * 65536), 0L, 65535L));
}

class ReplayWindow : public ::testing::Test {
protected:
    void TearDown() override { unsetenv("QALSIM_REPLAY"); }
    ScratchFolder folder;
};

TEST_F(ReplayWindow, ASigrokDemoSessionShowsItsValuesWithinOneCode)
{
    // Recorded at the window's rate, so that its scans are shown one for one.
    const std::string demo = folder.file("demo.sr");
    const std::string command = "timeout 60 sigrok-cli -d demo --config samplerate=20k --channels A0,A1 "
                                "--samples 20000 -o '" +
                                demo + "' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << "sigrok-cli made no demo session";
    const std::vector<float> channels[2] = {sessionChannel(demo, 1), sessionChannel(demo, 2)};
    ASSERT_EQ(channels[0].size(), 20000u);
    ASSERT_EQ(channels[1].size(), 20000u);

    UserSession user;
    user.open({{"QALSIM_REPLAY", demo.c_str()}});
    user.click("cmdStart");
    // 2.4 s of card time: 160 blocks, 48 000 scans, past the file's end twice.
    for (int tick = 0; tick < 12; ++tick) user.poll();
    ASSERT_EQ(user.sequenceAt(user.blockStartBack(1)), 160);

    for (int back = 1; back <= Program::BlockCount; ++back) {
        const int32_t start = user.blockStartBack(back);
        const int64_t number = user.sequenceAt(start);
        EXPECT_EQ(number, 161 - back);
        for (int32_t scan = 0; scan < Program::ScansPerBlock; ++scan) {
            const int64_t fileScan = ((number - 1) * Program::ScansPerBlock + scan) % 20000;
            for (int channel = 0; channel < 4; ++channel) {
                const int32_t shown = static_cast<uint16_t>(
                    user.module.RingBuf.at(start + scan * Program::ChannelCount + channel));
                const int32_t expected = channel < 2 ? codeOfVolts(channels[channel][fileScan]) : 32768;
                ASSERT_LE(std::abs(shown - expected), 1)
                    << "block " << number << ", scan " << scan << ", channel " << channel;
            }
        }
    }
    // lblAD 0 and 1 show the newest scan's voltages; 2 and 3 the channels the file lacks.
    const int64_t lastScan = (160 * Program::ScansPerBlock - 1) % 20000;
    const QStringList shown = voltageCaptions(user);
    for (int channel = 0; channel < 4; ++channel) {
        const double volts = channel < 2 ? std::clamp<double>(channels[channel][lastScan], -5.0, 5.0 - 10.0 / 65536) : 0.0;
        EXPECT_NEAR(numberOrNaN(shown[channel]), volts, 10.0 / 65536 + 0.0005)
            << "lblAD_" << channel << " shows " << shown[channel].toStdString();
    }
}

TEST_F(ReplayWindow, ASineRecordedAtAnotherRateKeepsItsFrequencyInTheRing)
{
    // A second of 1 kHz at 100 000 scans a second, 4 V.
    std::vector<float> volts(100000);
    for (size_t s = 0; s < volts.size(); ++s) volts[s] = static_cast<float>(4.0 * std::sin(2.0 * M_PI * s / 100.0));
    const std::string sine = writeSessionOf(folder.file("sine.sr"), {"A0"}, {volts}, 131072, false, "100 kHz");

    UserSession user;
    user.open({{"QALSIM_REPLAY", sine.c_str()}});
    user.click("cmdStart");
    for (int tick = 0; tick < 3; ++tick) user.poll();
    // Channel 0 of the ring's blocks, oldest first: 0.3 s at the window's 20 000 scans a
    // second, and a frequency from its first and last rising crossing of 0 V.
    std::vector<double> codes;
    for (int back = Program::BlockCount; back >= 1; --back) {
        const int32_t start = user.blockStartBack(back);
        ASSERT_EQ(user.sequenceAt(start), user.sequenceAt(user.blockStartBack(1)) + 1 - back);
        for (int32_t scan = 0; scan < Program::ScansPerBlock; ++scan) {
            codes.push_back(static_cast<uint16_t>(user.module.RingBuf.at(start + scan * Program::ChannelCount)));
        }
    }
    std::vector<double> rising;
    for (size_t s = 1; s < codes.size(); ++s) {
        if (codes[s - 1] < 32768 && codes[s] >= 32768) {
            rising.push_back(s - 1 + (32768 - codes[s - 1]) / (codes[s] - codes[s - 1]));
        }
    }
    ASSERT_GE(rising.size(), 2u);
    const double hertz = (rising.size() - 1) / ((rising.back() - rising.front()) / 20000.0);
    EXPECT_NEAR(hertz, 1000.0, 0.5) << "reads 1.000 kHz";
    EXPECT_NEAR(*std::max_element(codes.begin(), codes.end()), codeOfVolts(4.0), 0.01 * 6553.6) << "4 V";
}

TEST_F(ReplayWindow, AFileTheCardRefusesShowsErrorEightAtTheStart)
{
    const std::string empty = writeText(folder.file("empty.sr"), "");
    UserSession user;
    testing::internal::CaptureStderr();
    user.open({{"QALSIM_REPLAY", empty.c_str()}});
    user.click("cmdStart");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(user.caption("lblBlock"), QStringLiteral("Error=8"));
    EXPECT_NE(said.find("empty.sr: empty file; Initial refuses with error 8"), std::string::npos) << said;
}

}  // namespace
