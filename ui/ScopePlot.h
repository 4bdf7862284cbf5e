// The plot of the scope window: the ring's held scans as min/max columns, volts over
// the card's span against milliseconds at the nominal scan rate, with a legend. The
// window side of the program; the ring is read through acquisition/RingEnvelope.
#pragma once

#include "acquisition/RingEnvelope.h"
#include "driver/DllDef.h"

#include <QPixmap>
#include <QRect>
#include <QString>
#include <QWidget>

#include <array>
#include <vector>

class ScopePlot : public QWidget {
    Q_OBJECT
public:
    // The channels the plot can show: the 32 the program acquires.
    static constexpr int ChannelCount = 32;

    // What the plot shows: the waves, or a sentence saying why there are none.
    enum class Shows { NotStarted, NoBlockYet, UnknownScale, Waves };

    // `module` and `window` are the main window's state and must outlive the plot.
    ScopePlot(const DllDef::ModuleState& module, const DllDef::WindowState& window,
              QWidget* parent = nullptr);

    // Reads the newest `heldBlocks` blocks of the ring again and repaints the traces.
    void refresh(int32_t heldBlocks);

    void setChannelShown(int channel, bool shown);
    bool channelShown(int channel) const { return shown_.at(channel); }

    Shows shows() const { return shows_; }
    // The sentence shown in place of the waves; empty while they are drawn.
    QString message() const;
    // The plot area inside the axes, in the widget's coordinates.
    QRect plotArea() const { return plotArea_; }
    // The X axis: the whole ring at the nominal scan rate; 0 before the first start.
    double spanMilliseconds() const { return spanMilliseconds_; }

    // Channel 0 is "通道1", as the main window names it.
    static QString channelName(int channel);
    static QColor channelColour(int channel);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The shown channels that the current settings acquire, in channel order, into `channels`.
    void collectDrawnChannels(std::vector<int32_t>& channels) const;
    // Places the plot area, axes and legend for the widget's size and font.
    void layOut();
    // Axes, grid, labels and legend into frame_, drawn once per layout.
    void paintFrame();
    // The envelope of the ring and its columns as rectangles, ready to paint.
    void decimate();
    int yOf(double volts) const;

    const DllDef::ModuleState& module_;
    const DllDef::WindowState& window_;

    std::array<bool, ChannelCount> shown_{};
    int32_t heldBlocks_ = 0;
    Shows shows_ = Shows::NotStarted;
    std::optional<RingScans> scans_;
    double spanMilliseconds_ = 0.0;  // the whole ring's time at the nominal scan rate

    QRect plotArea_;
    QRect legendArea_;
    QPixmap frame_;  // everything but the traces and the message

    // Kept between ticks so that a redraw allocates nothing.
    std::vector<int32_t> drawnChannels_;
    std::vector<CodeRange> ranges_;
    std::vector<std::vector<QRect>> traces_;  // one column rectangle per pixel, per channel
};
