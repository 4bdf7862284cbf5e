// The simulated card's input signals and their conversion to sample words.
#include "simcard/SimSignals.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>
#include <vector>

namespace {

enum class Wave { Sine, Square, Triangle, Sawtooth };

struct WaveChannel {
    Wave wave;
    double hertz;           // in card time
    double amplitudeVolts;  // peak, around 0 V
};

// Channels 0 to 3, slow enough that the program's five readings a second follow them.
constexpr WaveChannel waveChannels[] = {
    {Wave::Sine, 1.0, 4.0},
    {Wave::Square, 0.5, 3.0},
    {Wave::Triangle, 0.25, 4.0},
    {Wave::Sawtooth, 0.2, 4.0},
};
constexpr int32_t waveChannelCount = std::size(waveChannels);

// The card delivers each code in a signed 16-bit word: codes above 32767 appear negative.
int16_t toWord(int32_t code)
{
    return static_cast<int16_t>(static_cast<uint16_t>(code));
}

// A counter-based generator (the splitmix64 finaliser): the same inputs always give the
// same bits, with no state to carry from block to block.
uint64_t mix(uint64_t value)
{
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9u;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBu;
    return value ^ (value >> 31);
}

// The converter code of a voltage at codeCount codes, rounded and clamped to 0 .. full
// scale. Here, so that each sample's conversion is inlined into the block's loop.
inline int32_t codeFor(double volts, int32_t codeCount)
{
    // Zero volts sits at half the codes, as the program's scale expects.
    const double code = codeCount / 2.0 + volts / SimSignals::VoltSpan * codeCount;
    // Held within one code of the range first (NaN at the bottom), so the rounding only
    // meets numbers an int32_t holds; either bound rounds to a code clamped as before.
    const double top = codeCount;
    const double bounded = code > -1.0 ? (code < top ? code : top) : -1.0;
    // Half away from zero, as lround rounds, without its call on every sample: the
    // truncation is exact, and so is the fraction it leaves.
    auto whole = static_cast<int32_t>(bounded);
    const double fraction = bounded - whole;
    whole += (fraction >= 0.5) - (fraction <= -0.5);
    return std::clamp(whole, 0, codeCount - 1);
}

}  // namespace

SimSignals::SimSignals(uint8_t resolutionByte, uint32_t seed, double waveFactor)
    : codeCount_(1 << (resolutionByte >= 1 && resolutionByte <= 16 ? resolutionByte : 16)),
      seed_(seed), waveFactor_(waveFactor)
{
}

void SimSignals::produceBlock(const BlockShape& shape, uint64_t blockNumber,
                              int16_t* samples) const
{
    const int32_t channels = shape.channelCount;
    const int32_t waves = std::min(channels, waveChannelCount);
    const int32_t sequence = sequenceChannel(channels);
    // The sequence number wraps with the codes, like any other reading.
    const int16_t sequenceWord = toWord(static_cast<int32_t>(blockNumber % codeCount_));
    // Scan times run on across blocks, so a wave continues where the last block left it.
    const uint64_t firstScan = (blockNumber - 1) * static_cast<uint64_t>(shape.scansPerBlock);
    const uint64_t blockKey = noiseKey(blockNumber);  // the noise's part common to the block

    // Each steady channel's level, worked out once a block rather than at every sample.
    std::vector<double> levels(channels);
    for (int32_t channel = waves; channel < channels; ++channel) levels[channel] = steadyLevel(channel);

    uint64_t sampleIndex = 0;
    for (int32_t scan = 0; scan < shape.scansPerBlock; ++scan) {
        const double seconds =
            static_cast<double>(firstScan + scan) / static_cast<double>(shape.scansPerSecond);
        for (int32_t channel = 0; channel < channels; ++channel, ++sampleIndex) {
            int16_t word;
            if (channel < waves) {
                // The faster waves are the same waves on a clock that runs faster.
                word = toWord(codeFor(waveform(channel, seconds * waveFactor_), codeCount_));
            } else if (channel == sequence) {
                word = sequenceWord;
            } else {
                word = toWord(codeFor(levels[channel] + noise(blockKey, sampleIndex), codeCount_));
            }
            samples[sampleIndex] = word;
        }
    }
}

int32_t SimSignals::sequenceChannel(int32_t channelCount)
{
    return channelCount >= SequenceChannelFrom ? channelCount - 1 : -1;
}

int32_t SimSignals::codeOf(double volts) const { return codeFor(volts, codeCount_); }

double SimSignals::steadyLevel(int32_t channel)
{
    return channel < 50 ? channel / 10.0 : -(channel - 49) / 10.0;
}

double SimSignals::waveform(int32_t channel, double seconds)
{
    const WaveChannel& wave = waveChannels[channel];
    const double cycles = seconds * wave.hertz;
    const double phase = cycles - std::floor(cycles);  // 0 up to 1 within each period
    const double amplitude = wave.amplitudeVolts;
    switch (wave.wave) {
    case Wave::Sine:
        return amplitude * std::sin(2.0 * std::numbers::pi * phase);
    case Wave::Square:
        return phase < 0.5 ? amplitude : -amplitude;
    case Wave::Triangle:  // from the bottom up to the peak at half period, and down again
        return amplitude * (1.0 - 4.0 * std::abs(phase - 0.5));
    case Wave::Sawtooth:  // from the bottom up to the peak, then back at once
        return amplitude * (2.0 * phase - 1.0);
    }
    return 0.0;
}

double SimSignals::noise(uint64_t blockKey, uint64_t sampleIndex)
{
    const uint64_t bits = mix(blockKey ^ sampleIndex);
    // The top 53 bits: a whole number a double holds exactly, and a signed one.
    const double unit = static_cast<double>(static_cast<int64_t>(bits >> 11)) * 0x1.0p-53;  // 0 up to 1
    return (2.0 * unit - 1.0) * NoiseVolts;
}

uint64_t SimSignals::noiseKey(uint64_t blockNumber) const { return mix(seed_ ^ (blockNumber << 32)); }
