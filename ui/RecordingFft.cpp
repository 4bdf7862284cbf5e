// The recording window's spectrum: the shown span read from the file in volts.
#include "ui/RecordingFft.h"

#include "recording/SpanFft.h"
#include "waveform/TimeBase.h"

#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

RecordingFft::RecordingFft(std::function<ShownSpan()> shownSpan, QWidget* parent)
    : FftPane(parent), shownSpan_(std::move(shownSpan)), spanLine_(new QLabel(this))
{
    spanLine_->setWordWrap(true);
    spanLine_->setAccessibleName(tr("频谱的扫描"));
    column()->insertWidget(0, spanLine_);
}

bool RecordingFft::takeRecord(FftRecord& record)
{
    const ShownSpan span = shownSpan_();
    if (span.recording == nullptr) {
        spanLine_->setText(tr("没有打开的文件。"));
        return false;
    }
    if (span.passing) {
        spanLine_->setText(tr("正在读取文件，读完后显示频谱。"));
        return false;
    }
    try {
        spanSpectrumRecord(*span.recording, span.channels, span.firstScan, span.scans, record);
    } catch (const RecordingError& error) {
        spanLine_->setText(QString::fromLocal8Bit(error.what()));
        return false;
    }
    const uint64_t fileScans = span.recording->scans();
    const uint64_t onScreen = std::min(span.scans, fileScans - std::min(span.firstScan, fileScans));
    const size_t taken = record.volts.empty() ? 0 : record.volts.front().size();
    const QString from = QString::fromStdString(quantityText(span.recording->secondsOf(span.firstScan), "s", 6));
    spanLine_->setText(taken < onScreen
                           ? tr("频谱：屏幕开头的 %1 个扫描（屏幕上共 %2 个），从 %3 起").arg(taken).arg(onScreen).arg(from)
                           : tr("频谱：屏幕上的全部 %1 个扫描，从 %2 起").arg(taken).arg(from));
    return true;
}
