#include "clocked_stream.hpp"

#include <array>
#include <span>

namespace voxpak::sound {

namespace {

// The stream is read this many notes at a time.
constexpr std::size_t CHUNK_NOTES = 1024;

} // namespace

std::vector<std::uint8_t> clocked_stream(note_stream notes, coco::interpreter which) {
    std::vector<std::uint8_t> bytes;
    std::array<stream_note, CHUNK_NOTES> chunk{};
    coco::play_clock clock(which);
    for (std::size_t got = notes.read(chunk); got != 0; got = notes.read(chunk)) {
        const auto read = std::span(chunk).first(got);
        for (const stream_note& n : read) {
            clock.add(n.note);
        }
        const std::size_t at = bytes.size();
        bytes.resize(at + got * COCO_NOTE_SIZE);
        encode_notes(read, std::span(bytes).subspan(at));
    }
    const auto marker = coco::end_marker(clock.word());
    bytes.insert(bytes.end(), marker.begin(), marker.end());
    return bytes;
}

} // namespace voxpak::sound
