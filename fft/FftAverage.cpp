// The mean of the last N power spectra, worked out afresh from the records held on every
// add, so that no running sum drifts below zero where a bin is tiny.
#include "fft/FftAverage.h"

#include <algorithm>

void FftAverage::setDepth(int records)
{
    depth_ = std::max(records, 1);
    clear();
}

void FftAverage::add(const std::vector<double>& power)
{
    if (!spectra_.empty() && spectra_.back().size() != power.size()) clear();
    spectra_.push_back(power);
    while (static_cast<int>(spectra_.size()) > depth_) spectra_.pop_front();
    mean_.assign(power.size(), 0.0);
    for (const auto& spectrum : spectra_) {
        for (size_t k = 0; k < spectrum.size(); ++k) mean_[k] += spectrum[k];
    }
    for (double& bin : mean_) bin /= static_cast<double>(spectra_.size());
}

void FftAverage::clear()
{
    spectra_.clear();
    mean_.clear();
}
