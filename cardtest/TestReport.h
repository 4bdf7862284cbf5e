// What the test command shows of a run: the table, the JSON and the HTML page with each
// channel's spectrum as an inline SVG plot. Plain C++, nothing of the card.
#pragma once

#include "fft/ConverterFigures.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TestRun {
    std::string source;     // "QAL4410 card record 44 10 25 16 1" or the file's name
    std::string date;       // UTC, ISO 8601
    double scansPerSecond = 0.0;
    int32_t scans = 0;
    WindowKind window = WindowKind::BlackmanHarris;
    ConverterScale scale;
    std::vector<int32_t> channels;           // card channels, in the order given
    std::vector<ChannelAnalysis> analyses;   // one per channel
    // Each channel's level at the crosstalk source's tone; empty for the source itself,
    // and for all without a source.
    std::vector<std::optional<double>> crosstalk;
    std::optional<int32_t> crosstalkSource;  // the channel with the strongest tone
};

// One row per channel, "—" where a figure does not apply, the notes after the table.
std::string tableText(const TestRun& run);
// One object: the run's settings and "channels", an array of one object per channel
// with the keys channel, fundamental_hz, amplitude_v, offset_v, snr_db, sinad_db,
// thd_db, sfdr_db, enob_bits, enob_fit_bits, noise_v_rms, noise_lsb_rms, crosstalk_db
// and note; null where a figure does not apply.
std::string jsonText(const TestRun& run);
// One self-contained page: the source, the date, the settings, the table and each
// channel's spectrum in dBFS as an SVG plot with its fundamental and harmonics marked.
std::string htmlReport(const TestRun& run);
