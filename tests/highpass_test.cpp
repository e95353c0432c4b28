#include "preview/highpass.hpp"
#include "preview/render.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace voxpak::preview {
namespace {

TEST(CouplingFilter, AHeldLevelDecaysToNothing) {
    constexpr double LEVEL = -16000;
    highpass filter(COUPLING_CORNER_HZ, SAMPLE_RATE);
    // The step passes whole, then decays with the time constant 1 / (2 pi 20 Hz), about 8 ms.
    EXPECT_LT(filter.step(LEVEL), 0.99 * LEVEL);
    double last = 0;
    for (std::uint32_t n = 1; n < SAMPLE_RATE / 10; ++n) {
        last = filter.step(LEVEL);
    }
    EXPECT_LT(std::abs(last), 0.5);
    // A filter charged to a level gives nothing for it from the first sample.
    highpass charged(COUPLING_CORNER_HZ, SAMPLE_RATE);
    charged.charge = LEVEL;
    EXPECT_EQ(charged.step(LEVEL), 0);
}

} // namespace
} // namespace voxpak::preview
