// An opened recording's shown span as the spectrum's record: the shown channels in volts,
// read from the file, with the converter's scale the figures are referred to. Toolkit-free,
// on the window's side of the card boundary; the recording window's spectrum and its tests
// take it.
#pragma once

#include "recording/OpenedRecording.h"
#include "waveform/FftRecord.h"

#include <cstdint>
#include <vector>

// The converter a recording is taken to come from, as qal4410-test takes a file given no
// --bits: the card's 10 V span at 16 bits. A column of codes turns into volts by it.
ConverterScale recordingScale();

// The scans of [firstScan, firstScan + scans) the file holds, of each of `channels`, in
// volts (NaN in a gap): the span's first MaxSpectrumScans at most, so that a screen of a
// long file is analysed as the live view analyses a record, from the scans the screen
// starts with. A file with no rate of its own gives its one scan a second. Throws
// RecordingError when the file fails.
void spanSpectrumRecord(OpenedRecording& recording, const std::vector<size_t>& channels, uint64_t firstScan,
                        uint64_t scans, FftRecord& record);
