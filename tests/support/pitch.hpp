// Pitch and time measured from samples, for the tests of the Coco preview: a square wave's
// rising zero crossings, each placed between its two samples.
#pragma once

#include <cmath>
#include <cstddef>
#include <span>
#include <vector>

namespace voxpak::test {

inline constexpr double SAMPLES_PER_SECOND = 44100;

// The times, in samples, at which `s` rises through 0 between samples `from` and `to`.
inline std::vector<double> rising_crossings(std::span<const double> s, std::size_t from,
                                            std::size_t to) {
    std::vector<double> out;
    for (std::size_t i = from + 1; i < to && i < s.size(); ++i) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            out.push_back(static_cast<double>(i - 1) + s[i - 1] / (s[i - 1] - s[i]));
        }
    }
    return out;
}

// The frequency of the square wave in `s` from sample `from` to `to`: the periods between its
// first and its last rising crossing, over the time between them.
inline double pitch_hz(std::span<const double> s, std::size_t from, std::size_t to) {
    const std::vector<double> rising = rising_crossings(s, from, to);
    if (rising.size() < 2) {
        return 0;
    }
    return SAMPLES_PER_SECOND * static_cast<double>(rising.size() - 1) /
           (rising.back() - rising.front());
}

// How far `hz` lies from `reference`, in cents.
inline double cents(double hz, double reference) {
    return 1200 * std::log2(hz / reference);
}

} // namespace voxpak::test
