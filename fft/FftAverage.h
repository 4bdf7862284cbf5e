// A spectrum view's averaging: the mean power spectrum of a channel's last N records,
// which steadies the noise floor so that a small spur stands out. Toolkit-free.
#pragma once

#include <deque>
#include <vector>

class FftAverage {
public:
    // Records averaged, 1 (none) and up; a new depth starts afresh.
    void setDepth(int records);
    int depth() const { return depth_; }

    // Adds one record's power spectrum; a spectrum of another length (another record
    // length) starts afresh with it.
    void add(const std::vector<double>& power);
    void clear();

    // The mean of the records held, bin by bin; empty before the first.
    const std::vector<double>& mean() const { return mean_; }
    int records() const { return static_cast<int>(spectra_.size()); }

private:
    int depth_ = 1;
    std::deque<std::vector<double>> spectra_;  // the newest last
    std::vector<double> mean_;
};
