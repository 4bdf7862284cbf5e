// What the simulated card's inputs carry: four waveforms, steady levels with a little
// noise, and the block sequence number, turned into converter codes. Card side.
#pragma once

#include <cstdint>

// How acquisition was started: the shape of one block and the pace of the scans.
struct BlockShape {
    int32_t channelCount = 0;    // channels in one scan, 1 to 66
    int32_t scansPerBlock = 0;   // scans in one block
    int32_t scansPerSecond = 0;  // in card time
};

class SimSignals {
public:
    // The input span the program assumes: -5 V to +5 V across the codes.
    static constexpr double VoltSpan = 10.0;
    // Half the width of the noise on the steady channels.
    static constexpr double NoiseVolts = 0.002;
    // From this many channels up, the last one carries the block sequence number;
    // with fewer, the waveforms keep every channel.
    static constexpr int32_t SequenceChannelFrom = 5;

    // resolutionByte: the card record's resolution; 1 to 16 gives that many bits,
    // anything else 16, so a card of unknown resolution still delivers words.
    // waveFactor: the waves of channels 0 to 3 run this many times their own frequency.
    SimSignals(uint8_t resolutionByte, uint32_t seed, double waveFactor = 1.0);

    // Writes the samples of block blockNumber (1 is the first after the start) to
    // samples[0 .. channelCount * scansPerBlock - 1], scan after scan, channels in order.
    void produceBlock(const BlockShape& shape, uint64_t blockNumber, int16_t* samples) const;

    // The channel that carries the block sequence number, or -1 when there is none.
    static int32_t sequenceChannel(int32_t channelCount);

    // The converter code of a voltage, rounded and clamped to 0 .. full scale.
    int32_t codeOf(double volts) const;

    // The level of channel 4 and up: a tenth of a volt per channel number, so the
    // voltage tells the channel (channel 17 sits at 1.7 V); channels 50 to 65 go
    // negative (-0.1 V to -1.6 V) to stay within the span.
    static double steadyLevel(int32_t channel);

    // The wave of channels 0 to 3 at card time t seconds.
    static double waveform(int32_t channel, double seconds);

    int32_t codeCount() const { return codeCount_; }

private:
    // Uniform noise in -NoiseVolts .. +NoiseVolts, a pure function of the seed and the
    // sample's place, so a block reads the same whenever it is taken: of the block's
    // key (noiseKey, from the seed and the block's number) and the sample's index.
    static double noise(uint64_t blockKey, uint64_t sampleIndex);
    uint64_t noiseKey(uint64_t blockNumber) const;

    int32_t codeCount_;  // 2 to the power of the resolution in bits
    uint32_t seed_;
    double waveFactor_;  // the waves' frequencies, times their own
};
