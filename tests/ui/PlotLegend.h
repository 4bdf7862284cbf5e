// Whether the overlaid plot's legend tells each drawn channel's colour and scale, as a
// user reads them off the picture: the chip's pixels, the number or name beside it, and
// the volts per division written in its entry or in the heading for all unmarked ones.
#pragma once

#include "ui/ScopePlot.h"
#include "waveform/ScopeModel.h"
#include "waveform/TimeBase.h"

#include <QImage>

#include <cmath>
#include <string>

// "" when every drawn channel reads right; otherwise what does not.
inline std::string legendFaults(ScopePlot& plot, const ScopeModel& model)
{
    std::string faults;
    const auto fault = [&](int channel, const std::string& what) {
        faults += "channel " + std::to_string(channel + 1) + ": " + what + "; ";
    };
    const QImage image = plot.grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    const ScopePlot::Legend& legend = plot.legend();
    const QRect widget = plot.rect();
    for (const int32_t channel : plot.drawnChannels()) {
        const ScopePlot::LegendEntry* entry = nullptr;
        for (const ScopePlot::LegendEntry& candidate : legend.entries) {
            if (candidate.channel == channel) entry = &candidate;
        }
        if (entry == nullptr) {
            fault(channel, "no legend entry");
            continue;
        }
        if (!widget.contains(entry->chip) || !widget.contains(entry->textArea)) fault(channel, "outside the widget");
        if (entry->chip.intersects(plot.plotArea()) || entry->textArea.intersects(plot.plotArea())) {
            fault(channel, "over the plot area");
        }
        const QPoint middle = entry->chip.center();
        if (image.pixel(static_cast<int>(std::lround(middle.x() * ratio)),
                        static_cast<int>(std::lround(middle.y() * ratio))) != ScopePlot::channelColour(channel).rgb()) {
            fault(channel, "its chip is not in its colour");
        }
        const QString number = QString::number(channel + 1);
        const QString name = legend.compact ? number : ScopePlot::channelName(channel);
        if (entry->text != name && !entry->text.startsWith(name + QLatin1Char(' '))) {
            fault(channel, "named \"" + entry->text.toStdString() + "\"");
        }
        const QString scale = QString::fromStdString(
                                  shortQuantityText(model.channelScale(channel).voltsPerDivision, "V")) +
                              QStringLiteral("/格");
        const bool ownScale = entry->text.endsWith(QLatin1Char(' ') + scale);
        const bool headingScale = entry->text == name && legend.heading.endsWith(QLatin1Char(' ') + scale);
        if (!ownScale && !headingScale) {
            fault(channel, "scale " + scale.toStdString() + " not read from \"" + entry->text.toStdString() +
                               "\" nor \"" + legend.heading.toStdString() + "\"");
        }
        for (const ScopePlot::LegendEntry& other : legend.entries) {
            if (&other != entry && other.textArea.intersects(entry->textArea)) fault(channel, "overlaps another");
        }
    }
    return faults;
}
