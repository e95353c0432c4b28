#include "game/game_data.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace voxpak::game {
namespace {

using bytes = std::vector<std::uint8_t>;

TEST(ParseSoundDirectory, DecodesPresentEntries) {
    const bytes dir = {0x12, 0x3D, 0xFE, 0xFF, 0xFF, 0xFF, 0x00,
                       0x00, 0x00, 0xF0, 0x00, 0x01, 0xFF, 0xFF};
    const auto entries = parse_sound_directory(dir);
    ASSERT_EQ(entries.size(), 3U);
    EXPECT_EQ(entries[0].sound, 0U);
    EXPECT_EQ(entries[0].vol, 1U);
    EXPECT_EQ(entries[0].offset, 0x23DFEU);
    EXPECT_EQ(entries[1].sound, 2U);
    EXPECT_EQ(entries[1].vol, 0U);
    EXPECT_EQ(entries[1].offset, 0U);
    EXPECT_EQ(entries[2].sound, 3U);
    EXPECT_EQ(entries[2].vol, 15U);
    EXPECT_EQ(entries[2].offset, 1U);
}

struct lookup_case {
    const char* name;
    bytes vol;
    dir_entry entry;
    bytes resource;
    std::string problem;
};

TEST(FindResource, Cases) {
    const lookup_case cases[] = {
        {"found after another resource",
         {0x12, 0x34, 0x02, 0x01, 0x00, 0xAA, 0x12, 0x34, 0x02, 0x02, 0x00, 0xBB, 0xCC, 0xDD},
         {7, 2, 6},
         {0xBB, 0xCC},
         ""},
        {"empty resource", {0x12, 0x34, 0x00, 0x00, 0x00}, {1, 0, 0}, {}, ""},
        {"offset past the end",
         {0x12, 0x34, 0x00, 0x00, 0x00},
         {1, 0, 5},
         {},
         "offset 0x00005 is past the end of VOL.0 (5 bytes)"},
        {"header cut short",
         {0x12, 0x34, 0x00, 0x00},
         {1, 0, 0},
         {},
         "the resource header at offset 0x00000 of VOL.0 is cut short by the end of the file"},
        {"no signature",
         {0x12, 0x35, 0x00, 0x00, 0x00},
         {1, 0, 0},
         {},
         "no resource header (12 34) at offset 0x00000 of VOL.0"},
        {"another VOL number",
         {0x12, 0x34, 0x03, 0x00, 0x00},
         {1, 2, 0},
         {},
         "the resource header at offset 0x00000 of VOL.2 names VOL.3"},
        {"length past the end",
         {0x12, 0x34, 0x00, 0x03, 0x00, 0xAA, 0xBB},
         {1, 0, 0},
         {},
         "the resource of 3 bytes at offset 0x00000 of VOL.0 runs past the end of the file"},
    };
    for (const auto& c : cases) {
        const resource_lookup found = find_resource(c.vol, c.entry);
        EXPECT_EQ(found.problem, c.problem) << c.name;
        EXPECT_EQ(bytes(found.bytes.begin(), found.bytes.end()), c.resource) << c.name;
    }
}

} // namespace
} // namespace voxpak::game
