// The Coco interpreter's sound player, as its 6809 code runs it: which delay and which count a
// record's index picks, how many CPU cycles each half-period, time unit and record takes, and
// what the DAC holds. The previews, the report, the in-tune mapping and the game writer all
// time and tune the Coco side from here, so that they agree with each other and with the
// machine.
#pragma once

#include "../convert/note.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace voxpak::coco {

// The two interpreters (convert/note.hpp): they share the delay table and differ in how many
// half-periods make one time unit.
using interpreter = voxpak::interpreter;

// The CPU clock under OS-9 Level 2's double speed: 1,789,772.5 Hz, held as twice that so that
// every time in cycles converts to seconds in integers.
inline constexpr std::uint64_t CPU_HZ_TIMES_2 = 3579545;
inline constexpr double CPU_HZ = CPU_HZ_TIMES_2 / 2.0;

// The player's tables have this many entries; an index is byte 0 of a record with bit 7
// dropped. voxpak writes indices 0 to LAST_INDEX only: past it the player reads beyond its
// tables.
inline constexpr std::size_t INDEX_COUNT = 61;
inline constexpr std::uint8_t LAST_INDEX = INDEX_COUNT - 1;
inline constexpr std::uint8_t INDEX_MASK = 0x7F;

// The delay count of each index (both interpreters): the tone loop spends
// DELAY_CYCLES_PER_COUNT cycles per count, plus HALF_PERIOD_EXTRA, on every half-period.
inline constexpr std::array<std::uint16_t, INDEX_COUNT> NDELAY = {
    1912, 1804, 1704, 1608, 1516, 1432, 1352, 1276, 1204, 1136, 1072, 1012, 956, 902, 852, 804,
    758,  716,  676,  638,  602,  568,  536,  506,  478,  450,  426,  402,  378, 358, 338, 318,
    300,  284,  268,  252,  238,  226,  212,  200,  190,  178,  168,  156,  150, 142, 134, 126,
    120,  112,  106,  100,  94,   90,   84,   80,   76,   70,   66,   62,   60};

// Half-periods per time unit, v2.072: units of about 1/60 s (13.4-18.9 ms by index).
inline constexpr std::array<std::uint16_t, INDEX_COUNT> WCOUNT_V2_072 = {
    2,  2,  2,  3,  3,  3,  3,  3,  3,  4,  4,  4,  4,  5,  5,  5,  5,  6,  6,  6,  7,
    7,  8,  8,  9,  9,  10, 10, 11, 12, 12, 13, 14, 14, 15, 16, 17, 18, 19, 20, 21, 23,
    25, 26, 27, 29, 30, 32, 34, 36, 38, 40, 43, 45, 48, 51, 53, 57, 61, 64, 66};

// Half-periods per time unit, v2.023: units of about 1/12 s (74.9-88.4 ms) for indices 0-47
// and 203-212 ms for 48-60, as the interpreter's table has them.
inline constexpr std::array<std::uint16_t, INDEX_COUNT> WCOUNT_V2_023 = {
    10,  12,  12,  14,  14,  14,  16,  16,  18,  18,  20,  22,  22,  24,  26,  28,
    28,  30,  32,  34,  36,  38,  40,  44,  46,  48,  52,  54,  58,  62,  64,  68,
    72,  76,  82,  86,  92,  96,  102, 108, 114, 122, 128, 138, 142, 150, 158, 168,
    442, 470, 496, 522, 554, 576, 612, 640, 670, 722, 760, 802, 826};

// Cycle counts of the player's loops.
inline constexpr std::uint32_t DELAY_CYCLES_PER_COUNT = 7;
inline constexpr std::uint32_t HALF_PERIOD_EXTRA = 20;
inline constexpr std::uint32_t UNIT_EXTRA = 13;
// Fetching a record and its two table entries, once a record: 83 cycles before its first unit
// and 3 after its last.
inline constexpr std::uint32_t RECORD_CYCLES = 86;

// Where in a record, counted from the start of its fetch, the player writes to the DAC: the
// byte at BYTE_WRITE_CYCLE; the first complement FIRST_COMPLEMENT_EXTRA + 7N cycles after it
// (the rest of the fetch, then the first half-period); then one every half-period, with a
// unit's UNIT_EXTRA between a unit's last and the next one's first; and from the last,
// NEXT_BYTE_CYCLES to the next record's byte. These add up to the record's cycles.
inline constexpr std::uint32_t BYTE_WRITE_CYCLE = 24;
inline constexpr std::uint32_t FIRST_COMPLEMENT_EXTRA = 76;
inline constexpr std::uint32_t NEXT_BYTE_CYCLES = 43;
static_assert(FIRST_COMPLEMENT_EXTRA - HALF_PERIOD_EXTRA - UNIT_EXTRA + NEXT_BYTE_CYCLES ==
              RECORD_CYCLES);

// Around the records: from the call to the first record's fetch (interrupts masked, the DAC
// set to 0, the sound switched on), and after the end mark's fetch (the sound switched off,
// the DAC set to 0, back to the caller): in the preview's length. A stream's playing time, as
// the report and the clock word give it, is its records' alone.
inline constexpr std::uint32_t SOUND_LEAD_CYCLES = 100;
inline constexpr std::uint32_t SOUND_TAIL_CYCLES = 100;

// A record's count of units is bytes 2-3, big-endian; 0 plays this many.
inline constexpr std::uint32_t ZERO_COUNT_UNITS = 65536;

constexpr std::uint8_t table_index(std::uint8_t index_byte) {
    return std::min<std::uint8_t>(index_byte & INDEX_MASK, LAST_INDEX);
}

constexpr std::uint32_t half_period_cycles(std::uint8_t index) {
    return DELAY_CYCLES_PER_COUNT * NDELAY[table_index(index)] + HALF_PERIOD_EXTRA;
}

constexpr std::uint32_t half_periods_per_unit(std::uint8_t index, interpreter which) {
    const auto& table = which == interpreter::v2_072 ? WCOUNT_V2_072 : WCOUNT_V2_023;
    return table[table_index(index)];
}

constexpr std::uint32_t unit_cycles(std::uint8_t index, interpreter which) {
    return half_periods_per_unit(index, which) * half_period_cycles(index) + UNIT_EXTRA;
}

// The frequency in Hz of the square wave that index `index` plays.
constexpr double frequency(std::uint8_t index) {
    return CPU_HZ / (2.0 * half_period_cycles(index));
}

constexpr std::uint32_t record_units(const coco_note& note) {
    const std::uint32_t count = (std::uint32_t{note.zero} << 8) | note.duration;
    return count == 0 ? ZERO_COUNT_UNITS : count;
}

// The cycles one record takes, from its fetch to the next record's.
constexpr std::uint64_t record_cycles(const coco_note& note, interpreter which) {
    return std::uint64_t{record_units(note)} * unit_cycles(note.index, which) + RECORD_CYCLES;
}

constexpr double seconds_of(std::uint64_t cycles) {
    return static_cast<double>(cycles) / CPU_HZ;
}

// The word after the end mark FF is added, as seconds, to the game's clock, which stands still
// while a sound plays. The word that keeps the clock is the playing time in whole seconds,
// rounded to the nearest (a half up), at most 65,535.
inline constexpr std::uint16_t MAX_CLOCK_WORD = 0xFFFF;
constexpr std::uint16_t clock_word(std::uint64_t cycles) {
    // cycles / (CPU_HZ_TIMES_2 / 2) + 1/2, in integers.
    const std::uint64_t seconds = (4 * cycles + CPU_HZ_TIMES_2) / (2 * CPU_HZ_TIMES_2);
    return static_cast<std::uint16_t>(std::min<std::uint64_t>(seconds, MAX_CLOCK_WORD));
}

// The 6-bit DAC takes bits 7-2 of the byte written; the player writes a tone's byte, then its
// complement, every half-period. A rest, and the time around a sound, holds level 0.
inline constexpr unsigned DAC_SHIFT = 2;
// The player tells a tone from a rest by reading the port back after writing the byte: bits
// 7-1 are the byte's, bit 0 the cassette input, which reads 0. So 0x00 and 0x01 are rests.
inline constexpr std::uint8_t PORT_INPUT_BIT = 0x01;
constexpr bool is_rest(std::uint8_t byte) {
    return byte <= PORT_INPUT_BIT; // bits 7-1 all 0
}
inline constexpr std::uint8_t DAC_TOP = 63;
constexpr std::uint8_t dac_level(std::uint8_t byte) {
    return byte >> DAC_SHIFT;
}
constexpr std::uint8_t dac_complement(std::uint8_t byte) {
    return DAC_TOP - dac_level(byte);
}

} // namespace voxpak::coco
