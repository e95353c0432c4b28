// The coupling capacitor between a sound chip or DAC and the speaker: a first-order high-pass
// that removes the level a signal holds, so that no preview carries DC and a level step
// decays instead of thumping on.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <span>

namespace voxpak::preview {

// The corner frequency, about that of an audio input's coupling capacitor.
inline constexpr double COUPLING_HZ = 20.0;

// y[n] = k (y[n-1] + x[n] - x[n-1]), k = RC / (RC + T), RC = 1 / (2 pi fc), T = 1 / rate:
// the RC filter of one capacitor and one resistor, sampled.
constexpr double coupling_coefficient(double corner_hz, double sample_rate) {
    const double rc = 1.0 / (2.0 * std::numbers::pi * corner_hz);
    const double period = 1.0 / sample_rate;
    return rc / (rc + period);
}

class coupling_filter {
  public:
    coupling_filter(double corner_hz, double sample_rate)
        : k_(coupling_coefficient(corner_hz, sample_rate)) {}

    // The next output sample of input `x`, rounded, within 16 bits.
    std::int16_t step(double x) {
        y_ = k_ * (y_ + x - x_);
        x_ = x;
        constexpr double low = std::numeric_limits<std::int16_t>::min();
        constexpr double high = std::numeric_limits<std::int16_t>::max();
        return static_cast<std::int16_t>(std::lround(std::clamp(y_, low, high)));
    }

    // Filters `samples` in place.
    void apply(std::span<std::int16_t> samples) {
        for (auto& s : samples) {
            s = step(s);
        }
    }

    // The input level the filter starts from: a signal that has held `x` for ever gives 0.
    void settle(double x) { x_ = x; }

  private:
    double k_;
    double x_ = 0;
    double y_ = 0;
};

} // namespace voxpak::preview
