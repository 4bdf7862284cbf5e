// The scope window: a toolbar (Run/Stop, live view, time base, autoscale, cursors), the
// plot, the vertical scale of one channel at a time, the cursor readings and the table
// of readings, and a row of channel toggles, all following the main window's ticks.
#include "ui/FrmScope.h"

#include "ui/FrmMultiBuf.h"
#include "ui/ScopeChannelToggles.h"
#include "ui/ScopeExport.h"
#include "ui/ScopeOpenFile.h"
#include "ui/ScopePlot.h"
#include "ui/ScopePlotAccessible.h"
#include "ui/ScopeReadings.h"
#include "ui/ScopeRecorder.h"
#include "ui/ScopeFft.h"
#include "ui/ScopeVerticalScale.h"
#include "ui/TriggerPanel.h"
#include "waveform/TimeBase.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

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
    verticalScale_ = new ScopeVerticalScale(model_, this);
    column->addWidget(verticalScale_);
    readings_ = new ScopeReadings(model_, mainWindow.windowState(), this);
    column->addWidget(readings_);
    toggles_ = new ScopeChannelToggles(model_.shownChannels(), this);
    column->addWidget(toggles_);
    sidePanel_ = new QVBoxLayout;
    views_ = new QHBoxLayout(this);
    views_->addLayout(column, 1);
    views_->addLayout(sidePanel_);
    trigger_ = new TriggerPanel(model_, mainWindow.windowState(), this);
    sidePanel_->addWidget(trigger_);
    // Under the trigger, where it leaves the toolbar as narrow as it was.
    sidePanel_->addWidget(spectrumToggle_);
    // The display mode, then the table's choices, in the side panel so the window stays
    // narrow enough to stand beside the main one.
    auto* choices = new QGridLayout;
    choices->addWidget(displayModeCaption_, 0, 0);
    choices->addWidget(displayMode_, 0, 1);
    readings_->addChoiceTo(choices, 1);
    sidePanel_->addLayout(choices);
    sidePanel_->addStretch(1);
    setUpKeys();
    export_ = new ScopeExport(mainWindow, model_, *plot_, this);
    recorder_ = new ScopeRecorder(mainWindow, model_, this);
    toolbarEnd_->addWidget(export_);
    // A saved picture shows the cursor readings and the table under the plot.
    export_->setReadings(readings_->cursorTexts(), readings_->table());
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
    connect(plot_, &ScopePlot::lanePicked, verticalScale_, &ScopeVerticalScale::pickChannel);
    connect(plot_, &ScopePlot::laneAutoscaleRequested, this, &FrmScope::autoscaleLane);
    connect(plot_, &ScopePlot::laneMoveRequested, this, &FrmScope::moveLane);
    connect(plot_, &ScopePlot::laneStepRequested, this, [this](int places) {
        const auto channel = model_.axisChannel();
        if (!channel) return;
        if (places < 0 ? model_.moveLaneUp(*channel) : model_.moveLaneDown(*channel)) channelsChanged();
    });
    connect(verticalScale_, &ScopeVerticalScale::scaleEdited, plot_, &ScopePlot::channelsChanged);
    connect(toggles_, &ScopeChannelToggles::shownChanged, this, &FrmScope::channelsChanged);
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
        spectrum_ = new ScopeFft(model_, mainWindow_.windowState(), this);
        views_->insertWidget(1, spectrum_, 1);
        connect(this, &FrmScope::viewChanged, spectrum_, &ScopeFft::analyseShownSpan);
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
    if (model_.running() && model_.viewFirstScan() != firstBefore) readings_->frameArrived();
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
    readings_->viewChanged(plot_->shows() == ScopePlot::Shows::Waves);
    emit viewChanged();
}

void FrmScope::channelsChanged()
{
    plot_->channelsChanged();
    readings_->rowsChanged();
    verticalScale_->showScale();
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

// ---- Display mode and lanes ----

QToolButton* FrmScope::toggle(int channel) const
{
    return toggles_->toggle(channel);
}

void FrmScope::showAllChannels()
{
    toggles_->showAll();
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
    verticalScale_->showScale();
}

FrmScope::~FrmScope() = default;

// ---- Vertical scale ----

void FrmScope::setChannelScale(int channel, const VerticalScale::Scale& scale)
{
    model_.setChannelScale(channel, scale);
    channelsChanged();
}

void FrmScope::autoscale()
{
    model_.autoscale(mainWindow_.windowState());
    plot_->channelsChanged();
    verticalScale_->showScale();
}
