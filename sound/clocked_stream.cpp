#include "clocked_stream.hpp"

#include "../coco/clock.hpp"

#include <array>
#include <span>

namespace voxpak::sound {

namespace {

// The stream is read this many notes at a time.
constexpr std::size_t CHUNK_NOTES = 1024;

} // namespace

std::size_t clocked_stream(note_stream notes, coco::interpreter which, std::size_t limit,
                           std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    std::size_t size = END_MARKER.size();
    std::array<stream_note, CHUNK_NOTES> chunk{};
    for (std::size_t got = notes.read(chunk); got != 0; got = notes.read(chunk)) {
        size += got * COCO_NOTE_SIZE;
        if (size > limit) {
            std::vector<std::uint8_t>().swap(bytes); // its room given back as well
            continue;
        }
        const std::size_t at = bytes.size();
        bytes.resize(at + got * COCO_NOTE_SIZE);
        encode_notes(std::span(chunk).first(got), std::span(bytes).subspan(at));
    }
    if (size > limit) {
        return size;
    }
    bytes.insert(bytes.end(), END_MARKER.begin(), END_MARKER.end());
    coco::keep_clock(bytes, which);
    bytes.shrink_to_fit(); // as many streams are held as a game has sounds
    return size;
}

} // namespace voxpak::sound
