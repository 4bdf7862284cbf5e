// The spectrum pane: the window's record, analysed off the window's thread, and the
// figures handed to the view.
#include "ui/FftPane.h"

#include "ui/ScopePlot.h"
#include "ui/FftView.h"
#include "waveform/FftRecord.h"

#include <QVBoxLayout>

FftPane::FftPane(QWidget* parent)
    : QWidget(parent),
      view_(new FftView(this)),
      column_(new QVBoxLayout(this)),
      analyzer_(std::make_shared<std::unique_ptr<SpectrumAnalyzer>>()),
      record_(std::make_shared<FftRecord>())
{
    setObjectName(QStringLiteral("spectrum"));
    pool_.setMaxThreadCount(1);
    view_->setChannelColours(&ScopePlot::channelColour);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->addWidget(view_);
    // Another window function: the shown span again at once, even on a held picture.
    connect(view_, &FftView::windowChanged, this, &FftPane::analyseShownSpan);
}

FftPane::~FftPane()
{
    // No analysis may outlive the pane it reports to.
    pool_.waitForDone();
}

void FftPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    analyseShownSpan();
}

void FftPane::analyseShownSpan()
{
    if (!isVisible()) return;
    if (busy_) {
        pending_ = true;
        return;
    }
    startAnalysis();
}

void FftPane::startAnalysis()
{
    pending_ = false;
    const WindowKind window = view_->window();
    // The last analysis is done with the record: one runs at a time, and its task only
    // drops its share of the record once it has handed the figures over.
    const std::shared_ptr<FftRecord> record = record_;
    if (!takeRecord(*record)) {
        view_->showAnalyses({}, {}, window, 0.0, record->scale);
        emit figuresShown();
        return;
    }
    busy_ = true;
    pool_.start([this, record, window, analyzer = analyzer_] {
        const int scans = record->volts.empty() ? 0 : static_cast<int>(record->volts.front().size());
        std::unique_ptr<SpectrumAnalyzer>& plan = *analyzer;
        if (!plan || plan->scans() != scans || plan->window() != window) {
            plan = std::make_unique<SpectrumAnalyzer>(scans, window);
        }
        std::vector<ChannelAnalysis> analyses;
        analyses.reserve(record->volts.size());
        for (const std::vector<double>& volts : record->volts) {
            analyses.push_back(plan->analyse(volts, record->scansPerSecond, record->scale));
        }
        QMetaObject::invokeMethod(
            this,
            [this, record, window, analyses = std::move(analyses)]() mutable {
                analysed(record->channels, std::move(analyses), window, record->scansPerSecond, record->scale);
            },
            Qt::QueuedConnection);
    });
}

void FftPane::analysed(std::vector<int> channels, std::vector<ChannelAnalysis> analyses, WindowKind window,
                            double scansPerSecond, ConverterScale scale)
{
    busy_ = false;
    view_->showAnalyses(channels, std::move(analyses), window, scansPerSecond, scale);
    if (pending_) {
        startAnalysis();
        return;
    }
    emit figuresShown();
}
