#include "preview/compact.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace voxpak::preview {
namespace {

TEST(Compact, MuLawGivesG711sBytes) {
    struct mu_case {
        std::int16_t sample;
        std::uint8_t byte;
        std::int16_t back;
    };
    const std::vector<mu_case> cases = {
        {0, 0xFF, 0},           {-1, 0x7F, 0},     {32767, 0x80, 32124},
        {-32768, 0x00, -32124}, {1000, 0xCE, 988}, {-1000, 0x4E, -988},
    };
    for (const mu_case& c : cases) {
        EXPECT_EQ(mu_law(c.sample), c.byte) << c.sample;
        EXPECT_EQ(from_mu_law(c.byte), c.back) << c.sample;
    }
    // Every byte stands for a sample that gives the byte again, and every sample comes back
    // within half its segment's step.
    for (unsigned b = 0; b <= 0xFF; ++b) {
        const std::int16_t s = from_mu_law(static_cast<std::uint8_t>(b));
        if (b != 0x7F) { // -0, which is +0's byte
            EXPECT_EQ(mu_law(s), b) << b;
        }
    }
    for (int s = INT16_MIN; s <= INT16_MAX; s += 7) {
        const int back = from_mu_law(mu_law(static_cast<std::int16_t>(s)));
        const int step = std::max(8, (std::abs(s) + 0x84) >> 3);
        EXPECT_LE(std::abs(back - s), std::max(step / 2 + 1, std::abs(s) - 32124)) << s;
    }
}

TEST(Compact, KeepsTheTuneAndItsTimeAtAQuarterOfTheRate) {
    // A tone at 440 Hz and one at 9 kHz, above what the compact rate holds.
    constexpr std::size_t COUNT = 44101;
    for (const double hz : {440.0, 9000.0}) {
        std::vector<std::int16_t> in(COUNT);
        for (std::size_t i = 0; i < COUNT; ++i) {
            in[i] = static_cast<std::int16_t>(
                std::lround(10000 * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) /
                                             SAMPLE_RATE)));
        }
        compact_encoder encoder;
        std::vector<std::uint8_t> out;
        // In pieces of any size, as a renderer gives them.
        encoder.add(std::span(in).first(1000), out);
        encoder.add(std::span(in).subspan(1000), out);
        encoder.finish(out);
        ASSERT_EQ(out.size(), (COUNT + 3) / 4);
        if (hz < COMPACT_CUTOFF_HZ) {
            // Sample j is the input at 4 j, in place: no delay.
            for (std::size_t j = 100; j < 200; ++j) {
                // Within half a mu-law step at this level (128) and 2% of the tone.
                EXPECT_NEAR(from_mu_law(out[j]), in[4 * j], 128 + 200) << j;
            }
            EXPECT_NEAR(encoder.rms(), 10000 / std::numbers::sqrt2, 100);
        } else {
            EXPECT_LT(encoder.rms(), 100); // stopped, not folded down
        }
        // The level given is the tone's, whatever the compact samples keep of it.
        EXPECT_NEAR(encoder.given_rms(), 10000 / std::numbers::sqrt2, 10);
    }
}

TEST(Compact, HeaderIsAMuLawWaveOfTheCount) {
    const auto h = compact_header(0x010203);
    const std::vector<std::uint8_t> expected = {
        'R', 'I',  'F',  'F',  0x35, 0x02, 0x01, 0x00, 'W', 'A',  'V',  'E',  'f', 'm',  't',
        ' ', 18,   0,    0,    0,    7,    0,    1,    0,   0x11, 0x2B, 0,    0,   0x11, 0x2B,
        0,   0,    1,    0,    8,    0,    0,    0,    'f', 'a',  'c',  't',  4,   0,    0,
        0,   0x03, 0x02, 0x01, 0x00, 'd',  'a',  't',  'a', 0x03, 0x02, 0x01, 0x00};
    EXPECT_EQ(std::vector<std::uint8_t>(h.begin(), h.end()), expected);
}

} // namespace
} // namespace voxpak::preview
