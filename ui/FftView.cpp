// The spectrum view: controls, a plot that draws the averaged spectra with their
// markers, and the figures' table.
#include "ui/FftView.h"

#include "common/NumberText.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr WindowKind windowKinds[] = {WindowKind::BlackmanHarris, WindowKind::Hann,
                                      WindowKind::FlatTop, WindowKind::Rectangular};
constexpr double floorDb = -180.0;
const QColor channelColours[] = {QColor(0x1f, 0x5f, 0xa8), QColor(0xc0, 0x39, 0x2b),
                                 QColor(0x27, 0xae, 0x60), QColor(0x8e, 0x44, 0xad)};

// Headings and units are source texts of FftView's translations; the figures'
// abbreviations and the units of SI stand as they are in every language.
struct FigureColumn {
    const char* heading;  // also the name read before the number
    const char* unit;
    int decimals;
    std::optional<double> ChannelFigures::*figure;
};

constexpr FigureColumn figureColumns[] = {
    {QT_TRANSLATE_NOOP("FftView", "频率"), "Hz", 3, &ChannelFigures::fundamentalHertz},
    {QT_TRANSLATE_NOOP("FftView", "幅值"), "V", 4, &ChannelFigures::amplitudeVolts},
    {QT_TRANSLATE_NOOP("FftView", "偏移"), "V", 4, &ChannelFigures::offsetVolts},
    {"SNR", "dB", 2, &ChannelFigures::snrDb},
    {"SINAD", "dB", 2, &ChannelFigures::sinadDb},
    {"THD", "dBc", 2, &ChannelFigures::thdDb},
    {"SFDR", "dBc", 2, &ChannelFigures::sfdrDb},
    {"ENOB", QT_TRANSLATE_NOOP("FftView", "位"), 3, &ChannelFigures::enobBits},
    {QT_TRANSLATE_NOOP("FftView", "噪声"), "LSB RMS", 3, &ChannelFigures::noiseLsbRms},
};

// The plot is a chart, as the waveform window's is, which a reader names, not a filler
// it skips.
QAccessibleInterface* accessiblePlot(const QString& className, QObject* object)
{
    if (className == QLatin1String("QWidget") && object->objectName() == QLatin1String("spectrumPlot")) {
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Chart);
    }
    return nullptr;
}

}  // namespace

// Draws the averaged spectra, a colour per channel, the peak and harmonic markers of
// the latest record; computes nothing.
class FftView::Plot : public QWidget {
public:
    explicit Plot(FftView& view) : QWidget(&view), view_(view)
    {
        // Before its name is set, which makes assistive tools ask for its interface.
        static const bool chartInstalled = [] {
            QAccessible::installFactory(accessiblePlot);
            return true;
        }();
        static_cast<void>(chartInstalled);
        setMinimumSize(400, 200);
        setObjectName(QStringLiteral("spectrumPlot"));
        setAccessibleName(FftView::tr("频谱"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        const double top = view_.unit_ == Unit::Dbfs ? 0.0 : view_.levelOf(view_.scale_.fullScalePower());
        auto y = [&](double level) {
            return (top - std::clamp(level, top + floorDb, top)) / -floorDb * height();
        };
        const QString unit = view_.unit_ == Unit::Dbfs ? QStringLiteral("dBFS") : QStringLiteral("dBV");
        for (int db = 0; db >= floorDb; db -= 20) {
            const int at = int(y(top + db));
            painter.setPen(QColor(0xdd, 0xdd, 0xdd));
            painter.drawLine(0, at, width(), at);
            painter.setPen(Qt::darkGray);
            painter.drawText(QPointF(width() - 70, at + 12), QStringLiteral("%1 %2").arg(std::lround(top + db)).arg(unit));
        }
        for (size_t row = 0; row < view_.analyses_.size(); ++row) {
            const std::vector<double> levels = view_.shownLevels(row);
            if (levels.size() < 2) continue;
            auto x = [&](double bin) { return bin / double(levels.size() - 1) * width(); };
            QPainterPath path;
            // One point per column: the largest bin in it, so a tone keeps its peak.
            for (int column = 0; column < width(); ++column) {
                const size_t first = levels.size() * column / width();
                const size_t last = std::max(first + 1, levels.size() * (column + 1) / width());
                double largest = floorDb + top;
                for (size_t k = first; k < std::min(last, levels.size()); ++k) largest = std::max(largest, levels[k]);
                column == 0 ? path.moveTo(column, y(largest)) : path.lineTo(column, y(largest));
            }
            const QColor colour = view_.colourOf_ ? view_.colourOf_(view_.channels_[row])
                                                  : channelColours[row % std::size(channelColours)];
            painter.setPen(colour);
            painter.drawPath(path);
            const ChannelSpectrum& spectrum = view_.analyses_[row].spectrum;
            auto marker = [&](int bin, const QString& label) {
                if (bin < 0 || size_t(bin) >= levels.size()) return;
                const QPointF at(x(bin), y(levels[size_t(bin)]));
                painter.drawEllipse(at, 4, 4);
                // Below the marker where there is no room above it.
                painter.drawText(at + QPointF(5, at.y() < 16 ? 14 : -5), label);
            };
            marker(spectrum.fundamentalBin, FftView::tr("峰"));
            if (spectrum.fundamentalBin >= 0) {
                for (int h = 0; h < 4; ++h) marker(spectrum.harmonicBins[h], QString::number(h + 2));
            }
        }
    }

private:
    FftView& view_;
};

FftView::FftView(QWidget* parent)
    : QWidget(parent), windowChoice_(new QComboBox(this)), unitChoice_(new QComboBox(this)),
      averagingChoice_(new QSpinBox(this)), plot_(new Plot(*this)), table_(new QTableWidget(this))
{
    setAccessibleName(tr("频谱"));
    for (WindowKind kind : windowKinds) {
        windowChoice_->addItem(QString::fromUtf8(windowName(kind).data(), int(windowName(kind).size())));
    }
    windowChoice_->setAccessibleName(tr("窗函数"));
    unitChoice_->addItems({QStringLiteral("dBFS"), QStringLiteral("dBV")});
    unitChoice_->setAccessibleName(tr("单位"));
    averagingChoice_->setRange(1, 64);
    averagingChoice_->setAccessibleName(tr("平均次数"));
    table_->setAccessibleName(tr("指标"));
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The first column names the channel.
    table_->verticalHeader()->hide();

    auto* controls = new QHBoxLayout;
    auto caption = [this](const QString& text, QWidget* buddy) {
        auto* label = new QLabel(text, this);
        label->setBuddy(buddy);
        return label;
    };
    controls->addWidget(caption(tr("窗函数(&W):"), windowChoice_));
    controls->addWidget(windowChoice_);
    controls->addWidget(caption(tr("单位(&U):"), unitChoice_));
    controls->addWidget(unitChoice_);
    controls->addWidget(caption(tr("平均(&N):"), averagingChoice_));
    controls->addWidget(averagingChoice_);
    controls->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(plot_, 1);
    layout->addWidget(table_);

    connect(windowChoice_, &QComboBox::currentIndexChanged, this,
            [this](int index) { setWindow(windowKinds[std::clamp(index, 0, 3)]); });
    connect(unitChoice_, &QComboBox::currentIndexChanged, this,
            [this](int index) { setUnit(index == 1 ? Unit::Dbv : Unit::Dbfs); });
    connect(averagingChoice_, &QSpinBox::valueChanged, this, [this](int records) { setAveraging(records); });
}

FftView::~FftView() = default;

void FftView::setRecord(const std::vector<int>& channels,
                             const std::vector<std::vector<double>>& volts, double scansPerSecond,
                             const ConverterScale& scale)
{
    const int scans = volts.empty() ? 0 : static_cast<int>(volts[0].size());
    if (!analyzer_ || analyzer_->scans() != scans || analyzer_->window() != window_) {
        analyzer_ = std::make_unique<SpectrumAnalyzer>(scans, window_);
    }
    std::vector<ChannelAnalysis> analyses;
    for (const std::vector<double>& channel : volts) {
        analyses.push_back(analyzer_->analyse(channel, scansPerSecond, scale));
    }
    showAnalyses(channels, std::move(analyses), window_, scansPerSecond, scale);
}

bool FftView::showAnalyses(const std::vector<int>& channels, std::vector<ChannelAnalysis> analyses,
                                WindowKind window, double scansPerSecond, const ConverterScale& scale)
{
    // Worked out under a window since left: not this view's spectra.
    if (window != window_) return false;
    const size_t bins = analyses.empty() ? 0 : analyses.front().spectrum.power.size();
    if (channels != channels_ || scansPerSecond != scansPerSecond_ || bins != bins_) {
        averages_.assign(channels.size(), FftAverage{});
        for (FftAverage& average : averages_) average.setDepth(averaging());
    }
    channels_ = channels;
    scansPerSecond_ = scansPerSecond;
    scale_ = scale;
    bins_ = bins;
    analyses_ = std::move(analyses);
    for (size_t i = 0; i < analyses_.size() && i < averages_.size(); ++i) {
        if (!analyses_[i].spectrum.power.empty()) averages_[i].add(analyses_[i].spectrum.power);
    }
    fillTable();
    plot_->update();
    emit shown();
    return true;
}

void FftView::setWindow(WindowKind window)
{
    if (window == window_) return;
    window_ = window;
    windowChoice_->setCurrentIndex(int(std::find(std::begin(windowKinds), std::end(windowKinds), window) -
                                       std::begin(windowKinds)));
    // Spectra under another window are not averaged with these: the next record starts afresh.
    analyzer_.reset();
    averages_.clear();
    bins_ = 0;
    emit windowChanged(window);
}

int FftView::averaging() const { return averagingChoice_->value(); }

void FftView::setAveraging(int records)
{
    averagingChoice_->setValue(records);
    for (FftAverage& average : averages_) {
        if (average.depth() != averagingChoice_->value()) average.setDepth(averagingChoice_->value());
    }
}

void FftView::setUnit(Unit unit)
{
    unit_ = unit;
    unitChoice_->setCurrentIndex(unit == Unit::Dbv ? 1 : 0);
    plot_->update();
}

double FftView::levelOf(double power) const
{
    if (power <= 0.0) return -1000.0;
    // dBV: against 1 V RMS, a power of 1 V^2.
    return unit_ == Unit::Dbfs ? toDbfs(power, scale_) : 10.0 * std::log10(power);
}

std::vector<double> FftView::shownLevels(size_t row) const
{
    std::vector<double> levels;
    if (row >= averages_.size()) return levels;
    for (double power : averages_[row].mean()) levels.push_back(levelOf(power));
    return levels;
}

QString FftView::leftOutText(const ChannelFigures& figures)
{
    switch (figures.leftOut) {
    case FiguresLeftOut::None:
        break;
    case FiguresLeftOut::TooShort:
        return tr("记录太短：%1 次扫描，至少需要 %2 次，无指标").arg(figures.count).arg(figures.wanted);
    case FiguresLeftOut::Gaps:
        return tr("记录有间隙，缺少 %1 个样本，无指标").arg(figures.count);
    case FiguresLeftOut::Clipped:
        return tr("削波：%1 个样本在量程两端，无指标").arg(figures.count);
    case FiguresLeftOut::NoTone:
        return tr("无单音：只有噪声和偏移");
    case FiguresLeftOut::FitUnsettled:
        return tr("正弦拟合未收敛");
    }
    return QString::fromStdString(figures.note);
}

void FftView::fillTable()
{
    const int crosstalkColumn = int(std::size(figureColumns)) + 1;
    table_->setColumnCount(crosstalkColumn + 1);
    table_->setRowCount(int(channels_.size()));
    QStringList headings{tr("通道")};
    for (const FigureColumn& column : figureColumns) {
        headings << QStringLiteral("%1 (%2)").arg(tr(column.heading), tr(column.unit));
    }
    headings << QStringLiteral("%1 (dB)").arg(tr("串扰"));
    table_->setHorizontalHeaderLabels(headings);
    const Crosstalk crosstalk = crosstalkOf(analyses_, window_);
    for (size_t row = 0; row < channels_.size(); ++row) {
        const QString channel = nameOf(channels_[row]);
        table_->setItem(int(row), 0, new QTableWidgetItem(channel));
        const ChannelFigures& figures = analyses_[row].figures;
        for (size_t c = 0; c < std::size(figureColumns); ++c) {
            const FigureColumn& column = figureColumns[c];
            table_->setItem(int(row), int(c + 1),
                            figureItem(channel, tr(column.heading), figures.*column.figure, column.decimals,
                                       tr(column.unit), leftOutText(figures)));
        }
        table_->setItem(int(row), crosstalkColumn,
                        figureItem(channel, tr("串扰"), crosstalk.levelsDb[row], 1, QStringLiteral("dB"),
                                   crosstalkLeftOutText(crosstalk, row)));
    }
    table_->resizeColumnsToContents();
}

QString FftView::crosstalkLeftOutText(const Crosstalk& crosstalk, size_t row) const
{
    if (!crosstalk.source) return tr("没有通道有单音");
    if (row == *crosstalk.source) return tr("本通道是串扰的来源");
    const ChannelFigures& figures = analyses_[row].figures;
    if (figures.leftOut != FiguresLeftOut::None && figures.leftOut != FiguresLeftOut::NoTone &&
        figures.leftOut != FiguresLeftOut::FitUnsettled) {
        return leftOutText(figures);
    }
    return tr("本通道在%1的频率上有自己的单音").arg(nameOf(channels_[*crosstalk.source]));
}

QString FftView::nameOf(int channel) const
{
    return nameOf_ ? nameOf_(channel) : tr("通道%1").arg(channel + 1);
}

QTableWidgetItem* FftView::figureItem(const QString& channel, const QString& heading,
                                           const std::optional<double>& value, int decimals,
                                           const QString& unit, const QString& leftOut)
{
    const QString number = value ? QString::fromStdString(NumberText::fixedText(*value, decimals))
                                 : QStringLiteral("—");
    auto* item = new QTableWidgetItem(number);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Read out as the figure, the number and its unit, or why there is none.
    item->setData(Qt::AccessibleTextRole, value ? QStringLiteral("%1 %2 %3 %4").arg(channel, heading, number, unit)
                                                : tr("%1 %2 无: %3").arg(channel, heading, leftOut));
    return item;
}
