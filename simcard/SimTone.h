// The simulated card's test tone: a sine of known frequency, amplitude, noise and
// harmonics on channels 0 to 3, and channel 0 coupled into the others at a known level,
// so that converter figures measured from the card have a truth to meet. Card side.
#pragma once

#include "simcard/SimSignals.h"

#include <cstdint>
#include <optional>
#include <string_view>

struct ToneSettings {
    double hertz = 0.0;           // in card time
    double amplitudeVolts = 0.0;  // peak
    double noiseVoltsRms = 0.0;   // white Gaussian noise added to each tone channel
    std::optional<double> secondHarmonicDbc;  // below the fundamental, negative
    std::optional<double> thirdHarmonicDbc;
};

// QALSIM_TONE=FREQ:AMPLITUDE[:NOISE[:H2[:H3]]]. Nothing when the text is malformed:
// a frequency not above 0, an amplitude or noise below 0, a harmonic above 0 dBc.
std::optional<ToneSettings> parseTone(std::string_view text);
// QALSIM_CROSSTALK=DB: a level at or below 0 dB.
std::optional<double> parseCrosstalk(std::string_view text);

class SimTone {
public:
    // crosstalkDb: channel 0's signal coupled into every other channel at this level;
    // nothing for none. Without a tone, channels 0 to 3 keep the card's own waves, run
    // waveFactor times as fast.
    SimTone(SimSignals signals, uint32_t seed, double waveFactor,
            std::optional<ToneSettings> tone, std::optional<double> crosstalkDb);

    // Writes block blockNumber as SimSignals::produceBlock does, the tone in place of the
    // waves of channels 0 to 3 and the coupling on the other channels before they are
    // turned into codes, so that a coupling below one code still shows on average.
    void produceBlock(const BlockShape& shape, uint64_t blockNumber, int16_t* samples) const;

    // Channel 0 to 3's volts before noise and quantisation, at card time t seconds; a
    // tone on channel k starts k quarter periods early, so the channels are not copies.
    double toneVolts(int32_t channel, double seconds) const;

private:
    // Standard normal and uniform -1 .. 1 noise, pure functions of the seed and the
    // sample's place, so a block reads the same whenever it is taken.
    double gaussian(uint64_t blockNumber, uint64_t sampleIndex) const;
    double uniform(uint64_t blockNumber, uint64_t sampleIndex) const;

    SimSignals signals_;  // for its conversion to codes
    uint32_t seed_;
    double waveFactor_;
    std::optional<ToneSettings> tone_;
    double crosstalkGain_ = 0.0;  // in volts per volt
    double secondGain_ = 0.0;     // harmonic amplitudes relative to the fundamental's
    double thirdGain_ = 0.0;
};
