// The table of readings: its rows and columns, the cursor volts, and the measuring job.
#include "ui/ReadingTable.h"

#include "ui/ScopePlot.h"

#include <QHeaderView>

#include <algorithm>

namespace {

// The columns after the channel's name.
enum Column { NameColumn, AtA, AtB, Mean, Lowest, Highest, PeakToPeak, Rms, Frequency, Period, Columns };

QString text(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

}  // namespace

ReadingTable::ReadingTable(const ScopeModel& model, const DllDef::WindowState& window, QWidget* parent)
    : QTableWidget(0, Columns, parent), model_(model), window_(window)
{
    // One measuring at a time, in the order asked.
    pool_.setMaxThreadCount(1);
    setObjectName(QStringLiteral("readings"));
    setAccessibleName(tr("读数"));
    setAccessibleDescription(tr("每个显示的通道在光标处的电压，以及显示跨度内的测量值"));
    setHorizontalHeaderLabels({tr("通道"), tr("光标A"), tr("光标B"), tr("平均值"), tr("最小值"), tr("最大值"),
                               tr("峰峰值"), tr("有效值"), tr("频率"), tr("周期")});
    verticalHeader()->hide();
    // Rows one line of text high, so that the table leaves the plot its room.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + fontMetrics().height() / 3);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::NoSelection);
    setTabKeyNavigation(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    rebuildRows();
    showCursorValues(nullptr);
}

ReadingTable::~ReadingTable()
{
    pool_.waitForDone();
}

void ReadingTable::rebuildRows()
{
    rowChannels_.clear();
    for (int channel = 0; channel < ScopeModel::ChannelCount; ++channel) {
        if (model_.channelShown(channel)) rowChannels_.push_back(channel);
    }
    setRowCount(static_cast<int>(rowChannels_.size()));
    for (size_t row = 0; row < rowChannels_.size(); ++row) {
        setCell(static_cast<int>(row), NameColumn, ScopePlot::channelName(rowChannels_[row]));
        for (int column = AtA; column < Columns; ++column) setCell(static_cast<int>(row), column, QStringLiteral("—"));
    }
    // As tall as its rows, up to eight of them; more scroll.
    const int rows = std::min(8, std::max(1, static_cast<int>(rowChannels_.size())));
    const int rowHeight = verticalHeader()->defaultSectionSize();
    setFixedHeight(horizontalHeader()->sizeHint().height() + rows * rowHeight + 2 * frameWidth());
}

void ReadingTable::setCell(int row, int column, const QString& cellText)
{
    QTableWidgetItem* cell = item(row, column);
    if (cell == nullptr) {
        cell = new QTableWidgetItem(cellText);
        cell->setTextAlignment(column == NameColumn ? Qt::AlignLeft | Qt::AlignVCenter
                                                    : Qt::AlignRight | Qt::AlignVCenter);
        setItem(row, column, cell);
    } else if (cell->text() != cellText) {
        cell->setText(cellText);
    }
}

void ReadingTable::showCursorValues(const CursorReadings* readings)
{
    setColumnHidden(AtA, readings == nullptr);
    setColumnHidden(AtB, readings == nullptr);
    if (readings == nullptr) return;
    for (size_t row = 0; row < readings->channels.size(); ++row) {
        setCell(static_cast<int>(row), AtA, text(cursorValueText(readings->channels[row].voltsA)));
        setCell(static_cast<int>(row), AtB, text(cursorValueText(readings->channels[row].voltsB)));
    }
}

void ReadingTable::measure(bool waves)
{
    const double rate = model_.shownRate();
    const std::array<double, 4> madeFor{static_cast<double>(window_.CodeSpan),
                                        static_cast<double>(window_.CodeOffset),
                                        static_cast<double>(window_.VoltSpan), rate};
    if (!measurer_ || madeFor != measurerMadeFor_) {
        measurer_ = std::make_shared<const ChannelMeasurer>(window_, rate);
        measurerMadeFor_ = madeFor;
    }
    // The scans the screen shows of each row's channel, copied: the measuring runs on a
    // thread of its own while the ticks go on filling the history. Into the buffers of an
    // earlier request whose figures are shown, when there is one.
    const ScanHistory& history = model_.shownHistory();
    std::shared_ptr<ShownCodes> codes;
    if (spareCodes_.empty()) {
        codes = std::make_shared<ShownCodes>();
    } else {
        codes = std::move(spareCodes_.back());
        spareCodes_.pop_back();
    }
    codes->resize(rowChannels_.size());
    for (size_t row = 0; row < rowChannels_.size(); ++row) {
        std::vector<uint16_t>& copy = (*codes)[row];
        copy.clear();
        if (!waves) continue;
        const CodeRun run = history.run(rowChannels_[row], model_.viewFirstScan(), model_.viewScans());
        copy.reserve(run.size());
        copy.insert(copy.end(), run.older.begin(), run.older.end());
        copy.insert(copy.end(), run.newer.begin(), run.newer.end());
    }
    const uint64_t generation = ++generation_;
    measuring_ = true;
    pool_.start([this, generation, codes, measurer = measurer_] {
        auto results = std::make_shared<std::vector<Measurements>>();
        results->reserve(codes->size());
        for (const std::vector<uint16_t>& channel : *codes) {
            results->push_back(measurer->measure(CodeRun{channel, {}}));
        }
        // The copies go back with the figures: the measuring is done with them.
        QMetaObject::invokeMethod(
            this,
            [this, generation, results, codes] {
                showMeasurements(generation, *results);
                // Two sets at most are kept: a tick's request and one still measuring.
                if (spareCodes_.size() < 2) spareCodes_.push_back(codes);
            },
            Qt::QueuedConnection);
    });
}

void ReadingTable::showMeasurements(uint64_t generation, const std::vector<Measurements>& results)
{
    // Only the newest request's results: an older one's view is gone.
    if (generation != generation_ || results.size() != rowChannels_.size()) return;
    for (size_t row = 0; row < results.size(); ++row) {
        const std::array<std::string, 7> texts = measurementTexts(results[row]);
        for (size_t k = 0; k < texts.size(); ++k) {
            setCell(static_cast<int>(row), Mean + static_cast<int>(k), text(texts[k]));
        }
    }
    measuring_ = false;
    emit measurementsShown();
}
