// The waveform window's readings: the cursor line, the table of readings and the
// statistics, their choice, and the measuring thread and its pace behind them.
#include "ui/ScopeReadings.h"

#include "ui/MeasurementChoice.h"
#include "ui/ScopePlot.h"
#include "waveform/Cursors.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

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

ScopeReadings::ScopeReadings(ScopeModel& model, const DllDef::WindowState& scale, QWidget* parent)
    : QWidget(parent), model_(model), scale_(scale)
{
    setObjectName(QStringLiteral("scopeReadings"));
    // One measuring at a time, in the order asked.
    pool_.setMaxThreadCount(1);
    clock_.start();
    due_.setSingleShot(true);
    connect(&due_, &QTimer::timeout, this, &ScopeReadings::measureWaiting);
    createTables();
    window()->installEventFilter(this);
    rowsChanged();
    updateCursorTexts();
}

ScopeReadings::~ScopeReadings()
{
    pool_.waitForDone();
}

// ---- Building ----

void ScopeReadings::createTables()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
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

    table_ = new FittedTable(FirstMeasurement, this);
    table_->setObjectName(QStringLiteral("readings"));
    table_->setAccessibleName(tr("读数"));
    table_->setAccessibleDescription(tr("每个显示的通道在光标处的电压，以及显示跨度内的测量值"));
    statisticsTable_ = new FittedTable(StatisticsColumns, this, true);
    statisticsTable_->setObjectName(QStringLiteral("statistics"));
    statisticsTable_->setAccessibleName(tr("统计"));
    statisticsTable_->setAccessibleDescription(
        tr("每个测量自打开统计或重置以来的平均值、标准差、最小值、最大值和帧数"));
    statisticsTable_->setHorizontalHeaderLabels({tr("通道"), tr("测量"), tr("平均值"), tr("标准差"),
                                                 tr("最小值"), tr("最大值"), tr("计数")});
    for (QTableWidget* table : {table_, statisticsTable_}) {
        table->verticalHeader()->hide();
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setSelectionMode(QAbstractItemView::NoSelection);
        table->setTabKeyNavigation(false);
        table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
        column->addWidget(table);
    }
    statisticsTable_->hide();
}

std::vector<QWidget*> ScopeReadings::cursorTexts() const
{
    return {cursorTexts_.begin(), cursorTexts_.end()};
}

void ScopeReadings::addChoiceTo(QGridLayout* grid, int firstRow)
{
    // Which measurements the table shows and which channels have a row: two menus of
    // check marks, so a choice is one click and reads as checked or not.
    auto* measurements = measurementChoiceButton(this, model_.measurementSelection(), [this](MeasurementKind kind, bool shown) {
        setMeasurementShown(kind, shown);
    });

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
    connect(statisticsButton_, &QPushButton::toggled, this, &ScopeReadings::setStatisticsOn);
    resetButton_ = new QPushButton(tr("重置"), this);
    resetButton_->setObjectName(QStringLiteral("statisticsReset"));
    resetButton_->setAccessibleName(tr("重置"));
    resetButton_->setToolTip(tr("统计从下一帧重新开始"));
    resetButton_->setEnabled(false);
    connect(resetButton_, &QPushButton::clicked, this, &ScopeReadings::resetStatistics);
    grid->addWidget(measurements, firstRow, 0);
    grid->addWidget(rows, firstRow, 1);
    grid->addWidget(statisticsButton_, firstRow + 1, 0);
    grid->addWidget(resetButton_, firstRow + 1, 1);
    for (QPushButton* button : {measurements, rows, statisticsButton_, resetButton_}) button->setAutoDefault(false);
}

bool ScopeReadings::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window() && event->type() == QEvent::Resize) {
        table_->updateGeometry();
        statisticsTable_->updateGeometry();
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Rows and cells ----

void ScopeReadings::rowsChanged()
{
    // The rows in the lanes' order, the columns as the user chose them.
    rows_ = model_.tableRows();
    columns_ = model_.measurementSelection().columns();
    const int columns = FirstMeasurement + static_cast<int>(columns_.size());
    table_->setColumnCount(columns);
    QStringList titles{tr("通道"), tr("光标A"), tr("光标B")};
    for (const MeasurementKind kind : columns_) titles << measurementTitleText(kind);
    table_->setHorizontalHeaderLabels(titles);
    table_->setRowCount(static_cast<int>(rows_.size()));
    for (size_t row = 0; row < rows_.size(); ++row) {
        setCell(static_cast<int>(row), NameColumn, ScopePlot::channelName(rows_[row]));
        for (int column = AtA; column < columns; ++column) setCell(static_cast<int>(row), column, QStringLiteral("—"));
    }
    static_cast<FittedTable*>(table_)->rowsChanged();
    rebuildStatisticsRows();
}

void ScopeReadings::setCell(int row, int column, const QString& cellText)
{
    QTableWidgetItem* item = table_->item(row, column);
    if (item == nullptr) {
        item = new QTableWidgetItem(cellText);
        item->setTextAlignment(column == NameColumn ? Qt::AlignLeft | Qt::AlignVCenter
                                                    : Qt::AlignRight | Qt::AlignVCenter);
        table_->setItem(row, column, item);
    } else if (item->text() != cellText) {
        item->setText(cellText);
    }
}

void ScopeReadings::viewChanged(bool waves)
{
    waves_ = waves;
    updateCursorTexts();
    updateMeasurements();
}

void ScopeReadings::updateCursorTexts()
{
    const auto scans = model_.cursorScans();
    if (!scans) {
        for (QLabel* label : cursorTexts_) {
            label->clear();
            label->hide();
        }
        table_->setColumnHidden(AtA, true);
        table_->setColumnHidden(AtB, true);
        return;
    }
    table_->setColumnHidden(AtA, false);
    table_->setColumnHidden(AtB, false);
    const CursorPlaces places{(*scans)[0], (*scans)[1], model_.viewZeroScan(), model_.shownRate()};
    const CursorReadings readings = readCursors(model_.shownHistory(), places, rows_, scale_);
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

// ---- Measuring ----

void ScopeReadings::updateMeasurements()
{
    if (pace_.asked(now(), model_.running())) {
        startMeasuring();
    } else if (!pace_.measuring()) {
        waitForMeasuringDue();
    }
}

void ScopeReadings::waitForMeasuringDue()
{
    due_.start(std::max(0, static_cast<int>((pace_.measureAt() - now()) * 1000.0) + 1));
}

void ScopeReadings::measureWaiting()
{
    if (!pace_.waitsToMeasure() || pace_.measuring()) return;
    pace_.measuredNow(now());
    startMeasuring();
}

void ScopeReadings::startMeasuring()
{
    due_.stop();
    // Into the buffers of an earlier request whose figures are shown, when there is one.
    std::shared_ptr<TableRequest> request = spare_ ? std::exchange(spare_, nullptr) : std::make_shared<TableRequest>();
    requests_.fill(*request,
                   {model_.shownHistory(), rows_, model_.viewFirstScan(), model_.viewScans(), waves_,
                    needsPulses(columns_)},
                   scale_, model_.shownRate());
    const uint64_t generation = ++generation_;
    pool_.start([this, generation, request] {
        auto figures = std::make_shared<const std::vector<RowFigures>>(measuring_.measure(*request));
        QMetaObject::invokeMethod(
            this, [this, generation, figures, request] { measured(generation, *figures, request); },
            Qt::QueuedConnection);
    });
}

void ScopeReadings::measured(uint64_t generation, const std::vector<RowFigures>& figures,
                             std::shared_ptr<TableRequest> request)
{
    const bool put = showMeasurements(generation, figures);
    // One set is measured at a time; the next request takes its buffers again.
    if (!spare_) spare_ = std::move(request);
    if (pace_.shown(now())) {
        startMeasuring();
    } else if (pace_.waitsToMeasure()) {
        waitForMeasuringDue();
    }
    if (put) emit measurementsShown();
}

bool ScopeReadings::showMeasurements(uint64_t generation, const std::vector<RowFigures>& figures)
{
    // Only the newest request's figures: an older one's view is gone.
    if (generation != generation_ || figures.size() != rows_.size()) return false;
    for (size_t row = 0; row < figures.size(); ++row) {
        const RowFigures& rowFigures = figures[row];
        const std::array<std::string, 7> readingTexts = measurementTexts(rowFigures.readings);
        for (size_t k = 0; k < columns_.size(); ++k) {
            setCell(static_cast<int>(row), FirstMeasurement + static_cast<int>(k),
                    measurementCell(columns_[k], readingTexts, rowFigures.readings, rowFigures.pulses));
        }
    }
    if (requests_.statisticsOn()) showStatistics(figures);
    return true;
}

// ---- Statistics ----

void ScopeReadings::showStatistics(const std::vector<RowFigures>& figures)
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
    for (const RowFigures& rowFigures : figures) {
        for (const MeasurementKind kind : columns_) {
            const RunningStatistics& values = rowFigures.statistics[static_cast<size_t>(kind)];
            cell(row, StatisticsMean, text(columnText(values.mean(), kind)));
            cell(row, StatisticsDeviation, text(columnText(values.standardDeviation(), kind)));
            cell(row, StatisticsMinimum, text(columnText(values.minimum(), kind)));
            cell(row, StatisticsMaximum, text(columnText(values.maximum(), kind)));
            cell(row, StatisticsCount, QString::number(values.count()));
            ++row;
        }
    }
}

void ScopeReadings::rebuildStatisticsRows()
{
    const bool on = requests_.statisticsOn();
    statisticsTable_->setRowCount(on ? static_cast<int>(rows_.size() * columns_.size()) : 0);
    int row = 0;
    for (const int32_t channel : on ? rows_ : std::vector<int32_t>{}) {
        for (const MeasurementKind kind : columns_) {
            const QString texts[] = {ScopePlot::channelName(channel), measurementTitleText(kind),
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

// ---- The choice ----

std::optional<int> ScopeReadings::measurementColumn(MeasurementKind kind) const
{
    const auto found = std::find(columns_.begin(), columns_.end(), kind);
    if (found == columns_.end()) return std::nullopt;
    return FirstMeasurement + static_cast<int>(found - columns_.begin());
}

void ScopeReadings::setMeasurementShown(MeasurementKind kind, bool shown)
{
    model_.setMeasurementShown(kind, shown);
    rowsChanged();
    updateCursorTexts();
    updateMeasurements();
}

void ScopeReadings::setMeasurementRow(int channel, bool row)
{
    model_.setMeasurementRow(channel, row);
    rowsChanged();
    updateCursorTexts();
    updateMeasurements();
}

void ScopeReadings::setStatisticsOn(bool on)
{
    if (on == requests_.statisticsOn()) return;
    requests_.setStatisticsOn(on);
    if (statisticsButton_ != nullptr) statisticsButton_->setChecked(on);
    if (resetButton_ != nullptr) resetButton_->setEnabled(on);
    statisticsTable_->setVisible(on);
    rebuildStatisticsRows();
    updateMeasurements();
}

void ScopeReadings::resetStatistics()
{
    requests_.resetStatistics();
    rebuildStatisticsRows();
    updateMeasurements();
}
