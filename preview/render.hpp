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
static_assert(TICK_SAMPLES * 60 == SAMPLE_RATE);

// One voice's full level: the four voices of the chip at attenuation 0 sum to at most full
// scale, so the mix never clips.
inline constexpr std::int16_t FULL_LEVEL = 32767 / sound::VOICE_COUNT;

// The level of each attenuation step, 2 dB apart: round(8191 * 10^(-2a / 20)) for a = 0-14;
// attenuation 15 is off.
inline constexpr std::array<std::int16_t, 16> ATTENUATION_LEVEL = {
    8191, 6506, 5168, 4105, 3261, 2590, 2057, 1634, 1298, 1031, 819, 651, 517, 411, 326, 0,
};
static_assert(ATTENUATION_LEVEL[0] == FULL_LEVEL);

// The noise register: a 15-bit shift register restarted with only its top bit set. White
// noise feeds back bits 0 and 1 XORed, periodic noise bit 0 alone; bit 0 is the output.
// Periodic noise thus holds one set bit, and pulses once every 15 shifts.
inline constexpr unsigned LFSR_BITS = 15;
inline constexpr std::uint16_t LFSR_SEED = 1U << (LFSR_BITS - 1);

// Shift rates 0-2 step at TONE_CLOCK / 16, / 32 and / 64 Hz, held as whole dividers so
// that the timing is exact.
inline constexpr std::array<std::uint32_t, 3> NOISE_SHIFT_DIVIDER = {16, 32, 64};
static_assert(TONE_CLOCK / static_cast<double>(NOISE_SHIFT_DIVIDER[0]) ==
                  sound::NOISE_SHIFT_HZ[0] &&
              TONE_CLOCK / static_cast<double>(NOISE_SHIFT_DIVIDER[1]) ==
                  sound::NOISE_SHIFT_HZ[1] &&
              TONE_CLOCK / static_cast<double>(NOISE_SHIFT_DIVIDER[2]) == sound::NOISE_SHIFT_HZ[2]);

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

// The lowest tones, and so the most harmonics: the largest 10-bit divisor, and the Coco
// interpreter's lowest note.
inline constexpr std::size_t MAX_ODD_HARMONICS = odd_harmonics(TONE_CLOCK, DIVISOR_COUNT - 1);
static_assert(odd_harmonics(note_freq_table[0], 1) <= MAX_ODD_HARMONICS);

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

// One voice's current sound: a band-limited square wave at up to +-level, or the noise
// register at +level / -level; level 0 is silence.
struct wave {
    std::int16_t level = 0;
    bool noise = false;
    // The tone: its table, read at `phase` (a whole period is 2^64) advancing `step` a sample.
    std::span<const std::int16_t> table;
    std::uint64_t phase = 0;
    std::uint64_t step = 0;
    // The noise: `rate` / `period` shifts a sample, `due` / `period` of a shift done.
    bool white = false;
    std::uint16_t lfsr = LFSR_SEED;
    std::uint64_t rate = 0;
    std::uint64_t period = 1;
    std::uint64_t due = 0;
};

// A place in a voice's records.
struct cursor {
    std::size_t next = 0;    // the index of the record after the current one
    std::uint64_t left = 0;  // samples left of the current record
    bool playing = false;    // false before the first record and after the last
    bool started = false;    // a record has played: `current` holds the latest
    sound::record current{}; // the record playing, or the last one that played
    std::uint64_t at = 0;    // samples since the start of the preview
};

struct voice_state {
    cursor own;
    cursor voice_3; // where tone voice 3 is, for noise that follows it (shift rate 3)
    std::uint64_t segment_left = 0; // samples left with the current wave settings
    wave sound;
};

} // namespace detail

// The original's preview: all four voices of the chip mixed, until the longest one ends.
// Tone records are band-limited square waves at TONE_CLOCK / divisor Hz, noise records the
// noise register stepped at their shift rate. At rate 3 it steps at TONE_CLOCK / d Hz, d the
// divisor of tone voice 3's record playing at that moment, whatever its attenuation (its
// counter runs on when muted), and after voice 3's last record that record's; silent
// before voice 3 has played or while d is 0. The kind of a record, not its voice, decides.
class agi_renderer {
  public:
    // `model` must outlive the renderer.
    explicit agi_renderer(const sound::sound_model& model);
    agi_renderer(const sound::sound_model&& model) = delete;

    std::uint64_t length() const { return length_; }

    // Puts the next samples into `out`, as many as it holds or as are left; 0 at the end.
    std::size_t render(std::span<std::int16_t> out);

  private:
    void render_voice(std::size_t v, std::span<std::int16_t> out);
    bool next_segment(std::size_t v);

    const sound::sound_model& model_;
    std::uint64_t length_ = 0;
    std::uint64_t position_ = 0;
    std::array<detail::voice_state, sound::VOICE_COUNT> voices_{};
    detail::square_tables tables_;
};

} // namespace voxpak::preview
