/*
 * Checks how lay_out_coco_game packs resources into VOL files and directories, and how those are
 * read back. The resource helper builds the inputs; the results are compared byte by byte and, for
 * v2.023, also followed from each directory entry to its header through parse_coco_directory and
 * find_coco_resource. The two header forms need their own expectations because they differ in
 * header size, in which entries count as absent and in their use of VOL 15. The last two tests
 * give the readers handwritten bytes, so they do not depend on the layout code.
 */
#include "game/coco_game.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace voxpak::game {
namespace {

using bytes = std::vector<std::uint8_t>;

// A length of 0 stands for the size of the stored bytes; only a compressed picture needs another.
// The result holds a span, not a copy, so the bytes passed in must outlive it, which is why the
// tests keep them in named vectors.
coco_resource resource(resource_kind kind, unsigned number, unsigned vol, std::uint32_t at,
                       std::span<const std::uint8_t> stored, std::uint16_t length = 0,
                       bool picture = false) {
    const auto size = static_cast<std::uint16_t>(stored.size());
    return {kind, number, vol, at, picture, length == 0 ? size : length, stored};
}

// Both headers, the entries pointing at them, the order of the source kept whatever the
// tables' order, one copy of two equal entries at one place and two of unequal ones.
TEST(LayOutCocoGame, HeadersEntriesAndOrder) {
    const bytes sound = {0xFF, 0x00, 0x00};
    const bytes picture = {0xAA, 0xBB};
    const bytes logic = {0xCC};
    const bytes view = {0xDD};
    const bytes same_view = {0xDD}; // equal bytes elsewhere
    const std::vector<coco_resource> resources = {
        resource(resource_kind::sound, 0, 1, 50, sound),
        resource(resource_kind::picture, 2, 1, 10, picture, 300, true),
        resource(resource_kind::logic, 1, 1, 10, logic),
        resource(resource_kind::view, 0, 1, 60, view),
        resource(resource_kind::view, 1, 1, 60, same_view),
    };
    const coco_game v2_072 = lay_out_coco_game(resources, {3, 3, 2, 1}, coco_header::v2_072);
    ASSERT_EQ(v2_072.problem, "");
    // Bodies follow their source offsets: logic 1 and picture 2 at 10, sound 0 at 50, the views at
    // 60. The tie at 10 goes to the logic although the list names the picture first. A v2.072
    // header holds 12 34, the VOL byte and two little-endian lengths, so the picture has 2C 01 for
    // 300 and 02 00 for its stored bytes, and bit 7 turns its VOL byte 01 into 81.
    EXPECT_EQ(v2_072.vols[1].whole(),
              (bytes{0x12, 0x34, 0x01, 0x01, 0x00, 0x01, 0x00, 0xCC,       //
                     0x12, 0x34, 0x81, 0x2C, 0x01, 0x02, 0x00, 0xAA, 0xBB, //
                     0x12, 0x34, 0x01, 0x03, 0x00, 0x03, 0x00, 0xFF, 0x00,
                     0x00, //
                     0x12, 0x34, 0x01, 0x01, 0x00, 0x01, 0x00, 0xDD}));
    // An entry holds the VOL in its high nibble and a 20-bit offset below it. The bodies with
    // their 7-byte headers take 8, 9 and 10 bytes, so the four start at 0x00, 0x08, 0x11 and 0x1B.
    // The counts 3, 3, 2, 1 passed above make the logic directory run on to an absent entry 2,
    // past its last resource.
    EXPECT_EQ(v2_072.directories[0], (bytes{0xFF, 0xFF, 0xFF, 0x10, 0x00, 0x00, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(v2_072.directories[1], (bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x10, 0x00, 0x08}));
    // Both views point at the one copy they share.
    EXPECT_EQ(v2_072.directories[2], (bytes{0x10, 0x00, 0x1B, 0x10, 0x00, 0x1B}));
    EXPECT_EQ(v2_072.directories[3], (bytes{0x10, 0x00, 0x11}));
    EXPECT_TRUE(v2_072.vol_used[1]);
    EXPECT_FALSE(v2_072.vol_used[0]);

    const coco_game v2_023 = lay_out_coco_game(resources, {0, 0, 0, 0}, coco_header::v2_023);
    ASSERT_EQ(v2_023.problem, "");
    // A v2.023 header is 5 bytes, with a single length. Four of them, not five, since the equal
    // views share a copy in this form too.
    EXPECT_EQ(v2_023.vols[1].size(), 4 * 5 + 1 + 2 + 3 + 1);
    EXPECT_EQ(v2_023.directories[0].size(), 2 * DIR_ENTRY_SIZE); // as far as logic 1
    const bytes vol = v2_023.vols[1].whole();
    // Reading back through the entries shows that each one leads to a header with the right
    // signature and VOL.
    for (std::size_t k = 0; k < RESOURCE_KINDS; ++k) {
        const directory_table table =
            parse_coco_directory(v2_023.directories[k], coco_header::v2_023);
        for (const dir_entry& e : table.entries) {
            const coco_lookup found = find_coco_resource(vol, e, coco_header::v2_023);
            EXPECT_EQ(found.problem, "");
            EXPECT_FALSE(found.picture_compression); // the v2.023 header has no such bit
        }
    }
}

TEST(LayOutCocoGame, LimitsOfTheFormat) {
    const bytes too_long(COCO_RESOURCE_LIMIT + 1);
    // The helper's 16-bit cast wraps 65,536 to 0, so only the span still carries the true size,
    // and the refusal has to come from there.
    const std::vector<coco_resource> big = {resource(resource_kind::view, 3, 2, 0, too_long)};
    const coco_game too_big = lay_out_coco_game(big, {}, coco_header::v2_072);
    EXPECT_EQ(too_big.problem, "view 3 is 65536 bytes, more than the 65,535 of a resource");
    EXPECT_EQ(too_big.problem_file, "vol.2");

    // 16 resources of 65,535 bytes and their headers pass 1 MiB by 96 bytes: the 16th still
    // starts inside it, a 17th cannot.
    const bytes longest(COCO_RESOURCE_LIMIT);
    std::vector<coco_resource> many;
    for (unsigned i = 0; i < 16; ++i) {
        // The source offset i differs for each, which keeps the identical bodies apart; at one
        // offset they would share a single copy.
        many.push_back(resource(resource_kind::logic, i, 0, i, longest));
    }
    EXPECT_EQ(lay_out_coco_game(many, {}, coco_header::v2_072).problem, "");
    // An empty body is enough, as the start is what counts: 16 x 65,542 = 1,048,672, against the
    // 1,048,576 of 1 MiB.
    many.push_back(resource(resource_kind::logic, 16, 0, 16, {}));
    const coco_game past = lay_out_coco_game(many, {}, coco_header::v2_072);
    EXPECT_EQ(past.problem, "logic 16 would start at offset 1048672, past the 1 MiB that a "
                            "directory entry reaches");
    EXPECT_EQ(past.problem_file, "vol.0");
}

// The v2.023 interpreter has no VOL 15, and the v2.072 one takes VOL 15 at offset 0xFFFFF for
// an absent entry: the resources there go on in the lowest VOL number no other one uses, or
// the game is refused when every one is used.
TEST(LayOutCocoGame, VolFifteenMovesWhereItsEntriesWouldBeAbsent) {
    const bytes one = {0x01};
    const bytes longest(COCO_RESOURCE_LIMIT);
    // 15 resources of 65,535 bytes and this one fill VOL 15 up to 0xFFFFF.
    const bytes rest(COCO_ABSENT_OFFSET - 15 * (COCO_RESOURCE_LIMIT + 7) - 7);
    // VOL 0 and VOL 2 are taken, so VOL 1 is the lowest free one. The sounds have source offsets
    // 16 and 17 to come after the sixteen views added below, which puts sound 0 exactly at
    // 0xFFFFF.
    std::vector<coco_resource> v2_072 = {resource(resource_kind::logic, 0, 0, 0, one),
                                         resource(resource_kind::logic, 1, 2, 0, one),
                                         resource(resource_kind::sound, 0, 15, 16, one),
                                         resource(resource_kind::sound, 1, 15, 17, one)};
    for (unsigned i = 0; i < 16; ++i) {
        v2_072.push_back(resource(resource_kind::view, i, 15, i, i < 15 ? longest : rest));
    }
    std::vector<coco_resource> v2_023 = {resource(resource_kind::logic, 0, 0, 0, one),
                                         resource(resource_kind::sound, 0, 15, 0, one)};
    // Both in VOL 1, one after the other.
    const bytes moved = {0x12, 0x34, 0x01, 0x01, 0x00, 0x01, 0x00, 0x01,
                         0x12, 0x34, 0x01, 0x01, 0x00, 0x01, 0x00, 0x01};
    const coco_game late = lay_out_coco_game(v2_072, {}, coco_header::v2_072);
    ASSERT_EQ(late.problem, "");
    // The views stay and end right at the absent offset; only what would start there or later has
    // moved.
    EXPECT_EQ(late.vols[15].size(), COCO_ABSENT_OFFSET);
    EXPECT_EQ(late.vols[1].whole(), moved);
    // Sound 0 now starts VOL 1 and sound 1 follows its 7 + 1 bytes, at offset 8.
    EXPECT_EQ(late.directories[3], (bytes{0x10, 0x00, 0x00, 0x10, 0x00, 0x08}));
    // View 15 stays in VOL 15, at 15 x (65,535 + 7) = 0xF005A.
    EXPECT_EQ(bytes(late.directories[2].begin() + 45, late.directories[2].end()),
              (bytes{0xFF, 0x00, 0x5A}));
    const coco_game early = lay_out_coco_game(v2_023, {}, coco_header::v2_023);
    ASSERT_EQ(early.problem, "");
    // For v2.023 the whole of VOL 15 moves, even a sound at offset 0, and the VOL byte in its
    // header changes to the new number along with the entry.
    EXPECT_TRUE(early.vol_used[1] && !early.vol_used[15]);
    EXPECT_EQ(early.vols[1].whole(), (bytes{0x12, 0x34, 0x01, 0x01, 0x00, 0x01}));
    EXPECT_EQ(early.directories[3], (bytes{0x10, 0x00, 0x00}));

    // Logic 0 holds VOL 0 and these pictures take 1 to 14, so no number is left to move to.
    for (unsigned v = 1; v < 15; ++v) {
        v2_072.push_back(resource(resource_kind::picture, v, v, 0, one));
        v2_023.push_back(resource(resource_kind::picture, v, v, 0, one));
    }
    const coco_game full_072 = lay_out_coco_game(v2_072, {}, coco_header::v2_072);
    EXPECT_EQ(full_072.problem, "sound 0 would start at offset 1048575, where its entry would "
                                "read FF FF FF as an absent one, and no VOL number is free to "
                                "move it to");
    // The two refusals blame different files: the full VOL here, the sound directory for v2.023.
    EXPECT_EQ(full_072.problem_file, "vol.15");
    const coco_game full_023 = lay_out_coco_game(v2_023, {}, coco_header::v2_023);
    EXPECT_EQ(full_023.problem, "sound 0 is in VOL 15, which the v2.023 interpreter does not "
                                "have, and no VOL number from 0 to 14 is free to move it to: "
                                "give -v3");
    EXPECT_EQ(full_023.problem_file, "sndDir");
}

TEST(ParseCocoDirectory, HighNibbleFIsAbsentForTheV2023Interpreter) {
    // The first entry is VOL 15 at offset 0x10: absent for v2.023 by its high nibble, present for
    // v2.072. The size of 3 below counts the absent entries as well.
    const bytes dir = {0xF0, 0x00, 0x10, 0xFF, 0xFF, 0xFF, 0x20, 0x00, 0x01};
    EXPECT_EQ(parse_coco_directory(dir, coco_header::v2_023).entries.size(), 1U);
    EXPECT_EQ(parse_coco_directory(dir, coco_header::v2_072).entries.size(), 2U);
    EXPECT_EQ(parse_coco_directory(dir, coco_header::v2_023).size, 3U);
}

TEST(FindCocoResource, Cases) {
    const struct {
        const char* name;
        bytes vol;
        coco_header form;
        // The second member is the VOL and the third the offset.
        dir_entry entry;
        // Stays empty wherever a problem is expected. In the v2.072 case the lengths are 9 and 1,
        // and the single byte AA shows that the second one decides.
        bytes body;
        std::string problem;
    } cases[] = {
        {"v2.023",
         {0x12, 0x34, 0x02, 0x02, 0x00, 0xAA, 0xBB, 0xCC},
         coco_header::v2_023,
         {0, 2, 0},
         {0xAA, 0xBB},
         ""},
        {"v2.072 takes the stored length",
         {0x12, 0x34, 0x82, 0x09, 0x00, 0x01, 0x00, 0xAA},
         coco_header::v2_072,
         {0, 2, 0},
         {0xAA},
         ""},
        {"v2.023 compares the whole VOL byte",
         {0x12, 0x34, 0x82, 0x00, 0x00},
         coco_header::v2_023,
         {0, 2, 0},
         {},
         "the header at offset 0 names VOL 130"},
        {"offset past the end",
         {0x12, 0x34, 0x02, 0x00, 0x00},
         coco_header::v2_023,
         {0, 2, 5},
         {},
         "offset 5 is past the end"},
        {"header cut short",
         {0x12, 0x34, 0x02, 0x00, 0x00},
         coco_header::v2_072,
         {0, 2, 0},
         {},
         "the header at offset 0 is cut short"},
        {"no signature",
         {0x12, 0x35, 0x02, 0x00, 0x00},
         coco_header::v2_023,
         {0, 2, 0},
         {},
         "no signature at offset 0"},
        {"body past the end",
         {0x12, 0x34, 0x02, 0x02, 0x00, 0xAA},
         coco_header::v2_023,
         {0, 2, 0},
         {},
         "the body at offset 0 runs past the end"},
    };
    // The VOL byte 0x82 is VOL 2 with bit 7 set for v2.072 but VOL 130 for v2.023. Likewise five
    // bytes hold a whole v2.023 header and cut a v2.072 one short, and an offset equal to the
    // VOL's size is already past the end.
    for (const auto& c : cases) {
        const coco_lookup found = find_coco_resource(c.vol, c.entry, c.form);
        EXPECT_EQ(found.problem, c.problem) << c.name;
        EXPECT_EQ(bytes(found.stored.begin(), found.stored.end()), c.body) << c.name;
    }
}

} // namespace
} // namespace voxpak::game
