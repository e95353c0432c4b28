#include "band_step.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace voxpak::preview {
namespace {

// The modified Bessel function I0 of the Kaiser window, by its power series in x^2 / 4, whose
// k-th coefficient is 1 / (k!)^2.
constexpr std::size_t BESSEL_TERMS = STEP_BESSEL_TERMS;
constexpr auto BESSEL_COEFFICIENTS = [] {
    std::array<double, BESSEL_TERMS> c{};
    double factorial = 1;
    for (std::size_t k = 0; k < c.size(); ++k) {
        factorial *= k == 0 ? 1.0 : static_cast<double>(k);
        c[k] = 1 / (factorial * factorial);
    }
    return c;
}();

double bessel_i0(double x) {
    const double y = x * x / 4;
    double sum = 0;
    for (std::size_t k = BESSEL_TERMS; k-- > 0;) {
        sum = sum * y + BESSEL_COEFFICIENTS[k];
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
    // STEP_HALF_WIDTH for k = 0 to GRID: the kernel's integral, each interval's part by the
    // cubic through the kernel at its ends and their neighbours (0 past the kernel's ends).
    // The kernel is even: the grid from its centre on gives all of it.
    constexpr std::size_t HALF_GRID = STEP_HALF_WIDTH * STEP_PHASES;
    constexpr std::size_t GRID = 2 * HALF_GRID;
    const double cutoff = STEP_CUTOFF_HZ / sample_rate;
    std::vector<double> half(HALF_GRID + 1); // the kernel at m / STEP_PHASES, m = 0 to HALF_GRID
    for (std::size_t m = 0; m <= HALF_GRID; ++m) {
        half[m] = kernel(static_cast<double>(m) / STEP_PHASES, cutoff);
    }
    // The kernel at grid point k, which may lie one past either end.
    const auto at = [&half](std::ptrdiff_t k) {
        const std::ptrdiff_t m = std::abs(k - static_cast<std::ptrdiff_t>(HALF_GRID));
        return m <= static_cast<std::ptrdiff_t>(HALF_GRID) ? half[static_cast<std::size_t>(m)]
                                                           : 0.0;
    };
    std::vector<double> step(GRID + 1);
    step[0] = 0;
    for (std::size_t k = 0; k < GRID; ++k) {
        const auto i = static_cast<std::ptrdiff_t>(k);
        step[k + 1] = step[k] + 13 * (at(i) + at(i + 1)) - at(i - 1) - at(i + 2);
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
