// The two note records and the mapping of one onto the other: an AGI tone-chip note
// (divisor, attenuation, ticks) becomes a Coco note (semitone index, on/off volume,
// interpreter units).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace voxpak {

// The tone chip's input clock in Hz: a divisor d sounds at TONE_CLOCK / d.
inline constexpr std::uint32_t TONE_CLOCK = 111860;

// Equal-tempered semitones C3 (index 0) to B7 (index 59), A4 = 440 Hz at index 21:
// 440 * 2^((n - 21) / 12), truncated rather than rounded (F#3 is 184, G3 is 195),
// as the Coco interpreter's own pitch table has them.
inline constexpr std::array<std::uint16_t, 60> note_freq_table = {
    130,  138,  146,  155,  164,  174,  184,  195,  207,  220,  233,  246,  // octave 3
    261,  277,  293,  311,  329,  349,  369,  391,  415,  440,  466,  493,  // octave 4
    523,  554,  587,  622,  659,  698,  739,  783,  830,  880,  932,  987,  // octave 5
    1046, 1108, 1174, 1244, 1318, 1396, 1479, 1567, 1661, 1760, 1864, 1975, // octave 6
    2093, 2217, 2349, 2489, 2637, 2793, 2959, 3135, 3322, 3520, 3729, 3951, // octave 7
};

// A resource's 16-bit values, a voice's offset and a record's ticks, are little-endian.
constexpr std::uint16_t resource_word(std::uint8_t low, std::uint8_t high) {
    return static_cast<std::uint16_t>(low | (high << 8));
}
// A resource opens with a word per voice: where its note list starts. The first voice's
// stands at offset 0.
inline constexpr std::size_t VOICE_OFFSET_SIZE = 2;

inline constexpr std::size_t AGI_NOTE_SIZE = 5;
inline constexpr std::size_t COCO_NOTE_SIZE = 4;

// A duration of 0xFFFF, where the next record would begin, ends a voice's note list.
inline constexpr std::uint16_t VOICE_END = 0xFFFF;
// The register-select nibble of the tone chip's noise register; such records are dropped.
inline constexpr std::uint8_t NOISE_REGISTER = 0xE;
// The attenuation that silences the chip.
inline constexpr std::uint8_t SILENT_ATTENUATION = 15;
// The Coco interpreter's two volume levels.
inline constexpr std::uint8_t VOLUME_ON = 63;
inline constexpr std::uint8_t VOLUME_OFF = 0;
// v2.023 counts durations in units of 6 resource ticks; v2.072 counts ticks.
inline constexpr unsigned V2_TICKS_PER_UNIT = 6;

// The two Coco interpreters a stream is made for: v2.023 is the default, -v3 selects v2.072.
// They count a duration in different units (above) and time a unit differently (the player's
// counts, coco/player.hpp).
enum class interpreter { v2_023, v2_072 };

// The number of 10-bit tone divisors.
inline constexpr std::size_t DIVISOR_COUNT = 1024;

// One note of a resource voice, as decoded from its 5 stored bytes.
struct agi_note {
    std::uint16_t duration;   // 16 bits: bytes 0-1, little-endian, in resource ticks
    std::uint16_t divisor;    // 10 bits: byte 2 bits 0-5 (high part), byte 3 bits 0-3 (low)
    std::uint8_t reg_select;  // 4 bits: byte 3 bits 4-7, the chip register written
    std::uint8_t attenuation; // 4 bits: byte 4 bits 0-3, 0 loudest to 15 silent
};

// One note of the Coco note stream, stored as 4 bytes in this order.
struct coco_note {
    std::uint8_t index;    // 8 bits: semitone index into note_freq_table, 0-58
    std::uint8_t volume;   // 8 bits: VOLUME_ON or VOLUME_OFF
    std::uint8_t zero;     // 8 bits: always 0
    std::uint8_t duration; // 8 bits: interpreter units, 1-255
};

// The divisor's bits in a record: byte 2's low six above byte 3's low four.
inline constexpr std::uint8_t DIVISOR_HIGH_MASK = 0x3F;
inline constexpr unsigned DIVISOR_LOW_BITS = 4;
inline constexpr std::uint8_t DIVISOR_LOW_MASK = 0x0F;
inline constexpr std::uint8_t ATTENUATION_MASK = 0x0F;

constexpr std::uint16_t record_divisor(std::uint8_t byte2, std::uint8_t byte3) {
    return static_cast<std::uint16_t>(((byte2 & DIVISOR_HIGH_MASK) << DIVISOR_LOW_BITS) |
                                      (byte3 & DIVISOR_LOW_MASK));
}
// Byte 3's high nibble: the register the record writes.
constexpr std::uint8_t record_register(std::uint8_t byte3) {
    return static_cast<std::uint8_t>(byte3 >> DIVISOR_LOW_BITS);
}

constexpr agi_note decode_agi_note(std::span<const std::uint8_t, AGI_NOTE_SIZE> bytes) {
    return agi_note{
        .duration = resource_word(bytes[0], bytes[1]),
        .divisor = record_divisor(bytes[2], bytes[3]),
        .reg_select = record_register(bytes[3]),
        .attenuation = static_cast<std::uint8_t>(bytes[4] & ATTENUATION_MASK),
    };
}

constexpr std::array<std::uint8_t, COCO_NOTE_SIZE> encode_coco_note(const coco_note& note) {
    return {note.index, note.volume, note.zero, note.duration};
}

// The index below the first table entry not less than `frequency`, and 0 where that
// would be -1 or where no entry is that high. Index 59 is thus never returned; the
// Coco interpreter's lookup behaves this way and its games are tuned to it.
constexpr int find_note(std::uint16_t frequency) {
    for (std::size_t i = 0; i < note_freq_table.size(); ++i) {
        if (note_freq_table[i] >= frequency) {
            return i == 0 ? 0 : static_cast<int>(i) - 1;
        }
    }
    return 0;
}

// The note index of every divisor, so that mapping a note needs no table scan. A divisor
// of 1 stands for 111860 Hz, which reaches find_note as its low 16 bits.
inline constexpr std::array<std::uint8_t, DIVISOR_COUNT> note_index_by_divisor = [] {
    std::array<std::uint8_t, DIVISOR_COUNT> table{};
    for (std::size_t divisor = 1; divisor < DIVISOR_COUNT; ++divisor) {
        const auto frequency = static_cast<std::uint16_t>(TONE_CLOCK / divisor);
        table[divisor] = static_cast<std::uint8_t>(find_note(frequency));
    }
    return table;
}();

// Maps one note. A divisor of 0 is a rest. Only the low byte of the duration counts.
constexpr coco_note map_note(const agi_note& note, interpreter which) {
    const auto ticks = static_cast<std::uint8_t>(note.duration & 0xFF);
    const unsigned units = which == interpreter::v2_072 ? ticks : ticks / V2_TICKS_PER_UNIT;
    const bool rest = note.divisor == 0;
    return coco_note{
        .index = note_index_by_divisor[note.divisor],
        .volume = rest || note.attenuation == SILENT_ATTENUATION ? VOLUME_OFF : VOLUME_ON,
        .zero = 0,
        .duration = static_cast<std::uint8_t>(units == 0 ? 1 : units),
    };
}

} // namespace voxpak
