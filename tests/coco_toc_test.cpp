/*
 * Checks a disk table of contents in both directions: build_coco_toc turns disk lists into bytes,
 * parse_coco_toc reads them back, and toc_entry_of picks the entry for a VOL. The built bytes are
 * also compared with literal ones, so a mistake shared by builder and parser still shows. Damaged
 * tables go straight to the parser, which reports through its problem text.
 */
#include "game/coco_toc.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace voxpak::game {
namespace {

using bytes = std::vector<std::uint8_t>;

// One disk is one entry; several give an entry for each VOL from 1 to the highest, the
// entries of a disk sharing their bytes, a VOL no disk lists going to disk 1's.
TEST(CocoToc, BuildsAndReadsBack) {
    // Offsets are big-endian and count from the byte after the leading count: with two disks,
    // 0x0006 leads to byte 7. The high bit ends an entry's VOL list, so 0x82 is VOL 2 and the
    // last.
    const struct {
        const char* name;
        std::vector<toc_disk> disks;
        bytes toc;
        std::vector<std::size_t> disk_of_vol; // from VOL 1 on
    } cases[] = {
        {"one disk",
         {{1, 1, {0, 1, 2, 5}}},
         {0x01, 0x00, 0x02, 0x01, 0x01, 0x00, 0x01, 0x02, 0x85},
         {0}},
        {"VOL 0 alone", {{1, 1, {0}}}, {0x01, 0x00, 0x02, 0x01, 0x01, 0x80}, {0}},
        {"two disks",
         {{1, 1, {0, 1}}, {2, 1, {0, 3, 2}}},
         {0x03, 0x00, 0x06, 0x00, 0x0A, 0x00, 0x0A, //
          0x01, 0x01, 0x00, 0x81,                   //
          0x02, 0x01, 0x00, 0x03, 0x82},
         {0, 1, 1}},
        {"a VOL on both, another on none",
         {{1, 2, {0, 2}}, {2, 2, {0, 2, 3}}},
         {0x03, 0x00, 0x06, 0x00, 0x06, 0x00, 0x0A, //
          0x01, 0x02, 0x00, 0x82,                   //
          0x02, 0x02, 0x00, 0x02, 0x83},
         {0, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bytes toc = build_coco_toc(c.disks);
        EXPECT_EQ(toc, c.toc);
        const coco_toc parsed = parse_coco_toc(toc);
        ASSERT_EQ(parsed.problem, "");
        // Stops the test here on a mismatch, since the loop below indexes entries by the expected
        // count.
        ASSERT_EQ(parsed.entries.size(), c.disk_of_vol.size());
        for (std::size_t v = 0; v < c.disk_of_vol.size(); ++v) {
            EXPECT_EQ(parsed.entries[v], c.disks[c.disk_of_vol[v]]) << "VOL " << v + 1;
        }
    }
}

// The third argument is the entry in use. VOL 0 and VOL 3 have no entry of their own here, so it
// comes back unchanged.
TEST(CocoToc, VolsPastTheCountStayOnTheDiskLastAskedFor) {
    const coco_toc toc =
        parse_coco_toc(build_coco_toc(std::vector<toc_disk>{{1, 1, {0, 1}}, {2, 1, {0, 2}}}));
    EXPECT_EQ(toc_entry_of(toc, 0, 1), 1U);
    EXPECT_EQ(toc_entry_of(toc, 1, 1), 0U);
    EXPECT_EQ(toc_entry_of(toc, 2, 0), 1U);
    EXPECT_EQ(toc_entry_of(toc, 3, 1), 1U);
}

TEST(CocoToc, Problems) {
    // An entry needs two bytes and at least one VOL: offset 2 of a 5-byte table leaves just the
    // two, hence "past the end". A count of 0 is valid.
    const struct {
        bytes toc;
        std::string problem;
    } cases[] = {
        {{}, "the file is empty"},
        {{0x02, 0x00, 0x04, 0x00}, "its 2 offsets are cut short"},
        {{0x01, 0x00, 0x03, 0x01, 0x01}, "entry 0 at 3 is past the end"},
        {{0x01, 0x00, 0x02, 0x01, 0x01}, "entry 0 at 2 is past the end"},
        {{0x01, 0x00, 0x02, 0x01, 0x01, 0x00, 0x01}, "entry 0 at 2 has no last VOL"},
        {{0x00}, ""},
    };
    for (const auto& c : cases) {
        const coco_toc parsed = parse_coco_toc(c.toc);
        EXPECT_EQ(parsed.problem, c.problem);
        // A damaged table must not leave partly read entries behind.
        EXPECT_TRUE(c.problem.empty() || parsed.entries.empty());
    }
}

} // namespace
} // namespace voxpak::game
