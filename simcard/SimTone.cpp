// The simulated card's test tone and its coupling into the other channels.
#include "simcard/SimTone.h"

#include <charconv>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace {

// The splitmix64 finaliser, as the card's other noise: stateless, so any block can be
// made again from its number.
uint64_t mix(uint64_t value)
{
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9u;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBu;
    return value ^ (value >> 31);
}

// 0 (excluded) up to 1, from the top 53 bits.
double unitOf(uint64_t bits)
{
    return (static_cast<double>(bits >> 11) + 0.5) * 0x1.0p-53;
}

int16_t toWord(int32_t code)
{
    return static_cast<int16_t>(static_cast<uint16_t>(code));
}

bool parseNumber(std::string_view text, double& value)
{
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && stop == end && std::isfinite(value);
}

double gainOf(const std::optional<double>& dbc)
{
    return dbc ? std::pow(10.0, *dbc / 20.0) : 0.0;
}

}  // namespace

std::optional<ToneSettings> parseTone(std::string_view text)
{
    std::vector<double> fields;
    for (size_t from = 0;;) {
        const size_t colon = text.find(':', from);
        double value = 0.0;
        if (!parseNumber(text.substr(from, colon - from), value)) return std::nullopt;
        fields.push_back(value);
        if (colon == std::string_view::npos) break;
        from = colon + 1;
    }
    if (fields.size() < 2 || fields.size() > 5) return std::nullopt;
    ToneSettings tone;
    tone.hertz = fields[0];
    tone.amplitudeVolts = fields[1];
    if (fields.size() > 2) tone.noiseVoltsRms = fields[2];
    if (fields.size() > 3) tone.secondHarmonicDbc = fields[3];
    if (fields.size() > 4) tone.thirdHarmonicDbc = fields[4];
    if (tone.hertz <= 0.0 || tone.amplitudeVolts < 0.0 || tone.noiseVoltsRms < 0.0) {
        return std::nullopt;
    }
    if (tone.secondHarmonicDbc.value_or(0.0) > 0.0 || tone.thirdHarmonicDbc.value_or(0.0) > 0.0) {
        return std::nullopt;
    }
    return tone;
}

std::optional<double> parseCrosstalk(std::string_view text)
{
    double value = 0.0;
    if (!parseNumber(text, value) || value > 0.0) return std::nullopt;
    return value;
}

SimTone::SimTone(SimSignals signals, uint32_t seed, double waveFactor,
                 std::optional<ToneSettings> tone, std::optional<double> crosstalkDb)
    : signals_(std::move(signals)), seed_(seed), waveFactor_(waveFactor), tone_(tone),
      crosstalkGain_(gainOf(crosstalkDb))
{
    if (tone_) {
        secondGain_ = gainOf(tone_->secondHarmonicDbc);
        thirdGain_ = gainOf(tone_->thirdHarmonicDbc);
    }
}

double SimTone::toneVolts(int32_t channel, double seconds) const
{
    if (!tone_) return SimSignals::waveform(channel, seconds * waveFactor_);
    // The phase within one period first, so that a long run keeps the phase exact.
    const double cycles = seconds * tone_->hertz + channel * 0.25;
    const double phase = 2.0 * std::numbers::pi * (cycles - std::floor(cycles));
    return tone_->amplitudeVolts * (std::sin(phase) + secondGain_ * std::sin(2.0 * phase) +
                                    thirdGain_ * std::sin(3.0 * phase));
}

void SimTone::produceBlock(const BlockShape& shape, uint64_t blockNumber,
                           int16_t* samples) const
{
    const int32_t channels = shape.channelCount;
    const int32_t sequence = SimSignals::sequenceChannel(channels);
    const int16_t sequenceWord =
        toWord(static_cast<int32_t>(blockNumber % signals_.codeCount()));
    const uint64_t firstScan = (blockNumber - 1) * static_cast<uint64_t>(shape.scansPerBlock);
    const double noiseRms = tone_ ? tone_->noiseVoltsRms : 0.0;

    uint64_t sampleIndex = 0;
    for (int32_t scan = 0; scan < shape.scansPerBlock; ++scan) {
        const double seconds =
            static_cast<double>(firstScan + scan) / static_cast<double>(shape.scansPerSecond);
        const double coupled = crosstalkGain_ * toneVolts(0, seconds);
        for (int32_t channel = 0; channel < channels; ++channel, ++sampleIndex) {
            if (channel == sequence) {
                samples[sampleIndex] = sequenceWord;
                continue;
            }
            double volts;
            if (channel < 4) {
                volts = toneVolts(channel, seconds) +
                        noiseRms * gaussian(blockNumber, sampleIndex);
            } else {
                volts = SimSignals::steadyLevel(channel) +
                        SimSignals::NoiseVolts * uniform(blockNumber, sampleIndex);
            }
            if (channel != 0) volts += coupled;
            samples[sampleIndex] = toWord(signals_.codeOf(volts));
        }
    }
}

double SimTone::uniform(uint64_t blockNumber, uint64_t sampleIndex) const
{
    return 2.0 * unitOf(mix(mix(seed_ ^ (blockNumber << 32)) ^ sampleIndex)) - 1.0;
}

double SimTone::gaussian(uint64_t blockNumber, uint64_t sampleIndex) const
{
    // Box-Muller on two independent draws of the sample's place.
    const uint64_t first = mix(mix(seed_ ^ (blockNumber << 32) ^ 0x746F6E65u) ^ sampleIndex);
    const double radius = std::sqrt(-2.0 * std::log(unitOf(first)));
    return radius * std::cos(2.0 * std::numbers::pi * unitOf(mix(first)));
}
