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

TEST(CocoPlayer, RecordCostsItsUnitsAndNinetyNineCycles) {
    // Index 0: half-period 7 x 1912 + 20 = 13,404; v2.023 unit 10 of them + 13.
    EXPECT_EQ(unit_cycles(0, interpreter::v2_023), 134053U);
    EXPECT_EQ(record_cycles({0, VOLUME_ON, 0, 3}, interpreter::v2_023), 3 * 134053U + 99);
    // A rest lasts as a tone of its index; bytes 2-3 are a big-endian count, 0 is 65,536.
    EXPECT_EQ(record_cycles({0, VOLUME_OFF, 0, 3}, interpreter::v2_023), 3 * 134053U + 99);
    EXPECT_EQ(record_units({0, 0, 1, 2}), 258U);
    EXPECT_EQ(record_units({0, 0, 0, 0}), 65536U);
    // Bit 7 of the index is dropped.
    EXPECT_EQ(unit_cycles(0x80 | 5, interpreter::v2_072), unit_cycles(5, interpreter::v2_072));
}

TEST(CocoPlayer, WritesOfARecordInTime) {
    // Index 60 on v2.072: half-periods of 440 cycles, 66 to a unit. A record of 2 units from
    // cycle 1,000 writes its byte once fetched, then its complement at the end of every
    // half-period, each unit's 13 cycles after the unit's last.
    record_writes tone({LAST_INDEX, 0x3F, 0, 2}, 1000, interpreter::v2_072);
    std::vector<dac_write> writes;
    for (dac_write w{}; tone.next(w);) {
        writes.push_back(w);
    }
    ASSERT_EQ(writes.size(), 1U + 2 * 66);
    const auto at = [&writes](std::size_t i) {
        return std::pair(writes[i].cycle, writes[i].level);
    };
    EXPECT_EQ(at(0), std::pair(std::uint64_t{1099}, std::uint8_t{15}));
    EXPECT_EQ(at(1), std::pair(std::uint64_t{1099 + 440}, std::uint8_t{48}));
    EXPECT_EQ(at(66), std::pair(std::uint64_t{1099 + 66 * 440}, std::uint8_t{15}));
    EXPECT_EQ(at(67), std::pair(std::uint64_t{1099 + 66 * 440 + 13 + 440}, std::uint8_t{48}));
    // The last unit's 13 cycles end the record.
    EXPECT_EQ(writes.back().cycle + 13,
              1000 + record_cycles({LAST_INDEX, 0x3F, 0, 2}, interpreter::v2_072));
    // A rest writes its 0 once, after the fetch.
    record_writes rest({LAST_INDEX, VOLUME_OFF, 0, 2}, 1000, interpreter::v2_072);
    dac_write w{};
    ASSERT_TRUE(rest.next(w));
    EXPECT_EQ(std::pair(w.cycle, w.level), std::pair(std::uint64_t{1099}, std::uint8_t{0}));
    EXPECT_FALSE(rest.next(w));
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
    // 2 units at index 20 (152,437 cycles each in v2.023) and 5 at index 0 (134,053): 975,337
    // cycles with the records', 0.545 s.
    bytes stream = {0x14, 0x3F, 0x00, 0x02, 0x00, 0x00, 0x00, 0x05, 0xFF, 0x00, 0x30};
    EXPECT_EQ(keep_clock(stream, interpreter::v2_023), 1);
    EXPECT_EQ(stream, (bytes{0x14, 0x3F, 0x00, 0x02, 0x00, 0x00, 0x00, 0x05, 0xFF, 0x00, 0x01}));
    // The same records written in two pieces.
    clock_keeper keeper(interpreter::v2_023);
    keeper.add(std::span(stream).first(4));
    keeper.add(std::span(stream).subspan(4, 4));
    EXPECT_EQ(keeper.marker(), (std::array<std::uint8_t, 3>{0xFF, 0x00, 0x01}));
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
    EXPECT_EQ(dac_complement(0x01), 63);
}

} // namespace
} // namespace voxpak::coco
