/*
 * Checks how directory and VOL files are read, in the plain layout and in version 3, from bytes
 * spelled out in the tests or put together by v3_dir() and packed_v3(). Directory bytes go to a
 * parser that gives entries; an entry and the bytes of a VOL file go to a lookup that gives the
 * resource. Except for the plain directory, results carry a problem text, empty on success, whose
 * exact wording is compared. Failing rows in the case tables also expect no entries or bytes
 * beside the problem. Offsets count from the start of the file, header included, so changing a
 * case's bytes can mean working them out again.
 */
#include "game/game_data.hpp"
#include "support/lzw_encoder.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace voxpak::game {
namespace {

using bytes = std::vector<std::uint8_t>;

TEST(ParseDirectoryEntries, DecodesPresentEntries) {
    // Three bytes make an entry: the high four bits are the VOL number and the other 20 the
    // offset, so 12 3D FE is VOL 1, offset 0x23DFE. FF FF FF marks an absent entry, and the two
    // bytes left at the end are too few for one and give nothing.
    const bytes dir = {0x12, 0x3D, 0xFE, 0xFF, 0xFF, 0xFF, 0x00,
                       0x00, 0x00, 0xF0, 0x00, 0x01, 0xFF, 0xFF};
    const auto entries = parse_directory_entries(dir);
    ASSERT_EQ(entries.size(), 3U);
    EXPECT_EQ(entries[0].number, 0U);
    EXPECT_EQ(entries[0].vol, 1U);
    EXPECT_EQ(entries[0].offset, 0x23DFEU);
    // The number is the entry's place in the file, not in the result: the absent entry 1 is left
    // out but still counts, so the second result is number 2.
    EXPECT_EQ(entries[1].number, 2U);
    EXPECT_EQ(entries[1].vol, 0U);
    EXPECT_EQ(entries[1].offset, 0U);
    EXPECT_EQ(entries[2].number, 3U);
    EXPECT_EQ(entries[2].vol, 15U);
    EXPECT_EQ(entries[2].offset, 1U);
}

struct lookup_case {
    const char* name;
    bytes vol;
    // The number, the VOL and the offset, in that order.
    dir_entry entry;
    // Problems must repeat this name in its own letter case, so the cases vary it.
    const char* vol_name; // the file's name on disk
    bytes resource;
    std::string problem;
};

TEST(FindResource, Cases) {
    // A header is 5 bytes: 12 34, the VOL number and a length, low byte first. In the first case
    // the resource before takes 5 + 1 bytes, so the entry points at 6; the length 02 00 then takes
    // BB CC and leaves DD out.
    const lookup_case cases[] = {
        {"found after another resource",
         {0x12, 0x34, 0x02, 0x01, 0x00, 0xAA, 0x12, 0x34, 0x02, 0x02, 0x00, 0xBB, 0xCC, 0xDD},
         {7, 2, 6},
         "VOL.2",
         {0xBB, 0xCC},
         ""},
        {"empty resource", {0x12, 0x34, 0x00, 0x00, 0x00}, {1, 0, 0}, "VOL.0", {}, ""},
        {"offset past the end",
         {0x12, 0x34, 0x00, 0x00, 0x00},
         {1, 0, 5},
         "VOL.0",
         {},
         "offset 0x00005 is past the end of VOL.0 (5 bytes)"},
        {"offset past the end of a file named in lower case",
         {0x12, 0x34, 0x00, 0x00, 0x00},
         {1, 0, 5},
         "vol.0",
         {},
         "offset 0x00005 is past the end of vol.0 (5 bytes)"},
        {"header cut short",
         {0x12, 0x34, 0x00, 0x00},
         {1, 0, 0},
         "VOL.0",
         {},
         "the resource header at offset 0x00000 of VOL.0 is cut short by the end of the file"},
        {"no signature",
         {0x12, 0x35, 0x00, 0x00, 0x00},
         {1, 0, 0},
         "Vol.0",
         {},
         "no resource header (12 34) at offset 0x00000 of Vol.0"},
        {"another VOL number",
         {0x12, 0x34, 0x03, 0x00, 0x00},
         {1, 2, 0},
         "VOL.2",
         {},
         "the resource header at offset 0x00000 of VOL.2 names VOL.3"},
        {"another VOL number, named as this one is",
         {0x12, 0x34, 0x0C, 0x00, 0x00},
         {1, 2, 0},
         "vol.2",
         {},
         "the resource header at offset 0x00000 of vol.2 names vol.12"},
        {"length past the end",
         {0x12, 0x34, 0x00, 0x03, 0x00, 0xAA, 0xBB},
         {1, 0, 0},
         "VOL.0",
         {},
         "the resource of 3 bytes at offset 0x00000 of VOL.0 runs past the end of the file"},
    };
    for (const auto& c : cases) {
        const resource_lookup found = find_resource(c.vol, c.entry, c.vol_name);
        EXPECT_EQ(found.problem, c.problem) << c.name;
        // Checked for failures too, where the expected resource is empty.
        EXPECT_EQ(bytes(found.bytes.begin(), found.bytes.end()), c.resource) << c.name;
    }
}

// Joins the parts in order; an empty part adds nothing.
bytes cat(std::initializer_list<bytes> parts) {
    bytes out;
    for (const bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// Low byte first, so 300 gives 2C 01. Bits above the sixteenth are dropped without notice, so
// offsets and lengths passed here must stay below 65536.
bytes le16(std::size_t value) {
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
}

// A version 3 directory file: the offsets of the logic, picture, view and sound tables.
bytes v3_dir(std::size_t logic, std::size_t picture, std::size_t view, std::size_t sound,
             const bytes& tables) {
    // The four offsets take 8 bytes, so the first byte of `tables` is at offset 8 of the file.
    return cat({le16(logic), le16(picture), le16(view), le16(sound), tables});
}

using found_entries = std::vector<std::pair<unsigned, std::uint32_t>>; // sound, offset

struct v3_dir_case {
    const char* name;
    bytes dir;
    found_entries entries;
    std::string problem;
};

TEST(ParseV3Directory, Cases) {
    // Entry 0 at offset 5, entry 1 absent and entry 2 at offset 7. These 9 bytes after the 8 of
    // the header make a file of 17.
    const bytes three = {0x00, 0x00, 0x05, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x07};
    const found_entries two_of_three = {{0, 5}, {2, 7}};
    bytes many; // 300 entries, of offsets 0 to 299
    found_entries first_256;
    for (unsigned i = 0; i < 300; ++i) {
        // The first byte is 0, so each entry is in VOL 0 and its offset is its own number: entry
        // 299 is 00 01 2B.
        many.insert(many.end(),
                    {0x00, static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i)});
        if (i < 256) {
            first_256.emplace_back(i, i);
        }
    }
    // A table runs to the nearest greater offset in the header, or else to the end of the file.
    // With the sound table at 8 and the others at 26, 17 and 29, it ends at 17 and holds 9 bytes,
    // three entries; with the next table at 18 it holds 10, and the odd byte is the cut entry 3.
    // Starting exactly at the end is an empty table, while starting beyond it is a problem.
    const v3_dir_case cases[] = {
        {"the sound table last, to the end", v3_dir(8, 8, 8, 8, three), two_of_three, ""},
        {"to the nearest table after it",
         v3_dir(26, 17, 29, 8, cat({three, three, {0x00, 0x00, 0x01}})), two_of_three, ""},
        {"tables before it or at it do not end it",
         v3_dir(8, 26, 17, 17, cat({three, three, {0x00, 0x00, 0x01}})), two_of_three, ""},
        {"a table cut inside an entry by the end",
         v3_dir(8, 8, 8, 8, cat({three, {0x00, 0x01}})),
         {},
         "the sound table at offset 8 is cut short inside entry 3: 2 of 3 bytes"},
        {"a table cut inside an entry by the next table",
         v3_dir(18, 18, 18, 8, cat({three, {0x00}})),
         {},
         "the sound table at offset 8 is cut short inside entry 3: 1 of 3 bytes"},
        {"at most 256 entries", v3_dir(8, 8, 8, 8, many), first_256, ""},
        {"a table past the end",
         v3_dir(8, 8, 8, 18, three),
         {},
         "the sound table at offset 18 is past the end of the file (17 bytes)"},
        {"a table at the end", v3_dir(8, 8, 8, 8, {}), {}, ""},
        {"a header cut short",
         {0x08, 0x00, 0x08, 0x00, 0x08},
         {},
         "the directory header is cut short: 5 of 8 bytes"},
    };
    for (const auto& c : cases) {
        const v3_directory parsed = parse_v3_directory(c.dir);
        EXPECT_EQ(parsed.problem, c.problem) << c.name;
        found_entries entries;
        for (const dir_entry& e : parsed.entries) {
            entries.emplace_back(e.number, e.offset);
        }
        // A cut table expects no entries at all, although three whole ones, two of them present,
        // come before the cut.
        EXPECT_EQ(entries, c.entries) << c.name;
    }
}

// A resource as a version 3 VOL file holds it: 12 34, the VOL byte, both lengths.
bytes packed_v3(std::uint8_t vol_byte, std::size_t expanded, const bytes& stored) {
    // The stored length written is the true one, so a case whose header promises more bytes than
    // follow has to spell its header out. The header is 7 bytes long.
    return cat({{0x12, 0x34, vol_byte}, le16(expanded), le16(stored.size()), stored});
}

struct v3_lookup_case {
    const char* name;
    bytes vol;
    dir_entry entry;
    std::string resource;
    std::string problem;
};

TEST(FindV3Resource, Cases) {
    const std::string vector = "TOBEORNOTTOBEORTOBEORNOT";
    // 256 empties the table and 257 ends the data. Entries are made from 258 on, one for each code
    // after the first literal: 258 is "TO", 260 is "BE" and 267, made after 258 is used, is "TOB".
    const bytes compressed = test::pack_codes(std::vector<std::uint16_t>{
        256, 84, 79, 66, 69, 79, 82, 78, 79, 84, 258, 260, 262, 267, 261, 263, 265, 257});
    // Three 9-bit codes without a closing 257: 27 bits, 4 bytes. They are whole for a resource of
    // 2 bytes and too short for one of 5.
    const bytes cut = test::pack_codes(std::vector<std::uint16_t>{256, 'A', 'B'});
    const std::string at = " at offset 0x00000 of KQ4VOL.2";
    // Equal lengths mean that the bytes are stored as they are; 4 stored bytes for a resource of 2
    // are still LZW data, so "shorter" would be the wrong test. In the VOL byte the low four bits
    // are the number, bit 7 marks picture compression and bits 4 to 6 are ignored: 0x72 is VOL 2,
    // while 0x82 is VOL 2 with picture compression.
    const v3_lookup_case cases[] = {
        {"stored as it is, after another resource",
         cat({packed_v3(0x02, 1, {'x'}), packed_v3(0x02, 3, {'a', 'b', 'c'})}),
         {4, 2, 8},
         "abc",
         ""},
        {"compressed", packed_v3(0x02, vector.size(), compressed), {4, 2, 0}, vector, ""},
        {"compressed into more bytes than the resource",
         packed_v3(0x02, 2, cut),
         {4, 2, 0},
         "AB",
         ""},
        {"bits 4 to 6 of the VOL byte", packed_v3(0x72, 1, {'x'}), {4, 2, 0}, "x", ""},
        {"empty", packed_v3(0x02, 0, {}), {4, 2, 0}, "", ""},
        {"offset past the end",
         packed_v3(0x02, 0, {}),
         {4, 2, 7},
         "",
         "offset 0x00007 is past the end of KQ4VOL.2 (7 bytes)"},
        {"header cut short",
         {0x12, 0x34, 0x02, 0x00, 0x00, 0x00},
         {4, 2, 0},
         "",
         "the resource header" + at + " is cut short by the end of the file"},
        {"no signature",
         {0x12, 0x43, 0x02, 0x00, 0x00, 0x00, 0x00},
         {4, 2, 0},
         "",
         "no resource header (12 34)" + at},
        {"another VOL number",
         packed_v3(0x83, 1, {'x'}),
         {4, 2, 0},
         "",
         "the resource header" + at + " names VOL number 3"},
        {"picture compression",
         packed_v3(0x82, 2, {'x'}),
         {4, 2, 0},
         "",
         "the resource" + at + " is stored with picture compression"},
        {"stored bytes past the end",
         {0x12, 0x34, 0x02, 0x05, 0x00, 0x03, 0x00, 'x', 'y'},
         {4, 2, 0},
         "",
         "the 3 stored bytes" + at + " run past the end of the file"},
        {"LZW data cut short",
         packed_v3(0x02, 5, cut),
         {4, 2, 0},
         "",
         "the LZW data" + at + " ends after 2 of 5 bytes"},
    };
    for (const auto& c : cases) {
        const v3_resource found = find_v3_resource(c.vol, c.entry, "KQ4VOL.2");
        EXPECT_EQ(found.problem, c.problem) << c.name;
        EXPECT_EQ(found.bytes, bytes(c.resource.begin(), c.resource.end())) << c.name;
    }
}

// Every table of the directory file, by the sound table's rules; a problem names its table.
TEST(ParseV3Tables, EveryTableAndTheOneThatFails) {
    // VOL 1, offset 5.
    const bytes one = {0x10, 0x00, 0x05};
    const bytes absent = {0xFF, 0xFF, 0xFF};
    // The logic table last: the tables need not be in the order of their offsets.
    const v3_tables parsed =
        parse_v3_tables(v3_dir(20, 8, 14, 17, cat({one, absent, absent, one, one, one, absent})));
    EXPECT_EQ(parsed.problem, "");
    // In the order logic, picture, view, sound. The size counts absent entries as well: the logic
    // table at 20 has 9 bytes, so size 3, but only two entries are present.
    const std::array<std::size_t, RESOURCE_KINDS> sizes = {3, 2, 1, 1};
    const std::array<std::size_t, RESOURCE_KINDS> present = {2, 1, 0, 1};
    for (std::size_t k = 0; k < RESOURCE_KINDS; ++k) {
        EXPECT_EQ(parsed.tables[k].size, sizes[k]) << k;
        EXPECT_EQ(parsed.tables[k].entries.size(), present[k]) << k;
    }
    EXPECT_EQ(parsed.tables[1].entries[0].vol, 1U);
    EXPECT_EQ(parsed.tables[1].entries[0].offset, 5U);

    // The logic table runs from 8 to 12, one entry and one byte over. The other three start at 12,
    // the end of the file, and are empty.
    EXPECT_EQ(parse_v3_tables(v3_dir(8, 12, 12, 12, cat({one, {0x00}}))).problem,
              "the logic table at offset 8 is cut short inside entry 1: 1 of 3 bytes");
    EXPECT_EQ(parse_v3_tables(v3_dir(8, 8, 30, 8, one)).problem,
              "the view table at offset 30 is past the end of the file (11 bytes)");
    // Game mode reads only the sound table, which these leave whole.
    EXPECT_EQ(parse_v3_directory(v3_dir(8, 8, 30, 8, one)).problem, "");
}

TEST(FindV3Stored, KeepsTheStoredBytes) {
    // Forty equal bytes compress to fewer than 40, so the lengths differ and the data counts as
    // LZW.
    const bytes lzw = test::lzw_compress(bytes(40, 'a'));
    const bytes cut = test::pack_codes(std::vector<std::uint16_t>{256, 'A', 'B'});
    const struct {
        const char* name;
        bytes vol;
        bool picture;
        // The expanded length from the header, not the count of stored bytes.
        std::size_t length;
        bytes stored;
        std::string problem;
    } cases[] = {
        {"LZW", packed_v3(0x02, 40, lzw), false, 40, lzw, ""},
        {"picture compression, not LZW", packed_v3(0x82, 9, cut), true, 9, cut, ""},
        {"stored as it is", packed_v3(0x02, 2, {'x', 'y'}), false, 2, {'x', 'y'}, ""},
        {"LZW data, never expanded", packed_v3(0x02, 5, cut), false, 5, cut, ""},
        {"stored bytes past the end",
         {0x12, 0x34, 0x82, 0x05, 0x00, 0x03, 0x00, 'x', 'y'},
         false,
         0,
         {},
         "the 3 stored bytes at offset 0x00000 of KQ4VOL.2 run past the end of the file"},
        {"another VOL number",
         packed_v3(0x83, 1, {'x'}),
         false,
         0,
         {},
         "the resource header at offset 0x00000 of KQ4VOL.2 names VOL number 3"},
    };
    for (const auto& c : cases) {
        const v3_stored found = find_v3_stored(c.vol, {4, 2, 0}, "KQ4VOL.2");
        EXPECT_EQ(found.problem, c.problem) << c.name;
        // On failure the flag stays false and the length 0, even where the header was readable:
        // the case of stored bytes past the end has 0x82 and a length of 5.
        EXPECT_EQ(found.picture_compression, c.picture) << c.name;
        EXPECT_EQ(found.length, c.length) << c.name;
        EXPECT_EQ(bytes(found.stored.begin(), found.stored.end()), c.stored) << c.name;
    }
}

} // namespace
} // namespace voxpak::game
