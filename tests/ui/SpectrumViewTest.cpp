// The spectrum view alone, fed the simulated card's tone: the figures' table read as
// numbers with units, the averaging, the units, the markers, the window choice.
#include "spectrum/ToneRecord.h"
#include "ui/SpectrumView.h"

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

void feed(SpectrumView& view, int records)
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

TEST(SpectrumView, TheFiguresReadAsNumbersWithUnits)
{
    SpectrumView view;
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

TEST(SpectrumView, AFigureLeftOutSaysWhyInTheWindowsLanguage)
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
        SpectrumView view;
        view.setRecord({0}, {c.volts}, 200000, ConverterScale{});
        QTableWidgetItem* snr = view.figuresTable()->item(0, 4);
        EXPECT_EQ(snr->text(), QStringLiteral("—")) << c.name;
        EXPECT_EQ(snr->data(Qt::AccessibleTextRole).toString(), QString::fromUtf8(c.read)) << c.name;
    }
}

TEST(SpectrumView, AFigureTooSmallToShowReadsZeroWithNoSign)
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
        SpectrumView view;
        view.setRecord({0}, {std::vector<double>(Scans, c.offsetVolts)}, 200000, ConverterScale{});
        QTableWidgetItem* offset = view.figuresTable()->item(0, 3);
        EXPECT_EQ(offset->text(), QString::fromUtf8(c.shown)) << c.name;
        EXPECT_EQ(offset->data(Qt::AccessibleTextRole).toString(),
                  QStringLiteral("通道1 偏移 %1 V").arg(QString::fromUtf8(c.shown)))
            << c.name;
    }
}

TEST(SpectrumView, AveragingSteadiesTheNoiseFloorAndAnotherWindowStartsAfresh)
{
    SpectrumView single;
    feed(single, 8);
    SpectrumView averaged;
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

TEST(SpectrumView, DbvLiesAboveDbfsByTheFullScaleSinesLevel)
{
    SpectrumView view;
    feed(view, 1);
    const std::vector<double> dbfs = view.shownLevels(0);
    view.setUnit(SpectrumView::Unit::Dbv);
    const std::vector<double> dbv = view.shownLevels(0);
    ASSERT_EQ(dbfs.size(), dbv.size());
    // Full scale is a sine of 5 V peak: 12.5 V^2, 10.97 dB above 1 V RMS.
    for (size_t k = 1; k < dbv.size(); k += 997) EXPECT_NEAR(dbv[k] - dbfs[k], 10.0 * std::log10(12.5), 1e-9);
}

TEST(SpectrumView, MarkersSitOnThePeakAndItsHarmonics)
{
    SpectrumView view;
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

TEST(SpectrumView, ControlsAreNamedAndDriveTheView)
{
    SpectrumView view;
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
