// The note stream's preview, as the Coco interpreter's player makes it: every write to the
// DAC at its CPU cycle, sampled at SAMPLE_RATE as band-limited steps, through the coupling
// capacitor's high-pass. Notes are read and samples rendered chunk by chunk, in constant
// memory.
#pragma once

#include "../coco/dac_writes.hpp"
#include "../coco/player.hpp"
#include "../sound/stream.hpp"
#include "band_step.hpp"
#include "ending.hpp"
#include "highpass.hpp"
#include "render.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace voxpak::preview {

// Gives the next notes of a stream, as note_stream::read does: as many as fit, 0 at the end.
using note_reader = std::function<std::size_t(std::span<sound::stream_note>)>;

// The player's time for the notes that `notes` gives, in CPU cycles.
std::uint64_t stream_cycles(const note_reader& notes, coco::interpreter which);

// `cycles` CPU cycles in samples, rounded to the nearest (a half up).
std::uint64_t samples_of_cycles(std::uint64_t cycles);

// A DAC level as a sample before the high-pass: (level - 31.5) x DAC_STEP, so that full swing
// is about the 16-bit range.
inline constexpr double DAC_STEP = 512;
constexpr double dac_sample(std::uint8_t level) {
    return (level - coco::DAC_TOP / 2.0) * DAC_STEP;
}

class coco_renderer {
  public:
    // Renders the notes that `notes` gives as interpreter `which` plays them, `cycles` CPU
    // cycles of them (their playing time, which with the player's cycles before and after the
    // records sets the sound's length whatever the reader then gives), and the tail after
    // them, or their first minutes (ending). Before the first record and from the end mark's
    // fetch on, the DAC holds level 0.
    coco_renderer(note_reader notes, std::uint64_t cycles, coco::interpreter which);

    // The preview's whole length in samples.
    std::uint64_t length() const { return ending_.length; }
    const ending& end() const { return ending_; }

    // Puts the next samples into `out`, as many as it holds or as are left; 0 at the end.
    std::size_t render(std::span<std::int16_t> out);

  private:
    // A level change placed in samples: its step lies `fraction` of a sample past `sample`.
    struct change {
        std::uint64_t sample;
        double fraction;
        double height;
    };
    static constexpr std::uint64_t NO_SAMPLE = UINT64_MAX;

    void render_block(std::span<std::int16_t> out);
    change next_change();
    bool next_record();

    // Notes are taken from the stream this many at a time; samples rendered in blocks of
    // BLOCK, with the steps of changes that reach into a block placed before it.
    static constexpr std::size_t NOTE_CHUNK = 256;
    static constexpr std::size_t BLOCK = 4096;

    note_reader notes_;
    coco::interpreter which_;
    std::array<sound::stream_note, NOTE_CHUNK> chunk_{};
    std::size_t chunk_size_ = 0;
    std::size_t next_note_ = 0;
    // The cycle at which the current record ends: the first record's fetch starts after the
    // player's own.
    std::uint64_t record_end_ = coco::SOUND_LEAD_CYCLES;
    coco::record_writes record_;
    bool ended_ = false;     // the last record has ended, its end written as level 0
    std::uint8_t level_ = 0; // the DAC's level after the latest change taken
    change pending_{};       // the next change, taken but not placed

    step_table steps_;
    // Sample position_ - STEP_HALF_WIDTH + k: the band-limited steps' difference from the
    // plain ones (the entries before position_ take the part of a step before the first
    // sample).
    std::vector<double> ripple_;
    // Sample position_ + k: the plain steps, as changes of the sample's value.
    std::vector<double> jumps_;
    double value_ = dac_sample(0); // the plain signal's value at the latest sample rendered
    highpass filter_;

    ending ending_;
    std::uint64_t position_ = 0; // samples rendered
};

} // namespace voxpak::preview
