#include "band_step.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace voxpak::preview {
namespace {

// The modified Bessel function I0 of the Kaiser window, by its power series: the terms fall
// below this fraction of the sum within 30 terms for the window's arguments.
constexpr double SERIES_END = 1e-17;

double bessel_i0(double x) {
    const double quarter_square = x * x / 4;
    double term = 1;
    double sum = 1;
    for (int k = 1; term > SERIES_END * sum; ++k) {
        term *= quarter_square / (static_cast<double>(k) * k);
        sum += term;
    }
    return sum;
}

// The kernel at `t` samples from its centre (|t| at most STEP_HALF_WIDTH), unscaled: a sinc
// whose spectrum is flat up to `cutoff` (in cycles a sample), times the Kaiser window.
double kernel(double t, double cutoff) {
    const double sinc =
        t == 0 ? 2 * cutoff : std::sin(2 * std::numbers::pi * cutoff * t) / (std::numbers::pi * t);
    const double r = t / STEP_HALF_WIDTH;
    return sinc * bessel_i0(STEP_KAISER_BETA * std::sqrt(std::max(0.0, 1 - r * r)));
}

} // namespace

step_table::step_table(double sample_rate) : rows_((STEP_PHASES + 1) * STEP_TAPS) {
    // The step's response S(u), u samples after the step, at u = k / STEP_PHASES -
    // STEP_HALF_WIDTH for k = 0 to GRID: the kernel's integral, by Simpson's rule over the
    // half steps. The kernel is even, so the half steps from the centre on give all of it.
    constexpr std::size_t GRID = STEP_TAPS * STEP_PHASES;
    constexpr double HALF_STEP = 0.5 / STEP_PHASES;
    const double cutoff = STEP_CUTOFF_HZ / sample_rate;
    std::vector<double> half(GRID + 1); // the kernel at HALF_STEP * m, m = 0 to GRID
    for (std::size_t m = 0; m <= GRID; ++m) {
        half[m] = kernel(HALF_STEP * static_cast<double>(m), cutoff);
    }
    // The kernel at half step m of the whole grid, which runs from -STEP_HALF_WIDTH.
    const auto at = [&half](std::size_t m) { return m < GRID ? half[GRID - m] : half[m - GRID]; };
    std::vector<double> step(GRID + 1);
    step[0] = 0;
    for (std::size_t k = 0; k < GRID; ++k) {
        step[k + 1] = step[k] + at(2 * k) + 4 * at(2 * k + 1) + at(2 * k + 2);
    }
    const double whole = step[GRID];
    // Row p, entry j is sample s + 1 - STEP_HALF_WIDTH + j for a step at s + p / STEP_PHASES:
    // u = j + 1 - STEP_HALF_WIDTH - p / STEP_PHASES, less the plain step's 1 from entry
    // STEP_HALF_WIDTH on.
    for (std::size_t p = 0; p <= STEP_PHASES; ++p) {
        for (std::size_t j = 0; j < STEP_TAPS; ++j) {
            const double plain = j >= STEP_HALF_WIDTH ? 1.0 : 0.0;
            rows_[p * STEP_TAPS + j] = step[(j + 1) * STEP_PHASES - p] / whole - plain;
        }
    }
}

} // namespace voxpak::preview
