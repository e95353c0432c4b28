/*
 * Takes small sets of resources through the whole making of a floppy set and compares the
 * resulting paths, bytes and notes with literal values. The steps build on each other: the sizes
 * of the fixed files go into the layout, the layout's placed resources go into the laid out game,
 * and game and layout together give the list of files. The same header form and disk kind have to
 * be passed at each step that takes one, or the sizes counted would not be the sizes written.
 */
#include "game/floppy_set.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace voxpak::game {
namespace {

using bytes = std::vector<std::uint8_t>;

// Three logics of 65,000 bytes: one beside disk 1's files and reserve, two on disk 2.
TEST(FloppySetFiles, EachDiskInItsFolderAndTheTocLast) {
    // The resources only view these bytes, so the vector has to outlive them.
    const bytes big(65'000, 0x11);
    std::vector<coco_resource> resources;
    for (unsigned n = 0; n < 3; ++n) {
        // The offset n gives each logic a place of its own; resources with the same VOL and offset
        // would be counted and stored once.
        resources.push_back({resource_kind::logic, n, 0, n, false, 65'000, big});
    }
    const bytes words(30, 0x22);
    const bytes object(10, 0x33);
    const std::array<std::size_t, RESOURCE_KINDS> tables = {1, 2, 0, 0};
    const floppy_files fixed = floppy_fixed_files(resources, tables, words, object);
    // A directory takes 3 bytes an entry and covers both the table size asked for and the highest
    // resource number: logic 2 makes 9 bytes despite a table of 1, while pictures get 6 from their
    // table of 2 alone.
    EXPECT_EQ(fixed.first_disk, (std::vector<std::size_t>{9, 6, 0, 0, 30}));
    EXPECT_EQ(fixed.every_disk, std::vector<std::size_t>{10});

    // With its 5-byte header each logic takes 65,005 bytes, 254 sectors. Two need 508, more than
    // the 363 that the reserve leaves of disk 1's 619, but they fit on disk 2.
    const floppy_layout layout =
        lay_out_floppies(resources, fixed, floppy_kind::tracks_35, coco_header::v2_023);
    ASSERT_EQ(layout.problem, "");
    coco_game laid = lay_out_coco_game(layout.placed, tables, coco_header::v2_023);
    ASSERT_EQ(laid.problem, "");
    const std::vector<game_file> files = floppy_set_files(
        std::move(laid), layout, words, object, floppy_kind::tracks_35, coco_header::v2_023);
    std::vector<std::string> paths;
    paths.reserve(files.size());
    for (const game_file& f : files) {
        paths.push_back(f.path);
    }
    // The indexes used below follow this order.
    EXPECT_EQ(paths, (std::vector<std::string>{"disk1/logDir", "disk1/picDir", "disk1/viewDir",
                                               "disk1/sndDir", "disk1/vol.0", "disk1/vol.1",
                                               "disk1/words.tok", "disk1/object", "disk2/vol.0",
                                               "disk2/vol.2", "disk2/object", "disk1/toc"}));
    // The high four bits of an entry are the VOL, the rest the offset: 0x20 0xFD 0xED is VOL 2 at
    // 65,005, right behind logic 1.
    EXPECT_EQ(files[0].bytes.whole(),
              (bytes{0x10, 0x00, 0x00, 0x20, 0x00, 0x00, 0x20, 0xFD, 0xED}));
    EXPECT_EQ(files[4].bytes.whole(), bytes{});
    EXPECT_EQ(files[5].bytes.size(), 65'005U);
    EXPECT_EQ(files[9].bytes.size(), 2 * 65'005U);
    EXPECT_EQ(files[10].bytes.whole(), object);
    // VOL 1 through the entry of disk 1, VOL 2 through disk 2's; each lists VOL 0.
    EXPECT_EQ(files.back().bytes.whole(), (bytes{0x02, 0x00, 0x04, 0x00, 0x08, 0x01, 0x01, 0x00,
                                                 0x81, 0x02, 0x01, 0x00, 0x82}));
    EXPECT_LE(files.back().bytes.size(), TOC_SIZE_BOUND);
    EXPECT_EQ(files.back().note, " (2 disks of 35 tracks, for the v2.023 interpreter)");
    for (std::size_t i = 0; i + 1 < files.size(); ++i) {
        EXPECT_EQ(files[i].note, "") << files[i].path;
    }
}

// One disk, and a game without words.tok or object: its toc is the one-disk toc.
TEST(FloppySetFiles, OneDiskAndNoOtherFiles) {
    const bytes stream = {0xFF, 0x00, 0x00};
    const std::vector<coco_resource> resources = {
        {resource_kind::sound, 0, 3, 0, false, 3, stream}};
    const floppy_files fixed = floppy_fixed_files(resources, {}, std::nullopt, std::nullopt);
    // The zero tables still give sound 0 its 3 bytes, and without words.tok there is no fifth
    // size.
    EXPECT_EQ(fixed.first_disk, (std::vector<std::size_t>{0, 0, 0, 3}));
    EXPECT_TRUE(fixed.every_disk.empty());
    const floppy_layout layout =
        lay_out_floppies(resources, fixed, floppy_kind::tracks_80, coco_header::v2_072);
    ASSERT_EQ(layout.problem, "");
    const std::vector<game_file> files =
        floppy_set_files(lay_out_coco_game(layout.placed, {}, coco_header::v2_072), layout,
                         std::nullopt, std::nullopt, floppy_kind::tracks_80, coco_header::v2_072);
    ASSERT_EQ(files.size(), 7U);
    EXPECT_EQ(files[5].path, "disk1/vol.1");
    // The header names VOL 1, where the sound was placed, not its source VOL 3; the length 3
    // follows twice, low byte first.
    EXPECT_EQ(files[5].bytes.whole(),
              (bytes{0x12, 0x34, 0x01, 0x03, 0x00, 0x03, 0x00, 0xFF, 0x00, 0x00}));
    EXPECT_EQ(files[6].bytes.whole(), (bytes{0x01, 0x00, 0x02, 0x01, 0x01, 0x00, 0x81}));
    EXPECT_EQ(files[6].note, " (one disk of 80 tracks, for the v2.072 interpreter)");
}

} // namespace
} // namespace voxpak::game
