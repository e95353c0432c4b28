// Note streams made from the resource model: the default mapping of the first voice, the
// in-tune one (-t: nearest semitone, full durations, noise kept as rests) and the melody of
// the three tone voices (-m: the highest note that sounds, tick by tick).
#pragma once

#include "model.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace voxpak::sound {

struct stream_options {
    bool v3_mode = false; // durations in ticks (v2.072) rather than 6-tick units (v2.023)
    bool in_tune = false; // -t: nearest semitone, full durations, noise records as rests
    bool melody = false;  // -m: the highest sounding note of voices 1-3
};

struct stream_note {
    coco_note note;
    std::uint16_t divisor; // of the record the note came from; 0 for a rest made of no record
};

// The note indices that the in-tune mapping chooses from.
inline constexpr std::size_t IN_TUNE_LAST_INDEX = 58;
// The longest duration of one stream record; a longer note is written as several.
inline constexpr unsigned MAX_UNITS = 255;

// The index among 0 to IN_TUNE_LAST_INDEX whose note_freq_table entry is nearest in cents to
// the frequency whose square is square_num / square_den (Hz squared); on a tie the lower one.
// The entries increase, so entry i is nearest from the geometric mean of entries i-1 and i up to
// that of i and i+1, and the index is the count of those means below the frequency: squares
// compared in integers, with no root or logarithm. square_den must stay below 2^32 so that
// the products keep within 64 bits.
constexpr int nearest_note_index(std::uint64_t square_num, std::uint64_t square_den) {
    int index = 0;
    for (std::size_t i = 0; i < IN_TUNE_LAST_INDEX; ++i) {
        const std::uint64_t mean_square =
            std::uint64_t{note_freq_table[i]} * note_freq_table[i + 1];
        if (square_num > mean_square * square_den) {
            index = static_cast<int>(i) + 1;
        }
    }
    return index;
}

// The in-tune index of every divisor: nearest to TONE_CLOCK / divisor Hz. Divisor 0 is a rest
// and keeps index 0.
inline constexpr std::array<std::uint8_t, DIVISOR_COUNT> in_tune_index_by_divisor = [] {
    std::array<std::uint8_t, DIVISOR_COUNT> table{};
    constexpr std::uint64_t clock_square = std::uint64_t{TONE_CLOCK} * TONE_CLOCK;
    for (std::size_t divisor = 1; divisor < DIVISOR_COUNT; ++divisor) {
        table[divisor] = static_cast<std::uint8_t>(
            nearest_note_index(clock_square, std::uint64_t{divisor} * divisor));
    }
    return table;
}();

// The note stream of a resource. With no option it is the first voice's default mapping,
// note for note what convert_resource writes.
std::vector<stream_note> make_stream(const sound_model& model, const stream_options& options);

// The stream's bytes: its notes, then END_MARKER.
std::vector<std::uint8_t> encode_stream(std::span<const stream_note> notes);

} // namespace voxpak::sound
