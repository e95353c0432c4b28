// The original's preview: the resource's records written to a model of the PC's tone chip,
// whose four channels are rendered band-limited, mixed, and passed through the coupling
// capacitor, chunk by chunk into the caller's buffer in constant memory.
#pragma once

#include "../sound/model.hpp"
#include "../sound/registers.hpp"
#include "ending.hpp"
#include "highpass.hpp"
#include "render.hpp"

#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace voxpak::preview {

// A channel's level at attenuation 0: the coupling capacitor can double a signal's swing (a
// channel held at one extreme charges it, then swings to the other), so four channels at an
// eighth of full scale each never clip.
inline constexpr std::int16_t CHIP_FULL_LEVEL = 32767 / (2 * sound::VOICE_COUNT);
// The level of each attenuation step, 2 dB apart: round(4095 * 10^(-2a / 20)) for a = 0-14;
// attenuation 15 is off.
inline constexpr std::array<std::int16_t, 16> CHIP_LEVEL = {
    4095, 3253, 2584, 2052, 1630, 1295, 1029, 817, 649, 516, 410, 325, 258, 205, 163, 0,
};
static_assert(CHIP_LEVEL[0] == CHIP_FULL_LEVEL);

// Every change of a channel's level is a ramp of its gain this long (3 ms, 132 samples), along
// the integral of a Hann window (x - sin(2 pi x) / 2 pi), so that a note's start and end put
// nothing audible between its harmonics: its spectrum's side lobes fall 18 dB an octave.
inline constexpr std::uint32_t RAMP_SAMPLES = SAMPLE_RATE * 3 / 1000;

// Periodic noise is one pulse every sound::NOISE_PERIOD_SHIFTS shifts: a pulse train at its shift
// rate / 15, held as band-limited periods of 2^PULSE_TABLE_BITS entries. Ten entries or more to
// a period of the highest harmonic keep the interpolation's images far down; a lower pulse train
// keeps its MAX_PULSE_HARMONICS lowest harmonics.
// Periodic noise's set bit reaches bit 0, from the seed, on this shift of the 15.
inline constexpr std::uint32_t PULSE_SHIFT = sound::NOISE_REGISTER_BITS - 1;
static_assert(PULSE_SHIFT < sound::NOISE_PERIOD_SHIFTS);
inline constexpr unsigned PULSE_TABLE_BITS = 13;
inline constexpr std::size_t PULSE_TABLE_SIZE = std::size_t{1} << PULSE_TABLE_BITS;
inline constexpr std::size_t MAX_PULSE_HARMONICS = PULSE_TABLE_SIZE / 10;
// A pulse train keeps its harmonic count's top PULSE_COUNT_BITS bits, so that few tables serve
// every pitch (16 an octave); the harmonics dropped lie just below the Nyquist limit.
inline constexpr unsigned PULSE_COUNT_BITS = 4;

namespace detail {

// The harmonics below the Nyquist limit of a pulse train at TONE_CLOCK / (15 * den) Hz, fewer
// as PULSE_COUNT_BITS and MAX_PULSE_HARMONICS say.
constexpr std::size_t pulse_harmonics(std::uint64_t den) {
    const std::uint64_t below =
        (std::uint64_t{NYQUIST_HZ} * sound::NOISE_PERIOD_SHIFTS * den - 1) / TONE_CLOCK;
    std::uint64_t k = below < MAX_PULSE_HARMONICS ? below : MAX_PULSE_HARMONICS;
    unsigned bits = 0;
    for (std::uint64_t rest = k; rest != 0; rest >>= 1U) {
        ++bits;
    }
    if (bits > PULSE_COUNT_BITS) {
        const unsigned drop = bits - PULSE_COUNT_BITS;
        k = (k >> drop) << drop;
    }
    return static_cast<std::size_t>(k);
}

// One period of PULSE_TABLE_SIZE + 1 entries (the last repeats the first) of a pulse train
// without its mean: low (-2/15) for 14 shifts, high (28/15) for the 15th, from its first
// harmonics, its peak at TABLE_PEAK. Its entries times `scale` are the levels of the train whose
// low and high are -1 and +1 less its mean, so that the noise's level is the train's.
struct pulse_table {
    std::span<const std::int16_t> entries;
    double scale = 0;
};

// The periodic noise's pulse trains, one table per harmonic count, built when first asked for.
class pulse_tables {
  public:
    // The table of the first `harmonics` harmonics.
    pulse_table get(std::size_t harmonics);

  private:
    std::vector<std::complex<double>> turns_; // e^(2 pi i j / size), j below size / 2
    std::vector<std::complex<double>> sum_;
    std::array<std::vector<std::int16_t>, MAX_PULSE_HARMONICS + 1> tables_;
    std::array<double, MAX_PULSE_HARMONICS + 1> scales_{};
};

// A ramp of a channel's gain, in 2^-15 steps of level, over RAMP_SAMPLES.
struct gain_ramp {
    std::int64_t from = 0;
    std::int64_t to = 0;
    std::uint32_t done = RAMP_SAMPLES; // samples of the ramp played
};

struct tone_channel {
    std::uint32_t period = sound::ZERO_DIVISOR_PERIOD; // the divisor sounding, in clocks
    std::uint64_t phase = 0; // a whole period is 2^64; it runs on through every change
    std::uint64_t step = 0;
    std::span<const std::int16_t> table; // empty for a tone too high to sample
    gain_ramp gain;
    // A divisor written while the channel fades out, which takes over once it is silent.
    bool pending = false;
    std::uint32_t pending_period = 0;
};

struct noise_channel {
    bool white = false;
    std::uint8_t rate = 0;
    std::uint16_t lfsr = LFSR_SEED;
    std::uint32_t shifts = 0; // since the register restarted, modulo 15
    // The shift clock: `rate_num` / `clock_period` shifts a sample, `due` / `clock_period`
    // of a shift done. It runs on through every change.
    std::uint64_t rate_num = TONE_CLOCK;
    std::uint64_t clock_period = std::uint64_t{sound::NOISE_SHIFT_DIVIDERS[0]} * SAMPLE_RATE;
    std::uint64_t due = 0;
    double entries_per_due = 0; // pulse table entries a 1 / clock_period of a shift
    std::uint32_t follow_period = sound::ZERO_DIVISOR_PERIOD; // tone 3's, for rate 3
    std::uint64_t pulse_den = sound::NOISE_SHIFT_DIVIDERS[0]; // shifts at TONE_CLOCK / pulse_den Hz
    pulse_table pulse; // its entries empty until periodic noise sounds
    gain_ramp gain;
    // A noise control written while the channel fades out, which takes over once it is silent.
    bool pending = false;
    std::uint8_t pending_control = 0;
};

// Where a voice is in samples: its next record, and the sample at which the current one ends.
struct sample_cursor {
    std::size_t next = 0;
    std::uint64_t ends = 0;
    bool ended = false;
};

} // namespace detail

// The original's preview, until the longest voice ends, and its tail (ending). Each voice's
// records, in turn, write the chip's registers as their bytes say (sound/registers.hpp), voice 1
// first where several start at one sample; a record of 0 ticks writes nothing. When a voice
// ends, its own channel's attenuation goes to 15 (before the records that start at that sample
// are written); when the last one ends, every channel's does. Each tone
// channel is a band-limited square wave at TONE_CLOCK / divisor Hz (1024 for divisor 0) whose phase
// runs on whatever is written; the noise channel is its register, shifted at its rate, or at tone
// 3's for rate 3, and restarted by each write of its control. With `coupling` false the chip's own
// output is given, without the coupling capacitor (COUPLING_CORNER_HZ): for looking at the
// channels' exact samples.
class agi_renderer {
  public:
    // `model` must outlive the renderer.
    explicit agi_renderer(const sound::sound_model& model, bool coupling = true);
    agi_renderer(const sound::sound_model&& model, bool coupling = true) = delete;

    std::uint64_t length() const { return ending_.length; }
    const ending& end() const { return ending_; }

    // Puts the next samples into `out`, as many as it holds or as are left; 0 at the end.
    std::size_t render(std::span<std::int16_t> out);

  private:
    // The mix is made this many samples at a time, before the capacitor.
    static constexpr std::size_t MIX_CHUNK = 1024;

    void write_records();
    void retune(std::size_t c);
    void renoise(bool written);
    void set_noise_clock();
    void restart_noise(std::uint8_t control);
    // A channel's samples added into `out`: through what is left of its gain ramp, at the end of
    // which `faded` runs if the ramp went to 0 (a change held back while it faded takes over),
    // then at its steady gain; or, silent, `silent` for the samples left, to run its clock on.
    template <typename Sample, typename Faded, typename Silent>
    void add_channel(detail::gain_ramp& g, std::span<std::int32_t> out, Sample sample, Faded faded,
                     Silent silent);
    void add_tone(std::size_t c, std::span<std::int32_t> out);
    void add_noise(std::span<std::int32_t> out);
    std::int64_t gain_now(const detail::gain_ramp& g) const;
    void start_ramp(detail::gain_ramp& g, std::int64_t to) const;

    const sound::sound_model& model_;
    bool coupling_;
    ending ending_;
    std::uint64_t position_ = 0;
    std::uint64_t next_event_ = 0;
    std::array<detail::sample_cursor, sound::VOICE_COUNT> cursors_{};
    sound::chip_registers registers_;
    std::uint32_t noise_writes_seen_ = 0;
    std::array<detail::tone_channel, sound::TONE_VOICES> tones_{};
    detail::noise_channel noise_;
    std::array<std::int32_t, RAMP_SAMPLES + 1> ramp_shape_{}; // 0 to 2^15
    std::array<std::int32_t, MIX_CHUNK> mix_{};
    highpass capacitor_{COUPLING_CORNER_HZ, SAMPLE_RATE};
    detail::square_tables squares_;
    detail::pulse_tables pulses_;
};

} // namespace voxpak::preview
