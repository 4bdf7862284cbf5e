// The information text: its exact lines, padding and line ends.
#include "acquisition/SampleInfo.h"
#include "acquisition/ChannelValues.h"
#include "AcquisitionState.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class SampleInfoTest : public ::testing::Test {
protected:
    // Averages as the channel stage leaves them, on the 16-bit scale.
    void setAverage(int channel, int32_t code)
    {
        window.ChannelCode[channel] = code;
        window.ChannelVolts[channel] = codeToVolts(code, window);
    }

    DllDef::ModuleState module = AcquisitionState::started();
    DllDef::WindowState window = AcquisitionState::scaled(16);
};

TEST_F(SampleInfoTest, HeaderAndOneLinePerChannelEachEndingInCrLf)
{
    for (int c = 0; c < 32; ++c) setAverage(c, 32768);
    setAverage(0, 32768);
    setAverage(5, 0);
    setAverage(12, 255);
    setAverage(31, 65535);

    std::string expected = "Sample Information:\r\n";
    for (int c = 0; c < 32; ++c) {
        std::string line = "Ch " + std::to_string(c) + "=8000   V: 0.000";
        if (c == 5) line = "Ch 5=0000   V: -5.000";
        if (c == 12) line = "Ch 12=00FF   V: -4.961";
        if (c == 31) line = "Ch 31=FFFF   V: 5.000";
        expected += line + "\r\n";
    }
    EXPECT_EQ(sampleInfoText(module, window), expected);
}

TEST_F(SampleInfoTest, HexPaddedToFourDigits)
{
    const std::pair<int32_t, const char*> cases[] = {
        {0, "Ch 0=0000"}, {10, "Ch 0=000A"}, {171, "Ch 0=00AB"}, {2748, "Ch 0=0ABC"}, {43981, "Ch 0=ABCD"}};
    for (const auto& [code, start] : cases) {
        setAverage(0, code);
        const std::string text = sampleInfoText(module, window);
        EXPECT_EQ(text.substr(21, 9), start) << code;
    }
}

TEST_F(SampleInfoTest, UnknownScaleShowsTheMarkInPlaceOfTheVoltage)
{
    window = AcquisitionState::scaled(0);
    setAverage(12, 255);
    const std::string text = sampleInfoText(module, window);
    EXPECT_NE(text.find("\r\nCh 12=00FF   V: ---\r\n"), std::string::npos) << text;
}

TEST_F(SampleInfoTest, OneLinePerChannelOfTheSettings)
{
    module.ChannelCount = 2;
    setAverage(0, 0);
    setAverage(1, 0);
    EXPECT_EQ(sampleInfoText(module, window),
              "Sample Information:\r\nCh 0=0000   V: -5.000\r\nCh 1=0000   V: -5.000\r\n");
    module.ChannelCount = 0;  // before the first start
    EXPECT_EQ(sampleInfoText(module, window), "Sample Information:\r\n");
}

}  // namespace
