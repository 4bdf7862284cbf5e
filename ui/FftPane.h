// A window's spectrum pane: a FftView fed the record of what its window shows,
// taken on the window's thread and analysed on a thread of its own, so that the window
// never waits. A request that comes while a record is being analysed waits for it, and
// only the newest is analysed next. Each window says what its record is: the waveform
// window's history (ScopeFft), an opened recording (RecordingFft). The window
// side of the program.
#pragma once

#include "fft/ConverterFigures.h"

#include <QThreadPool>
#include <QWidget>

#include <memory>

class QVBoxLayout;
class FftView;
struct FftRecord;

class FftPane : public QWidget {
    Q_OBJECT
public:
    explicit FftPane(QWidget* parent);
    ~FftPane() override;

    FftView* view() const { return view_; }

    // What the window shows, analysed again; nothing while hidden.
    void analyseShownSpan();
    // True from a request until its figures are shown.
    bool analysing() const { return busy_ || pending_; }

signals:
    // The view shows the figures of the record last asked for (or, when there was none
    // to take, shows none).
    void figuresShown();

protected:
    // The record to analyse now, into `record`, whose storage is the last one's: the
    // pane analyses one record at a time, and its task is done with it by now. False
    // when there is none to take; the view then shows no figures.
    virtual bool takeRecord(FftRecord& record) = 0;
    void showEvent(QShowEvent* event) override;
    // The pane's column, the view in it, for a window's lines above or below it.
    QVBoxLayout* column() const { return column_; }

private:
    void startAnalysis();
    void analysed(std::vector<int> channels, std::vector<ChannelAnalysis> analyses, WindowKind window,
                  double scansPerSecond, ConverterScale scale);

    FftView* view_;
    QVBoxLayout* column_;
    // Touched only by the analysing thread, one task at a time: the plan is kept while
    // the record's length and the window stay.
    std::shared_ptr<std::unique_ptr<SpectrumAnalyzer>> analyzer_;
    std::shared_ptr<FftRecord> record_;  // taken again for each analysis
    QThreadPool pool_;
    bool busy_ = false;     // a record is being analysed
    bool pending_ = false;  // a newer one is waiting for it
};
