// The waveform window's spectrum pane: the shown span of the scope's history, live on
// every redraw and on a held picture alike, taken from the model on the window's thread.
// Live and held alike, the four-parameter sine fit gives the frequency, amplitude and
// offset: with it, 4 channels of 65 536 scans take some 1.2 % of a tick's 200 ms (its
// budget is 2 %, bench/FftBench's WindowSpectrumTick).
// The window side of the program; it only reads the model.
#pragma once

#include "driver/DllDef.h"
#include "ui/FftPane.h"

class ScopeModel;

class ScopeFft : public FftPane {
    Q_OBJECT
public:
    ScopeFft(const ScopeModel& model, const DllDef::WindowState& window, QWidget* parent);

protected:
    bool takeRecord(FftRecord& record) override;

private:
    const ScopeModel& model_;
    const DllDef::WindowState& window_;
};
