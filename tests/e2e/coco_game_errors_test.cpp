#include "coco_game_fixture.hpp"
#include "whole_support.hpp"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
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

// With -t -v3 each note of 65,534 ticks (1,092 s) is 267 records of 4 bytes, in counts of the
// player's unit for its pitch.
constexpr std::size_t RECORDS_A_NOTE = 267;

// What the format cannot hold ends the run before a file of the game is written.
TEST_F(CocoGame, TheFormatsLimitsEndTheRun) {
    const std::size_t stream_60 = 60 * RECORDS_A_NOTE * 4 + 3;
    write("game/LOGDIR", {});
    write("game/PICDIR", {});
    write("game/VIEWDIR", {});
    bytes vol;
    bytes dir;
    std::string lines;
    std::string warnings;
    for (unsigned s = 0; s < 20; ++s) {
        dir = cat({dir, entry(0, vol.size())});
        vol = cat({vol, packed(0, long_notes(60))});
        lines += converting(s, "VOL.0", "out", 0);
        // The notes' 65,534 ticks each.
        warnings +=
            "Warning: sound " + std::to_string(s) + " lasts 18:12:14, probably not a sound\n";
    }
    write("game/VOL.0", vol);
    write("game/SNDDIR", dir);
    expect_run(run({"-t", "-v3", "-c", "game", "out"}), BANNER + lines,
               warnings + "Error writing " + out("out", "vol.0") +
                   ": sound 17 would start at offset " + std::to_string(17 * (stream_60 + 7)) +
                   ", past the 1 MiB that a directory entry reaches\n",
               1);
    EXPECT_FALSE(exists("out"));
}

// A sound whose stream would be more than a resource holds (no real sound is near it) is
// skipped as a damaged one is: the empty stream in its place, the rest of the game written,
// status 1. The stream is counted to its end, never held.
TEST_F(CocoGame, SoundTooLongForAResourceIsSkipped) {
    const bytes logic0 = body(3, 12);
    const bytes vol0 = cat({packed(0, logic0), packed(0, long_notes(70)), packed(0, WORKED)});
    const std::size_t sound0 = packed(0, logic0).size();
    const std::size_t sound1 = sound0 + packed(0, long_notes(70)).size();
    write("game/VOL.0", vol0);
    write("game/LOGDIR", entry(0, 0));
    write("game/PICDIR", {});
    write("game/VIEWDIR", {});
    write("game/SNDDIR", cat({entry(0, sound0), entry(0, sound1)}));
    write("game/WORDS.TOK", body(5, 30));
    write("game/OBJECT", OBJECT);
    const std::size_t size = 70 * RECORDS_A_NOTE * 4 + 3;
    ASSERT_EQ(size, 74'763U);
    expect_run(run({"-t", "-v3", "-c", "game", "out"}),
               BANNER + converting(1, "VOL.0", "out", 0) + writing("out", {0}, true) + "Done!\n\n",
               "Skipping sound 0: its note stream would be 74,763 bytes, more than the 65,535 a "
               "resource holds\n",
               1);
    const coco_header form = coco_header::v2_072;
    EXPECT_EQ(read_table("out", resource_kind::logic, form), (coco_table{plain(0, logic0)}));
    const coco_table sounds = read_table("out", resource_kind::sound, form);
    ASSERT_EQ(sounds.size(), 2U);
    EXPECT_EQ(sounds[0], plain(0, {0xFF, 0x00, 0x00}));
    ASSERT_TRUE(sounds[1].has_value());
    EXPECT_EQ(sounds[1]->stored.size(), WORKED_V3.size());
    EXPECT_EQ(read("out/words.tok"), body(5, 30));
}

// The output is told from the game by what the directories are on disk, not by the paths'
// text: a relative output not there yet, the game's absolute path, ".." from a folder inside
// it and a link all lead into the game; an output that holds the game, or the current
// directory, would take it along as it is replaced.
TEST_F(CocoGame, OutputDirectoryInTheGameIsRefused) {
    write("game/VOL.0", packed(0, WORKED));
    write("game/SNDDIR", entry(0, 0));
    write("game/LOGDIR", {});
    write("game/PICDIR", {});
    write("game/VIEWDIR", {});
    fs::create_directory(path("game/sub"));
    fs::create_directory(path("elsewhere"));
    const std::string s = sep();
    const std::string absolute = path("game").string();
    const std::string inside = "it is inside the game directory ";
    const struct {
        std::string cwd;
        std::string game;
        std::string dir;
        std::string reason;
    } cases[] = {
        {"", "game", "game", "it is the game directory"},
        {"", "game", "game" + s, "it is the game directory"},
        {"", "game", "game/sub/../.", "it is the game directory"},
        {"", "game", absolute, "it is the game directory"},
        {"", "game", "game/look", inside + "game"},
        {"", "game", "game/sub/new", inside + "game"},
        {"", "game", "game/missing/../new", inside + "game"},
        {"game", ".", "coco", inside + "."},
        {"game", ".", absolute + s + "coco", inside + "."},
        {"game/sub", "..", "coco", inside + ".."},
        {"game/sub", "..", "../coco", inside + ".."},
        {"", "game", ".", "it holds the game directory game"},
        {"elsewhere", "../game", ".",
         "it is or holds the current directory, which the new game replaces: run voxpak from "
         "outside it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cwd + " " + c.game + " " + c.dir);
        expect_run(run({"-c", c.game, c.dir}, c.cwd), BANNER,
                   "Error opening output directory " + c.dir + ": " + c.reason + "\n", 1);
    }
    if (!windows_target()) {
        fs::create_directory_symlink("game", path("link"));
        expect_run(run({"-c", "game", "link/new"}), BANNER,
                   "Error opening output directory link/new: " + inside + "game\n", 1);
        expect_run(run({"-c", "link", "game/new"}), BANNER,
                   "Error opening output directory game/new: " + inside + "link\n", 1);
    }
    EXPECT_EQ(names_in(path("game")),
              (std::set<std::string>{"LOGDIR", "PICDIR", "SNDDIR", "VIEWDIR", "VOL.0", "sub"}));
    EXPECT_TRUE(fs::is_empty(path("game/sub")));
    EXPECT_TRUE(fs::is_empty(path("elsewhere")));
}

// The interpreter opens all four directory files: a version 2 game without one is refused.
TEST_F(CocoGame, MissingDirectoryFileEndsTheRun) {
    write("game/VOL.0", packed(0, WORKED));
    write("game/SNDDIR", entry(0, 0));
    // An empty table is accepted, as other tests here show, so the missing PICDIR is the only
    // reason to stop.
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
        // A link that leads nowhere, and one that loops: as opening a file in them says.
        fs::create_symlink("no/where", path("dangling"));
        fs::create_symlink("loop", path("loop"));
        expect_run(run({"-c", "game", "dangling"}), BANNER,
                   "Error opening output file: " + runtime_text("ENOENT") + "\n", 1);
        expect_run(run({"-c", "game", "loop"}), BANNER,
                   "Error opening output file: Too many levels of symbolic links\n", 1);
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
    for (const char* mode : {"-c", "-g"}) {
        expect_run(run({mode, "", "out"}), BANNER + "Empty game directory\n\n" + USAGE, "", 0);
    }
    EXPECT_FALSE(exists("out"));
}

} // namespace
} // namespace voxpak::e2e::coco_game
