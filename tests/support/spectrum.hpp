// The spectrum of a piece of a preview, for the tests that measure folding and clicks: the
// 4-term Blackman-Harris window (its side lobes 92 dB down, its main lobe 4 bins a side), then
// a radix-2 FFT.
#pragma once

#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <utility>
#include <vector>

namespace voxpak::test {

// The window's weight of sample i of `size`.
inline double blackman_harris(std::size_t i, std::size_t size) {
    const double x = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(size);
    return 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
}

// Bins 0 to size / 2 - 1 of the windowed `size` samples of `s` from `from` on, `size` a power of
// two: bin k is k * rate / size Hz.
template <typename Sample>
std::vector<std::complex<double>> windowed_spectrum(const std::vector<Sample>& s, std::size_t from,
                                                    std::size_t size) {
    using complex = std::complex<double>;
    std::vector<complex> a(size);
    for (std::size_t i = 0; i < a.size(); ++i) {
        a[i] = static_cast<double>(s.at(from + i)) * blackman_harris(i, size);
    }
    // Radix-2 FFT in place: bit-reversed order, then butterflies.
    for (std::size_t i = 1, j = 0; i < a.size(); ++i) {
        std::size_t bit = a.size() >> 1U;
        for (; (j & bit) != 0; bit >>= 1U) {
            j ^= bit;
        }
        j ^= bit;
        if (i < j) {
            std::swap(a[i], a[j]);
        }
    }
    for (std::size_t len = 2; len <= a.size(); len <<= 1U) {
        const complex turn = std::polar(1.0, -2 * std::numbers::pi / static_cast<double>(len));
        for (std::size_t i = 0; i < a.size(); i += len) {
            complex w = 1;
            for (std::size_t j = 0; j < len / 2; ++j) {
                const complex u = a[i + j];
                const complex v = a[i + j + len / 2] * w;
                a[i + j] = u + v;
                a[i + j + len / 2] = u - v;
                w *= turn;
            }
        }
    }
    a.resize(size / 2);
    return a;
}

} // namespace voxpak::test
