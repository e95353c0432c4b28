#include "coco_game_fixture.hpp"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace voxpak::e2e::coco_game {
namespace {

namespace fs = std::filesystem;

// A resource that cannot be read is skipped with game mode's reasons: absent from its table,
// or, for a sound, an empty stream that plays nothing, so that the game never stops at it.
TEST_F(CocoGame, BadResourcesAreSkipped) {
    const bytes logic0 = body(1, 10);
    const bytes vol0 = cat({packed(0, logic0), packed(1, WORKED), body(9, 6), packed(0, WORKED)});
    const std::size_t wrong_vol = packed(0, logic0).size();
    const std::size_t garbage = wrong_vol + packed(1, WORKED).size();
    const std::size_t good = garbage + 6;
    write("game/VOL.0", vol0);
    write("game/LOGDIR", cat({entry(0, 0), entry(0, 0x500)}));
    write("game/PICDIR", entry(3, 0));
    write("game/VIEWDIR", entry(0, garbage));
    write("game/SNDDIR", cat({entry(0, wrong_vol), entry(0, good)}));
    write("game/WORDS.TOK", body(5, 30));
    char where[64];
    std::snprintf(where, sizeof where, " at offset 0x%05zX of VOL.0", garbage);
    char named[64];
    std::snprintf(named, sizeof named, " at offset 0x%05zX of VOL.0", wrong_vol);
    expect_run(run({"-c", "game", "out"}),
               BANNER + converting(1, "VOL.0", "out", 0) +
                   writing("out", {0}, false, {"words.tok"}) + "Done!\n\n",
               "Skipping logic 1: offset 0x00500 is past the end of VOL.0 (" +
                   std::to_string(vol0.size()) + " bytes)\n" +
                   "Skipping picture 0: Error opening " + game("VOL.3") + ": " +
                   runtime_text("ENOENT") + "\n" + "Skipping view 0: no resource header (12 34)" +
                   where + "\n" + "Skipping sound 0: the resource header" + named +
                   " names VOL.1\n" + "Skipping object: the game has no such file\n",
               1);
    const coco_header form = coco_header::v2_023;
    EXPECT_EQ(read_table("out", resource_kind::logic, form),
              (coco_table{plain(0, logic0), std::nullopt}));
    EXPECT_EQ(read_table("out", resource_kind::picture, form), (coco_table{std::nullopt}));
    EXPECT_EQ(read_table("out", resource_kind::view, form), (coco_table{std::nullopt}));
    EXPECT_EQ(read("out/sndDir"),
              cat({entry(0, packed(0, logic0).size()), entry(0, packed(0, logic0).size() + 8)}));
    EXPECT_EQ(
        read_table("out", resource_kind::sound, form),
        (coco_table{plain(0, {0xFF, 0x00, 0x00}),
                    plain(0, cat({bytes(WORKED_V2.begin(), WORKED_V2.end() - 2), {0x00, 0x01}}))}));
}

// What the format cannot hold ends the run before a file of the game is written.
TEST_F(CocoGame, TheFormatsLimitsEndTheRun) {
    // With -t -v3 each note of 65,534 ticks (1,092 s) is 267 records of 4 bytes, in counts of
    // the player's unit for its pitch.
    constexpr std::size_t RECORDS_A_NOTE = 267;
    const std::size_t stream_60 = 60 * RECORDS_A_NOTE * 4 + 3;
    const struct {
        const char* name;
        unsigned sounds;
        unsigned notes;
        const char* lasts; // the notes' 65,534 ticks each
        std::string problem;
    } cases[] = {
        {"past 1 MiB", 20, 60, "18:12:14",
         out("out", "vol.0") + ": sound 17 would start at offset " +
             std::to_string(17 * (stream_60 + 7)) +
             ", past the 1 MiB that a directory entry reaches"},
        {"past 65,535 bytes", 1, 70, "21:14:16",
         out("out", "vol.0") + ": sound 0 is " + std::to_string(70 * RECORDS_A_NOTE * 4 + 3) +
             " bytes, more than the 65,535 of a resource"},
    };
    write("game/LOGDIR", {});
    write("game/PICDIR", {});
    write("game/VIEWDIR", {});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bytes vol;
        bytes dir;
        std::string lines;
        std::string warnings;
        for (unsigned s = 0; s < c.sounds; ++s) {
            dir = cat({dir, entry(0, vol.size())});
            vol = cat({vol, packed(0, long_notes(c.notes))});
            lines += converting(s, "VOL.0", "out", 0);
            warnings += "Warning: sound " + std::to_string(s) + " lasts " + c.lasts +
                        ", probably not a sound\n";
        }
        write("game/VOL.0", vol);
        write("game/SNDDIR", dir);
        expect_run(run({"-t", "-v3", "-c", "game", "out"}), BANNER + lines,
                   warnings + "Error writing " + c.problem + "\n", 1);
        EXPECT_FALSE(exists("out/sndDir"));
        EXPECT_FALSE(exists("out/vol.0"));
    }
}

TEST_F(CocoGame, OutputDirectoryInTheGameIsRefused) {
    write("game/VOL.0", packed(0, WORKED));
    write("game/SNDDIR", entry(0, 0));
    write("game/LOGDIR", {});
    write("game/PICDIR", {});
    write("game/VIEWDIR", {});
    fs::create_directory(path("game/sub"));
    const struct {
        std::string dir;
        std::string reason;
    } cases[] = {
        {"game", "it is the game directory"},
        {"game/", "it is the game directory"},
        {"game/sub/../.", "it is the game directory"},
        {"game/look", "it is inside the game directory game"},
        {"game/sub/new", "it is inside the game directory game"},
    };
    for (const auto& c : cases) {
        expect_run(run({"-c", "game", c.dir}), BANNER,
                   "Error opening output directory " + c.dir + ": " + c.reason + "\n", 1);
    }
    EXPECT_FALSE(exists("game/look"));
    EXPECT_FALSE(exists("game/sub/new"));
    EXPECT_FALSE(exists("game/sndDir") || exists("game/vol.0"));
}

// The interpreter opens all four directory files: a version 2 game without one is refused.
TEST_F(CocoGame, MissingDirectoryFileEndsTheRun) {
    write("game/VOL.0", packed(0, WORKED));
    write("game/SNDDIR", entry(0, 0));
    write("game/LOGDIR", {});
    write("game/VIEWDIR", {});
    expect_run(run({"-c", "game", "out"}), BANNER,
               "Error opening " + game("PICDIR") + ": " + runtime_text("ENOENT") + "\n", 1);
    EXPECT_FALSE(exists("out"));
}

// An output directory that is a file, or whose parent is missing, fails as the opening of the
// game's first file reports it, before any line of the game is printed.
TEST_F(CocoGame, OutputDirectoryThatCannotBeMadeGivesTheReason) {
    write("game/VOL.0", packed(0, WORKED));
    write("game/SNDDIR", entry(0, 0));
    write("game/LOGDIR", {});
    write("game/PICDIR", {});
    write("game/VIEWDIR", {});
    write("afile", {7});
    expect_run(run({"-c", "game", "no" + sep() + "out"}), BANNER,
               "Error opening output file: " + runtime_text("ENOENT") + "\n", 1);
    EXPECT_FALSE(exists("no"));
    if (!windows_target()) {
        expect_run(run({"-c", "game", "afile"}), BANNER,
                   "Error opening output file: Not a directory\n", 1);
    }
    EXPECT_EQ(read("afile"), bytes{7});
}

TEST_F(CocoGame, ArgumentErrors) {
    const std::string not_enough = BANNER + "Not enough parameters\n\n" + USAGE;
    const auto exclusive = [](const std::string& a, const std::string& b) {
        return BANNER + "Options " + a + " and " + b + " exclude each other\n\n" + USAGE;
    };
    expect_run(run({"-c"}), not_enough, "", 0);
    expect_run(run({"-c", "game"}), not_enough, "", 0);
    expect_run(run({"-b", "-c", "game", "out"}), exclusive("-b", "-c"), "", 0);
    expect_run(run({"-C", "-G", "game", "out"}), exclusive("-g", "-c"), "", 0);
    expect_run(run({"-c", "-g", "-b", "game", "out"}), exclusive("-b", "-g"), "", 0);
    expect_run(run({"-c", "game", ""}), BANNER + "Empty output directory\n\n" + USAGE, "", 0);
    EXPECT_FALSE(exists("out"));
}

} // namespace
} // namespace voxpak::e2e::coco_game
