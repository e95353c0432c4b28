// How a preview ends: it runs on past the sound for TAIL_SAMPLES, so that what the last note
// left (a step to silence, a release) dies away through the coupling capacitor; a sound longer
// than sound::LONGEST_SOUND_SECONDS is cut there instead, faded out over its last second.
#pragma once

#include "../sound/doubt.hpp"
#include "render.hpp"
#include "wav.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

namespace voxpak::preview {

// The tail: the capacitor takes a step of full swing (63 DAC levels, or every channel at its
// full level, at most 32,760) under -60 dBFS within 2,421 samples (8 ms a factor e), so the
// last 10 ms of a tail this long are silent.
inline constexpr std::uint64_t TAIL_SAMPLES = SAMPLE_RATE / 10;
inline constexpr std::uint64_t CUT_SAMPLES = sound::LONGEST_SOUND_SECONDS * SAMPLE_RATE;
inline constexpr std::uint64_t FADE_SAMPLES = SAMPLE_RATE;
static_assert(fits_wav(CUT_SAMPLES + TAIL_SAMPLES), "no preview is too long for a WAV file");

struct ending {
    explicit constexpr ending(std::uint64_t sound_samples)
        : sound(sound_samples), cut(sound_samples > CUT_SAMPLES),
          length(cut ? CUT_SAMPLES : sound_samples + TAIL_SAMPLES) {}

    // Scales `out`, the preview's samples from `position` on, by the fade where it reaches
    // them: cos^2 from 1 at the fade's start to 0 at the last sample.
    void fade(std::span<std::int16_t> out, std::uint64_t position) const;

    std::uint64_t sound; // the sound's own samples
    bool cut;            // the preview stops at CUT_SAMPLES
    std::uint64_t length;
};

} // namespace voxpak::preview
