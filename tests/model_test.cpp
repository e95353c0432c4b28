/*
 * Checks the decoding of a sound resource into its four voices, and the questions asked of the
 * result: how long a voice lasts and whether a record makes the chip sound. Bytes come from the
 * fixture's builders or are written out where the layout itself is the point, and decode_sound()
 * turns them into a model. Voices are indexed from 0 in the code but named from 1 in comments and
 * messages. Bad input is not refused: what can be read is kept, and offsets_fit tells whether the
 * offsets were usable.
 */
#include "sound/model.hpp"
#include "sound_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace voxpak::sound {
namespace {

using fixture::bytes;

// What a test compares of a decoded record.
struct fields {
    std::uint16_t ticks;
    std::uint16_t divisor;
    std::uint8_t attenuation;
    bool noise;
    // Filled from the divisor's low bits for tones as well, where it means nothing: divisor 254
    // ends in the bits 1110, which read as white with shift rate 2.
    bool white;
    std::uint8_t shift_rate;
    // Lets whole vectors of records be compared in one check.
    bool operator==(const fields&) const = default;
};

fields of(const record& r) {
    return {r.ticks, r.divisor, r.attenuation, r.noise, r.white, r.shift_rate};
}

// `v` counts from 0, so voice 1 is 0.
std::vector<fields> voice_fields(const sound_model& m, std::size_t v) {
    std::vector<fields> out;
    for (const record& r : m.voices[v].records) {
        out.push_back(of(r));
    }
    return out;
}

TEST(ModelDecode, EachVoiceFromItsHeaderOffset) {
    const bytes in = fixture::resource({
        {fixture::record_bytes(12, 0x3FF, 0)},
        {fixture::record_bytes(300, 254, 3), fixture::record_bytes(65534, 1, 15)},
        {},
        {fixture::noise_bytes(7, 0x5, 2)},
    });
    const sound_model m = decode_sound(in);
    EXPECT_EQ(voice_fields(m, 0), (std::vector<fields>{{12, 0x3FF, 0, false, true, 3}}));
    EXPECT_EQ(voice_fields(m, 1), (std::vector<fields>{{300, 254, 3, false, true, 2},
                                                       {65534, 1, 15, false, false, 1}}));
    EXPECT_TRUE(m.voices[2].records.empty());
    EXPECT_EQ(voice_fields(m, 3), (std::vector<fields>{{7, 5, 2, true, true, 1}}));
    // 300 + 65534 no longer fits in 16 bits, so the sum has to be wider than the ticks of a
    // record.
    EXPECT_EQ(voice_ticks(m.voices[1]), 65834U);
    // The longest single voice, not the sum of the four.
    EXPECT_EQ(longest_ticks(m), 65834U);
}

TEST(ModelDecode, OffsetsTwoVoicesMayShare) {
    // Voices 1 and 3 both point at offset 8; voice 2 starts inside voice 1's record.
    const bytes in = {0x08, 0x00, 0x0A, 0x00, 0x08, 0x00, 0x0D, 0x00,
                      0x0C, 0x00, 0x0F, 0x8E, 0x90, 0xFF, 0xFF};
    const sound_model m = decode_sound(in);
    // A shared offset gives both voices the same records; decoding one does not use the bytes up.
    EXPECT_EQ(voice_fields(m, 0), voice_fields(m, 2));
    ASSERT_EQ(m.voices[0].records.size(), 1U);
    // From offset 10: 0F 8E 90 FF FF, ticks 0x8E0F.
    ASSERT_EQ(m.voices[1].records.size(), 1U);
    EXPECT_EQ(m.voices[1].records[0].ticks, 0x8E0F);
    // Offset 13 is the FF FF itself, so the voice ends before its first record.
    EXPECT_TRUE(m.voices[3].records.empty());
}

struct shape_case {
    const char* name;
    bytes in;
    // One count for each voice, since the loop below indexes it up to VOICE_COUNT.
    std::vector<std::size_t> counts; // records of voices 1-4
    bool offsets_fit;
};

TEST(ModelDecode, VoiceLengths) {
    const bytes one = fixture::record_bytes(12, 254, 0);
    bytes trailing = fixture::resource({{one}});
    // Cuts the tail so that the bytes added next follow the first record directly, with no FF FF
    // between them.
    trailing.resize(trailing.size() - 2 - 6);
    trailing.insert(trailing.end(), one.begin(), one.end() - 1); // 4 bytes of a second record
    // A record is 5 bytes: ticks low byte first, two bytes of divisor and one of attenuation. 0C
    // 00 0F 8E 90 is 12 ticks of divisor 254, from 0F as the high six bits and E as the low four.
    // FF FF where ticks would stand ends a voice, whatever follows; FF FE is a count of 0xFEFF.
    // The end of the file also ends a voice, and a whole record just before it is kept. The first
    // voice may start at 2, inside the header.
    const shape_case cases[] = {
        {"empty", {}, {0, 0, 0, 0}, true},
        {"header cut after voice 1",
         {0x02, 0x00, 0x0C, 0x00, 0x0F, 0x8E, 0x90},
         {1, 0, 0, 0},
         false},
        {"offset at the end", {0x02, 0x00}, {0, 0, 0, 0}, false},
        {"offsets past the end",
         {0x08, 0x00, 0xFF, 0x00, 0x40, 0x00, 0x0D, 0x00, 0x0C, 0x00, 0x0F, 0x8E, 0x90},
         {1, 0, 0, 0},
         false},
        {"FF FF ends a voice, not what follows it",
         {0x08, 0x00, 0x0D, 0x00, 0x0D, 0x00, 0x0D, 0x00, 0xFF, 0xFF, 0x0F, 0x8E, 0x90, 0x0C, 0x00,
          0x0F, 0x8E, 0x90},
         {0, 1, 1, 1},
         true},
        {"FF FE is a record",
         fixture::resource({{fixture::record_bytes(0xFEFF, 1, 0)}}),
         {1, 0, 0, 0},
         true},
        {"trailing piece of a record dropped", trailing, {1, 0, 0, 0}, false},
        // A voice but the first whose offset lies inside the header is none, 0 saying so and
        // 1-7 not fitting.
        {"offsets of 0: no voice",
         {0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x0F, 0x8E, 0x90, 0xFF, 0xFF},
         {1, 0, 0, 0},
         true},
        {"another voice's offset inside the header",
         {0x08, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x0F, 0x8E, 0x90, 0xFF, 0xFF},
         {1, 0, 0, 0},
         false},
    };
    for (const auto& c : cases) {
        const sound_model m = decode_sound(c.in);
        for (std::size_t v = 0; v < VOICE_COUNT; ++v) {
            EXPECT_EQ(m.voices[v].records.size(), c.counts[v]) << c.name << ", voice " << v + 1;
        }
        EXPECT_EQ(m.offsets_fit, c.offsets_fit) << c.name;
    }
}

TEST(ModelDecode, NoiseBits) {
    struct noise_case {
        std::uint8_t byte3;
        bool noise;
        bool white;
        std::uint8_t shift_rate;
    };
    // Only a high half of E makes noise: 0xF4 and 0x84 do not. Bit 2 is white and bits 0 and 1 are
    // the shift rate; bit 3 is ignored, so 0xEF still gives rate 3.
    const noise_case cases[] = {
        {0xE0, true, false, 0}, {0xE3, true, false, 3}, {0xE4, true, true, 0},
        {0xE6, true, true, 2},  {0xEF, true, true, 3},  {0xC5, false, true, 1},
        {0xF4, false, true, 0}, {0x84, false, true, 0},
    };
    for (const auto& c : cases) {
        // Voice 1 starts at offset 2, and only byte 3 of its record changes between cases. The low
        // half of 0x91 is the attenuation, 1.
        const bytes in = {0x02, 0x00, 0x0C, 0x00, 0x00, c.byte3, 0x91, 0xFF, 0xFF};
        const sound_model m = decode_sound(in);
        ASSERT_EQ(m.voices[0].records.size(), 1U);
        const record& r = m.voices[0].records[0];
        // Without the int, the byte would be printed as a character.
        EXPECT_EQ(r.noise, c.noise) << int{c.byte3};
        EXPECT_EQ(r.white, c.white) << int{c.byte3};
        EXPECT_EQ(r.shift_rate, c.shift_rate) << int{c.byte3};
        EXPECT_EQ(r.attenuation, 1) << int{c.byte3};
    }
}

TEST(ModelDecode, FullSixteenBitTicks) {
    // 0x0100 fails if the high byte is lost and 0x012C if the bytes are swapped. 0xFFFE is the
    // longest a record can last, as 0xFFFF is the end mark.
    const bytes in = fixture::resource(
        {{fixture::record_bytes(0x0100, 1, 0), fixture::record_bytes(0x012C, 1, 0),
          fixture::record_bytes(0xFFFE, 1, 0)}});
    const sound_model m = decode_sound(in);
    ASSERT_EQ(m.voices[0].records.size(), 3U);
    EXPECT_EQ(m.voices[0].records[0].ticks, 256);
    EXPECT_EQ(m.voices[0].records[1].ticks, 300);
    EXPECT_EQ(m.voices[0].records[2].ticks, 65534);
    EXPECT_EQ(voice_ticks(m.voices[0]), 66090U);
}

TEST(ModelSounds, RecordsThatMakeTheChipSound) {
    // A record is silent with no ticks, with the silent attenuation or, for a tone, with divisor
    // 0. Attenuation 14 is still heard, and noise needs no divisor.
    EXPECT_TRUE(sounds(fixture::tone(1, 1, 14)));
    EXPECT_FALSE(sounds(fixture::tone(0, 254, 0)));
    EXPECT_FALSE(sounds(fixture::tone(12, 254, SILENT_ATTENUATION)));
    EXPECT_FALSE(sounds(fixture::tone(12, 0, 0)));
    EXPECT_TRUE(sounds(fixture::noise(12, 0)));
    EXPECT_FALSE(sounds(fixture::noise(12, SILENT_ATTENUATION)));
}

// The tune that the game tests convert is one voice, as it says: no other voice, every record
// read whole, and tones whose divisors reach into the high byte across the 10-bit range, with
// a rest before each noise.
TEST(ModelDecode, VariedTuneIsOneVoiceOfTonesOverTheWholeRange) {
    constexpr unsigned NOTES = 300;
    const fixture::held_model m(fixture::varied_tune(NOTES));
    EXPECT_TRUE(m.get().offsets_fit);
    ASSERT_EQ(m.get().voices[0].records.size(), NOTES);
    for (std::size_t v = 1; v < VOICE_COUNT; ++v) {
        EXPECT_TRUE(m.get().voices[v].records.empty()) << v;
    }
    // Divisors 0-15 are byte 3's low bits alone.
    constexpr std::uint16_t LOW_BITS_ONLY = 16;
    // Both start at the wrong end of the range, so a tune without a single tone fails the checks
    // below.
    std::uint16_t lowest = DIVISOR_COUNT;
    std::uint16_t highest = 0;
    const record_list& records = m.get().voices[0].records;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (records[i].noise) {
            // The test for the first record comes first and keeps i - 1 from wrapping below 0.
            EXPECT_TRUE(i == 0 || (!records[i - 1].noise && records[i - 1].divisor == 0)) << i;
        } else if (records[i].divisor > 0) {
            // Rests, with divisor 0, are left out: one of them would satisfy the check on the
            // lowest divisor by itself.
            lowest = std::min(lowest, records[i].divisor);
            highest = std::max(highest, records[i].divisor);
        }
    }
    EXPECT_LT(lowest, LOW_BITS_ONLY);
    EXPECT_GE(highest, DIVISOR_COUNT - LOW_BITS_ONLY);
}

} // namespace
} // namespace voxpak::sound
