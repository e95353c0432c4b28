// Signs that a resource is probably not a sound: a game's sound directory can list bytes that
// decode to nonsense, whose voices then last for hours.
#pragma once

#include "model.hpp"

#include <cstdint>

namespace voxpak::sound {

// No game's sound comes near this long: a longer one is probably not a sound, and its
// previews stop here.
inline constexpr std::uint64_t LONGEST_SOUND_SECONDS = 600;
inline constexpr std::uint64_t LONGEST_SOUND_TICKS = LONGEST_SOUND_SECONDS * TICKS_PER_SECOND;

struct doubt {
    std::uint64_t ticks = 0;     // the longest voice's
    bool too_long = false;       // longer than LONGEST_SOUND_TICKS
    bool offsets_misfit = false; // the model's offsets_fit is false
    bool partial = false;        // the model is of the resource's first bytes only
    [[nodiscard]] bool any() const { return too_long || offsets_misfit; }
};

// The doubt of a model, of the whole resource or, `partial`, of its first bytes, whose voices
// may last longer still.
inline doubt doubt_of(const sound_model& model, bool partial = false) {
    doubt d;
    d.partial = partial;
    d.ticks = longest_ticks(model);
    d.too_long = d.ticks > LONGEST_SOUND_TICKS;
    d.offsets_misfit = !model.offsets_fit;
    return d;
}

} // namespace voxpak::sound
