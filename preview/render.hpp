// Listening previews: a note stream or a whole resource rendered to 16-bit mono PCM at
// 44,100 Hz, chunk by chunk into the caller's buffer, in constant memory.
#pragma once

#include "../convert/note.hpp"
#include "../sound/model.hpp"
#include "../sound/stream.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace voxpak::preview {

inline constexpr std::uint32_t SAMPLE_RATE = 44100;
// A wave above this frequency cannot be sampled; such a voice is rendered as silence.
inline constexpr std::uint32_t NYQUIST_HZ = SAMPLE_RATE / 2;

// Durations in whole samples: 1/10 s (v2.023 units), 1/60 s (v2.072 units and resource
// ticks). Every note and record thus starts at an integer sample, found by integer
// arithmetic, so that nothing drifts however long the preview runs.
inline constexpr std::uint32_t V2_UNIT_SAMPLES = SAMPLE_RATE / 10;
inline constexpr std::uint32_t V3_UNIT_SAMPLES = SAMPLE_RATE / 60;
inline constexpr std::uint32_t TICK_SAMPLES = SAMPLE_RATE / sound::TICKS_PER_SECOND;
static_assert(V2_UNIT_SAMPLES * 10 == SAMPLE_RATE && TICK_SAMPLES * 60 == SAMPLE_RATE);

// One voice's full level: the four voices of the chip at attenuation 0 sum to at most full
// scale, so the mix never clips. The Coco preview plays at this level too, to sound as loud.
inline constexpr std::int16_t FULL_LEVEL = 32767 / sound::VOICE_COUNT;

// The level of each attenuation step, 2 dB apart: round(8191 * 10^(-2a / 20)) for a = 0-14;
// attenuation 15 is off.
inline constexpr std::array<std::int16_t, 16> ATTENUATION_LEVEL = {
    8191, 6506, 5168, 4105, 3261, 2590, 2057, 1634, 1298, 1031, 819, 651, 517, 411, 326, 0,
};
static_assert(ATTENUATION_LEVEL[0] == FULL_LEVEL);

// The noise register: a 15-bit shift register restarted with only its top bit set. White
// noise feeds back bits 0 and 1 XORed, periodic noise bit 0 alone; bit 0 is the output.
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

// Edges at the sample times k * num / den, k = 1, 2, ..., kept exactly as a whole part and
// a remainder; edge k shows from sample ceil(k * num / den) on. num / den is at least 1.
class edge_clock {
  public:
    edge_clock() = default;
    edge_clock(std::uint64_t num, std::uint64_t den)
        : whole_(num / den), part_(num % den), den_(den), at_(whole_), rest_(part_) {}

    // The sample, counted from the clock's start, at which the next edge shows.
    std::uint64_t next() const { return at_ + (rest_ != 0 ? 1 : 0); }

    void advance() {
        at_ += whole_;
        rest_ += part_;
        if (rest_ >= den_) {
            rest_ -= den_;
            ++at_;
        }
    }

  private:
    std::uint64_t whole_ = 1;
    std::uint64_t part_ = 0;
    std::uint64_t den_ = 1;
    std::uint64_t at_ = 1;   // floor(k * num / den) for the next edge k
    std::uint64_t rest_ = 0; // (k * num) % den
};

// One voice's current sound: a square wave (high for the first half of each period) or the
// noise register, at +level / -level; level 0 is silence.
struct wave {
    std::int16_t level = 0;
    bool noise = false;
    bool white = false;
    bool high = true;
    std::uint16_t lfsr = LFSR_SEED;
    std::uint64_t elapsed = 0; // samples since the clock's start
    edge_clock clock;
};

// A place in a voice's records.
struct cursor {
    std::size_t next = 0;    // the index of the record after the current one
    std::uint64_t left = 0;  // samples left of the current record
    bool playing = false;    // false before the first record and after the last
    sound::record current{}; // the current record, while playing
    std::uint64_t at = 0;    // samples since the start of the preview
};

struct voice_state {
    cursor own;
    cursor voice_3; // where tone voice 3 is, for noise that follows it (shift rate 3)
    std::uint64_t segment_left = 0; // samples left with the current wave settings
    wave sound;
};

} // namespace detail

// The note stream preview. Each note is a square wave at note_freq_table[index] Hz at
// FULL_LEVEL, or silence when its volume is VOLUME_OFF or its index is past the table; it
// lasts `duration` units of V2_UNIT_SAMPLES, or of V3_UNIT_SAMPLES in v3_mode.
// Gives the next notes of a stream, as note_stream::read does: as many as fit, 0 at the end.
using note_reader = std::function<std::size_t(std::span<sound::stream_note>)>;

class coco_renderer {
  public:
    // Renders `units` units of the notes that `notes` gives: their total duration, which sets
    // the preview's length whatever the reader then gives.
    coco_renderer(note_reader notes, std::uint64_t units, bool v3_mode);

    // The preview's whole length in samples.
    std::uint64_t length() const { return length_; }

    // Puts the next samples into `out`, as many as it holds or as are left; 0 at the end.
    std::size_t render(std::span<std::int16_t> out);

  private:
    // Notes are taken from the stream this many at a time.
    static constexpr std::size_t NOTE_CHUNK = 256;

    note_reader notes_;
    std::array<sound::stream_note, NOTE_CHUNK> chunk_{};
    std::size_t chunk_size_ = 0;
    std::uint32_t unit_samples_;
    std::uint64_t length_ = 0;
    std::uint64_t position_ = 0; // samples rendered
    std::size_t next_ = 0;
    std::uint64_t left_ = 0; // samples left of the current note
    detail::wave sound_;
};

// The original's preview: all four voices of the chip mixed, until the longest one ends.
// Tone records are square waves at TONE_CLOCK / divisor Hz, noise records the noise
// register stepped at their shift rate (rate 3: the frequency of tone voice 3's record
// sounding at that moment, else silence). The kind of a record, not its voice, decides.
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
};

} // namespace voxpak::preview
