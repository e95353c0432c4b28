// The coupling capacitor between a sound chip and its speaker: a first-order high-pass of the
// mixed output, which takes away whatever DC the chip's output carries (a pulse train's mean,
// a noise switched on or off) the way the capacitor does, without the renderer having to.
#pragma once

#include <cstdint>
#include <numbers>
#include <span>

namespace voxpak::preview {

// The corner frequency of the coupling capacitor, in Hz: low enough to pass every tone the
// chip plays, high enough that a held DC step has died away (to 1/e) within 8 ms.
inline constexpr double COUPLING_CORNER_HZ = 20.0;

// e^-x for the small x of a pole (x = 2 pi corner / rate, well below 1), by its Taylor series:
// terms are added until they no longer change the sum.
constexpr double exp_of_minus(double x) {
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 40; ++k) {
        term *= -x / k;
        if (sum + term == sum) {
            break;
        }
        sum += term;
    }
    return sum;
}

// y[n] = a (x[n] - c[n-1]), c[n] = x[n] - y[n]: c is the capacitor's charge, a one-pole
// low-pass of the input, and the output is the input less it. This is the high-pass
// y[n] = a (y[n-1] + x[n] - x[n-1]) with its pole at a = e^(-2 pi corner / rate) (the analog
// RC filter's pole, mapped exactly): -3 dB at the corner, DC taken out completely.
// As c stays within the input's range, |y| never passes twice the input's largest |x|.
struct highpass {
    static constexpr double pole(double corner_hz, double sample_rate) {
        return exp_of_minus(2 * std::numbers::pi * corner_hz / sample_rate);
    }

    constexpr highpass(double corner_hz, double sample_rate) : a(pole(corner_hz, sample_rate)) {}

    // One sample through the filter.
    constexpr double step(double x) {
        const double y = a * (x - charge);
        charge = x - y;
        return y;
    }

    // The samples of `in` through the filter into `out` (as many as both hold), rounded to the
    // nearest (halves to even) and held within 16 bits.
    void process(std::span<const std::int32_t> in, std::span<std::int16_t> out) {
        const std::size_t n = in.size() < out.size() ? in.size() : out.size();
        for (std::size_t i = 0; i < n; ++i) {
            out[i] = sample_of(step(static_cast<double>(in[i])));
        }
    }

    // An output rounded to the nearest (halves to even) and held within 16 bits.
    static std::int16_t sample_of(double y) {
        // Adding 1.5 * 2^52 leaves no bits below the units: the sum is rounded to a whole.
        constexpr double ROUNDER = 6755399441055744.0;
        const double whole = (y + ROUNDER) - ROUNDER;
        const double low = whole < INT16_MIN ? INT16_MIN : whole;
        return static_cast<std::int16_t>(low > INT16_MAX ? INT16_MAX : low);
    }

    // Samples in place.
    constexpr void process(std::span<double> samples) {
        for (double& x : samples) {
            x = step(x);
        }
    }

    double a;          // the pole
    double charge = 0; // the capacitor's charge, in sample units: starts empty
};

// The pole at 44,100 Hz and 20 Hz: 0.997154...
static_assert(highpass::pole(COUPLING_CORNER_HZ, 44100) > 0.99715 &&
              highpass::pole(COUPLING_CORNER_HZ, 44100) < 0.99716);

} // namespace voxpak::preview
