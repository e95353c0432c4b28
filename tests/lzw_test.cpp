#include "game/lzw.hpp"
#include "support/lzw_encoder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace voxpak::game {
namespace {

using bytes = std::vector<std::uint8_t>;
using test::pack_bits;
using test::pack_codes;
using test::sized_code;

bytes text(const std::string& s) {
    return {s.begin(), s.end()};
}

lzw_result expand(const bytes& stored, std::size_t expanded_length) {
    return lzw_expand(stored, static_cast<std::uint16_t>(expanded_length));
}

TEST(LzwExpand, TestVector) {
    const std::vector<std::uint16_t> codes = {256, 84,  79,  66,  69,  79,  82,  78,  79,
                                              84,  258, 260, 262, 267, 261, 263, 265, 257};
    std::vector<sized_code> sized;
    sized.reserve(codes.size());
    for (const std::uint16_t c : codes) {
        sized.push_back({c, 9});
    }
    const bytes stored = pack_bits(sized);
    ASSERT_EQ(pack_codes(codes), stored);
    const lzw_result r = expand(stored, 24);
    EXPECT_EQ(r.problem, "");
    EXPECT_EQ(r.bytes, text("TOBEORNOTTOBEORTOBEORNOT"));
}

// The k-th byte of a run of literal codes: every entry they make differs from its neighbours.
std::uint8_t byte_of(std::size_t k) {
    return static_cast<std::uint8_t>(k * 37 + k / 256);
}

// The width of the k-th code after a 256 (k from 1): the first makes no entry and the k-th
// makes entry 256 + k, so the code that makes entry 511 (1023) is the last of 9 (10) bits.
unsigned width_of(std::size_t k) {
    return k <= 255 ? 9 : (k <= 767 ? 10 : 11);
}

// A 256 and `count` literal codes.
std::vector<sized_code> literal_run(std::size_t count) {
    std::vector<sized_code> codes = {{256, 9}};
    for (std::size_t k = 1; k <= count; ++k) {
        codes.push_back({byte_of(k), width_of(k)});
    }
    return codes;
}

bytes literal_bytes(std::size_t count) {
    bytes out;
    for (std::size_t k = 1; k <= count; ++k) {
        out.push_back(byte_of(k));
    }
    return out;
}

std::vector<std::uint16_t> plain(const std::vector<sized_code>& codes) {
    std::vector<std::uint16_t> out;
    out.reserve(codes.size());
    for (const sized_code& c : codes) {
        out.push_back(c.code);
    }
    return out;
}

struct growth_case {
    const char* name;
    std::size_t literals; // the last of them makes entry `entry`
    std::uint16_t entry;  // sent next, one bit wider
    unsigned wider;       // its width
};

TEST(LzwExpand, WidthGrowsOnceTheTableHolds512And1024Entries) {
    const growth_case cases[] = {
        {"10 bits from 512 entries", 255, 511, 10},
        {"11 bits from 1024 entries", 767, 1023, 11},
    };
    for (const auto& c : cases) {
        std::vector<sized_code> codes = literal_run(c.literals);
        codes.push_back({c.entry, c.wider});
        codes.push_back({257, c.wider});
        const bytes stored = pack_bits(codes);
        EXPECT_EQ(pack_codes(plain(codes)), stored) << c.name;

        // Entry 256 + k holds the bytes of literals k - 1 and k.
        bytes want = literal_bytes(c.literals);
        want.push_back(byte_of(c.literals - 1));
        want.push_back(byte_of(c.literals));
        const lzw_result r = expand(stored, want.size());
        EXPECT_EQ(r.problem, "") << c.name;
        EXPECT_EQ(r.bytes, want) << c.name;
    }
}

// Entry 2047 fills the table: 11-bit codes go on, make no entry and still name the old
// ones, until a 256 empties it and goes back to 9 bits.
TEST(LzwExpand, FullTableMakesNoEntryUntilARestart) {
    std::vector<sized_code> codes = literal_run(1791);
    bytes want = literal_bytes(1791);
    codes.insert(codes.end(), {{2047, 11}, {300, 11}, {2047, 11}, {256, 11}});
    for (const std::size_t k : {1790, 1791, 43, 44, 1790, 1791}) {
        want.push_back(byte_of(k));
    }
    // After the restart, 258 is the entry being made: 'x' then "xx".
    codes.insert(codes.end(), {{'x', 9}, {258, 9}, {257, 9}});
    want.insert(want.end(), {'x', 'x', 'x'});
    const bytes stored = pack_bits(codes);
    EXPECT_EQ(pack_codes(plain(codes)), stored);
    const lzw_result r = expand(stored, want.size());
    EXPECT_EQ(r.problem, "");
    EXPECT_EQ(r.bytes, want);
}

TEST(LzwExpand, RestartEmptiesTheTableAndNarrowsTheCodes) {
    // 300 literals, the last 45 of 10 bits; then a 256, still of 10 bits, and 9-bit codes.
    std::vector<sized_code> codes = literal_run(300);
    codes.insert(codes.end(), {{256, 10}, {'Z', 9}, {'Y', 9}, {258, 9}, {257, 9}});
    bytes want = literal_bytes(300);
    want.insert(want.end(), {'Z', 'Y', 'Z', 'Y'});
    const lzw_result r = expand(pack_bits(codes), want.size());
    EXPECT_EQ(r.problem, "");
    EXPECT_EQ(r.bytes, want);
}

struct codes_case {
    const char* name;
    std::vector<std::uint16_t> codes; // in the widths a decoder reads them with
    std::size_t expanded_length;
    std::string resource;
    std::string problem;
};

TEST(LzwExpand, Cases) {
    const codes_case cases[] = {
        {"a restart makes 258 the entry being made",
         {256, 'A', 'B', 258, 256, 'C', 258, 257},
         7,
         "ABABCCC",
         ""},
        {"the entry being made, twice over", {256, 'A', 258, 259, 257}, 6, "AAAAAA", ""},
        {"data that does not open with 256", {'A', 'B', 258, 257}, 4, "ABAB", ""},
        {"a 256 after a 256", {256, 256, 'A', 257}, 1, "A", ""},
        {"the resource whole before 257", {256, 'A', 'B', 258}, 4, "ABAB", ""},
        {"a string cut by the expanded length", {256, 'A', 'B', 258, 257}, 3, "ABA", ""},
        {"nothing to expand", {}, 0, "", ""},
        {"no code", {}, 1, "", "ends after 0 of 1 bytes"},
        {"the data ends", {256, 'A', 'B'}, 5, "", "ends after 2 of 5 bytes"},
        {"257 before the end", {256, 'A', 257}, 5, "", "stops (code 257) after 1 of 5 bytes"},
        {"an entry not yet made",
         {256, 'A', 'B', 260},
         5,
         "",
         "uses code 260 before its entry is made"},
        {"an entry right after a 256", {256, 258}, 5, "", "uses code 258 before its entry is made"},
        {"an entry at the start", {259}, 5, "", "uses code 259 before its entry is made"},
    };
    for (const auto& c : cases) {
        const lzw_result r = expand(pack_codes(c.codes), c.expanded_length);
        EXPECT_EQ(r.problem, c.problem) << c.name;
        EXPECT_EQ(r.bytes, text(c.resource)) << c.name;
    }
}

// Bits for only a part of the next code are no code.
TEST(LzwExpand, PieceOfACodeEndsTheData) {
    const bytes stored = pack_bits(std::vector<sized_code>{{256, 9}, {'A', 9}}); // 18 of 24 bits
    EXPECT_EQ(expand(stored, 2).problem, "ends after 1 of 2 bytes");
}

TEST(LzwExpand, ExpandsWhatTheEncoderCompresses) {
    std::mt19937 random(7);
    bytes noise(60000);
    for (auto& b : noise) {
        b = static_cast<std::uint8_t>(random());
    }
    bytes few_values(50000); // long strings: deep chains and a table that fills slowly
    for (auto& b : few_values) {
        b = static_cast<std::uint8_t>('a' + random() % 3);
    }
    bytes every_value;
    for (int i = 0; i < 256; ++i) {
        every_value.push_back(static_cast<std::uint8_t>(i));
    }
    const bytes inputs[] = {noise, few_values, every_value, bytes(40000, 'q'), bytes(1, 0)};
    for (const auto full : {test::when_full::restart, test::when_full::go_on}) {
        for (const bytes& data : inputs) {
            const std::vector<std::uint16_t> codes = test::lzw_codes(data, full);
            const lzw_result r = expand(pack_codes(codes), data.size());
            EXPECT_EQ(r.problem, "") << data.size();
            EXPECT_EQ(r.bytes, data) << data.size();
        }
    }
    // The noise fills the table many times over, so the restarts and the full table are met.
    const auto codes = test::lzw_codes(noise, test::when_full::restart);
    EXPECT_GT(std::count(codes.begin(), codes.end(), 256), 10);
}

} // namespace
} // namespace voxpak::game
