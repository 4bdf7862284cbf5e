// Export: the dialog, then the picture or the scans written with the recorder's rules.
#include "ui/ScopeExport.h"

#include "capture/HistoryExport.h"
#include "capture/Recording.h"
#include "common/ShutdownSignals.h"
#include "ui/FrmMultiBuf.h"
#include "ui/ScopePlot.h"
#include "acquisition/ChannelValues.h"
#include "waveform/TimeBase.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>

#include <cmath>

using ScopeFiles::Format;

const std::vector<Format>& ScopeExport::formats()
{
    static const std::vector<Format> offered{Format::Png, Format::Csv, Format::Session};
    return offered;
}

ScopeExport::ScopeExport(FrmMultiBuf& mainWindow, const ScopeModel& model, ScopePlot& plot, QWidget* scope)
    : QWidget(scope), mainWindow_(mainWindow), model_(model), plot_(plot), scope_(*scope)
{
    button_ = new QPushButton(tr("导出…"), this);
    button_->setObjectName(QStringLiteral("export"));
    button_->setAccessibleName(tr("导出"));
    button_->setToolTip(tr("把图保存为 PNG，或把显示跨度内显示的通道保存为 CSV 或 sigrok 会话（E 键）"));
    button_->setAutoDefault(false);
    connect(button_, &QPushButton::clicked, this, &ScopeExport::openDialog);
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_E), this);
    connect(shortcut, &QShortcut::activated, this, &ScopeExport::openDialog);

    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("exportNote"));
    note_->setTextFormat(Qt::PlainText);
    note_->setAccessibleDescription(tr("上次导出的结果"));
    note_->hide();

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(note_);
    row->addWidget(button_);
}

void ScopeExport::openDialog()
{
    if (dialog_ != nullptr) {
        dialog_->raise();
        return;
    }
    dialog_ = ScopeFiles::saveDialog(&scope_, QStringLiteral("exportDialog"), tr("导出"),
                                     formats());
    dialog_->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog_, &QFileDialog::fileSelected, this, [this](const QString& name) {
        ScopeFiles::confirmReplacing(
            &scope_, name, ScopeFiles::chosenFile(name, ScopeFiles::chosenFilter(*dialog_, formats()), formats()),
            [this](const ScopeFiles::Choice& choice) { exportTo(choice.path, choice.format, choice.existing); },
            [this](const ScopeFiles::Choice& choice) {
                say(tr("未导出：%1 已存在，保持原样").arg(QFileInfo(choice.path).fileName()), false);
            });
    });
    connect(dialog_, &QObject::destroyed, this, [this] { dialog_ = nullptr; });
    dialog_->open();
}

void ScopeExport::setReadings(std::vector<QWidget*> cursorTexts, QWidget* table)
{
    cursorTexts_ = std::move(cursorTexts);
    table_ = table;
}

QString ScopeExport::settingsText() const
{
    QString line = tr("每屏 %1").arg(QString::fromStdString(shortQuantityText(model_.span(), "s")));
    const ScopeTriggerSettings& trigger = model_.triggerSettings();
    if (trigger.mode == TriggerMode::Off) return line + tr("；触发关闭");
    static const char* const modes[] = {QT_TR_NOOP("关闭"), QT_TR_NOOP("自动"), QT_TR_NOOP("正常"),
                                        QT_TR_NOOP("单次")};
    static const char* const slopes[] = {QT_TR_NOOP("上升沿"), QT_TR_NOOP("下降沿"), QT_TR_NOOP("双沿")};
    const QString level =
        QString::fromStdString(quantityText(codeToVolts(trigger.edge.level, mainWindow_.windowState()), "V"));
    return line + tr("；触发：%1，%2，%3，%4，位置 %5 %")
                      .arg(tr(modes[static_cast<int>(trigger.mode)]),
                           ScopePlot::channelName(trigger.channel),
                           tr(slopes[static_cast<int>(trigger.edge.slope)]), level)
                      .arg(std::lround(trigger.position * 100));
}

QImage ScopeExport::picture() const
{
    // Each piece as the window draws it, one under the other on the window's colour.
    std::vector<QImage> pieces{plot_.grab().toImage()};
    const QFontMetrics metrics = plot_.fontMetrics();
    const int line = metrics.height() + metrics.height() / 2;
    const int gap = metrics.height() / 2;
    QStringList cursorLine;
    for (const QWidget* label : cursorTexts_) {
        if (label->isVisible()) cursorLine << static_cast<const QLabel*>(label)->text();
    }
    if (table_ != nullptr) pieces.push_back(table_->grab().toImage());
    // Laid out in the window's own units, drawn at its pixel ratio, so a scaled screen
    // saves every pixel the screen shows.
    const qreal ratio = pieces[0].devicePixelRatio();
    int width = 0;
    for (const QImage& piece : pieces) width = std::max(width, static_cast<int>(piece.deviceIndependentSize().width()));
    const int textLines = cursorLine.isEmpty() ? 1 : 2;
    int height = textLines * line;
    for (const QImage& piece : pieces) height += static_cast<int>(piece.deviceIndependentSize().height());

    QImage image(QSize(width, height) * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(plot_.palette().color(QPalette::Window));
    QPainter painter(&image);
    painter.setFont(plot_.font());
    painter.setPen(plot_.palette().color(QPalette::WindowText));
    int y = 0;
    painter.drawImage(0, y, pieces[0]);
    y += static_cast<int>(pieces[0].deviceIndependentSize().height());
    painter.drawText(QRect(gap, y, width - 2 * gap, line), Qt::AlignLeft | Qt::AlignVCenter, settingsText());
    y += line;
    if (!cursorLine.isEmpty()) {
        painter.drawText(QRect(gap, y, width - 2 * gap, line), Qt::AlignLeft | Qt::AlignVCenter,
                         cursorLine.join(QStringLiteral("   ")));
        y += line;
    }
    for (size_t k = 1; k < pieces.size(); ++k) {
        painter.drawImage(0, y, pieces[k]);
        y += static_cast<int>(pieces[k].deviceIndependentSize().height());
    }
    return image;
}

namespace {

bool stopRequested() { return ShutdownSignals::requested(); }

}  // namespace

bool ScopeExport::exportTo(const QString& path, Format format, ExistingFile existing)
{
    const ScopeFiles::FifoReader reader(ScopeFiles::localPath(path));
    if (reader.missing()) {
        say(tr("导出失败：没有程序在读 FIFO %1；先启动读取它的程序，再导出").arg(QFileInfo(path).fileName()), true);
        return false;
    }
    // A reader that stops reading holds the export in write(): a signal that asks the
    // program to end breaks it, and the event loop then ends the program.
    const ShutdownSignals::InterruptingBlockedCalls interruptible;
    return format == Format::Png ? exportPicture(path, existing) : exportScans(path, format, existing);
}

bool ScopeExport::exportPicture(const QString& path, ExistingFile existing)
{
    if (const auto failure = ScopeFiles::savePicture(picture(), path, existing, stopRequested)) {
        say(*failure, true);
        return false;
    }
    say(tr("已导出 %1").arg(QFileInfo(path).fileName()), false);
    return true;
}

bool ScopeExport::exportScans(const QString& path, Format format, ExistingFile existing)
{
    const DllDef::WindowState& window = mainWindow_.windowState();
    const std::vector<int32_t> channels = model_.drawnChannels();
    const ScanHistory& history = model_.shownHistory();
    const HistoryStretch stretch = heldStretch(history, model_.viewFirstScan(), model_.viewScans());
    if (window.CodeSpan == 0) {
        say(tr("导出失败：卡的精度未知，码值没有电压"), true);
        return false;
    }
    if (channels.empty() || stretch.scans() <= 0) {
        say(tr("导出失败：显示跨度内没有显示的通道的扫描"), true);
        return false;
    }
    const auto rate = static_cast<int32_t>(std::lround(model_.shownRate()));
    std::string error;
    RecordingSetup setup = ScopeFiles::recordingSetup(path, format, channels, window, rate);
    setup.existing = existing;
    setup.stopRequested = stopRequested;
    setup.copyOfHeldScans = true;
    // The screen's time: a triggered frame has its trigger at 0, as the recorder's
    // triggered files have it; any other starts at 0 at its first scan.
    if (model_.showsTriggeredFrame()) setup.firstScan = stretch.first - model_.viewZeroScan();
    std::unique_ptr<Recording> recording = Recording::open(std::move(setup), error);
    if (!recording) {
        say(tr("导出失败：") + ScopeFiles::messageText(error), true);
        return false;
    }
    writeHistory(history, stretch, *recording);
    const RecordingEnd end = recording->finish();
    if (end.failed) {
        say(tr("导出出错：") + ScopeFiles::messageText(end.message), true);
        return false;
    }
    say(tr("已导出 %1：%2 个通道，%3 次扫描")
            .arg(QFileInfo(path).fileName())
            .arg(channels.size())
            .arg(stretch.scans()),
        false);
    return true;
}

void ScopeExport::say(const QString& text, bool error)
{
    note_->setText(text);
    note_->setToolTip(text);
    note_->setStyleSheet(error ? QStringLiteral("color: #b00020;") : QString());
    note_->show();
}
