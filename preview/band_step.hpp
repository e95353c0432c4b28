// A level step at any instant, sampled without folding: the step seen through a low-pass
// kernel (a Kaiser-windowed sinc) that passes the audible band and stops everything above half
// the sample rate, so that a signal made of steps keeps none of the harmonics that would
// fold back into the band.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <vector>

namespace voxpak::preview {

// The kernel reaches this many samples to either side of a step; farther away the sampled
// step is the plain one.
inline constexpr std::size_t STEP_HALF_WIDTH = 32;
inline constexpr std::size_t STEP_TAPS = 2 * STEP_HALF_WIDTH;
// The kernel's cut-off and its window's shape: with 64 taps at 44,100 Hz, flat within
// 0.01 dB up to 19 kHz and 70 dB down or more from 22,050 Hz on.
inline constexpr double STEP_CUTOFF_HZ = 20500;
inline constexpr double STEP_KAISER_BETA = 7;
// The terms of the power series of the Kaiser window's Bessel function I0: for the window's
// arguments (x at most STEP_KAISER_BETA) the terms past these fall below 1e-24 of the sum.
inline constexpr std::size_t STEP_BESSEL_TERMS = 26;
// A sample's time is split into this many phases, read between with linear interpolation:
// the step it gives is within 1e-5 of the exact one.
inline constexpr std::size_t STEP_PHASES = 128;

class step_table {
  public:
    explicit step_table(double sample_rate);

    // Adds to `out` what a step of `height` at `fraction` (0 to 1) of a sample past a sample
    // s adds beyond a plain step that rises at sample s + 1: out[j] is sample
    // s + 1 - STEP_HALF_WIDTH + j.
    void add(double fraction, double height, std::span<double, STEP_TAPS> out) const {
        const double at = fraction * STEP_PHASES;
        const auto phase = static_cast<std::size_t>(at);
        const double later = (at - static_cast<double>(phase)) * height;
        const double earlier = height - later;
        const double* first = &rows_[phase * STEP_TAPS];
        const double* second = first + STEP_TAPS;
        for (std::size_t j = 0; j < STEP_TAPS; ++j) {
            out[j] += earlier * first[j] + later * second[j];
        }
    }

  private:
    // Row p, STEP_TAPS entries, for a step at p / STEP_PHASES of a sample; STEP_PHASES + 1
    // rows, so that interpolation needs no wrap.
    std::vector<double> rows_;
};

} // namespace voxpak::preview
