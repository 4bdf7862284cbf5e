// A spectrum view: the shown channels' spectra in dBFS or dBV under a chosen window,
// averaged over N records, with the peak and the harmonics marked, and below it a table
// of each channel's converter figures and its crosstalk from the strongest tone, read
// over the accessibility bus as numbers with units. It only draws what fft/ works out; it stands alone, fed its records.
#pragma once

#include "fft/ConverterFigures.h"
#include "fft/FftAverage.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QSpinBox;
class QTableWidget;
class QTableWidgetItem;

class FftView : public QWidget {
    Q_OBJECT
public:
    enum class Unit { Dbfs, Dbv };

    explicit FftView(QWidget* parent = nullptr);
    ~FftView() override;

    // One record of each shown channel (volts[i] is channels[i]'s): the figures of it,
    // its spectrum added to the channel's average, the plot and the table redrawn. A
    // new set of channels, record length or rate starts the averages afresh.
    void setRecord(const std::vector<int>& channels, const std::vector<std::vector<double>>& volts,
                   double scansPerSecond, const ConverterScale& scale);

    // Records analysed elsewhere (off the window's thread) under `window`: shown, and
    // their spectra added to the averages, as setRecord does. False, and nothing shown,
    // when the view's window is another by now.
    bool showAnalyses(const std::vector<int>& channels, std::vector<ChannelAnalysis> analyses,
                      WindowKind window, double scansPerSecond, const ConverterScale& scale);

    WindowKind window() const { return window_; }
    void setWindow(WindowKind window);
    int averaging() const;
    void setAveraging(int records);
    Unit unit() const { return unit_; }
    // Each channel's colour, as the window beside it draws the channel; by default a
    // colour of four by row.
    void setChannelColours(std::function<QColor(int channel)> colourOf) { colourOf_ = std::move(colourOf); }
    // Each channel's name in the table, as the window beside it names the channel; by
    // default the waveform window's 通道N.
    void setChannelNames(std::function<QString(int channel)> nameOf) { nameOf_ = std::move(nameOf); }
    void setUnit(Unit unit);

    // What the plot draws for row i: the averaged spectrum in the unit shown, a level
    // per bin; and the latest record's figures.
    std::vector<double> shownLevels(size_t row) const;
    const std::vector<ChannelAnalysis>& analyses() const { return analyses_; }
    QTableWidget* figuresTable() const { return table_; }

signals:
    // A record's figures and spectra are in the plot and the table.
    void shown();
    // The user chose another window function: the records after it start the averages afresh.
    void windowChanged(WindowKind window);

private:
    class Plot;
    void fillTable();
    // Why a channel's figures are left out, in a sentence in the window's language.
    static QString leftOutText(const ChannelFigures& figures);
    QString nameOf(int channel) const;
    // Why row's crosstalk is left out: it is the source, has a tone of its own there, ...
    QString crosstalkLeftOutText(const Crosstalk& crosstalk, size_t row) const;
    // A figure's cell: the number, read with the channel, the figure and the unit; or
    // "—", read with why there is none.
    static QTableWidgetItem* figureItem(const QString& channel, const QString& heading,
                                        const std::optional<double>& value, int decimals,
                                        const QString& unit, const QString& leftOut);
    // The level of a power in V^2 in the unit shown.
    double levelOf(double power) const;

    WindowKind window_ = WindowKind::BlackmanHarris;
    Unit unit_ = Unit::Dbfs;
    ConverterScale scale_;
    double scansPerSecond_ = 0.0;
    size_t bins_ = 0;  // of the spectra being averaged
    std::vector<int> channels_;
    std::vector<ChannelAnalysis> analyses_;
    std::vector<FftAverage> averages_;
    std::unique_ptr<SpectrumAnalyzer> analyzer_;
    std::function<QColor(int)> colourOf_;
    std::function<QString(int)> nameOf_;

    QComboBox* windowChoice_;
    QComboBox* unitChoice_;
    QSpinBox* averagingChoice_;
    Plot* plot_;
    QTableWidget* table_;
};
