// Which measurements the waveform window's table shows and which channels have a row in
// it, and each measurement's title, unit and value. Toolkit-free; the table's widget draws
// what it says.
//
// Use:
//   MeasurementSelection selection;                    // today's columns, every channel a row
//   selection.setShown(MeasurementKind::RiseTime, true);
//   selection.setRow(17, false);                       // 通道18 keeps no row
//   for (int32_t channel : selection.rows(shownChannels))          // in the lanes' order
//       for (MeasurementKind kind : selection.columns())           // in the table's order
//           text = columnText(measurementValue(kind, readings[channel], pulses[channel]),
//                            kind);
#pragma once

#include "waveform/Measurements.h"
#include "waveform/PulseMeasurements.h"

#include <bitset>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Every measurement the table can show, in the order of its columns.
enum class MeasurementKind : uint8_t {
    Mean,
    Minimum,
    Maximum,
    PeakToPeak,
    Rms,
    Frequency,
    Period,
    PositiveDutyCycle,
    NegativeDutyCycle,
    PositiveWidth,
    NegativeWidth,
    RiseTime,
    FallTime,
    RisingEdges,
};
inline constexpr size_t MeasurementKindCount = 14;

// The column's title as the window shows it ("平均值", "上升时间"), UTF-8.
std::string_view measurementTitle(MeasurementKind kind);
// The unit its values are given in: "V", "Hz", "s", "%", or "" for the edge count.
std::string_view measurementUnit(MeasurementKind kind);

// The value of one measurement among a channel's figures; none where the figure has
// none. The period is 1 / frequency: the frequency is the reciprocal of the period the
// wave was measured to have.
std::optional<double> measurementValue(MeasurementKind kind, const Measurements& readings,
                                       const PulseMeasurements& pulses);

// A value of this kind as the table writes it: volts, hertz and seconds as the window's
// quantities ("1.235 V", "12.50 ms"), shares as "50.00 %", the edge count and its
// statistics as plain numbers ("5", "4.500"); "—" for none.
std::string columnText(std::optional<double> value, MeasurementKind kind);

class MeasurementSelection {
public:
    static constexpr int32_t Channels = DllDef::ScanChannels;

    // The columns the table had before the pulse measurements came (mean to frequency)
    // and the period; every channel may have a row.
    MeasurementSelection();

    bool shows(MeasurementKind kind) const { return columns_[index(kind)]; }
    void setShown(MeasurementKind kind, bool shown) { columns_[index(kind)] = shown; }
    // The shown measurements, in the table's order.
    std::vector<MeasurementKind> columns() const;

    // Whether `channel` (0 to 31) keeps a row while it is shown; channels outside are never.
    bool hasRow(int32_t channel) const;
    void setRow(int32_t channel, bool row);
    // The rows of the table: those of `shownChannels` that have a row, in the given order
    // (the lanes' order, so a table row stands beside its lane).
    std::vector<int32_t> rows(std::span<const int32_t> shownChannels) const;

private:
    static size_t index(MeasurementKind kind) { return static_cast<size_t>(kind); }

    std::bitset<MeasurementKindCount> columns_;
    std::bitset<Channels> rows_;
};

// How tall the table's rows are drawn so that every row shows: `rows` rows and the
// header line in `height` pixels, each naturally `naturalRowHeight` tall. While they fit,
// rows keep their natural height; past that they shrink (the text with them, by
// rowHeight / naturalRowHeight) to share the height, down to `smallestRowHeight`, the
// smallest that still reads, and only then does the table scroll.
struct TableRowFit {
    int rowHeight = 0;
    bool scrolls = false;
};
TableRowFit fitTableRows(int rows, int height, int naturalRowHeight, int smallestRowHeight);
