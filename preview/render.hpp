// Listening previews: a whole resource rendered to 16-bit mono PCM at 44,100 Hz, chunk by
// chunk into the caller's buffer, in constant memory. The note stream's is coco_render.hpp.
#pragma once

#include "../convert/note.hpp"
#include "../sound/model.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace voxpak::preview {

inline constexpr std::uint32_t SAMPLE_RATE = 44100;
// A tone at or above this frequency cannot be sampled; such a voice is rendered as silence.
inline constexpr std::uint32_t NYQUIST_HZ = SAMPLE_RATE / 2;

// A resource tick, 1/60 s, in whole samples. Every record thus starts at an integer sample,
// found by integer arithmetic, so that nothing drifts however long the preview runs.
inline constexpr std::uint32_t TICK_SAMPLES = SAMPLE_RATE / sound::TICKS_PER_SECOND;
static_assert(TICK_SAMPLES * sound::TICKS_PER_SECOND == SAMPLE_RATE);

// The noise register (sound::NOISE_REGISTER_BITS) as it restarts: its top bit alone set.
inline constexpr std::uint16_t LFSR_SEED = 1U << (sound::NOISE_REGISTER_BITS - 1);

namespace detail {

// The odd harmonics of a square wave at num / den Hz that lie below the Nyquist limit: the
// components a band-limited square wave keeps. 0 for a pitch that cannot be sampled, and
// for no pitch at all (either is 0).
constexpr std::size_t odd_harmonics(std::uint64_t num, std::uint64_t den) {
    if (num == 0 || den == 0) {
        return 0;
    }
    // The highest k with k * num / den below NYQUIST_HZ, then the odd numbers up to it.
    const std::uint64_t highest = (std::uint64_t{NYQUIST_HZ} * den - 1) / num;
    return static_cast<std::size_t>((highest + 1) / 2);
}

// The lowest tone, and so the most harmonics: the chip's longest period, 1,024 clocks, which
// divisor 0 counts.
inline constexpr std::size_t MAX_ODD_HARMONICS = odd_harmonics(TONE_CLOCK, DIVISOR_COUNT);

// One period of a band-limited square wave is held in 2^TABLE_BITS entries and read with
// linear interpolation. Ten entries or more to a period of the highest harmonic keep the
// interpolation's images, which fold back, over 80 dB below the fundamental at any pitch.
inline constexpr unsigned TABLE_BITS = 11;
inline constexpr std::size_t TABLE_SIZE = std::size_t{1} << TABLE_BITS;
static_assert(TABLE_SIZE >= 10 * (2 * MAX_ODD_HARMONICS - 1));
// Table entries run from -TABLE_PEAK to TABLE_PEAK, the wave's peak, overshoot included.
inline constexpr std::int32_t TABLE_PEAK = 32767;

// The band-limited square waves, one table per number of odd harmonics, built when first
// asked for and kept: at most MAX_ODD_HARMONICS tables of 4 KiB each.
class square_tables {
  public:
    // One period, TABLE_SIZE + 1 entries (the last repeats the first, so that interpolation
    // needs no wrap), of the sum of the first `harmonics` odd harmonics of a square wave,
    // starting at its rising edge and scaled to TABLE_PEAK; 1 to MAX_ODD_HARMONICS.
    std::span<const std::int16_t> get(std::size_t harmonics);

  private:
    std::vector<double> sine_; // one period of sin, to build the tables from
    std::vector<double> sum_;  // a table before scaling
    std::array<std::vector<std::int16_t>, MAX_ODD_HARMONICS + 1> tables_;
};

} // namespace detail

} // namespace voxpak::preview
