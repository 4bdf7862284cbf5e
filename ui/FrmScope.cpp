// The scope window: a toolbar (Run/Stop, live view, time base, autoscale, cursors), the
// plot, the vertical scale of one channel at a time, the cursor readings and the table
// of readings, and a row of channel toggles, all following the main window's ticks.
#include "ui/FrmScope.h"

#include "acquisition/ChannelValues.h"
#include "ui/FrmMultiBuf.h"
#include "ui/ScopeExport.h"
#include "ui/ScopeOpenFile.h"
#include "ui/ScopePlot.h"
#include "ui/ScopePlotAccessible.h"
#include "ui/ScopeRecorder.h"
#include "ui/ScopeSpectrum.h"
#include "ui/TriggerPanel.h"
#include "waveform/Cursors.h"
#include "waveform/Envelope.h"
#include "waveform/TimeBase.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <thread>
#include <utility>

namespace {

// A toggle shows its channel's colour while the channel is drawn, like the legend.
QString toggleStyle(const QColor& colour)
{
    return QStringLiteral("QToolButton { padding: 1px 2px; }"
                          "QToolButton:checked { background-color: %1; color: white;"
                          " border: 1px solid %1; }")
        .arg(colour.name());
}

// The window as assistive tools see it: a window of its own, announced by its caption,
// where a plain top-level widget would pass for a filler.
QAccessibleInterface* accessibleScopeWindow(const QString& className, QObject* object)
{
    if (!object->isWidgetType()) return nullptr;
    if (className == QLatin1String("FrmScope")) {
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    }
    // The plot is a chart, which a reader names and describes, not a filler it skips;
    // in lanes, the lanes are its parts.
    if (className == QLatin1String("ScopePlot")) return new ScopePlotAccessible(static_cast<ScopePlot*>(object));
    return nullptr;
}

QString text(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

// The measurements' titles, which the toolkit-free selection keeps in the design's words,
// listed here for the translations.
[[maybe_unused]] constexpr const char* measurementTitles[] = {
    QT_TRANSLATE_NOOP("MeasurementSelection", "平均值"),
    QT_TRANSLATE_NOOP("MeasurementSelection", "最小值"),
    QT_TRANSLATE_NOOP("MeasurementSelection", "最大值"),
    QT_TRANSLATE_NOOP("MeasurementSelection", "峰峰值"),
    QT_TRANSLATE_NOOP("MeasurementSelection", "有效值"),
    QT_TRANSLATE_NOOP("MeasurementSelection", "频率"),
    QT_TRANSLATE_NOOP("MeasurementSelection", "周期"),
    QT_TRANSLATE_NOOP("MeasurementSelection", "正占空比"),
    QT_TRANSLATE_NOOP("MeasurementSelection", "负占空比"),
    QT_TRANSLATE_NOOP("MeasurementSelection", "正脉宽"),
    QT_TRANSLATE_NOOP("MeasurementSelection", "负脉宽"),
    QT_TRANSLATE_NOOP("MeasurementSelection", "上升时间"),
    QT_TRANSLATE_NOOP("MeasurementSelection", "下降时间"),
    QT_TRANSLATE_NOOP("MeasurementSelection", "上升沿数"),
};

// A measurement's title in the window's language.
QString titleOf(MeasurementKind kind)
{
    return QCoreApplication::translate("MeasurementSelection", std::string(measurementTitle(kind)).c_str());
}

// A caption naming the control it stands before, for the eye and for assistive tools.
QLabel* captionFor(QWidget* control, const QString& caption, QWidget* parent)
{
    auto* label = new QLabel(caption, parent);
    label->setBuddy(control);
    QString name = caption;
    name.remove(QLatin1Char(':')).remove(QStringLiteral("："));
    control->setAccessibleName(name);
    return label;
}

// The table's rows are measured on up to this many threads at once: a few, so that 32
// channels' figures come in good time without taking the machine.
constexpr size_t MeasuringThreads = 4;

// The reading table's first columns; the chosen measurements follow them.
enum Column { NameColumn, AtA, AtB, FirstMeasurement };
// The statistics table's columns.
enum StatisticsColumn { StatisticsChannel, StatisticsMeasurement, StatisticsMean, StatisticsDeviation,
                        StatisticsMinimum, StatisticsMaximum, StatisticsCount, StatisticsColumns };

// A table as tall as its rows while there is room. Given less, its rows and their text
// shrink to share the height, down to the smallest that still reads, and only then does
// it scroll: no row hides behind a scroll bar while there is room to show it.
class FittedTable : public QTableWidget {
public:
    // `capped`: beyond its natural rows the table asks for a quarter of the window at
    // most, so that one of many rows (the statistics of every measurement of 32
    // channels) scrolls rather than take the plot's room.
    FittedTable(int columns, QWidget* parent, bool capped = false)
        : QTableWidget(0, columns, parent), naturalFont_(parent->font()), capped_(capped)
    {
        const QFontMetrics metrics(naturalFont_);
        naturalRow_ = metrics.height() + metrics.height() / 3;
        smallestRow_ = std::max(8, naturalRow_ * 3 / 5);
        verticalHeader()->setMinimumSectionSize(1);
        verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        verticalHeader()->setDefaultSectionSize(naturalRow_);
        horizontalHeader()->setMinimumSectionSize(1);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }

    // Its rows at their natural height while that takes at most half the window, the
    // plot keeping the rest; otherwise every row at the smallest height that reads.
    QSize sizeHint() const override
    {
        const int natural = heightFor(naturalRow_, rowCount());
        const int half = window()->height() / 2;
        const int smallest = heightFor(smallestRow_, rowCount());
        const int height = natural <= half ? natural : capped_ ? std::min(smallest, std::max(half / 2, 1)) : smallest;
        return {QTableWidget::sizeHint().width(), height};
    }
    // A small window still shows a few rows, the rest then scroll.
    QSize minimumSizeHint() const override
    {
        return {QTableWidget::minimumSizeHint().width(), heightFor(smallestRow_, std::min(rowCount(), 4))};
    }

    // The rows changed: the layout asks for the new height, and the rows fit it.
    void rowsChanged()
    {
        updateGeometry();
        fitRows();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QTableWidget::resizeEvent(event);
        fitRows();
    }

private:
    int heightFor(int rowHeight, int rows) const { return 2 * frameWidth() + (rows + 1) * rowHeight; }

    void fitRows()
    {
        const TableRowFit fit = fitTableRows(rowCount(), height() - 2 * frameWidth(), naturalRow_, smallestRow_);
        QFont shrunk = naturalFont_;
        if (fit.rowHeight < naturalRow_ && shrunk.pointSizeF() > 0) {
            shrunk.setPointSizeF(shrunk.pointSizeF() * fit.rowHeight / naturalRow_);
        }
        if (font() != shrunk) setFont(shrunk);
        verticalHeader()->setDefaultSectionSize(fit.rowHeight);
        horizontalHeader()->setFixedHeight(fit.rowHeight);
        setVerticalScrollBarPolicy(fit.scrolls ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    }

    QFont naturalFont_;
    bool capped_ = false;
    int naturalRow_ = 0;
    int smallestRow_ = 0;
};

// A measurement's cell: the readings' own texts mark a clipped run (">5.000 V"); the
// pulse figures of a clipped run are none already.
QString measurementCell(MeasurementKind kind, const std::array<std::string, 7>& readingTexts,
                        const Measurements& readings, const PulseMeasurements& pulses)
{
    const auto index = static_cast<size_t>(kind);
    if (index < readingTexts.size()) return QString::fromStdString(readingTexts[index]);
    return QString::fromStdString(columnText(measurementValue(kind, readings, pulses), kind));
}

}  // namespace

namespace {

// The card's whole span over the ten divisions at first: VoltSpan / 10 a division.
double startingVoltsPerDivision(const DllDef::WindowState& window)
{
    return window.VoltSpan > 0.0f ? window.VoltSpan / VerticalScale::Divisions : 1.0;
}

}  // namespace

FrmScope::FrmScope(FrmMultiBuf& mainWindow, QWidget* parent)
    : QWidget(parent, Qt::Window),
      mainWindow_(mainWindow),
      model_(feed_, startingVoltsPerDivision(mainWindow.windowState()))
{
    static const bool windowInstalled = [] {
        QAccessible::installFactory(accessibleScopeWindow);
        return true;
    }();
    static_cast<void>(windowInstalled);
    // One measuring at a time, in the order asked.
    measurePool_.setMaxThreadCount(1);
    measureClock_.start();
    measureDue_.setSingleShot(true);
    connect(&measureDue_, &QTimer::timeout, this, &FrmScope::measureWaiting);

    setObjectName(QStringLiteral("FrmScope"));
    setWindowTitle(tr("QAL4410波形显示"));
    setAccessibleName(windowTitle());
    // The main window keeps the keyboard focus, and only it ends the program.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_QuitOnClose, false);

    plot_ = new ScopePlot(model_, mainWindow.windowState(), this);

    // The plot and its controls in one column; beside it, a panel for more controls.
    auto* column = new QVBoxLayout;
    createToolbar(column);
    column->addWidget(plot_, 1);
    createVerticalRow(column);
    createReadouts(column);
    createToggles(column);
    sidePanel_ = new QVBoxLayout;
    views_ = new QHBoxLayout(this);
    views_->addLayout(column, 1);
    views_->addLayout(sidePanel_);
    trigger_ = new TriggerPanel(model_, mainWindow.windowState(), this);
    sidePanel_->addWidget(trigger_);
    // Under the trigger, where it leaves the toolbar as narrow as it was.
    sidePanel_->addWidget(spectrumToggle_);
    createTableChoice(sidePanel_);
    sidePanel_->addStretch(1);
    setUpKeys();
    export_ = new ScopeExport(mainWindow, model_, *plot_, this);
    recorder_ = new ScopeRecorder(mainWindow, model_, this);
    toolbarEnd_->addWidget(export_);
    connectReadingsToExport();
    toolbarEnd_->addWidget(recorder_);
    // Under the trigger: the toolbar has no room left at the window's smallest.
    openFile_ = new ScopeOpenFile(this);
    sidePanel_->insertWidget(1, openFile_);

    connect(plot_, &ScopePlot::zoomRequested, this, [this](int steps, int64_t anchor) {
        model_.zoom(steps, anchor);
        redraw();
    });
    connect(plot_, &ScopePlot::panRequested, this, [this](int64_t scans) {
        model_.pan(scans);
        redraw();
    });
    connect(plot_, &ScopePlot::endRequested, this, [this](bool newest) {
        model_.goToEnd(newest);
        redraw();
    });
    connect(plot_, &ScopePlot::cursorDragged, this, [this](int cursor, int64_t scan) {
        setCursor(cursor, scan - model_.viewZeroScan());
    });
    connect(plot_, &ScopePlot::cursorStepped, this, &FrmScope::stepCursor);
    connect(plot_, &ScopePlot::lanePicked, this, [this](int channel) { scaleChannel_->setCurrentIndex(channel); });
    connect(plot_, &ScopePlot::laneAutoscaleRequested, this, &FrmScope::autoscaleLane);
    connect(plot_, &ScopePlot::laneMoveRequested, this, &FrmScope::moveLane);
    connect(plot_, &ScopePlot::laneStepRequested, this, [this](int places) {
        const auto channel = model_.axisChannel();
        if (!channel) return;
        if (places < 0 ? model_.moveLaneUp(*channel) : model_.moveLaneDown(*channel)) channelsChanged();
    });
    connect(trigger_, &TriggerPanel::settingsChanged, this, &FrmScope::redraw);
    connect(trigger_, &TriggerPanel::rearmRequested, this, [this] {
        model_.rearm();
        redraw();
    });

    // The ring as it is now; blocks already in it are counted from the next tick on.
    ticks_.started(mainWindow.moduleState(), mainWindow.windowState());
    feed_.started(mainWindow.moduleState(), mainWindow.windowState());
    model_.sourceRestarted();
    redraw();

    connect(&mainWindow, &FrmMultiBuf::blocksTaken, this, &FrmScope::blocksTaken);
    connect(&mainWindow, &FrmMultiBuf::acquisitionStarted, this, &FrmScope::acquisitionStarted);
}

// ---- Building the window ----

void FrmScope::createToolbar(QVBoxLayout* column)
{
    runStop_ = new QPushButton(tr("停止"), this);
    runStop_->setObjectName(QStringLiteral("runStop"));
    runStop_->setToolTip(tr("定格或继续显示，采集不受影响（S 键）"));
    runStop_->setAccessibleName(tr("停止"));
    connect(runStop_, &QPushButton::clicked, this, [this] { setRunning(!model_.running()); });

    live_ = new QPushButton(tr("实时"), this);
    live_->setObjectName(QStringLiteral("live"));
    live_->setToolTip(tr("回到实时显示，最新的扫描在右边（L 键）"));
    live_->setAccessibleName(tr("实时"));
    connect(live_, &QPushButton::clicked, this, &FrmScope::showLive);

    timeBase_ = new QComboBox(this);
    timeBase_->setObjectName(QStringLiteral("timeBase"));
    for (const double seconds : TimeBase::spans()) timeBase_->addItem(text(shortQuantityText(seconds, "s")));
    timeBase_->setCurrentIndex(model_.spanStep());
    QLabel* timeBaseCaption = captionFor(timeBase_, tr("每屏:"), this);
    connect(timeBase_, &QComboBox::activated, this,
            [this](int step) { setSpan(TimeBase::spans()[step]); });

    autoscale_ = new QPushButton(tr("自动缩放"), this);
    autoscale_->setObjectName(QStringLiteral("autoscale"));
    autoscale_->setToolTip(tr("按显示的波形设定各通道的伏/格和偏移（A 键）"));
    autoscale_->setAccessibleName(tr("自动缩放"));
    connect(autoscale_, &QPushButton::clicked, this, &FrmScope::autoscale);

    cursors_ = new QPushButton(tr("光标"), this);
    cursors_->setObjectName(QStringLiteral("cursors"));
    cursors_->setCheckable(true);
    cursors_->setToolTip(tr("两条时间光标：拖动，或 Shift/Ctrl 加左右键移动（C 键）"));
    cursors_->setAccessibleName(tr("光标"));
    connect(cursors_, &QPushButton::toggled, this, &FrmScope::setCursorsShown);

    displayMode_ = new QComboBox(this);
    displayMode_->setObjectName(QStringLiteral("displayMode"));
    displayMode_->addItem(tr("叠加"));
    displayMode_->addItem(tr("分道"));
    displayMode_->setToolTip(tr("叠加：所有通道画在一个坐标上；分道：每个通道一条带，各有刻度（M 键）"));
    displayModeCaption_ = captionFor(displayMode_, tr("显示:"), this);
    connect(displayMode_, &QComboBox::activated, this, [this](int mode) {
        setDisplayMode(mode == 1 ? ScopeModel::DisplayMode::Lanes : ScopeModel::DisplayMode::Overlaid);
    });

    spectrumToggle_ = new QPushButton(tr("频谱"), this);
    spectrumToggle_->setObjectName(QStringLiteral("spectrumToggle"));
    spectrumToggle_->setCheckable(true);
    spectrumToggle_->setToolTip(tr("在时间视图旁显示频谱和各通道的转换器指标（F 键）"));
    spectrumToggle_->setAccessibleName(tr("频谱"));
    connect(spectrumToggle_, &QPushButton::toggled, this, &FrmScope::setSpectrumShown);

    for (QPushButton* button : {runStop_, live_, autoscale_, cursors_, spectrumToggle_}) {
        button->setAutoDefault(false);
    }

    auto* row = new QHBoxLayout;
    row->addWidget(runStop_);
    row->addWidget(live_);
    row->addSpacing(fontMetrics().height());
    row->addWidget(timeBaseCaption);
    row->addWidget(timeBase_);
    row->addSpacing(fontMetrics().height());
    row->addWidget(autoscale_);
    row->addWidget(cursors_);
    row->addStretch(1);
    toolbarEnd_ = new QHBoxLayout;
    row->addLayout(toolbarEnd_);
    column->addLayout(row);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("status"));
    status_->setTextFormat(Qt::PlainText);
    status_->setWordWrap(true);
    column->addWidget(status_);
}

void FrmScope::createVerticalRow(QVBoxLayout* column)
{
    scaleChannel_ = new QComboBox(this);
    scaleChannel_->setObjectName(QStringLiteral("scaleChannel"));
    for (int channel = 0; channel < ScopeModel::ChannelCount; ++channel) {
        scaleChannel_->addItem(ScopePlot::channelName(channel));
    }
    perDivision_ = new QComboBox(this);
    perDivision_->setObjectName(QStringLiteral("perDivision"));
    for (const double volts : VerticalScale::steps()) {
        perDivision_->addItem(text(shortQuantityText(volts, "V")) + tr("/格"));
    }
    offset_ = new QDoubleSpinBox(this);
    offset_->setObjectName(QStringLiteral("offset"));
    // The same decimal point in every locale, as every number the program shows.
    offset_->setLocale(QLocale::c());
    offset_->setDecimals(4);
    offset_->setRange(-10.0, 10.0);
    offset_->setSuffix(QStringLiteral(" V"));
    offset_->setToolTip(tr("屏幕中线的电压"));

    auto* row = new QHBoxLayout;
    row->addWidget(captionFor(scaleChannel_, tr("垂直刻度:"), this));
    row->addWidget(scaleChannel_);
    row->addWidget(captionFor(perDivision_, tr("伏/格:"), this));
    row->addWidget(perDivision_);
    row->addWidget(captionFor(offset_, tr("偏移:"), this));
    row->addWidget(offset_);
    row->addStretch(1);
    column->addLayout(row);

    connect(scaleChannel_, &QComboBox::currentIndexChanged, this, [this](int channel) {
        model_.setScaleChannel(channel);
        showVerticalScaleOf(channel);
        plot_->channelsChanged();
    });
    connect(perDivision_, &QComboBox::currentIndexChanged, this, &FrmScope::verticalScaleEdited);
    connect(offset_, &QDoubleSpinBox::valueChanged, this, &FrmScope::verticalScaleEdited);
    showVerticalScaleOf(0);
}

void FrmScope::createReadouts(QVBoxLayout* column)
{
    auto* row = new QHBoxLayout;
    const char* names[] = {"cursorA", "cursorB", "cursorDelta", "cursorInverse"};
    for (size_t i = 0; i < cursorTexts_.size(); ++i) {
        auto* label = new QLabel(this);
        label->setObjectName(QString::fromLatin1(names[i]));
        label->setTextFormat(Qt::PlainText);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        row->addWidget(label);
        cursorTexts_[i] = label;
    }
    row->addStretch(1);
    column->addLayout(row);

    readings_ = new FittedTable(FirstMeasurement, this);
    readings_->setObjectName(QStringLiteral("readings"));
    readings_->setAccessibleName(tr("读数"));
    readings_->setAccessibleDescription(tr("每个显示的通道在光标处的电压，以及显示跨度内的测量值"));
    statisticsTable_ = new FittedTable(StatisticsColumns, this, true);
    statisticsTable_->setObjectName(QStringLiteral("statistics"));
    statisticsTable_->setAccessibleName(tr("统计"));
    statisticsTable_->setAccessibleDescription(
        tr("每个测量自打开统计或重置以来的平均值、标准差、最小值、最大值和帧数"));
    statisticsTable_->setHorizontalHeaderLabels({tr("通道"), tr("测量"), tr("平均值"), tr("标准差"),
                                                 tr("最小值"), tr("最大值"), tr("计数")});
    for (QTableWidget* table : {readings_, statisticsTable_}) {
        table->verticalHeader()->hide();
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setSelectionMode(QAbstractItemView::NoSelection);
        table->setTabKeyNavigation(false);
        table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
        column->addWidget(table);
    }
    statisticsTable_->hide();
    rebuildReadingRows();
    updateCursorTexts();
}

void FrmScope::connectReadingsToExport()
{
    export_->setReadings({cursorTexts_.begin(), cursorTexts_.end()}, readings_);
}

void FrmScope::createToggles(QVBoxLayout* column)
{
    // Two rows of sixteen keep the window narrow enough to stand beside the main one.
    auto* toggleRows = new QGridLayout;
    toggleRows->setSpacing(2);
    toggleRows->addWidget(new QLabel(tr("显示通道:"), this), 0, 0);
    for (int channel = 0; channel < static_cast<int>(toggles_.size()); ++channel) {
        auto* toggle = new QToolButton(this);
        toggle->setObjectName(QStringLiteral("toggle_%1").arg(channel));
        toggle->setText(QString::number(channel + 1));
        toggle->setToolTip(ScopePlot::channelName(channel));
        toggle->setAccessibleName(ScopePlot::channelName(channel));
        toggle->setCheckable(true);
        // Tab reaches them too; a tool button takes no focus by default.
        toggle->setFocusPolicy(Qt::StrongFocus);
        // As wide as its column, so that the two rows line up.
        toggle->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        toggle->setChecked(model_.channelShown(channel));
        toggle->setStyleSheet(toggleStyle(ScopePlot::channelColour(channel)));
        connect(toggle, &QToolButton::toggled, this, [this, channel](bool shown) {
            model_.setChannelShown(channel, shown);
            channelsChanged();
        });
        toggleRows->addWidget(toggle, channel / 16, 1 + channel % 16);
        toggles_[channel] = toggle;
    }
    // Every channel at once, as lanes of 32 want, in one press.
    auto* all = new QPushButton(tr("全部"), this);
    all->setObjectName(QStringLiteral("showAll"));
    all->setAutoDefault(false);
    all->setToolTip(tr("显示全部32个通道（Ctrl+A）"));
    all->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    connect(all, &QPushButton::clicked, this, &FrmScope::showAllChannels);
    toggleRows->addWidget(all, 1, 0);
    toggleRows->setColumnStretch(17, 1);
    column->addLayout(toggleRows);
}

void FrmScope::setUpKeys()
{
    // Letters for the toolbar, anywhere in the window; the plot itself takes the arrows,
    // Page Up and Down, Home, End, + and -.
    const auto key = [this](Qt::Key letter, auto action) {
        auto* shortcut = new QShortcut(QKeySequence(letter), this);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    key(Qt::Key_S, [this] { setRunning(!model_.running()); });
    key(Qt::Key_L, [this] { showLive(); });
    key(Qt::Key_A, [this] { autoscale(); });
    key(Qt::Key_C, [this] { cursors_->toggle(); });
    key(Qt::Key_M, [this] {
        setDisplayMode(model_.displayMode() == ScopeModel::DisplayMode::Lanes ? ScopeModel::DisplayMode::Overlaid
                                                                              : ScopeModel::DisplayMode::Lanes);
    });
    // Shift+A fits the picked lane alone.
    auto* laneAutoscale = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_A), this);
    connect(laneAutoscale, &QShortcut::activated, this, [this] {
        if (const auto channel = model_.axisChannel()) autoscaleLane(*channel);
    });
    key(Qt::Key_F, [this] { spectrumToggle_->toggle(); });
}

// ---- The spectrum ----

void FrmScope::setSpectrumShown(bool shown)
{
    // Made on first showing: a window that never shows it plans no transform.
    if (shown && spectrum_ == nullptr) {
        spectrum_ = new ScopeSpectrum(model_, mainWindow_.windowState(), this);
        views_->insertWidget(1, spectrum_, 1);
        connect(this, &FrmScope::viewChanged, spectrum_, &ScopeSpectrum::analyseShownSpan);
    }
    if (spectrum_ != nullptr) spectrum_->setVisible(shown);
    spectrumToggle_->setChecked(shown);
}

// ---- Following the main window ----

void FrmScope::acquisitionStarted()
{
    ticks_.started(mainWindow_.moduleState(), mainWindow_.windowState());
    feed_.started(mainWindow_.moduleState(), mainWindow_.windowState());
    model_.sourceRestarted();
    redraw();
}

void FrmScope::blocksTaken()
{
    const DllDef::ModuleState& module = mainWindow_.moduleState();
    const TickBlocks blocks = ticks_.blocksTaken(module, mainWindow_.windowState());
    feed_.take(blocks, module);
    recorder_->take(blocks);
    const int64_t firstBefore = model_.viewFirstScan();
    model_.scansArrived();
    // A frame for the statistics: the screen moved on to scans it had not shown.
    newFrame_ = model_.running() && model_.viewFirstScan() != firstBefore;
    // Held, the picture holds still: only the texts say what goes on behind it.
    if (model_.running()) {
        redraw();
    } else {
        updateStatus();
    }
}

// ---- What is shown ----

double FrmScope::span() const
{
    return model_.span();
}

void FrmScope::redraw()
{
    const ScanHistory& history = model_.shownHistory();
    const DllDef::WindowState& window = mainWindow_.windowState();
    ScopePlot::Shows shows = ScopePlot::Shows::Waves;
    // Without a scale no code has a voltage: the plot draws nothing rather than guess.
    if (window.CodeSpan == 0 || !(window.VoltSpan > 0.0f)) {
        shows = ScopePlot::Shows::UnknownScale;
    } else if (history.channels() == 0 || !(model_.shownRate() > 0.0)) {
        shows = ScopePlot::Shows::NotStarted;
    } else if (history.empty()) {
        shows = ScopePlot::Shows::NoBlockYet;
    }
    plot_->setView(shows, {&history, model_.viewFirstScan(), model_.viewScans(), model_.viewZeroScan(),
                           model_.shownRate(), model_.followsNewest()});
    plot_->cursorsChanged();
    if (const auto level = trigger_->levelVolts()) {
        plot_->setTriggerMarks(ScopePlot::TriggerMarks{
            model_.showsTriggeredFrame() ? std::optional<int64_t>(model_.viewZeroScan()) : std::nullopt,
            model_.triggerSettings().channel, *level});
    } else {
        plot_->setTriggerMarks(std::nullopt);
    }
    // The controls follow the model: a zoom by the wheel moves the time base too.
    if (timeBase_->currentIndex() != model_.spanStep()) timeBase_->setCurrentIndex(model_.spanStep());
    runStop_->setText(model_.running() ? tr("停止") : tr("运行"));
    runStop_->setAccessibleName(runStop_->text());
    cursors_->setChecked(model_.cursorsShown());
    updateStatus();
    updateCursorTexts();
    updateMeasurements();
    emit viewChanged();
}

void FrmScope::channelsChanged()
{
    plot_->channelsChanged();
    rebuildReadingRows();
    showVerticalScaleOf(scaleChannel_->currentIndex());
    redraw();
}

void FrmScope::updateStatus()
{
    // The model's figures in the window's words.
    const ScopeModel::RunStatus run = model_.runStatus();
    QString line = run.running ? tr("运行") : tr("已停止：画面定格，采集照常");
    if (run.historyCapacity) {
        line += tr("；每屏 %1 超过历史所能保存的 %2").arg(text(run.span), text(*run.historyCapacity));
    } else if (run.historyHeld) {
        line += tr("；历史只有 %1，不满每屏 %2").arg(text(*run.historyHeld), text(run.span));
    }
    if (run.lostBlocks > 0) line += tr("；窗口未及读取而丢失 %1 块").arg(run.lostBlocks);
    if (status_->text() != line) status_->setText(line);
    trigger_->updateStatus();
}

// ---- Run and stop, time base ----

void FrmScope::setRunning(bool running)
{
    if (running == model_.running()) return;
    model_.setRunning(running);
    redraw();
}

void FrmScope::showLive()
{
    model_.showLive();
    redraw();
}

void FrmScope::setSpan(double seconds)
{
    model_.setSpan(seconds);
    redraw();
}

// ---- Cursors ----

void FrmScope::setCursorsShown(bool shown)
{
    if (shown == model_.cursorsShown()) {
        cursors_->setChecked(shown);
        return;
    }
    model_.setCursorsShown(shown);
    redraw();
}

void FrmScope::setCursor(int cursor, int64_t scanFromZero)
{
    model_.setCursor(cursor, scanFromZero);
    redraw();
}

void FrmScope::stepCursor(int cursor, int columns)
{
    // A column's worth of scans, and at least one: at a short span a column is a scan.
    const int width = std::max(1, plot_->plotArea().width());
    const int64_t perColumn =
        std::max<int64_t>(1, std::llround(static_cast<double>(model_.viewScans()) / width));
    model_.stepCursor(cursor, columns * perColumn);
    redraw();
}

void FrmScope::updateCursorTexts()
{
    const auto scans = model_.cursorScans();
    if (!scans) {
        for (QLabel* label : cursorTexts_) {
            label->clear();
            label->hide();
        }
        readings_->setColumnHidden(AtA, true);
        readings_->setColumnHidden(AtB, true);
        return;
    }
    readings_->setColumnHidden(AtA, false);
    readings_->setColumnHidden(AtB, false);
    const CursorPlaces places{(*scans)[0], (*scans)[1], model_.viewZeroScan(), model_.shownRate()};
    const CursorReadings readings =
        readCursors(model_.shownHistory(), places, shownChannels_, mainWindow_.windowState());
    const QString texts[] = {text(cursorTimeText('A', readings.secondsA)),
                             text(cursorTimeText('B', readings.secondsB)), text(deltaText(readings)),
                             text(inverseDeltaText(readings))};
    for (size_t i = 0; i < cursorTexts_.size(); ++i) {
        if (cursorTexts_[i]->text() != texts[i]) cursorTexts_[i]->setText(texts[i]);
        cursorTexts_[i]->show();
    }
    for (size_t row = 0; row < readings.channels.size(); ++row) {
        setCell(static_cast<int>(row), AtA, text(cursorValueText(readings.channels[row].voltsA)));
        setCell(static_cast<int>(row), AtB, text(cursorValueText(readings.channels[row].voltsB)));
    }
}

// ---- The reading table ----

void FrmScope::rebuildReadingRows()
{
    // The rows in the lanes' order, the columns as the user chose them.
    std::vector<int32_t>& shown = shownChannels_;
    shown = model_.tableRows();
    columns_ = model_.measurementSelection().columns();
    const int columns = FirstMeasurement + static_cast<int>(columns_.size());
    readings_->setColumnCount(columns);
    QStringList titles{tr("通道"), tr("光标A"), tr("光标B")};
    for (const MeasurementKind kind : columns_) titles << titleOf(kind);
    readings_->setHorizontalHeaderLabels(titles);
    readings_->setRowCount(static_cast<int>(shown.size()));
    for (size_t row = 0; row < shown.size(); ++row) {
        setCell(static_cast<int>(row), NameColumn, ScopePlot::channelName(shown[row]));
        for (int column = AtA; column < columns; ++column) setCell(static_cast<int>(row), column, QStringLiteral("—"));
    }
    static_cast<FittedTable*>(readings_)->rowsChanged();
    rebuildStatisticsRows();
}

void FrmScope::setCell(int row, int column, const QString& cellText)
{
    QTableWidgetItem* item = readings_->item(row, column);
    if (item == nullptr) {
        item = new QTableWidgetItem(cellText);
        item->setTextAlignment(column == NameColumn ? Qt::AlignLeft | Qt::AlignVCenter
                                                    : Qt::AlignRight | Qt::AlignVCenter);
        readings_->setItem(row, column, item);
    } else if (item->text() != cellText) {
        item->setText(cellText);
    }
}

void FrmScope::updateMeasurements()
{
    if (measurePace_.asked(measureNow(), model_.running())) {
        startMeasuring();
    } else if (!measurePace_.measuring()) {
        waitForMeasuringDue();
    }
}

void FrmScope::waitForMeasuringDue()
{
    measureDue_.start(std::max(0, static_cast<int>((measurePace_.measureAt() - measureNow()) * 1000.0) + 1));
}

void FrmScope::measureWaiting()
{
    if (!measurePace_.waitsToMeasure() || measurePace_.measuring()) return;
    measurePace_.measuredNow(measureNow());
    startMeasuring();
}

void FrmScope::startMeasuring()
{
    measureDue_.stop();
    const DllDef::WindowState& window = mainWindow_.windowState();
    const double rate = model_.shownRate();
    const std::array<double, 4> madeFor{static_cast<double>(window.CodeSpan),
                                        static_cast<double>(window.CodeOffset),
                                        static_cast<double>(window.VoltSpan), rate};
    if (!measurer_ || madeFor != measurerMadeFor_) {
        measurer_ = std::make_shared<const ChannelMeasurer>(window, rate);
        measurerMadeFor_ = madeFor;
    }
    // The scans the screen shows of each row's channel, copied: the measuring runs on a
    // thread of its own while the ticks go on filling the history. Into the buffers of an
    // earlier request whose figures are shown, when there is one.
    const bool waves = plot_->shows() == ScopePlot::Shows::Waves;
    const ScanHistory& history = model_.shownHistory();
    const PulseMeasurer pulseMeasurer(window.CodeSpan, rate);
    std::shared_ptr<ShownCodes> codes;
    if (spareCodes_.empty()) {
        codes = std::make_shared<ShownCodes>();
    } else {
        codes = std::move(spareCodes_.back());
        spareCodes_.pop_back();
    }
    codes->resize(shownChannels_.size());
    for (size_t row = 0; row < shownChannels_.size(); ++row) {
        std::vector<uint16_t>& copy = (*codes)[row];
        copy.clear();
        if (!waves) continue;
        const CodeRun run = history.run(shownChannels_[row], model_.viewFirstScan(), model_.viewScans());
        copy.reserve(run.size());
        copy.insert(copy.end(), run.older.begin(), run.older.end());
        copy.insert(copy.end(), run.newer.begin(), run.newer.end());
    }
    const uint64_t generation = ++measureGeneration_;
    // The statistics are kept where the frames are measured; the window's switch and 重置
    // go with the next request, and a frame is counted once, when the ticks brought it.
    const bool countFrame = std::exchange(newFrame_, false) && waves;
    const bool restart = std::exchange(statisticsRestart_, false);
    const bool on = statisticsOn_;
    measurePool_.start([this, generation, codes, measurer = measurer_, pulseMeasurer, countFrame, restart, on,
                        statistics = statisticsKept_, channels = shownChannels_] {
        if (restart) statistics->switchOn();
        if (!on) statistics->switchOff();
        auto results = std::make_shared<std::vector<RowFigures>>(codes->size());
        // The rows shared among a few threads: the measurers read and change nothing.
        const size_t workers = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, MeasuringThreads);
        {
            std::vector<std::jthread> threads;
            for (size_t worker = 0; worker < std::min(workers, codes->size()); ++worker) {
                threads.emplace_back([&, worker] {
                    for (size_t row = worker; row < codes->size(); row += workers) {
                        const CodeRun run{(*codes)[row], {}};
                        (*results)[row].readings = measurer->measure(run);
                        (*results)[row].pulses = pulseMeasurer.measure(run);
                    }
                });
            }
        }
        for (size_t row = 0; row < codes->size(); ++row) {
            RowFigures& figures = (*results)[row];
            if (!statistics->on()) continue;
            if (countFrame) statistics->addFrame(channels[row], figures.readings, figures.pulses);
            for (size_t kind = 0; kind < MeasurementKindCount; ++kind) {
                figures.statistics[kind] = statistics->of(channels[row], static_cast<MeasurementKind>(kind));
            }
        }
        // The copies go back with the figures: the measuring is done with them.
        QMetaObject::invokeMethod(
            this,
            [this, generation, results, codes] {
                const bool put = showMeasurements(generation, *results);
                // One set is measured at a time; the next request takes it again.
                if (spareCodes_.empty()) spareCodes_.push_back(codes);
                if (measurePace_.shown(measureNow())) {
                    startMeasuring();
                } else if (measurePace_.waitsToMeasure()) {
                    waitForMeasuringDue();
                }
                if (put) emit measurementsShown();
            },
            Qt::QueuedConnection);
    });
}

bool FrmScope::showMeasurements(uint64_t generation, const std::vector<RowFigures>& results)
{
    // Only the newest request's results: an older one's view is gone.
    if (generation != measureGeneration_ || results.size() != shownChannels_.size()) return false;
    for (size_t row = 0; row < results.size(); ++row) {
        const RowFigures& figures = results[row];
        const std::array<std::string, 7> readingTexts = measurementTexts(figures.readings);
        for (size_t k = 0; k < columns_.size(); ++k) {
            setCell(static_cast<int>(row), FirstMeasurement + static_cast<int>(k),
                    measurementCell(columns_[k], readingTexts, figures.readings, figures.pulses));
        }
    }
    if (statisticsOn_) showStatistics(results);
    return true;
}

void FrmScope::showStatistics(const std::vector<RowFigures>& results)
{
    const auto cell = [this](int row, int column, const QString& cellText) {
        QTableWidgetItem* item = statisticsTable_->item(row, column);
        if (item == nullptr) {
            item = new QTableWidgetItem;
            item->setTextAlignment(column <= StatisticsMeasurement ? Qt::AlignLeft | Qt::AlignVCenter
                                                                   : Qt::AlignRight | Qt::AlignVCenter);
            statisticsTable_->setItem(row, column, item);
        }
        if (item->text() != cellText) item->setText(cellText);
    };
    int row = 0;
    for (const RowFigures& figures : results) {
        for (const MeasurementKind kind : columns_) {
            const RunningStatistics& values = figures.statistics[static_cast<size_t>(kind)];
            cell(row, StatisticsMean, text(columnText(values.mean(), kind)));
            cell(row, StatisticsDeviation, text(columnText(values.standardDeviation(), kind)));
            cell(row, StatisticsMinimum, text(columnText(values.minimum(), kind)));
            cell(row, StatisticsMaximum, text(columnText(values.maximum(), kind)));
            cell(row, StatisticsCount, QString::number(values.count()));
            ++row;
        }
    }
}

void FrmScope::rebuildStatisticsRows()
{
    statisticsTable_->setRowCount(statisticsOn_ ? static_cast<int>(shownChannels_.size() * columns_.size()) : 0);
    int row = 0;
    for (const int32_t channel : statisticsOn_ ? shownChannels_ : std::vector<int32_t>{}) {
        for (const MeasurementKind kind : columns_) {
            const QString texts[] = {ScopePlot::channelName(channel), titleOf(kind),
                                     QStringLiteral("—"), QStringLiteral("—"), QStringLiteral("—"),
                                     QStringLiteral("—"), QStringLiteral("0")};
            for (int column = 0; column < StatisticsColumns; ++column) {
                auto* item = new QTableWidgetItem(texts[column]);
                item->setTextAlignment(column <= StatisticsMeasurement ? Qt::AlignLeft | Qt::AlignVCenter
                                                                       : Qt::AlignRight | Qt::AlignVCenter);
                statisticsTable_->setItem(row, column, item);
            }
            ++row;
        }
    }
    static_cast<FittedTable*>(statisticsTable_)->rowsChanged();
}

void FrmScope::createTableChoice(QVBoxLayout* panel)
{
    // Which measurements the table shows and which channels have a row: two menus of
    // check marks, so a choice is one click and reads as checked or not.
    auto* measurements = new QPushButton(tr("测量项"), this);
    measurements->setObjectName(QStringLiteral("measurementChoice"));
    measurements->setToolTip(tr("选择表格显示的测量"));
    auto* measurementMenu = new QMenu(measurements);
    for (size_t k = 0; k < MeasurementKindCount; ++k) {
        const auto kind = static_cast<MeasurementKind>(k);
        QAction* action = measurementMenu->addAction(titleOf(kind));
        action->setCheckable(true);
        action->setChecked(model_.measurementSelection().shows(kind));
        connect(action, &QAction::toggled, this, [this, kind](bool shown) { setMeasurementShown(kind, shown); });
    }
    measurements->setMenu(measurementMenu);

    auto* rows = new QPushButton(tr("表格行"), this);
    rows->setObjectName(QStringLiteral("rowChoice"));
    rows->setToolTip(tr("选择哪些显示的通道在表格中有一行"));
    auto* rowMenu = new QMenu(rows);
    for (int channel = 0; channel < ScopeModel::ChannelCount; ++channel) {
        QAction* action = rowMenu->addAction(ScopePlot::channelName(channel));
        action->setCheckable(true);
        action->setChecked(model_.measurementSelection().hasRow(channel));
        connect(action, &QAction::toggled, this, [this, channel](bool kept) { setMeasurementRow(channel, kept); });
    }
    rows->setMenu(rowMenu);

    statisticsButton_ = new QPushButton(tr("统计"), this);
    statisticsButton_->setObjectName(QStringLiteral("statisticsSwitch"));
    statisticsButton_->setCheckable(true);
    statisticsButton_->setAccessibleName(tr("统计"));
    statisticsButton_->setToolTip(tr("各测量自打开或重置以来的平均值、标准差、最小值、最大值和帧数"));
    connect(statisticsButton_, &QPushButton::toggled, this, &FrmScope::setStatisticsOn);
    resetButton_ = new QPushButton(tr("重置"), this);
    resetButton_->setObjectName(QStringLiteral("statisticsReset"));
    resetButton_->setAccessibleName(tr("重置"));
    resetButton_->setToolTip(tr("统计从下一帧重新开始"));
    resetButton_->setEnabled(false);
    connect(resetButton_, &QPushButton::clicked, this, &FrmScope::resetStatistics);
    // The display mode, then the table's choices, in the side panel so the window stays
    // narrow enough to stand beside the main one.
    auto* grid = new QGridLayout;
    grid->addWidget(displayModeCaption_, 0, 0);
    grid->addWidget(displayMode_, 0, 1);
    grid->addWidget(measurements, 1, 0);
    grid->addWidget(rows, 1, 1);
    grid->addWidget(statisticsButton_, 2, 0);
    grid->addWidget(resetButton_, 2, 1);
    for (QPushButton* button : {measurements, rows, statisticsButton_, resetButton_}) button->setAutoDefault(false);
    panel->addLayout(grid);
}

std::optional<int> FrmScope::measurementColumn(MeasurementKind kind) const
{
    const auto found = std::find(columns_.begin(), columns_.end(), kind);
    if (found == columns_.end()) return std::nullopt;
    return FirstMeasurement + static_cast<int>(found - columns_.begin());
}

void FrmScope::setMeasurementShown(MeasurementKind kind, bool shown)
{
    model_.setMeasurementShown(kind, shown);
    rebuildReadingRows();
    updateCursorTexts();
    updateMeasurements();
}

void FrmScope::setMeasurementRow(int channel, bool row)
{
    model_.setMeasurementRow(channel, row);
    rebuildReadingRows();
    updateCursorTexts();
    updateMeasurements();
}

void FrmScope::setStatisticsOn(bool on)
{
    if (on == statisticsOn_) return;
    statisticsOn_ = on;
    statisticsRestart_ = statisticsRestart_ || on;
    statisticsButton_->setChecked(on);
    resetButton_->setEnabled(on);
    statisticsTable_->setVisible(on);
    rebuildStatisticsRows();
    updateMeasurements();
}

void FrmScope::resetStatistics()
{
    statisticsRestart_ = true;
    rebuildStatisticsRows();
    updateMeasurements();
}

// ---- Display mode and lanes ----

void FrmScope::showAllChannels()
{
    // One change for all: the toggles follow the model without a redraw each.
    for (int channel = 0; channel < ScopeModel::ChannelCount; ++channel) {
        model_.setChannelShown(channel, true);
        const QSignalBlocker quiet(toggles_[channel]);
        toggles_[channel]->setChecked(true);
    }
    channelsChanged();
}

void FrmScope::setDisplayMode(ScopeModel::DisplayMode mode)
{
    model_.setDisplayMode(mode);
    displayMode_->setCurrentIndex(mode == ScopeModel::DisplayMode::Lanes ? 1 : 0);
    plot_->channelsChanged();
    redraw();
}

void FrmScope::moveLane(int channel, int index)
{
    if (model_.moveLane(channel, static_cast<size_t>(std::max(index, 0)))) channelsChanged();
}

void FrmScope::autoscaleLane(int channel)
{
    model_.autoscaleChannel(channel, mainWindow_.windowState());
    plot_->channelsChanged();
    showVerticalScaleOf(scaleChannel_->currentIndex());
}

void FrmScope::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    readings_->updateGeometry();
    statisticsTable_->updateGeometry();
}

FrmScope::~FrmScope()
{
    // No measuring may outlive the window it reports to.
    measurePool_.waitForDone();
}

// ---- Vertical scale ----

void FrmScope::setChannelScale(int channel, const VerticalScale::Scale& scale)
{
    model_.setChannelScale(channel, scale);
    channelsChanged();
}

void FrmScope::showVerticalScaleOf(int channel)
{
    const VerticalScale::Scale& scale = model_.channelScale(channel);
    editingScale_ = true;
    perDivision_->setCurrentIndex(VerticalScale::nearestStep(scale.voltsPerDivision));
    offset_->setSingleStep(scale.voltsPerDivision / 10.0);
    offset_->setValue(scale.offsetVolts);
    editingScale_ = false;
}

void FrmScope::verticalScaleEdited()
{
    if (editingScale_) return;
    const int channel = scaleChannel_->currentIndex();
    const VerticalScale::Scale scale{VerticalScale::steps()[perDivision_->currentIndex()], offset_->value()};
    offset_->setSingleStep(scale.voltsPerDivision / 10.0);
    model_.setChannelScale(channel, scale);
    plot_->channelsChanged();
}

void FrmScope::autoscale()
{
    model_.autoscale(mainWindow_.windowState());
    plot_->channelsChanged();
    showVerticalScaleOf(scaleChannel_->currentIndex());
}
