// The recording window's spectrum pane: the spectra and figures of the shown channels
// over the shown span of an opened file, read from it once its pass is done, and a line
// saying which scans they are. The window side of the program.
#pragma once

#include "ui/FftPane.h"

#include <cstdint>
#include <functional>
#include <vector>

class OpenedRecording;
class QLabel;

class RecordingFft : public FftPane {
    Q_OBJECT
public:
    // What the window shows: the file (none before one is opened), whether its pass is
    // still going (the file is then read by the pass alone), the shown channels and span.
    struct ShownSpan {
        OpenedRecording* recording = nullptr;
        bool passing = false;
        std::vector<size_t> channels;
        uint64_t firstScan = 0;
        uint64_t scans = 0;
    };

    RecordingFft(std::function<ShownSpan()> shownSpan, QWidget* parent);

    // Which scans the figures are of, or why there are none.
    QLabel* spanLine() const { return spanLine_; }

protected:
    bool takeRecord(FftRecord& record) override;

private:
    std::function<ShownSpan()> shownSpan_;
    QLabel* spanLine_;
};
