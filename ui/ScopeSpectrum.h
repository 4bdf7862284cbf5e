// The waveform window's spectrum pane: a SpectrumView fed the shown span of the scope's
// history, live on every redraw and on a held picture alike. The record is taken from the
// model on the window's thread and analysed on a thread of its own; a redraw that comes
// while one is being analysed waits for it, and only the newest is analysed next. Live
// and held alike, the four-parameter sine fit gives the frequency, amplitude and offset:
// with it, 4 channels of 65 536 scans take some 1.2 % of a tick's 200 ms (its budget is
// 2 %, bench/SpectrumBench's WindowSpectrumTick).
// The window side of the program; it only reads the model.
#pragma once

#include "driver/DllDef.h"
#include "spectrum/ConverterFigures.h"

#include <QThreadPool>
#include <QWidget>

#include <memory>

class ScopeModel;
struct SpectrumRecord;
class SpectrumView;

class ScopeSpectrum : public QWidget {
    Q_OBJECT
public:
    ScopeSpectrum(const ScopeModel& model, const DllDef::WindowState& window, QWidget* parent);
    ~ScopeSpectrum() override;

    SpectrumView* view() const { return view_; }

    // The model's shown span of every shown channel, analysed again; nothing while hidden.
    void analyseShownSpan();
    // True from a request until its figures are shown.
    bool analysing() const { return busy_ || pending_; }

signals:
    // The view shows the figures of the span last asked for.
    void figuresShown();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void startAnalysis();
    void analysed(std::vector<int> channels, std::vector<ChannelAnalysis> analyses, WindowKind window,
                  double scansPerSecond, ConverterScale scale);

    const ScopeModel& model_;
    const DllDef::WindowState& window_;
    SpectrumView* view_;
    // Touched only by the analysing thread, one task at a time: the plan is kept while
    // the record's length and the window stay.
    std::shared_ptr<std::unique_ptr<SpectrumAnalyzer>> analyzer_;
    std::shared_ptr<SpectrumRecord> record_;  // the shown span, taken again for each analysis
    QThreadPool pool_;
    bool busy_ = false;     // a record is being analysed
    bool pending_ = false;  // a newer span is waiting for it
};
