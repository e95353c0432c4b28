/*
 * Feeds five-byte note records through decoding, mapping and encoding, and compares the four bytes
 * that come out with the expected ones. Most cases use v2_023, while whole records are also run
 * for v2_072, whose durations differ. The remaining tests check the tables behind the mapping: the
 * note frequencies against their formula, and the notes stored by divisor against a search by
 * frequency.
 */
#include "convert/note.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>

namespace voxpak {
namespace {

using bytes5 = std::array<std::uint8_t, AGI_NOTE_SIZE>;
using bytes4 = std::array<std::uint8_t, COCO_NOTE_SIZE>;

bytes4 map_bytes(const bytes5& in, interpreter which) {
    return encode_coco_note(map_note(decode_agi_note(in), which));
}

// A tone record (register 8, attenuation 0) of `divisor`, lasting 12 ticks.
bytes5 tone(unsigned divisor) {
    // The divisor must fit in ten bits: the upper six go into byte 2, the low four into byte 3
    // under the 0x80 marker. 254 is 0xFE and gives 0x0F and 0x8E.
    return {12, 0, static_cast<std::uint8_t>(divisor >> 4),
            static_cast<std::uint8_t>(0x80 | (divisor & 0x0F)), 0x90};
}

TEST(NoteTable, EntriesAreTruncatedEqualTemperament) {
    for (std::size_t n = 0; n < note_freq_table.size(); ++n) {
        const double exact = 440.0 * std::pow(2.0, (static_cast<double>(n) - 21.0) / 12.0);
        EXPECT_EQ(note_freq_table[n], static_cast<std::uint16_t>(exact)) << "index " << n;
    }
    // The exact values are about 184.997 and 195.998, so a table that rounded would hold 185 and
    // 196 here.
    EXPECT_EQ(note_freq_table[6], 184);
    EXPECT_EQ(note_freq_table[7], 195);
}

struct divisor_case {
    unsigned divisor;
    std::uint8_t index;
    std::uint8_t volume;
};

TEST(MapNote, DivisorToNoteIndex) {
    // Neighbouring divisors mark where the index changes. A larger divisor is a lower tone: 28
    // lies above the table's top and falls back to index 0, while 29 gives 58. Divisor 0 is the
    // one case that is silent.
    const divisor_case cases[] = {
        {0, 0, VOLUME_OFF},  {1, 0, VOLUME_ON},    {28, 0, VOLUME_ON},   {29, 58, VOLUME_ON},
        {58, 46, VOLUME_ON}, {253, 21, VOLUME_ON}, {254, 20, VOLUME_ON}, {255, 20, VOLUME_ON},
        {804, 1, VOLUME_ON}, {805, 0, VOLUME_ON},  {855, 0, VOLUME_ON},  {1023, 0, VOLUME_ON},
    };
    for (const auto& c : cases) {
        const bytes4 out = map_bytes(tone(c.divisor), interpreter::v2_023);
        EXPECT_EQ(out[0], c.index) << "divisor " << c.divisor;
        EXPECT_EQ(out[1], c.volume) << "divisor " << c.divisor;
    }
}

struct record_case {
    bytes5 in;
    bytes4 v2;
    bytes4 v3;
};

TEST(MapNote, WholeRecords) {
    // The expectations differ in the duration byte alone. In the fourth record the duration is
    // 0x012C, 300 ticks, but just the low byte 0x2C counts: 44 / 6 gives 7 units for v2_023, and
    // v2_072 keeps 44.
    const record_case cases[] = {
        {{0x0C, 0x00, 0x0F, 0x8E, 0x90}, {0x14, 0x3F, 0x00, 0x02}, {0x14, 0x3F, 0x00, 0x0C}},
        {{0x1E, 0x00, 0x00, 0x80, 0x9F}, {0x00, 0x00, 0x00, 0x05}, {0x00, 0x00, 0x00, 0x1E}},
        {{0x05, 0x00, 0x01, 0x84, 0x92}, {0x00, 0x3F, 0x00, 0x01}, {0x00, 0x3F, 0x00, 0x05}},
        {{0x2C, 0x01, 0x0F, 0x8E, 0x9F}, {0x14, 0x00, 0x00, 0x07}, {0x14, 0x00, 0x00, 0x2C}},
        {{0x00, 0x00, 0x03, 0x8A, 0x93}, {0x2E, 0x3F, 0x00, 0x01}, {0x2E, 0x3F, 0x00, 0x01}},
        // A low duration byte of 0 (256 ticks) still lasts one unit.
        {{0x00, 0x01, 0x0F, 0x8E, 0x90}, {0x14, 0x3F, 0x00, 0x01}, {0x14, 0x3F, 0x00, 0x01}},
        // v2.023 units: 6 ticks each, truncated; 255 ticks give 42.
        {{0xFF, 0x00, 0x0F, 0x8E, 0x90}, {0x14, 0x3F, 0x00, 0x2A}, {0x14, 0x3F, 0x00, 0xFF}},
        {{0x0B, 0x00, 0x0F, 0x8E, 0x90}, {0x14, 0x3F, 0x00, 0x01}, {0x14, 0x3F, 0x00, 0x0B}},
        // The unused upper bits of bytes 2 and 4 take no part.
        {{0x0C, 0x00, 0xCF, 0x8E, 0xF0}, {0x14, 0x3F, 0x00, 0x02}, {0x14, 0x3F, 0x00, 0x0C}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(map_bytes(c.in, interpreter::v2_023), c.v2);
        EXPECT_EQ(map_bytes(c.in, interpreter::v2_072), c.v3);
    }
}

TEST(MapNote, EveryAttenuationBelowSilentIsFullVolume) {
    for (std::uint8_t attenuation = 0; attenuation < 16; ++attenuation) {
        bytes5 in = tone(254);
        in[4] = static_cast<std::uint8_t>(0x90 | attenuation);
        EXPECT_EQ(map_bytes(in, interpreter::v2_023)[1],
                  attenuation == 15 ? VOLUME_OFF : VOLUME_ON);
    }
}

TEST(FindNote, ReturnsTheIndexBelowTheFirstEntryNotLess) {
    // 440 is entry 21, so the result is 20, and 441 moves on to 21. Below the second entry the
    // result stays 0. Above the last entry, 3951, no entry qualifies and the result is 0 again.
    const std::pair<std::uint16_t, int> cases[] = {
        {0, 0},    {130, 0},   {138, 0},  {139, 1},   {440, 20},
        {441, 21}, {3951, 58}, {3952, 0}, {46324, 0}, {65535, 0},
    };
    for (const auto& [frequency, index] : cases) {
        EXPECT_EQ(find_note(frequency), index) << "frequency " << frequency;
    }
}

TEST(FindNote, DivisorTableAgreesWithTheLookup) {
    // Starts at 1 because the frequency is a division by the divisor; entry 0 is checked on its
    // own below.
    for (unsigned divisor = 1; divisor < DIVISOR_COUNT; ++divisor) {
        const auto frequency = static_cast<std::uint16_t>(TONE_CLOCK / divisor);
        ASSERT_EQ(note_index_by_divisor[divisor], find_note(frequency)) << "divisor " << divisor;
    }
    EXPECT_EQ(note_index_by_divisor[0], 0);
}

} // namespace
} // namespace voxpak
