// The report's figures in words: the lines of -i, and the columns of the page's table, both
// from the same phrases.
#pragma once

#include "../sound/doubt.hpp"
#include "figures.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace voxpak::report {

// The report's lines, each ending with "\n": the voices converted and their time against the
// stream's on the Coco, the voices left out, how far the player's pitches are from their
// records', how long the game stops and what the end marker adds to its clock, and a warning
// when the stream is silent though the resource is not, or the resource is probably not a
// sound.
std::string report_text(const figures& f);

// The report's words that the page's table shows in columns of their own.
struct columns {
    std::string converted;             // "voice 1", "voices 1-3", "voice 4 (noise)"
    std::string left_out;              // the voices not converted and their notes
    std::vector<std::string> warnings; // each warning's text, in the report's order
};

columns columns_of(const figures& f);

// A length in whole seconds as a clock shows it: "m:ss", from an hour on "h:mm:ss".
std::string clock_text(std::uint64_t seconds);

// What makes `d` doubtful, after the resource's name: "lasts 56:56:50" ("lasts at least" for
// a partial model), "has voice offsets that do not fit it", or both.
std::string doubt_text(const sound::doubt& d);

} // namespace voxpak::report
