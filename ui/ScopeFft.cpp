// The waveform window's spectrum: the model's shown span in volts.
#include "ui/ScopeFft.h"

#include "waveform/ScopeModel.h"
#include "waveform/FftRecord.h"

ScopeFft::ScopeFft(const ScopeModel& model, const DllDef::WindowState& window, QWidget* parent)
    : FftPane(parent), model_(model), window_(window)
{
}

bool ScopeFft::takeRecord(FftRecord& record)
{
    std::vector<int32_t> channels;
    for (int channel = 0; channel < ScopeModel::ChannelCount; ++channel) {
        if (model_.channelShown(channel)) channels.push_back(channel);
    }
    const std::optional<ConverterScale> scale = converterScaleOf(window_);
    const double rate = model_.shownRate();
    if (scale && rate > 0.0) {
        // A copy: the ticks go on filling the history while it is analysed.
        spectrumRecord(model_.shownHistory(), channels, model_.viewFirstScan(), model_.viewScans(), rate, *scale,
                       window_, record);
    } else {
        // No volts to analyse: each shown channel's record is empty, and its figures say so.
        record.channels.assign(channels.begin(), channels.end());
        record.volts.assign(channels.size(), {});
    }
    return true;
}
