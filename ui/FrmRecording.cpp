// The recording window: controls laid out and connected to the view, the pass on a thread
// of its own, the picture read from the recording for every change of the view.
#include "ui/FrmRecording.h"

#include "common/ShutdownSignals.h"
#include "recording/SpanExport.h"
#include "ui/MeasurementChoice.h"
#include "ui/RecordingPlot.h"
#include "ui/RecordingFft.h"
#include "ui/ScopeChannelToggles.h"
#include "ui/ScopePlot.h"
#include "ui/FftView.h"
#include "waveform/Cursors.h"
#include "waveform/TimeBase.h"
#include "waveform/VerticalScale.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QProgressDialog>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

// The measurements read every scan of the screen: up to this many, beyond it only the
// lowest and highest value, which the summary gives at once.
constexpr uint64_t MostMeasuredScans = 131'072;
// The pass's news reaches the window at most this often, so it draws without falling behind.
constexpr auto ProgressEvery = std::chrono::milliseconds(100);

// The table's first columns, the cursors' as on the live view; the chosen measurements
// follow them.
enum Column { Name, Unit, AtA, AtB, FirstMeasurement };

}  // namespace

FrmRecording::FrmRecording(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(tr("录制文件"));
    createControls();
    setUpKeys();
    connect(&measuring_, &SpanMeasuring::measured, this, [this](const std::vector<SpanReading>& readings) {
        spanReadings_ = readings;
        showReadings(true);
    });
    plot_->setMessage(tr("打开一个录制文件（CSV 或 sigrok 会话）以查看其波形。"));
    fileChanged();
}

FrmRecording::~FrmRecording()
{
    measuring_.forget();
    stopPass();
}

void FrmRecording::createControls()
{
    auto* column = new QVBoxLayout(this);
    auto* toolbar = new QHBoxLayout;
    open_ = new QPushButton(tr("打开…"), this);
    open_->setToolTip(tr("打开录制文件 (Ctrl+O)"));
    toolbar->addWidget(open_);
    toolbar->addWidget(new QLabel(tr("时基"), this));
    timeBase_ = new QComboBox(this);
    timeBase_->setAccessibleName(tr("每屏时间"));
    toolbar->addWidget(timeBase_);
    autoscale_ = new QPushButton(tr("自动缩放"), this);
    toolbar->addWidget(autoscale_);
    cursors_ = new QPushButton(tr("光标"), this);
    cursors_->setCheckable(true);
    cursors_->setToolTip(tr("两条时间光标：拖动，或 Shift/Ctrl 加左右键移动（C 键）"));
    cursors_->setAccessibleName(tr("光标"));
    toolbar->addWidget(cursors_);
    spectrumToggle_ = new QPushButton(tr("频谱"), this);
    spectrumToggle_->setCheckable(true);
    spectrumToggle_->setToolTip(tr("在波形下显示屏幕上各通道的频谱和转换器指标（F 键）"));
    toolbar->addWidget(spectrumToggle_);
    toolbar->addSpacing(12);
    toolbar->addWidget(new QLabel(tr("查找边沿"), this));
    edgeSource_ = new QComboBox(this);
    edgeSource_->setAccessibleName(tr("边沿的通道"));
    toolbar->addWidget(edgeSource_);
    edgeSlope_ = new QComboBox(this);
    edgeSlope_->setAccessibleName(tr("边沿的斜率"));
    edgeSlope_->addItem(tr("上升"), static_cast<int>(Slope::Rising));
    edgeSlope_->addItem(tr("下降"), static_cast<int>(Slope::Falling));
    edgeSlope_->addItem(tr("双沿"), static_cast<int>(Slope::Either));
    toolbar->addWidget(edgeSlope_);
    edgeLevel_ = new QDoubleSpinBox(this);
    edgeLevel_->setAccessibleName(tr("边沿的电平"));
    edgeLevel_->setRange(-1e9, 1e9);
    edgeLevel_->setDecimals(4);
    toolbar->addWidget(edgeLevel_);
    previousEdge_ = new QPushButton(tr("◀ 上一个"), this);
    nextEdge_ = new QPushButton(tr("下一个 ▶"), this);
    toolbar->addWidget(previousEdge_);
    toolbar->addWidget(nextEdge_);
    toolbar->addStretch(1);
    export_ = new QPushButton(tr("导出…"), this);
    export_->setObjectName(QStringLiteral("export"));
    export_->setAccessibleName(tr("导出"));
    export_->setToolTip(tr("把图保存为 PNG，或把显示跨度内显示的通道保存为 CSV 或 sigrok 会话（E 键）"));
    toolbar->addWidget(export_);
    column->addLayout(toolbar);

    toggleRow_ = new QHBoxLayout;
    toggleRow_->addStretch(1);
    column->addLayout(toggleRow_);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    auto* plotColumn = new QWidget(splitter);
    auto* plotLayout = new QVBoxLayout(plotColumn);
    plotLayout->setContentsMargins(0, 0, 0, 0);
    plot_ = new RecordingPlot(plotColumn);
    plotLayout->addWidget(plot_, 1);
    scroll_ = new QScrollBar(Qt::Horizontal, plotColumn);
    scroll_->setAccessibleName(tr("屏幕在文件中的位置"));
    plotLayout->addWidget(scroll_);
    // Under the plot, as on the live view; only while the cursors are shown.
    cursorLine_ = new QLabel(plotColumn);
    cursorLine_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    cursorLine_->hide();
    plotLayout->addWidget(cursorLine_);
    splitter->addWidget(plotColumn);

    auto* lower = new QWidget(splitter);
    auto* lowerLayout = new QHBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    auto* tableColumn = new QVBoxLayout;
    auto* measurements = measurementChoiceButton(
        lower, selection_, [this](MeasurementKind kind, bool shown) { setMeasurementShown(kind, shown); });
    tableColumn->addWidget(measurements, 0, Qt::AlignLeft);
    readings_ = new QTableWidget(0, FirstMeasurement, lower);
    readings_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    readings_->verticalHeader()->hide();
    readings_->setAccessibleName(tr("屏幕上的测量"));
    tableColumn->addWidget(readings_, 1);
    lowerLayout->addLayout(tableColumn, 3);
    updateReadingColumns();
    gaps_ = new QListWidget(lower);
    gaps_->setAccessibleName(tr("丢失的片段"));
    gaps_->setToolTip(tr("丢失的片段：选中一个即跳到它"));
    lowerLayout->addWidget(gaps_, 1);
    splitter->addWidget(lower);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    // The file is read on the window's thread, and by the pass alone while it runs.
    spectrum_ = new RecordingFft([this] {
        RecordingFft::ShownSpan span;
        span.recording = recording_.get();
        span.passing = passing_;
        if (!view_) return span;
        span.channels = shown_.list();
        span.firstScan = view_->firstScan();
        span.scans = view_->viewScans();
        return span;
    }, splitter);
    // The file's own names, as its table and legend have them.
    spectrum_->view()->setChannelNames([this](int channel) {
        return recording_ ? QString::fromStdString(recording_->info().channelNames.at(size_t(channel)))
                          : QString::number(channel);
    });
    spectrum_->hide();
    splitter->addWidget(spectrum_);
    splitter->setStretchFactor(2, 2);
    column->addWidget(splitter, 1);

    auto* statusRow = new QHBoxLayout;
    status_ = new QLabel(this);
    status_->setWordWrap(true);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    statusRow->addWidget(status_, 1);
    progress_ = new QProgressBar(this);
    progress_->setAccessibleName(tr("读取进度"));
    progress_->setRange(0, 1000);
    progress_->setMaximumWidth(220);
    progress_->hide();
    statusRow->addWidget(progress_);
    column->addLayout(statusRow);

    connect(open_, &QPushButton::clicked, this, &FrmRecording::chooseFile);
    connect(timeBase_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!updatingControls_ && index >= 0) setSpanStep(index);
    });
    connect(autoscale_, &QPushButton::clicked, this, &FrmRecording::autoscale);
    connect(spectrumToggle_, &QPushButton::toggled, spectrum_, &QWidget::setVisible);
    connect(this, &FrmRecording::viewChanged, spectrum_, &FftPane::analyseShownSpan);
    connect(cursors_, &QPushButton::toggled, this, [this](bool shown) {
        if (!updatingControls_) setCursorsShown(shown);
    });
    connect(previousEdge_, &QPushButton::clicked, this, [this] { findEdge(false); });
    connect(nextEdge_, &QPushButton::clicked, this, [this] { findEdge(true); });
    connect(export_, &QPushButton::clicked, this, &FrmRecording::chooseExport);
    connect(scroll_, &QScrollBar::valueChanged, this, [this](int value) {
        if (updatingControls_ || !view_) return;
        const uint64_t unit = std::max<uint64_t>(1, view_->fileScans() / 1'000'000);
        view_->setFirstScan(static_cast<uint64_t>(value) * unit);
        redraw();
    });
    connect(gaps_, &QListWidget::currentRowChanged, this, &FrmRecording::showGap);
    connect(plot_, &RecordingPlot::zoomRequested, this, &FrmRecording::zoom);
    connect(plot_, &RecordingPlot::panRequested, this, &FrmRecording::pan);
    connect(plot_, &RecordingPlot::endRequested, this, &FrmRecording::goToEnd);
    connect(plot_, &RecordingPlot::cursorDragged, this, &FrmRecording::setCursor);
    connect(plot_, &RecordingPlot::cursorStepped, this, &FrmRecording::stepCursor);
    connect(plot_, &RecordingPlot::columnsChanged, this, &FrmRecording::redraw);
}

void FrmRecording::setUpKeys()
{
    auto* openKey = new QShortcut(QKeySequence::Open, this);
    connect(openKey, &QShortcut::activated, this, &FrmRecording::chooseFile);
    auto* nextKey = new QShortcut(QKeySequence(Qt::Key_N), this);
    connect(nextKey, &QShortcut::activated, this, [this] { findEdge(true); });
    auto* previousKey = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_N), this);
    connect(previousKey, &QShortcut::activated, this, [this] { findEdge(false); });
    // E as in the live view.
    auto* exportKey = new QShortcut(QKeySequence(Qt::Key_E), this);
    connect(exportKey, &QShortcut::activated, this, [this] {
        if (export_->isEnabled()) chooseExport();
    });
    // C as in the live view.
    auto* cursorsKey = new QShortcut(QKeySequence(Qt::Key_C), this);
    connect(cursorsKey, &QShortcut::activated, this, [this] {
        if (cursors_->isEnabled()) cursors_->toggle();
    });
    auto* spectrumKey = new QShortcut(QKeySequence(Qt::Key_F), this);
    connect(spectrumKey, &QShortcut::activated, spectrumToggle_, &QPushButton::toggle);
}

void FrmRecording::chooseFile()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("打开录制文件"), QString(),
                                                      tr("录制文件 (*.csv *.sr);;所有文件 (*)"));
    if (!path.isEmpty()) open(path);
}

// ---- Opening and the pass ----

bool FrmRecording::open(const QString& path)
{
    if (exporting_) {
        say(tr("%1 未打开：导出尚未结束").arg(QFileInfo(path).fileName()), true);
        return false;
    }
    std::unique_ptr<OpenedRecording> opened;
    try {
        opened = std::make_unique<OpenedRecording>(QFile::encodeName(path).toStdString());
    } catch (const RecordingError& error) {
        // The file shown before stays, and so does its pass.
        say(QString::fromLocal8Bit(error.what()), true);
        return false;
    }
    stopPass();
    // The figures on their way are the other file's.
    measuring_.forget();
    measuredSpan_.reset();
    recording_ = std::move(opened);
    view_.emplace(recording_->scansPerSecond(), recording_->scans());
    edge_.reset();
    const size_t channels = recording_->channelCount();
    shown_ = ShownChannels(channels, channels);
    const bool codes = !recording_->info().units.empty() && recording_->info().units[0] == ValueUnit::Code;
    ranges_.assign(channels, codes ? std::pair{0.0, 65535.0} : std::pair{-10.0, 10.0});
    passFailed_ = false;
    setWindowTitle(tr("录制文件 - %1").arg(QFileInfo(path).fileName()));
    fileOpened();
    fileChanged();
    startPass();
    say(fileSentence(), false);
    redraw();
    return true;
}

void FrmRecording::startPass()
{
    const uint64_t generation = ++generation_;
    passing_ = true;
    progress_->setValue(0);
    progress_->show();
    OpenedRecording* recording = recording_.get();
    pass_ = std::jthread([this, recording, generation](std::stop_token stop) {
        auto last = std::chrono::steady_clock::now();
        const auto progress = [&](uint64_t done, uint64_t total) {
            const auto now = std::chrono::steady_clock::now();
            if (now - last < ProgressEvery) return;
            last = now;
            QMetaObject::invokeMethod(this, [this, generation, done, total] {
                passProgressed(generation, done, total);
            }, Qt::QueuedConnection);
        };
        bool done = false;
        QString error;
        try {
            done = recording->summarise(stop, progress);
        } catch (const RecordingError& failure) {
            error = QString::fromLocal8Bit(failure.what());
        }
        QMetaObject::invokeMethod(this, [this, generation, done, error] {
            passFinished(generation, done, error);
        }, Qt::QueuedConnection);
    });
}

void FrmRecording::stopPass()
{
    if (!pass_.joinable()) return;
    pass_.request_stop();
    pass_.join();
    // What the stopped pass still had on its way is for a file no longer shown.
    ++generation_;
    passing_ = false;
    progress_->hide();
}

void FrmRecording::passProgressed(uint64_t generation, uint64_t done, uint64_t total)
{
    if (generation != generation_) return;
    progress_->setValue(total == 0 ? 1000 : static_cast<int>(done * 1000 / total));
    redraw();
}

void FrmRecording::passFinished(uint64_t generation, bool done, const QString& error)
{
    if (generation != generation_) return;
    pass_.join();
    passing_ = false;
    progress_->hide();
    passFailed_ = !done;
    if (!error.isEmpty()) {
        say(error, true);
    } else if (done) {
        gaps_->clear();
        for (const RecordingGap& gap : recording_->gaps()) {
            const double from = recording_->secondsOf(gap.firstScan);
            gaps_->addItem(tr("%1 起 %2（%3 个扫描）")
                               .arg(QString::fromStdString(quantityText(from, "s", 6)),
                                    QString::fromStdString(quantityText(gap.scans / recording_->scansPerSecond(), "s", 3)))
                               .arg(gap.scans));
        }
        autoscale();
    }
    fileChanged();
    redraw();
    emit passEnded();
}

void FrmRecording::say(const QString& text, bool error)
{
    status_->setText(text);
    status_->setStyleSheet(error ? QStringLiteral("color: #c00000;") : QString());
}

QString FrmRecording::fileSentence() const
{
    const ReplayFileInfo& info = recording_->info();
    return tr("%1：%2，%3 个通道，%4，%5")
        .arg(QFileInfo(QString::fromStdString(recording_->path())).fileName(),
             QString::fromStdString(info.format))
        .arg(recording_->channelCount())
        .arg(QString::fromStdString(quantityText(recording_->scansPerSecond(), "Hz", 4)),
             QString::fromStdString(quantityText(recording_->scans() / recording_->scansPerSecond(), "s", 4)));
}

bool FrmRecording::inCodes(size_t channel) const
{
    const auto& units = recording_->info().units;
    return channel < units.size() && units[channel] == ValueUnit::Code;
}

QString FrmRecording::unitOf(size_t channel) const
{
    return inCodes(channel) ? tr("码") : QStringLiteral("V");
}

// The controls made for the file: its spans, and its channels by their names. A file of
// as many channels as the one before has spans and names of its own too.
void FrmRecording::fileOpened()
{
    updatingControls_ = true;
    timeBase_->clear();
    for (const double span : view_->spans()) {
        timeBase_->addItem(tr("%1/屏").arg(QString::fromStdString(shortQuantityText(span, "s"))));
    }
    QStringList names;
    for (const std::string& name : recording_->info().channelNames) names << QString::fromStdString(name);
    edgeSource_->clear();
    edgeSource_->addItems(names);
    delete toggles_;
    toggles_ = new ScopeChannelToggles(shown_, names, this);
    connect(toggles_, &ScopeChannelToggles::shownChanged, this, &FrmRecording::redraw);
    toggleRow_->insertWidget(0, toggles_, 1);
    updatingControls_ = false;
}

// The controls that depend on the file and its pass: enabled while there is one.
void FrmRecording::fileChanged()
{
    updatingControls_ = true;
    const bool have = recording_ != nullptr;
    const bool searchable = have && !passing_;
    for (QWidget* control : {static_cast<QWidget*>(timeBase_), static_cast<QWidget*>(autoscale_),
                             static_cast<QWidget*>(cursors_), static_cast<QWidget*>(export_),
                             static_cast<QWidget*>(edgeSource_), static_cast<QWidget*>(edgeSlope_),
                             static_cast<QWidget*>(edgeLevel_), static_cast<QWidget*>(scroll_)}) {
        control->setEnabled(have);
    }
    previousEdge_->setEnabled(searchable && !passFailed_);
    nextEdge_->setEnabled(searchable && !passFailed_);
    if (have) {
        timeBase_->setCurrentIndex(view_->spanStep());
        cursors_->setChecked(view_->cursorsShown());
    }
    updatingControls_ = false;
}

// ---- The view's acts ----

void FrmRecording::setSpanStep(int step)
{
    if (!view_) return;
    view_->setSpanStep(step);
    redraw();
}

void FrmRecording::zoom(int steps, uint64_t anchor)
{
    if (!view_) return;
    view_->zoom(steps, anchor);
    redraw();
}

void FrmRecording::pan(int64_t scans)
{
    if (!view_) return;
    view_->pan(scans);
    redraw();
}

void FrmRecording::goToEnd(bool last)
{
    if (!view_) return;
    view_->goToEnd(last);
    redraw();
}

void FrmRecording::setCursorsShown(bool shown)
{
    if (!view_) return;
    view_->setCursorsShown(shown);
    redraw();
}

void FrmRecording::setCursor(int cursor, uint64_t scan)
{
    if (!view_) return;
    view_->setCursor(cursor, scan);
    redraw();
}

void FrmRecording::stepCursor(int cursor, int columns)
{
    if (!view_) return;
    // A column's worth of scans, and at least one: at a short span a column is a scan.
    const auto perColumn = std::max<int64_t>(
        1, std::llround(static_cast<double>(view_->viewScans()) / std::max(1, plot_->columns())));
    view_->stepCursor(cursor, columns * perColumn);
    redraw();
}

QToolButton* FrmRecording::toggle(size_t channel) const
{
    return toggles_ ? toggles_->toggle(static_cast<int>(channel)) : nullptr;
}

void FrmRecording::setChannelShown(size_t channel, bool shown)
{
    if (channel >= shown_.count()) return;
    shown_.setShown(channel, shown);
    toggles_->showFlags();
    redraw();
}

void FrmRecording::autoscale()
{
    if (!view_ || passing_) return;
    for (const size_t channel : shown_.list()) {
        MinMax values;
        try {
            values = recording_->span(channel, view_->firstScan(), view_->viewScans());
        } catch (const RecordingError& error) {
            say(QString::fromLocal8Bit(error.what()), true);
            return;
        }
        if (values.empty()) continue;
        // The live view's rule, in the file's unit: eight divisions of a 1-2-5 step, centred.
        const auto steps = inCodes(channel) ? VerticalScale::codeSteps() : VerticalScale::steps();
        const VerticalScale::Scale scale = VerticalScale::autoscale(values.min, values.max, steps);
        const double half = scale.voltsPerDivision * VerticalScale::Divisions / 2.0;
        ranges_[channel] = {scale.offsetVolts - half, scale.offsetVolts + half};
    }
    redraw();
}

bool FrmRecording::findEdge(bool next)
{
    if (!view_ || passing_) return false;
    EdgeSearch search;
    search.channel = static_cast<size_t>(std::max(0, edgeSource_->currentIndex()));
    search.slope = static_cast<Slope>(edgeSlope_->currentData().toInt());
    search.level = static_cast<float>(edgeLevel_->value());
    search.hysteresis = static_cast<float>(std::abs(ranges_[search.channel].second - ranges_[search.channel].first) / 100.0);
    const uint64_t first = view_->firstScan();
    const bool edgeOnScreen = edge_ && *edge_ >= first && *edge_ < first + view_->viewScans();
    const uint64_t from = edgeOnScreen ? *edge_ : first + view_->viewScans() / 2;
    std::optional<uint64_t> found;
    try {
        found = next ? recording_->nextEdge(search, from + 1) : recording_->previousEdge(search, from);
    } catch (const RecordingError& error) {
        say(QString::fromLocal8Bit(error.what()), true);
        return false;
    }
    if (!found) {
        say(next ? tr("其后再无这样的边沿。") : tr("其前再无这样的边沿。"), false);
        return false;
    }
    edge_ = found;
    view_->centreOn(*found);
    say(tr("边沿在 %1").arg(QString::fromStdString(quantityText(recording_->secondsOf(*found), "s", 7))), false);
    redraw();
    return true;
}

void FrmRecording::showGap(int row)
{
    if (!recording_ || row < 0 || static_cast<size_t>(row) >= recording_->gaps().size()) return;
    const RecordingGap& gap = recording_->gaps()[static_cast<size_t>(row)];
    view_->centreOn(gap.firstScan + gap.scans / 2);
    redraw();
}

// ---- Export ----

namespace {

const std::vector<ScopeFiles::Format>& exportFormats()
{
    static const std::vector<ScopeFiles::Format> offered{ScopeFiles::Format::Png, ScopeFiles::Format::Csv,
                                                         ScopeFiles::Format::Session};
    return offered;
}

}  // namespace

void FrmRecording::chooseExport()
{
    if (!recording_) return;
    QFileDialog* dialog = ScopeFiles::saveDialog(this, QStringLiteral("exportDialog"), tr("导出"), exportFormats());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this, [this, dialog](const QString& name) {
        const ScopeFiles::Format filtered = ScopeFiles::chosenFilter(*dialog, exportFormats());
        ScopeFiles::confirmReplacing(
            this, name, ScopeFiles::chosenFile(name, filtered, exportFormats()),
            [this](const ScopeFiles::Choice& choice) { exportTo(choice.path, choice.format, choice.existing); },
            [this](const ScopeFiles::Choice& choice) {
                say(tr("未导出：%1 已存在，保持原样").arg(QFileInfo(choice.path).fileName()), false);
            });
    });
    dialog->open();
}

bool FrmRecording::exportTo(const QString& path, ScopeFiles::Format format, ExistingFile existing)
{
    if (!recording_ || !view_ || exporting_) return false;
    const QString name = QFileInfo(path).fileName();
    const ScopeFiles::FifoReader reader(ScopeFiles::localPath(path));
    if (reader.missing()) {
        say(tr("导出失败：没有程序在读 FIFO %1；先启动读取它的程序，再导出").arg(name), true);
        return false;
    }
    // A reader that stops reading holds the export in write(): a signal that asks the
    // program to end breaks it, and the event loop then ends the program.
    const ShutdownSignals::InterruptingBlockedCalls interruptible;
    const auto stopRequested = [] { return ShutdownSignals::requested(); };
    if (format == ScopeFiles::Format::Png) {
        if (const auto failure = ScopeFiles::savePicture(plot_->grab().toImage(), path, existing, stopRequested)) {
            say(*failure, true);
            return false;
        }
        say(tr("已导出 %1").arg(name), false);
        return true;
    }
    if (passing_) {
        say(tr("导出失败：文件尚未读完，读完后再导出"), true);
        return false;
    }
    SpanExport span;
    span.path = ScopeFiles::localPath(path);
    span.format = format == ScopeFiles::Format::Session ? CaptureFormat::Session : CaptureFormat::Csv;
    span.channels = shown_.list();
    span.firstScan = view_->firstScan();
    span.scans = view_->viewScans();
    span.existing = existing;
    span.stopRequested = stopRequested;

    // A span of minutes takes a while: its progress, and a way out, after half a second.
    QProgressDialog progress(tr("正在导出 %1…").arg(name), tr("取消"), 0, 1000, this);
    progress.setObjectName(QStringLiteral("exportProgress"));
    progress.setAccessibleName(tr("导出进度"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    progress.setAutoReset(false);
    exporting_ = true;
    const SpanExportEnd end = exportSpan(*recording_, span, [&progress](uint64_t done, uint64_t total) {
        // A modal progress dialog takes the window's events as it moves on.
        progress.setValue(static_cast<int>(done * 1000 / total));
        return !progress.wasCanceled();
    });
    exporting_ = false;
    if (end.cancelled) {
        say(tr("导出已取消，未写入 %1").arg(name), false);
        return false;
    }
    if (!end.written) {
        say(tr("导出失败：") + ScopeFiles::messageText(end.message), true);
        return false;
    }
    say(tr("已导出 %1：%2 个通道，%3 次扫描").arg(name).arg(span.channels.size()).arg(end.scans), false);
    return true;
}

// ---- Drawing ----

void FrmRecording::redraw()
{
    if (!recording_ || !view_) return;
    RecordingPlot::Picture picture;
    picture.firstScan = view_->firstScan();
    picture.scans = view_->viewScans();
    picture.firstSeconds = recording_->secondsOf(picture.firstScan);
    picture.scansPerSecond = recording_->scansPerSecond();
    picture.cursors = view_->cursors();
    picture.edge = edge_;
    std::vector<size_t> channels = shown_.list();
    const auto columns = static_cast<size_t>(std::max(1, plot_->columns()));
    std::vector<std::vector<MinMax>> screens;
    const bool coarse = picture.scans >= OpenedRecording::LevelScans[0] * columns;
    try {
        if (!passing_ && !passFailed_) {
            screens = recording_->screens(channels, picture.firstScan, picture.scans, columns);
            picture.gaps = recording_->gapsIn(picture.firstScan, picture.scans, columns);
        } else if (coarse || passing_) {
            // The pass is going (or failed): what it has summarised.
            screens = recording_->passedScreens(channels, picture.firstScan, picture.scans, columns);
        } else {
            screens = recording_->screens(channels, picture.firstScan, picture.scans, columns);
        }
    } catch (const RecordingError& error) {
        say(QString::fromLocal8Bit(error.what()), true);
        screens.assign(channels.size(), std::vector<MinMax>(columns));
    }
    for (size_t k = 0; k < channels.size(); ++k) {
        picture.traces.push_back({channels[k], std::move(screens[k]), ranges_[channels[k]].first,
                                  ranges_[channels[k]].second});
    }
    plot_->setMessage(passing_ && !coarse ? tr("正在读取文件…") : QString());
    plot_->setPicture(std::move(picture));

    updatingControls_ = true;
    timeBase_->setCurrentIndex(view_->spanStep());
    const uint64_t unit = std::max<uint64_t>(1, view_->fileScans() / 1'000'000);
    const uint64_t screen = view_->viewScans();
    scroll_->setRange(0, static_cast<int>(view_->fileScans() > screen ? (view_->fileScans() - screen) / unit : 0));
    scroll_->setPageStep(static_cast<int>(std::max<uint64_t>(1, screen / unit)));
    scroll_->setSingleStep(std::max(1, scroll_->pageStep() / 10));
    scroll_->setValue(static_cast<int>(view_->firstScan() / unit));
    cursors_->setChecked(view_->cursorsShown());
    updatingControls_ = false;
    updateReadings();
    updateCursorTexts();
    emit viewChanged();
}

void FrmRecording::setMeasurementShown(MeasurementKind kind, bool shown)
{
    selection_.setShown(kind, shown);
    updateReadingColumns();
    if (view_) updateReadings();
}

void FrmRecording::updateReadingColumns()
{
    const std::vector<MeasurementKind> kinds = selection_.columns();
    readings_->setColumnCount(FirstMeasurement + static_cast<int>(kinds.size()));
    QStringList titles{tr("通道"), tr("单位"), tr("光标A"), tr("光标B")};
    for (const MeasurementKind kind : kinds) titles << measurementTitleText(kind);
    readings_->setHorizontalHeaderLabels(titles);
}

void FrmRecording::updateReadings()
{
    std::vector<size_t> channels = shown_.list();
    const uint64_t first = view_->firstScan();
    const uint64_t scans = std::min(view_->viewScans(), recording_->scans() - std::min(first, recording_->scans()));
    // A short span is read once for every channel, and measured exactly off the window's
    // thread; a longer one gives its lowest and highest value from the summary at once.
    // The file is read here, on the window's thread, the only one that reads it once the
    // pass is done: only the measuring moves.
    const bool readWhole = !passing_ && scans <= MostMeasuredScans;
    const std::vector<MeasurementKind> kinds = selection_.columns();
    // The pulse figures cost the most: measured only while one of them is shown.
    const bool withPulses = std::any_of(kinds.begin(), kinds.end(), [](MeasurementKind kind) {
        return kind >= MeasurementKind::PositiveDutyCycle;
    });
    const MeasuredSpan span{first, scans, channels, withPulses};
    // A redraw of the same span (a cursor dragged, the plot repainted) keeps the figures
    // shown or on their way.
    if (readWhole && measuredSpan_ == span) return;
    measuredSpan_.reset();
    std::vector<float> values;
    bool readFailed = false;
    std::vector<MinMax> ranges;
    try {
        if (readWhole) {
            recording_->scanValues(first, scans, values);
        } else if (!passing_ && !passFailed_) {
            ranges = recording_->spans(channels, first, scans);
        }
    } catch (const RecordingError&) {
        values.clear();  // the status line names the fault the picture met
        readFailed = true;
    }
    readings_->setToolTip(readWhole ? QString()
                                    : tr("跨度太长，无法整段读取：只给出摘要中的最小值和最大值"));
    if (!readWhole) {
        measuring_.forget();
        spanReadings_ = rangeReadings(ranges, channels, recording_->info().units);
        showReadings(true);
        return;
    }
    // Until the figures come, the table names the rows and says nothing of their values:
    // the figures of the span shown before are not this one's.
    spanReadings_ = rangeReadings({}, channels);
    showReadings(false);
    // A span that could not be read is tried again at the next redraw.
    if (!readFailed) measuredSpan_ = span;
    measuring_.measure({std::move(values), recording_->channelCount(), std::move(channels),
                        recording_->scansPerSecond(), withPulses, recording_->info().units});
}

void FrmRecording::showReadings(bool measured)
{
    const std::vector<MeasurementKind> kinds = selection_.columns();
    readings_->setRowCount(static_cast<int>(spanReadings_.size()));
    readings_->setAccessibleDescription(measured ? QString() : tr("正在测量屏幕上的跨度，数值稍后给出"));
    for (size_t row = 0; row < spanReadings_.size(); ++row) {
        const SpanReading& reading = spanReadings_[row];
        const QString unit = unitOf(reading.channel);
        const std::string unitText = unit == QStringLiteral("V") ? "V" : "";
        Measurements figures;
        figures.mean = reading.mean;
        figures.minimum = reading.minimum;
        figures.maximum = reading.maximum;
        figures.peakToPeak = reading.peakToPeak();
        figures.rms = reading.rms;
        figures.frequency = reading.frequency;
        figures.period = reading.period;
        const auto set = [&](int column, const QString& cell) {
            auto* item = readings_->item(static_cast<int>(row), column);
            if (item == nullptr) {
                item = new QTableWidgetItem;
                readings_->setItem(static_cast<int>(row), column, item);
            }
            item->setText(cell);
            item->setToolTip(measured || column < FirstMeasurement ? QString() : tr("正在测量…"));
        };
        set(Name, QString::fromStdString(recording_->info().channelNames[reading.channel]));
        set(Unit, unit);
        for (size_t k = 0; k < kinds.size(); ++k) {
            if (!measured) {
                set(FirstMeasurement + static_cast<int>(k), QStringLiteral("…"));
                continue;
            }
            const std::optional<double> value = measurementValue(kinds[k], figures, reading.pulses);
            // Values in the file's own unit, which need not be volts; the rest as the
            // live table writes them.
            std::string text = measurementUnit(kinds[k]) != "V" ? columnText(value, kinds[k])
                               : value                          ? quantityText(*value, unitText, 5)
                                                                : std::string(NoMeasurementMark);
            // Codes at the card's ends: which way the truth lies, as the live table says.
            if (const char* mark = clipMarkOf(reading, kinds[k]); mark != nullptr && value) text = mark + text;
            set(FirstMeasurement + static_cast<int>(k), QString::fromStdString(text));
        }
    }
    updateCursorTexts();
    if (measured) emit readingsShown();
}

void FrmRecording::updateCursorTexts()
{
    const auto cursors = view_ ? view_->cursors() : std::nullopt;
    readings_->setColumnHidden(AtA, !cursors);
    readings_->setColumnHidden(AtB, !cursors);
    cursorLine_->setVisible(cursors.has_value());
    if (!cursors) {
        cursorLine_->clear();
        return;
    }
    const auto [a, b] = *cursors;
    std::vector<int32_t> channels;
    for (const SpanReading& reading : spanReadings_) channels.push_back(static_cast<int32_t>(reading.channel));
    // Each scan read once for all channels.
    std::vector<float> valuesA;
    std::vector<float> valuesB;
    const auto read = [this](uint64_t scan, std::vector<float>& into) {
        if (passing_ || passFailed_ || scan >= recording_->scans()) return;
        try {
            recording_->scanValues(scan, 1, into);
        } catch (const RecordingError&) {
            into.clear();  // the picture's status line names the fault
        }
    };
    read(a, valuesA);
    read(b, valuesB);
    const CursorReadings readings = readCursors(
        static_cast<int64_t>(a), recording_->secondsOf(a), static_cast<int64_t>(b), recording_->secondsOf(b),
        channels, [&](int32_t channel, int64_t scan) -> std::optional<double> {
            const std::vector<float>& values = static_cast<uint64_t>(scan) == a ? valuesA : valuesB;
            // A session's NaN is a stretch with no value.
            const auto index = static_cast<size_t>(channel);
            if (index >= values.size() || std::isnan(values[index])) return std::nullopt;
            return values[index];
        });
    // The file's time reaches hours: more digits than the live view's seconds need.
    cursorLine_->setText(QString::fromStdString(cursorTimeText('A', readings.secondsA, 6) + "  " +
                                                cursorTimeText('B', readings.secondsB, 6) + "  " +
                                                deltaText(readings) + "  " + inverseDeltaText(readings)));
    for (size_t row = 0; row < readings.channels.size(); ++row) {
        // Codes have no unit symbol, as the table's figures have none.
        const std::string unit = inCodes(spanReadings_[row].channel) ? "" : "V";
        const auto set = [&](int column, const std::optional<double>& value) {
            auto* item = readings_->item(static_cast<int>(row), column);
            if (item == nullptr) {
                item = new QTableWidgetItem;
                readings_->setItem(static_cast<int>(row), column, item);
            }
            item->setText(QString::fromStdString(cursorValueText(value, unit)));
        };
        set(AtA, readings.channels[row].voltsA);
        set(AtB, readings.channels[row].voltsB);
    }
}
