// A note stream that keeps the game's clock: its end mark followed by the stream's own playing
// time on the Coco, in whole seconds, which the interpreter adds to the clock that stood still
// while the sound played.
#pragma once

#include "../coco/player.hpp"
#include "stream.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace voxpak::sound {

// The bytes of what is left of `notes` into `bytes`: its records, then end_marker of
// their playing time as the interpreter `which` plays them. A stream that would be longer than
// `limit` bytes is not kept: `bytes` is left empty, and the rest of the records only counted,
// so that its memory is bounded by the limit whatever the notes. Gives the stream's whole size
// either way.
std::size_t clocked_stream(note_stream notes, coco::interpreter which, std::size_t limit,
                           std::vector<std::uint8_t>& bytes);

} // namespace voxpak::sound
