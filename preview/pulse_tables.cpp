#include "agi.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace voxpak::preview {
namespace detail {

pulse_table pulse_tables::get(std::size_t harmonics) {
    std::vector<std::int16_t>& table = tables_.at(harmonics);
    if (!table.empty()) {
        return {table, scales_.at(harmonics)};
    }
    if (turns_.empty()) {
        turns_.resize(PULSE_TABLE_SIZE / 2);
        for (std::size_t j = 0; j < turns_.size(); ++j) {
            turns_[j] =
                std::polar(1.0, 2 * std::numbers::pi * static_cast<double>(j) / PULSE_TABLE_SIZE);
        }
        sum_.resize(PULSE_TABLE_SIZE);
    }
    // The pulse, -1 but +1 for one shift in 15, is -1 + 2/15 plus the sum over k of
    // 4 sin(pi k / 15) / (pi k) cos(2 pi k (x - c)), c halfway through the 15th shift, and the
    // table starts at the restart, entry i at x = i / size: the real part of the inverse
    // Fourier transform of the harmonics k e^(-2 pi i k c). The table leaves out the mean
    // -1 + 2/15, as a tone's has none, so that switching the noise on or off makes no step.
    constexpr double DUTY = 1.0 / sound::NOISE_PERIOD_SHIFTS;
    constexpr double CENTRE = (PULSE_SHIFT + 0.5) / sound::NOISE_PERIOD_SHIFTS;
    constexpr double MEAN = -1.0 + 2 * DUTY;
    std::fill(sum_.begin(), sum_.end(), std::complex<double>{});
    for (std::size_t k = 1; k <= harmonics; ++k) {
        const double kd = static_cast<double>(k);
        const double weight = 4 * std::sin(std::numbers::pi * kd * DUTY) / (std::numbers::pi * kd);
        sum_[k] = std::polar(weight, -2 * std::numbers::pi * kd * CENTRE);
    }
    // The transform in place: bit-reversed order, then butterflies.
    const std::size_t n = sum_.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1U;
        for (; (j & bit) != 0; bit >>= 1U) {
            j ^= bit;
        }
        j ^= bit;
        if (i < j) {
            std::swap(sum_[i], sum_[j]);
        }
    }
    for (std::size_t len = 2; len <= n; len <<= 1U) {
        const std::size_t stride = n / len;
        for (std::size_t i = 0; i < n; i += len) {
            for (std::size_t j = 0; j < len / 2; ++j) {
                const std::complex<double> u = sum_[i + j];
                const std::complex<double> v = sum_[i + j + len / 2] * turns_[j * stride];
                sum_[i + j] = u + v;
                sum_[i + j + len / 2] = u - v;
            }
        }
    }
    // The level is that of the whole pulse train, its mean included, whose peak is 1: the
    // table's own peak, the high part, stands 1 - MEAN above the mean.
    double peak = 0;
    double train_peak = 0;
    for (const std::complex<double>& x : sum_) {
        peak = std::max(peak, std::abs(x.real()));
        train_peak = std::max(train_peak, std::abs(x.real() + MEAN));
    }
    table.resize(PULSE_TABLE_SIZE + 1);
    for (std::size_t i = 0; i < PULSE_TABLE_SIZE; ++i) {
        table[i] = static_cast<std::int16_t>(std::lround(sum_[i].real() * TABLE_PEAK / peak));
    }
    table[PULSE_TABLE_SIZE] = table[0];
    scales_.at(harmonics) = peak / train_peak;
    return {table, scales_.at(harmonics)};
}

} // namespace detail

} // namespace voxpak::preview
