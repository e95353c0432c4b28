#include "preview/highpass.hpp"
#include "preview/render.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>

namespace voxpak::preview {
namespace {

// The gain of the filter for a sine at `hz`: the peak of its output after it has settled.
double gain_at(double hz) {
    coupling_filter filter(COUPLING_HZ, SAMPLE_RATE);
    constexpr double AMPLITUDE = 10000;
    double peak = 0;
    for (std::uint32_t n = 0; n < 4 * SAMPLE_RATE; ++n) {
        const double x = AMPLITUDE * std::sin(2 * std::numbers::pi * hz * n / SAMPLE_RATE);
        const double y = filter.step(x);
        if (n >= 3 * SAMPLE_RATE) {
            peak = std::max(peak, std::abs(y));
        }
    }
    return 20 * std::log10(peak / AMPLITUDE);
}

TEST(CouplingFilter, PassesTheAudibleBandAndHalvesThePowerAtItsCorner) {
    EXPECT_NEAR(gain_at(COUPLING_HZ), -3.0, 0.1);
    EXPECT_GT(gain_at(200), -0.1);
    EXPECT_GT(gain_at(5000), -0.1);
}

TEST(CouplingFilter, AHeldLevelDecaysToNothing) {
    constexpr double LEVEL = -16000;
    coupling_filter filter(COUPLING_HZ, SAMPLE_RATE);
    // The step passes whole, then decays with the time constant 1 / (2 pi 20 Hz), about 8 ms.
    EXPECT_LT(filter.step(LEVEL), 0.99 * LEVEL);
    std::int16_t last = 0;
    for (std::uint32_t n = 1; n < SAMPLE_RATE / 10; ++n) {
        last = filter.step(LEVEL);
    }
    EXPECT_EQ(last, 0);
    // A filter settled at a level gives nothing for it from the first sample.
    coupling_filter settled(COUPLING_HZ, SAMPLE_RATE);
    settled.settle(LEVEL);
    EXPECT_EQ(settled.step(LEVEL), 0);
}

} // namespace
} // namespace voxpak::preview
