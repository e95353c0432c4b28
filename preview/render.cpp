#include "render.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace voxpak::preview {
namespace {

// 1/k for the k-th odd harmonic k = 1, 3, 5, ...: a square wave's Fourier series.
constexpr auto ODD_HARMONIC_WEIGHT = [] {
    std::array<double, detail::MAX_ODD_HARMONICS> weights{};
    for (std::size_t i = 0; i < weights.size(); ++i) {
        weights[i] = 1.0 / static_cast<double>(2 * i + 1);
    }
    return weights;
}();

} // namespace

namespace detail {

std::span<const std::int16_t> square_tables::get(std::size_t harmonics) {
    std::vector<std::int16_t>& table = tables_.at(harmonics);
    if (!table.empty()) {
        return table;
    }
    constexpr std::size_t HALF = TABLE_SIZE / 2;
    constexpr std::size_t MASK = TABLE_SIZE - 1;
    if (sine_.empty()) {
        sine_.resize(TABLE_SIZE);
        for (std::size_t i = 0; i < HALF; ++i) {
            sine_[i] = std::sin(2 * std::numbers::pi * static_cast<double>(i) / TABLE_SIZE);
            sine_[i + HALF] = -sine_[i];
        }
        sum_.resize(TABLE_SIZE);
    }
    // Entry i holds the sum over odd k of sin(2 pi k i / TABLE_SIZE) / k; k * i is taken
    // modulo the table, so the sine table serves every harmonic. A square wave's odd
    // harmonics are symmetric about the quarter period: the first quarter gives the rest.
    constexpr std::size_t QUARTER = TABLE_SIZE / 4;
    double peak = 0;
    for (std::size_t i = 0; i <= QUARTER; ++i) {
        double sum = 0;
        for (std::size_t h = 0; h < harmonics; ++h) {
            sum += ODD_HARMONIC_WEIGHT[h] * sine_[((2 * h + 1) * i) & MASK];
        }
        sum_[i] = sum;
        sum_[HALF - i] = sum;
        peak = std::max(peak, std::abs(sum));
    }
    for (std::size_t i = 0; i < HALF; ++i) {
        sum_[i + HALF] = -sum_[i];
    }
    // The second half negates the first exactly, as in a square wave: no even harmonic
    // creeps in.
    table.resize(TABLE_SIZE + 1);
    for (std::size_t i = 0; i < TABLE_SIZE; ++i) {
        table[i] = static_cast<std::int16_t>(std::lround(sum_[i] * TABLE_PEAK / peak));
    }
    table[TABLE_SIZE] = table[0];
    return table;
}

} // namespace detail

} // namespace voxpak::preview
