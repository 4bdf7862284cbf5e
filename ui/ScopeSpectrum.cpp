// The spectrum pane: the model's shown span in volts, analysed off the window's thread,
// and the figures handed to the view.
#include "ui/ScopeSpectrum.h"

#include "ui/ScopePlot.h"
#include "ui/SpectrumView.h"
#include "waveform/ScopeModel.h"
#include "waveform/SpectrumRecord.h"

#include <QVBoxLayout>

ScopeSpectrum::ScopeSpectrum(const ScopeModel& model, const DllDef::WindowState& window, QWidget* parent)
    : QWidget(parent),
      model_(model),
      window_(window),
      view_(new SpectrumView(this)),
      analyzer_(std::make_shared<std::unique_ptr<SpectrumAnalyzer>>()),
      record_(std::make_shared<SpectrumRecord>())
{
    setObjectName(QStringLiteral("spectrum"));
    pool_.setMaxThreadCount(1);
    view_->setChannelColours(&ScopePlot::channelColour);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    // Another window function: the shown span again at once, even on a held picture.
    connect(view_, &SpectrumView::windowChanged, this, &ScopeSpectrum::analyseShownSpan);
}

ScopeSpectrum::~ScopeSpectrum()
{
    // No analysis may outlive the pane it reports to.
    pool_.waitForDone();
}

void ScopeSpectrum::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    analyseShownSpan();
}

void ScopeSpectrum::analyseShownSpan()
{
    if (!isVisible()) return;
    if (busy_) {
        pending_ = true;
        return;
    }
    startAnalysis();
}

void ScopeSpectrum::startAnalysis()
{
    std::vector<int32_t> channels;
    for (int channel = 0; channel < ScopeModel::ChannelCount; ++channel) {
        if (model_.channelShown(channel)) channels.push_back(channel);
    }
    const std::optional<ConverterScale> scale = converterScaleOf(window_);
    const double rate = model_.shownRate();
    // The record of the last analysis, done with by now (one runs at a time, and its
    // task only drops its share of the record once it has handed the figures over):
    // its storage is taken again, so a tick allocates no record of its own.
    const std::shared_ptr<SpectrumRecord> record = record_;
    if (scale && rate > 0.0) {
        // A copy: the ticks go on filling the history while it is analysed.
        spectrumRecord(model_.shownHistory(), channels, model_.viewFirstScan(), model_.viewScans(), rate, *scale,
                       window_, *record);
    } else {
        record->channels.assign(channels.begin(), channels.end());
        record->volts.assign(channels.size(), {});
    }
    const WindowKind window = view_->window();
    busy_ = true;
    pending_ = false;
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

void ScopeSpectrum::analysed(std::vector<int> channels, std::vector<ChannelAnalysis> analyses,
                             WindowKind window, double scansPerSecond, ConverterScale scale)
{
    busy_ = false;
    view_->showAnalyses(channels, std::move(analyses), window, scansPerSecond, scale);
    if (pending_) {
        startAnalysis();
        return;
    }
    emit figuresShown();
}
