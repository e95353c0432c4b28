#include "coco/clock.hpp"
#include "coco/dac_writes.hpp"
#include "coco/player.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace voxpak::coco {
namespace {

TEST(CocoPlayer, PitchOfTheDelayTable) {
    EXPECT_NEAR(frequency(0), 66.76, 0.005);
    EXPECT_NEAR(frequency(21), 223.95, 0.005);
    EXPECT_NEAR(frequency(LAST_INDEX), 2033.8, 0.05);
    // About C2 + n semitones: every index within 50 cents of its semitone.
    const double c2 = 440.0 * std::pow(2.0, -33.0 / 12.0);
    for (std::uint8_t i = 0; i <= LAST_INDEX; ++i) {
        const double cents = 1200.0 * std::log2(frequency(i) / (c2 * std::pow(2.0, i / 12.0)));
        EXPECT_LT(std::abs(cents), 50.5) << "index " << int{i};
    }
}

struct unit_case {
    interpreter which;
    double shortest_ms;
    double longest_ms;
    std::uint8_t from;
    std::uint8_t to;
};

// The unit lengths in milliseconds as the player's notes give them, to half a millisecond.
TEST(CocoPlayer, UnitsOfBothInterpreters) {
    const unit_case cases[] = {
        {interpreter::v2_072, 13.4, 18.9, 0, LAST_INDEX},
        {interpreter::v2_023, 74.9, 88.4, 0, 47},
        {interpreter::v2_023, 203, 212, 48, LAST_INDEX},
    };
    for (const auto& c : cases) {
        for (unsigned i = c.from; i <= c.to; ++i) {
            const double ms = 1000 * seconds_of(unit_cycles(static_cast<std::uint8_t>(i), c.which));
            EXPECT_GE(ms, c.shortest_ms - 0.5) << "index " << i;
            EXPECT_LE(ms, c.longest_ms + 0.5) << "index " << i;
        }
    }
}

TEST(CocoPlayer, RecordCostsItsUnitsAndEightySixCycles) {
    // Index 0: half-period 7 x 1912 + 20 = 13,404; v2.023 unit 10 of them + 13.
    EXPECT_EQ(unit_cycles(0, interpreter::v2_023), 134053U);
    EXPECT_EQ(record_cycles({0, VOLUME_ON, 0, 3}, interpreter::v2_023), 3 * 134053U + 86);
    // A rest lasts as a tone of its index; bytes 2-3 are a big-endian count, 0 is 65,536.
    EXPECT_EQ(record_cycles({0, VOLUME_OFF, 0, 3}, interpreter::v2_023), 3 * 134053U + 86);
    EXPECT_EQ(record_units({0, 0, 1, 2}), 258U);
    EXPECT_EQ(record_units({0, 0, 0, 0}), 65536U);
    // Bit 7 of the index is dropped.
    EXPECT_EQ(unit_cycles(0x80 | 5, interpreter::v2_072), unit_cycles(5, interpreter::v2_072));
}

struct writes_case {
    coco_note note;
    interpreter which;
    std::uint64_t n; // the delay count of the index
    std::uint64_t w; // half-periods a unit
    std::uint64_t count;
};

// Every write of a record as the player makes them, counted from the start of its fetch: the
// byte at 24, the first complement 7N + 76 after it, then one every 7N + 20, 7N + 33 across a
// unit's end, and from the last 43 cycles to the next record's byte, at 24 of its fetch. So a
// record lasts 86 + count x (W (7N + 20) + 13) cycles, whatever its index and count.
TEST(CocoPlayer, WritesOfARecordAtTheirCycles) {
    constexpr std::uint64_t START = 1000;
    const writes_case cases[] = {
        {{LAST_INDEX, 0x3F, 0, 2}, interpreter::v2_072, 60, 66, 2},
        {{0, 0xFC, 0, 1}, interpreter::v2_023, 1912, 10, 1},
        {{0x80 | 21, 0x80, 1, 3}, interpreter::v2_023, 568, 38, 259},
        {{47, 0x02, 0, 0}, interpreter::v2_072, 126, 32, 65536},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(+c.note.index);
        const std::uint64_t half = 7 * c.n + 20;
        const std::uint64_t lasts = 86 + c.count * (c.w * half + 13);
        EXPECT_EQ(record_cycles(c.note, c.which), lasts);
        record_writes writes(c.note, START, c.which);
        dac_write w{};
        ASSERT_TRUE(writes.next(w));
        EXPECT_EQ(w.cycle, START + 24);
        EXPECT_EQ(w.level, c.note.volume >> 2);
        std::uint64_t complements = 0;
        std::uint64_t at = START + 24 + 7 * c.n + 76;
        std::uint64_t last = 0;
        bool all_at_their_cycles = true;
        for (std::uint8_t level = w.level; writes.next(w); ++complements) {
            level = static_cast<std::uint8_t>(63 - level);
            all_at_their_cycles = all_at_their_cycles && w.cycle == at && w.level == level;
            last = w.cycle;
            at += half + ((complements + 1) % c.w == 0 ? 13 : 0);
        }
        EXPECT_TRUE(all_at_their_cycles);
        EXPECT_EQ(complements, c.count * c.w);
        EXPECT_EQ(last + 43, START + lasts + 24);
    }
}

TEST(CocoPlayer, BytesWithBitsSevenToOneClearAreRests) {
    // The player reads the port back: bit 0 is the cassette input, so 0x01 is a rest too.
    const std::pair<std::uint8_t, bool> cases[] = {{0x00, true},  {0x01, true},  {0x02, false},
                                                   {0x03, false}, {0x3F, false}, {0xFF, false}};
    for (const auto& [byte, rest] : cases) {
        EXPECT_EQ(is_rest(byte), rest) << +byte;
        // A rest writes its byte's level 0 once and holds it for the record's time.
        record_writes writes({LAST_INDEX, byte, 0, 2}, 1000, interpreter::v2_072);
        std::vector<dac_write> all;
        for (dac_write w{}; writes.next(w);) {
            all.push_back(w);
        }
        ASSERT_FALSE(all.empty());
        EXPECT_EQ(all.size(), rest ? 1U : 1U + 2 * 66) << +byte;
        EXPECT_EQ(std::pair(all[0].cycle, all[0].level),
                  std::pair(std::uint64_t{1024}, static_cast<std::uint8_t>(byte >> 2)));
    }
}

TEST(CocoPlayer, ClockWordIsThePlayingTimeRounded) {
    const std::uint64_t second = CPU_HZ_TIMES_2 / 2; // 1,789,772 cycles, half a cycle short
    EXPECT_EQ(clock_word(0), 0);
    EXPECT_EQ(clock_word(second / 2), 0);     // just under half a second
    EXPECT_EQ(clock_word(second / 2 + 1), 1); // just over
    EXPECT_EQ(clock_word(48 * second + 1), 48);
    EXPECT_EQ(clock_word(UINT64_MAX / 8), MAX_CLOCK_WORD);
    EXPECT_EQ(end_marker(48), (std::array<std::uint8_t, 3>{0xFF, 0x00, 0x30}));
    EXPECT_EQ(end_marker(0x1234), (std::array<std::uint8_t, 3>{0xFF, 0x12, 0x34}));
}

TEST(CocoPlayer, KeepClockWritesThePlayingTimeIntoTheEndMarker) {
    using bytes = std::vector<std::uint8_t>;
    // 2 units at index 20 (152,437 cycles each in v2.023) and 5 at index 0 (134,053): 975,311
    // cycles with the records', 0.545 s.
    bytes stream = {0x14, 0x3F, 0x00, 0x02, 0x00, 0x00, 0x00, 0x05, 0xFF, 0x00, 0x30};
    EXPECT_EQ(keep_clock(stream, interpreter::v2_023), 1);
    EXPECT_EQ(stream, (bytes{0x14, 0x3F, 0x00, 0x02, 0x00, 0x00, 0x00, 0x05, 0xFF, 0x00, 0x01}));
    // The same records written in two pieces.
    clock_keeper keeper(interpreter::v2_023);
    keeper.add(std::span(stream).first(4));
    keeper.add(std::span(stream).subspan(4, 4));
    EXPECT_EQ(keeper.marker(), (std::array<std::uint8_t, 3>{0xFF, 0x00, 0x01}));
    // 105 records of 5 units at index 27 and one of 73 at index 47 play 9.49979 s on v2.072:
    // 106 x 86 + 525 x (10 x (7 x 402 + 20) + 13) + 73 x (32 x (7 x 126 + 20) + 13) cycles.
    bytes near_half;
    for (int i = 0; i < 105; ++i) {
        near_half.insert(near_half.end(), {27, VOLUME_ON, 0, 5});
    }
    near_half.insert(near_half.end(), {47, VOLUME_ON, 0, 73, 0xFF, 0x00, 0x30});
    EXPECT_EQ(keep_clock(near_half, interpreter::v2_072), 9);
    EXPECT_EQ(bytes(near_half.end() - 3, near_half.end()), (bytes{0xFF, 0x00, 0x09}));
    // Five records of 65,536 units at index 48 play 69,597 s: the word stops at 65,535.
    bytes longest = {48, VOLUME_ON, 0, 0, 48, VOLUME_ON, 0, 0, 48,   VOLUME_ON, 0,   0,
                     48, VOLUME_ON, 0, 0, 48, VOLUME_ON, 0, 0, 0xFF, 0x00,      0x30};
    EXPECT_EQ(keep_clock(longest, interpreter::v2_023), MAX_CLOCK_WORD);
    EXPECT_EQ(bytes(longest.end() - 2, longest.end()), (bytes{0xFF, 0xFF}));
    // An end marker alone plays nothing; less than one is left as it is.
    bytes marker = {0xFF, 0x00, 0x30};
    EXPECT_EQ(keep_clock(marker, interpreter::v2_072), 0);
    EXPECT_EQ(marker, (bytes{0xFF, 0x00, 0x00}));
    bytes cut = {0xFF, 0x00};
    EXPECT_EQ(keep_clock(cut, interpreter::v2_072), 0);
    EXPECT_EQ(cut, (bytes{0xFF, 0x00}));
}

TEST(CocoPlayer, DacSwingOfAVolumeByte) {
    EXPECT_EQ(dac_level(VOLUME_ON), 15);
    EXPECT_EQ(dac_complement(VOLUME_ON), 48);
    EXPECT_EQ(dac_level(0xFF), 63);
    EXPECT_EQ(dac_complement(0x03), 63);
}

} // namespace
} // namespace voxpak::coco
