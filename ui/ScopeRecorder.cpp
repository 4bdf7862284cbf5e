// Record: the dialog, the file opened with the recorder's rules, the blocks of every
// tick handed to it, the counter kept in step, and every way a recording ends.
#include "ui/ScopeRecorder.h"

#include "capture/WindowRecording.h"
#include "ui/FrmMultiBuf.h"
#include "waveform/ScopeModel.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>

#include <algorithm>

using ScopeFiles::Format;

namespace {

// While no block comes, a failed file is noticed within this long; the counter shows
// the counts at this pace, and at once when a block is lost.
constexpr int WatchMilliseconds = 1000;

// Why the recorder refuses, in the design's words, listed here for the translations:
// the window says each in its language.
[[maybe_unused]] constexpr const char* refusals[] = {
    QT_TRANSLATE_NOOP("WindowRecording", "采集尚未开始"),
    QT_TRANSLATE_NOOP("WindowRecording", "卡的精度未知，码值没有电压"),
    QT_TRANSLATE_NOOP("WindowRecording", "没有显示的通道"),
};

}  // namespace

const std::vector<Format>& ScopeRecorder::formats()
{
    static const std::vector<Format> offered{Format::Csv, Format::Session};
    return offered;
}

ScopeRecorder::ScopeRecorder(FrmMultiBuf& mainWindow, const ScopeModel& model, QWidget* scope)
    : QWidget(scope), mainWindow_(mainWindow), model_(model), scope_(*scope)
{
    button_ = new QPushButton(this);
    button_->setObjectName(QStringLiteral("record"));
    button_->setCheckable(true);
    button_->setAutoDefault(false);
    button_->setToolTip(tr("把窗口取得的每一块写入 CSV 或 sigrok 会话，再按一次停止（W 键）"));
    connect(button_, &QPushButton::clicked, this, &ScopeRecorder::pressed);
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_W), this);
    connect(shortcut, &QShortcut::activated, this, &ScopeRecorder::pressed);

    counter_ = new QLabel(this);
    counter_->setObjectName(QStringLiteral("recordCounter"));
    counter_->setTextFormat(Qt::PlainText);
    counter_->setAccessibleDescription(tr("录制已写和丢失的块数，以及文件名"));
    counter_->hide();

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(button_);
    row->addWidget(counter_);
    showRecording(false);

    watchTimer_ = new QTimer(this);
    watchTimer_->setInterval(WatchMilliseconds);
    connect(watchTimer_, &QTimer::timeout, this, [this] {
        if (recording_ && recording_->failed()) {
            finish({});
        } else if (recording_) {
            showCounts();
        }
    });

    connect(&mainWindow, &FrmMultiBuf::acquisitionStarted, this, &ScopeRecorder::acquisitionStarted);
    // Closing the scope ends its recording: nothing goes on unseen.
    scope->installEventFilter(this);
}

ScopeRecorder::~ScopeRecorder()
{
    if (recording_) recording_->finish();
}

int64_t ScopeRecorder::blocksWritten() const
{
    return recording_ ? recording_->blocksWritten() : endedWritten_;
}

int64_t ScopeRecorder::blocksLost() const
{
    return recording_ ? recording_->blocksLost() : endedLost_;
}

void ScopeRecorder::pressed()
{
    if (recording_) {
        stopRecording();
    } else {
        // Checked only once a file is open.
        button_->setChecked(false);
        openDialog();
    }
}

void ScopeRecorder::openDialog()
{
    if (dialog_ != nullptr) {
        dialog_->raise();
        return;
    }
    dialog_ = ScopeFiles::saveDialog(&scope_, QStringLiteral("recordDialog"), tr("录制到文件"),
                                     formats());
    dialog_->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog_, &QFileDialog::fileSelected, this, [this](const QString& name) {
        ScopeFiles::confirmReplacing(
            &scope_, name, ScopeFiles::chosenFile(name, ScopeFiles::chosenFilter(*dialog_, formats()), formats()),
            [this](const ScopeFiles::Choice& choice) { startRecording(choice.path, choice.format, choice.existing); },
            [this](const ScopeFiles::Choice& choice) {
                say(tr("未录制：%1 已存在，保持原样").arg(QFileInfo(choice.path).fileName()), false);
            });
    });
    connect(dialog_, &QObject::destroyed, this, [this] { dialog_ = nullptr; });
    dialog_->open();
}

bool ScopeRecorder::startRecording(const QString& path, Format format, ExistingFile existing)
{
    if (recording_) stopRecording();
    const DllDef::ModuleState& module = mainWindow_.moduleState();
    const DllDef::WindowState& window = mainWindow_.windowState();
    std::vector<int32_t> channels;
    for (int channel = 0; channel < ScopeModel::ChannelCount && channel < module.ChannelCount; ++channel) {
        if (model_.channelShown(channel)) channels.push_back(channel);
    }
    QString refusal =
        QCoreApplication::translate("WindowRecording", WindowRecording::refusal(module, window, channels).c_str());
    std::string error;
    if (refusal.isEmpty()) {
        RecordingSetup setup = ScopeFiles::recordingSetup(path, format, channels, window, module.StartArg5);
        setup.existing = existing;
        recording_ = WindowRecording::open(std::move(setup), module, window, error);
        if (!recording_) refusal = ScopeFiles::messageText(error);
    }
    if (!refusal.isEmpty()) {
        say(tr("无法录制：") + refusal, true);
        showRecording(false);
        return false;
    }
    fileName_ = QFileInfo(path).fileName();
    recordingPath_ = path;
    watchTimer_->start();
    showRecording(true);
    showCounts();
    emit recordingChanged(true);
    return true;
}

int64_t ScopeRecorder::scansWaiting() const
{
    return recording_ ? recording_->scansWaiting() : 0;
}

void ScopeRecorder::stopRecording()
{
    if (recording_) finish({});
}

void ScopeRecorder::take(const TickBlocks& blocks)
{
    if (!recording_) return;
    // The tick's time tells the blocks the card dropped while the window was held.
    switch (recording_->take(blocks, mainWindow_.moduleState(), clock_())) {
    case WindowRecording::Tick::RingReplaced: finish(tr("采集重新开始")); return;
    case WindowRecording::Tick::Failed: finish({}); return;
    case WindowRecording::Tick::Recording: break;
    }
    // Drawing the counter's text costs more than taking the blocks: a tick redraws it
    // only when it has news a user must see at once.
    if (recording_->blocksLost() != shownLost_) showCounts();
}

void ScopeRecorder::acquisitionStarted()
{
    // A start that sized the ring anew begins another acquisition, with no time between
    // the two that a file could tell: the recording ends with the one it followed.
    if (recording_ && !recording_->followsRing(mainWindow_.moduleState())) finish(tr("采集重新开始"));
}

bool ScopeRecorder::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &scope_ && event->type() == QEvent::Close) stopRecording();
    return QWidget::eventFilter(watched, event);
}

void ScopeRecorder::finish(const QString& why)
{
    watchTimer_->stop();
    const RecordingEnd end = recording_->finish();
    endedWritten_ = recording_->blocksWritten();
    endedLost_ = recording_->blocksLost();
    recording_.reset();
    showRecording(false);
    const QString counts = tr("已写 %1 块，丢失 %2 块").arg(endedWritten_).arg(endedLost_);
    if (end.failed) {
        say(tr("录制出错，已写 %1 块：").arg(endedWritten_) + ScopeFiles::messageText(end.message),
            true);
    } else {
        const QString ended = why.isEmpty() ? QString() : why + tr("，录制结束；");
        say(ended + tr("已保存 %1：").arg(fileName_) + counts, false);
    }
    emit recordingChanged(false);
}

void ScopeRecorder::showRecording(bool on)
{
    button_->setChecked(on);
    button_->setText(on ? tr("停止录制") : tr("录制…"));
    button_->setAccessibleName(on ? tr("停止录制") : tr("录制"));
}

QString ScopeRecorder::counterText(int64_t written, int64_t lost, bool whole) const
{
    const QFontMetrics metrics = counter_->fontMetrics();
    const QString name =
        whole ? fileName_ : metrics.elidedText(fileName_, Qt::ElideMiddle, metrics.averageCharWidth() * 24);
    return tr("录制 %1：已写 %2 块，丢失 %3 块").arg(name).arg(written).arg(lost);
}

void ScopeRecorder::showCounts()
{
    shownLost_ = blocksLost();
    const QString text = counterText(blocksWritten(), blocksLost());
    if (counter_->text() == text) return;
    // The whole text, the file's whole name and path in it, for the pointer and for
    // assistive tools.
    const QString whole = counterText(blocksWritten(), blocksLost(), true);
    counter_->setToolTip(whole + QLatin1Char('\n') + recordingPath_);
    counter_->setAccessibleDescription(whole);
    // While recording the counter changes on every tick. At a fixed size, wide enough for
    // any count, a new text repaints the label alone: a label whose size may change has
    // the whole window laid out anew each time.
    // Room for seven digits each (42 hours of blocks); past that it is fitted once more.
    const QFontMetrics metrics = counter_->fontMetrics();
    const int width = metrics.horizontalAdvance(counterText(std::max<int64_t>(blocksWritten(), 9'999'999),
                                                            std::max<int64_t>(blocksLost(), 9'999'999))) +
                      2 * counter_->margin() + metrics.averageCharWidth();
    if (!counterFixed_ || width > counter_->width()) {
        counter_->setWordWrap(false);
        counter_->setFixedSize(width, metrics.height() + 2 * counter_->margin());
        counterFixed_ = true;
    }
    say(text, blocksLost() > 0);
}

void ScopeRecorder::say(const QString& text, bool error)
{
    if (counterFixed_ && !recording_) {
        // A message at the end may be long (a file's path, how to repair it): it wraps.
        counter_->setMinimumSize(0, 0);
        counter_->setMaximumSize(counter_->fontMetrics().averageCharWidth() * 48, QWIDGETSIZE_MAX);
        counter_->setWordWrap(true);
        counterFixed_ = false;
    }
    counter_->setText(text);
    // Styled only when it changes: a new style sheet polishes the label anew.
    if (error != counterShowsError_) {
        counter_->setStyleSheet(error ? QStringLiteral("color: #b00020;") : QString());
        counterShowsError_ = error;
    }
    counter_->show();
}
