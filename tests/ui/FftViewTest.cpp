// The spectrum view alone, fed the simulated card's tone: the figures' table read as
// numbers with units, the averaging, the units, the markers, the window choice.
#include "fft/ToneRecord.h"
#include "ui/FftView.h"

#include <QAccessible>
#include <QComboBox>
#include <QSpinBox>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

constexpr int Scans = 16384;
const std::vector<int> shownChannels = {0, 4};

// Record `number` of channels 0 (the tone) and 4 (steady): each its own seed.
std::vector<std::vector<double>> recordNumber(uint32_t number)
{
    const ToneRecord record = recordTone(16, {997.0, 4.5, 0.001, -60.0, -70.0}, Scans,
                                         std::nullopt, 8, 200000, number);
    return {record.volts[0], record.volts[4]};
}

void feed(FftView& view, int records)
{
    for (int number = 1; number <= records; ++number) {
        view.setRecord(shownChannels, recordNumber(static_cast<uint32_t>(number)), 200000, ConverterScale{});
    }
}

// The spread, in dB, of the steady channel's noise floor away from DC.
double floorSpread(const std::vector<double>& levels)
{
    const std::vector<double> floor(levels.begin() + 100, levels.end());
    const double mean = std::accumulate(floor.begin(), floor.end(), 0.0) / floor.size();
    double squares = 0.0;
    for (double level : floor) squares += (level - mean) * (level - mean);
    return std::sqrt(squares / floor.size());
}

TEST(FftView, TheFiguresReadAsNumbersWithUnits)
{
    FftView view;
    feed(view, 1);
    QTableWidget* table = view.figuresTable();
    ASSERT_EQ(table->rowCount(), 2);
    struct Cell {
        int row, column;
        const char* read;  // what a screen reader reads, in part
    };
    for (const Cell& cell : {Cell{0, 4, "通道1 SNR 70."}, Cell{0, 4, " dB"}, Cell{0, 8, "通道1 ENOB 9.6"},
                             Cell{1, 9, "通道5 噪声 7."}, Cell{1, 9, " LSB RMS"},
                             Cell{1, 4, "通道5 SNR 无: 无单音"}}) {
        const QString read = table->item(cell.row, cell.column)->data(Qt::AccessibleTextRole).toString();
        EXPECT_TRUE(read.contains(QString::fromUtf8(cell.read))) << read.toStdString();
    }
    EXPECT_EQ(table->item(1, 4)->text(), QStringLiteral("—"));
    // The bus reads the cell's own accessible text.
    QAccessibleInterface* cells = QAccessible::queryAccessibleInterface(table);
    ASSERT_NE(cells, nullptr);
    bool found = false;
    for (int i = 0; i < cells->childCount() && !found; ++i) {
        found = cells->child(i)->text(QAccessible::Name).contains(QStringLiteral("SNR 70."));
    }
    EXPECT_TRUE(found);
}

TEST(FftView, AFigureLeftOutSaysWhyInTheWindowsLanguage)
{
    const std::vector<double> tone = recordNumber(1)[0];
    std::vector<double> gaps = tone;
    for (size_t k = 100; k < 103; ++k) gaps[k] = std::nan("");
    std::vector<double> clipped = tone;
    for (size_t k = 0; k < 7; ++k) clipped[k * 1000] = -5.0;
    struct Case {
        const char* name;
        std::vector<double> volts;
        const char* read;  // the SNR cell's accessible text
    };
    const Case cases[] = {
        {"too short", std::vector<double>(tone.begin(), tone.begin() + 500),
         "通道1 SNR 无: 记录太短：500 次扫描，至少需要 1024 次，无指标"},
        {"gaps", gaps, "通道1 SNR 无: 记录有间隙，缺少 3 个样本，无指标"},
        {"clipped", clipped, "通道1 SNR 无: 削波：7 个样本在量程两端，无指标"},
        {"steady", std::vector<double>(Scans, 0.25), "通道1 SNR 无: 无单音：只有噪声和偏移"},
    };
    for (const Case& c : cases) {
        FftView view;
        view.setRecord({0}, {c.volts}, 200000, ConverterScale{});
        QTableWidgetItem* snr = view.figuresTable()->item(0, 4);
        EXPECT_EQ(snr->text(), QStringLiteral("—")) << c.name;
        EXPECT_EQ(snr->data(Qt::AccessibleTextRole).toString(), QString::fromUtf8(c.read)) << c.name;
    }
}

TEST(FftView, AFigureTooSmallToShowReadsZeroWithNoSign)
{
    struct Case {
        const char* name;
        double offsetVolts;  // of a steady channel
        const char* shown;   // the offset's cell, four decimals
    };
    const Case cases[] = {
        {"a microvolt below zero", -0.000001, "0.0000"},
        {"negative zero", -0.0, "0.0000"},
        {"below zero by more than half the last decimal", -0.00006, "-0.0001"},
        {"above zero", 0.00004, "0.0000"},
    };
    for (const Case& c : cases) {
        FftView view;
        view.setRecord({0}, {std::vector<double>(Scans, c.offsetVolts)}, 200000, ConverterScale{});
        QTableWidgetItem* offset = view.figuresTable()->item(0, 3);
        EXPECT_EQ(offset->text(), QString::fromUtf8(c.shown)) << c.name;
        EXPECT_EQ(offset->data(Qt::AccessibleTextRole).toString(),
                  QStringLiteral("通道1 偏移 %1 V").arg(QString::fromUtf8(c.shown)))
            << c.name;
    }
}

// The card's tone on channels 0 to 3, channel 0 coupled into the others at the level
// QALSIM_CROSSTALK gives: the table's last column shows it on every channel that has no
// tone of its own, and says why the others have none.
TEST(FftView, TheCrosstalkColumnShowsChannelZerosLevelOnTheOthers)
{
    struct Case {
        const char* name;
        std::optional<double> coupledDb;  // QALSIM_CROSSTALK
        double below;                     // the level shown on channels 5 and 18 lies below this
        double above;                     // and above this
    };
    const Case cases[] = {
        {"coupled at -80 dB", -80.0, -79.5, -80.5},
        {"coupled at -60 dB", -60.0, -59.9, -60.1},
        // Nothing coupled: the other channel's noise in the tone's bins, a bound.
        {"nothing coupled", std::nullopt, -90.0, -200.0},
    };
    for (const Case& c : cases) {
        const ToneRecord record = recordTone(16, {997.0, 4.5, 0.001, -60.0, -70.0}, Scans, c.coupledDb, 20);
        FftView view;
        view.setRecord({0, 1, 4, 17}, {record.volts[0], record.volts[1], record.volts[4], record.volts[17]},
                       200000, ConverterScale{});
        QTableWidget* table = view.figuresTable();
        const int column = table->columnCount() - 1;
        EXPECT_EQ(table->horizontalHeaderItem(column)->text(), QStringLiteral("串扰 (dB)")) << c.name;
        for (int row : {2, 3}) {
            bool isNumber = false;
            const double level = table->item(row, column)->text().toDouble(&isNumber);
            ASSERT_TRUE(isNumber) << c.name << ", row " << row << ": " << table->item(row, column)->text().toStdString();
            EXPECT_LT(level, c.below) << c.name << ", row " << row;
            EXPECT_GT(level, c.above) << c.name << ", row " << row;
            EXPECT_TRUE(table->item(row, column)->data(Qt::AccessibleTextRole).toString().endsWith(QStringLiteral(" dB")));
        }
        EXPECT_EQ(table->item(0, column)->text(), QStringLiteral("—")) << c.name;
        EXPECT_EQ(table->item(0, column)->data(Qt::AccessibleTextRole).toString(),
                  QStringLiteral("通道1 串扰 无: 本通道是串扰的来源")) << c.name;
        EXPECT_EQ(table->item(1, column)->text(), QStringLiteral("—")) << c.name << ": channel 2's own tone";
        EXPECT_EQ(table->item(1, column)->data(Qt::AccessibleTextRole).toString(),
                  QStringLiteral("通道2 串扰 无: 本通道在通道1的频率上有自己的单音")) << c.name;
    }
    // No tone at all: no source, and the sentence says so.
    FftView steady;
    steady.setRecord({4}, {std::vector<double>(Scans, 0.25)}, 200000, ConverterScale{});
    EXPECT_EQ(steady.figuresTable()->item(0, 10)->data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("通道5 串扰 无: 没有通道有单音"));
}

TEST(FftView, AveragingSteadiesTheNoiseFloorAndAnotherWindowStartsAfresh)
{
    FftView single;
    feed(single, 8);
    FftView averaged;
    averaged.setAveraging(8);
    feed(averaged, 8);
    // Eight records: the floor's spread, 5.6 dB for one, shrinks by about the root of 8.
    const double one = floorSpread(single.shownLevels(1));
    const double eight = floorSpread(averaged.shownLevels(1));
    EXPECT_LT(eight, one / 2.0) << one << " dB against " << eight << " dB";

    averaged.setWindow(WindowKind::Hann);
    feed(averaged, 1);
    EXPECT_NEAR(floorSpread(averaged.shownLevels(1)), one, 1.0) << "one record under the new window";
}

TEST(FftView, DbvLiesAboveDbfsByTheFullScaleSinesLevel)
{
    FftView view;
    feed(view, 1);
    const std::vector<double> dbfs = view.shownLevels(0);
    view.setUnit(FftView::Unit::Dbv);
    const std::vector<double> dbv = view.shownLevels(0);
    ASSERT_EQ(dbfs.size(), dbv.size());
    // Full scale is a sine of 5 V peak: 12.5 V^2, 10.97 dB above 1 V RMS.
    for (size_t k = 1; k < dbv.size(); k += 997) EXPECT_NEAR(dbv[k] - dbfs[k], 10.0 * std::log10(12.5), 1e-9);
}

TEST(FftView, MarkersSitOnThePeakAndItsHarmonics)
{
    FftView view;
    feed(view, 1);
    const ChannelSpectrum& spectrum = view.analyses()[0].spectrum;
    const std::vector<double> levels = view.shownLevels(0);
    EXPECT_EQ(spectrum.fundamentalBin, std::max_element(levels.begin() + 10, levels.end()) - levels.begin());
    const double binHertz = 200000.0 / Scans;
    for (int h = 2; h <= 5; ++h) {
        EXPECT_NEAR(spectrum.harmonicBins[h - 2] * binHertz, 997.0 * h, binHertz) << "harmonic " << h;
    }
    EXPECT_EQ(view.analyses()[1].spectrum.fundamentalBin, -1) << "the steady channel has no peak marked";
}

TEST(FftView, ControlsAreNamedAndDriveTheView)
{
    FftView view;
    auto* window = view.findChild<QComboBox*>();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->accessibleName(), QStringLiteral("窗函数"));
    window->setCurrentIndex(2);
    EXPECT_EQ(view.window(), WindowKind::FlatTop);
    auto* averaging = view.findChild<QSpinBox*>();
    ASSERT_NE(averaging, nullptr);
    EXPECT_EQ(averaging->accessibleName(), QStringLiteral("平均次数"));
    averaging->setValue(5);
    EXPECT_EQ(view.averaging(), 5);
    feed(view, 1);
    view.resize(900, 600);
    const QImage picture = view.grab().toImage();
    EXPECT_FALSE(picture.isNull());
    if (const QByteArray path = qgetenv("QAL_SPECTRUM_PICTURE"); !path.isEmpty()) picture.save(QString::fromUtf8(path));
}

}  // namespace
