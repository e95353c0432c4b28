// A note stream that keeps the game's clock: its end mark followed by the stream's own playing
// time on the Coco, in whole seconds, which the interpreter adds to the clock that stood still
// while the sound played.
#pragma once

#include "../coco/player.hpp"
#include "stream.hpp"

#include <cstdint>
#include <vector>

namespace voxpak::sound {

// The bytes of what is left of `notes`: its records, then coco::end_marker of their playing
// time as the interpreter `which` plays them.
std::vector<std::uint8_t> clocked_stream(note_stream notes, coco::interpreter which);

} // namespace voxpak::sound
