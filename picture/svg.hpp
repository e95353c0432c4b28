// The piano roll of one sound as SVG: the resource's four voices and its note stream on one
// time axis and one log-frequency pitch axis, the noise voice in a band of its own. The stream
// is drawn as the Coco's player plays it, at its square wave's frequency and its cycles' time.
// Every note drawn is a rect whose data attributes give its voice, start, length and pitch
// source, so that scripts can read the notes back; a stream note split into several records
// is one rect.
// The text is made in pieces and handed to a sink as it goes, so that no sound, however long,
// is ever held whole as notes or as text.
#pragma once

#include "../sound/stream.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace voxpak::picture {

// Takes the next piece of the SVG text; false stops the writing (the output failed).
using text_sink = std::function<bool(std::string_view)>;

// The pieces handed to the sink are about this long, the last one shorter.
inline constexpr std::size_t PIECE_BYTES = std::size_t{16} * 1024;

// The bytes of text one drawn note takes at most, its title included; a picture is at most
// FIXED_BYTES plus this much for each note. The widest is a stream note whose five counts
// (ticks, cycles, places) and two record places in its title all have 20 digits: about 480.
inline constexpr std::size_t NOTE_BYTES = 512;
inline constexpr std::size_t FIXED_BYTES = std::size_t{16} * 1024;

// Scratch space for writing a picture, allocated up front so that a conversion can have it
// ready before it opens any output.
struct svg_buffer {
    svg_buffer() { text.reserve(PIECE_BYTES + NOTE_BYTES); }
    std::string text;
};

// Writes the piano roll of `model` and of what is left of `notes` (a stream of `model`, read
// from a copy) to `out`, in pieces of about PIECE_BYTES. `which` is the interpreter whose
// player times the stream, the one the stream was made for. False when the sink stopped the
// writing.
bool write_svg(const sound::sound_model& model, const sound::note_stream& notes,
               coco::interpreter which, svg_buffer& buffer, const text_sink& out);

// Where the picture that write_svg draws puts a time: `left_px + seconds * px_per_second`
// from its left edge, in its own pixels. Its time axis is as long as the longer of the
// original, `ticks` of its longest voice, and the stream, `cycles` on the Coco's player.
struct time_axis {
    double left_px;
    double px_per_second;
};
time_axis time_axis_of(std::uint64_t ticks, std::uint64_t cycles);

// The same with a buffer of its own.
bool write_svg(const sound::sound_model& model, const sound::note_stream& notes,
               coco::interpreter which, const text_sink& out);

} // namespace voxpak::picture
