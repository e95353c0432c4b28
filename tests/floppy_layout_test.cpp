#include "game/floppy_layout.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace voxpak::game {
namespace {

// Bytes that the resources view; only their sizes count here.
const std::vector<std::uint8_t> ZEROS(200'000);

coco_resource resource(resource_kind kind, unsigned number, unsigned vol, std::uint32_t at,
                       std::size_t size) {
    return {kind,
            number,
            vol,
            at,
            false,
            static_cast<std::uint16_t>(size),
            std::span(ZEROS).first(size)};
}

// Four directories of 3 bytes and a words.tok of 100 (two sectors each), an object of 300
// (three), vol.0 and the toc (one and two) on disk 1 beside the 256 sectors of the reserve:
// 272 of the 619 sectors of a 35-track disk, 346 sectors (88,576 bytes) left for vol.1 after
// its descriptor. The other disks hold object and vol.0: 614 sectors (157,184 bytes) for vol.N.
const floppy_files FILES = {.first_disk = {3, 3, 3, 3, 100}, .every_disk = {300}};

TEST(LayOutFloppies, ADiskIsFilledToItsLastSectorBeforeTheNext) {
    const struct {
        std::size_t second;            // stored bytes of the second resource
        std::vector<unsigned> vols;    // of the three resources
        std::vector<std::size_t> used; // of each disk, in sectors
    } cases[] = {
        // 65,535 + 7 and 23,027 + 7 bytes fill vol.1's 346 sectors, the third starts vol.2.
        {23'027, {1, 1, 2}, {619, 4 + 2}},
        // One byte more: the second starts vol.2, the third follows it.
        {23'028, {1, 2, 2}, {272 + 1 + 257, 4 + 1 + 91}},
    };
    for (const auto& c : cases) {
        const std::vector<coco_resource> resources = {
            resource(resource_kind::logic, 0, 0, 0, 65'535),
            resource(resource_kind::view, 4, 0, 70'000, c.second),
            resource(resource_kind::sound, 2, 1, 0, 0),
        };
        const floppy_layout layout =
            lay_out_floppies(resources, FILES, floppy_kind::tracks_35, coco_header::v2_072);
        ASSERT_EQ(layout.problem, "") << c.second;
        EXPECT_EQ(layout.space, 158'464U);
        std::vector<unsigned> vols;
        for (const coco_resource& r : layout.placed) {
            vols.push_back(r.vol);
        }
        EXPECT_EQ(vols, c.vols) << c.second;
        std::vector<std::size_t> used;
        for (const floppy_disk& d : layout.disks) {
            EXPECT_TRUE(d.has_vol);
            used.push_back(d.used / OS9_SECTOR_SIZE);
        }
        EXPECT_EQ(used, c.used) << c.second;
    }
}

// The order of the source is kept across its VOL files, resources of one place stay one and
// go together, and the source offsets become the order of writing.
TEST(LayOutFloppies, OrderAndSharedPlaces) {
    const std::vector<coco_resource> resources = {
        resource(resource_kind::sound, 0, 2, 10, 1'000),
        resource(resource_kind::view, 7, 1, 500, 40'000), // stored as one with view 8
        resource(resource_kind::view, 8, 1, 500, 40'000),
        resource(resource_kind::logic, 3, 1, 20, 60'000),
    };
    const floppy_layout layout =
        lay_out_floppies(resources, FILES, floppy_kind::tracks_35, coco_header::v2_023);
    ASSERT_EQ(layout.problem, "");
    // logic 3 fills most of vol.1; views 7 and 8, counted once, and sound 0 fit in vol.2.
    ASSERT_EQ(layout.placed.size(), 4U);
    EXPECT_EQ(layout.placed[3].vol, 1U);
    EXPECT_EQ(layout.placed[3].source_offset, 0U);
    for (const std::size_t i : {1, 2}) {
        EXPECT_EQ(layout.placed[i].vol, 2U);
        EXPECT_EQ(layout.placed[i].source_offset, 1U);
    }
    EXPECT_EQ(layout.placed[0].vol, 2U);
    EXPECT_EQ(layout.placed[0].source_offset, 2U);
    ASSERT_EQ(layout.disks.size(), 2U);
    EXPECT_EQ(layout.disks[1].used, OS9_SECTOR_SIZE * (4 + 1 + 161)); // 41,010 bytes
    // Laid out as placed, each VOL file holds what the layout counted.
    const coco_game game = lay_out_coco_game(layout.placed, {}, coco_header::v2_023);
    ASSERT_EQ(game.problem, "");
    EXPECT_EQ(game.vols[2].size(), 41'010U);
    EXPECT_EQ(game.vols[1].size(), 60'005U);
}

TEST(LayOutFloppies, GamesThatCannotFit) {
    const std::vector<coco_resource> one = {resource(resource_kind::sound, 5, 0, 0, 10)};
    std::vector<coco_resource> many;
    for (unsigned i = 0; i < 29; ++i) {
        // 65,000 bytes each with a v2.023 header, 254 sectors: one on disk 1 of 35 tracks, two
        // on each other.
        many.push_back(resource(resource_kind::picture, i, 0, i, 65'000 - 5));
    }
    const struct {
        const char* name;
        std::vector<coco_resource> resources;
        floppy_files files;
        floppy_kind kind;
        coco_header form;
        std::string problem_file;
        std::string problem;
    } cases[] = {
        {"disk 1's fixed files",
         one,
         {.first_disk = {3, 3, 3, 3, 60'000}, .every_disk = {30'000}},
         floppy_kind::tracks_35,
         coco_header::v2_023,
         "disk1",
         "its fixed files take 93696 bytes, with the 65,536 kept for the interpreter's boot "
         "files more than the 158464 of one of the disks of 35 tracks"},
        {"a resource too long for its header",
         {resource(resource_kind::view, 9, 0, 0, 65'536)},
         FILES,
         floppy_kind::tracks_35,
         coco_header::v2_072,
         "disk1/vol.1",
         "view 9 is 65536 bytes, more than the 65,535 of a resource"},
        {"VOL 15 under v2.023", many, FILES, floppy_kind::tracks_35, coco_header::v2_023, "disk15",
         "the game needs more than 14 disks of 35 tracks, one for each VOL file but vol.0, and "
         "the v2.023 interpreter loads vol.1 to vol.14"},
    };
    for (const auto& c : cases) {
        const floppy_layout layout = lay_out_floppies(c.resources, c.files, c.kind, c.form);
        EXPECT_EQ(layout.problem, c.problem) << c.name;
        EXPECT_EQ(layout.problem_file, c.problem_file) << c.name;
        EXPECT_TRUE(layout.placed.empty() && layout.disks.empty()) << c.name;
    }
    // The v2.072 interpreter has VOL 15 for the 15th disk; of 80 tracks disk 1 holds ten,
    // disk 2 eleven, disk 3 the other eight.
    const floppy_layout fifteen =
        lay_out_floppies(many, FILES, floppy_kind::tracks_35, coco_header::v2_072);
    EXPECT_EQ(fifteen.problem, "");
    EXPECT_EQ(fifteen.disks.size(), 15U);
    EXPECT_EQ(
        lay_out_floppies(many, FILES, floppy_kind::tracks_80, coco_header::v2_023).disks.size(),
        3U);
}

// A game of no resource is disk 1 with vol.0 alone.
TEST(LayOutFloppies, NoResource) {
    const floppy_layout layout =
        lay_out_floppies({}, FILES, floppy_kind::tracks_40, coco_header::v2_023);
    ASSERT_EQ(layout.problem, "");
    ASSERT_EQ(layout.disks.size(), 1U);
    EXPECT_FALSE(layout.disks[0].has_vol);
    EXPECT_EQ(layout.disks[0].used, 272U * OS9_SECTOR_SIZE);
    EXPECT_EQ(layout.space, 365'824U);
}

} // namespace
} // namespace voxpak::game
