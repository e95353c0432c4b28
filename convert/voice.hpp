// Conversion of a resource's first voice into a note stream, over bytes in memory. The
// file I/O around it is in sound_file.cpp.
#pragma once

#include "note.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace voxpak {

// Every note stream ends in an end marker: three bytes, not a fourth record. The end mark FF,
// then a big-endian word that the Coco adds, as seconds, to the game's clock.
inline constexpr std::uint8_t END_MARK = 0xFF;
inline constexpr std::size_t END_MARKER_SIZE = 3;
constexpr std::array<std::uint8_t, END_MARKER_SIZE> end_marker(std::uint16_t word) {
    return {END_MARK, static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word & 0xFF)};
}
// The word of a stream that does not keep the clock (-k): 48 s each time it plays.
inline constexpr std::uint16_t DEFAULT_CLOCK_WORD = 48;
inline constexpr std::array<std::uint8_t, END_MARKER_SIZE> END_MARKER =
    end_marker(DEFAULT_CLOCK_WORD);

// What closes a note stream that is written in pieces: it sees every record as it is written
// and gives the end marker that follows them. A stream written without one ends in END_MARKER.
class stream_end {
  public:
    stream_end() = default;
    stream_end(const stream_end&) = default;
    stream_end& operator=(const stream_end&) = default;
    stream_end(stream_end&&) = default;
    stream_end& operator=(stream_end&&) = default;
    virtual ~stream_end() = default;

    // Whole records, COCO_NOTE_SIZE bytes each, in the order written.
    virtual void add(std::span<const std::uint8_t> records) = 0;
    [[nodiscard]] virtual std::array<std::uint8_t, END_MARKER.size()> marker() const = 0;
};

struct records_result {
    std::size_t consumed; // bytes of whole records read from the input piece
    std::size_t written;  // bytes of coco notes put out
    bool ended;           // the end mark was met; nothing after it belongs to the voice
};

// Converts the whole records at the start of `records` into `out`, stopping at the end
// mark; noise records are dropped. `out` must hold records.size() / AGI_NOTE_SIZE notes.
// A trailing piece of less than a record is left unconsumed for the caller to complete.
records_result convert_records(std::span<const std::uint8_t> records, interpreter which,
                               std::span<std::uint8_t> out);

// The same conversion without vector instructions, which convert_records uses where the
// processor has none, and in its plain form, a record's fields decoded one by one. The
// tests hold all three equal.
records_result convert_records_table(std::span<const std::uint8_t> records, interpreter which,
                                     std::span<std::uint8_t> out);
records_result convert_records_plain(std::span<const std::uint8_t> records, interpreter which,
                                     std::span<std::uint8_t> out);

// The first voice's offset, read from the first two bytes of a resource.
constexpr std::size_t first_voice_offset(std::span<const std::uint8_t, VOICE_OFFSET_SIZE> header) {
    return resource_word(header[0], header[1]);
}

// Converts a whole resource to its note stream, end marker included. A resource too short
// for its header, or whose voice starts past its end, gives the end marker alone.
std::vector<std::uint8_t> convert_resource(std::span<const std::uint8_t> resource,
                                           interpreter which);

} // namespace voxpak
