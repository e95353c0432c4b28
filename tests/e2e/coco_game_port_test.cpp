#include "coco_game_fixture.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace voxpak::e2e::coco_game {
namespace {

namespace fs = std::filesystem;

// The interpreter decrypts object whole before reading it: an encrypted one is copied, a
// plain one encrypted, and one that is no object file either way copied and reported.
TEST_F(CocoGame, ObjectIsWrittenEncrypted) {
    const bytes junk = {0xFF, 0xFF, 0xFF, 0xFF};
    const struct {
        const char* name;
        bytes object;
        bytes written;
        std::string err;
        int status;
    } cases[] = {
        {"encrypted", OBJECT, OBJECT, "", 0},
        {"plain", PLAIN_OBJECT, OBJECT, "", 0},
        {"neither", junk, junk,
         "Skipping the encryption of object: it is no object file, decrypted or as it is; "
         "copied unchanged\n",
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        small_game(c.object);
        expect_run(run({"-c", "game", "out"}), BANNER + writing("out", {0}) + "Done!\n\n", c.err,
                   c.status);
        EXPECT_EQ(read("out/object"), c.written);
        if (c.status == 0) {
            expect_loads("out", coco_header::v2_023);
        }
    }
}

// An entry whose VOL file the game does not have (FF 23 C1: VOL 15) stays absent, with no
// VOL file and no empty stream for it, for either interpreter; vol.0 is there, empty, since
// the loader opens it on every disk.
TEST_F(CocoGame, AnEntryOfAMissingVolFileStaysAbsent) {
    small_game(OBJECT);
    fs::remove(path("game/VOL.0"));
    const std::size_t s1 = packed(2, body(1, 10)).size();
    write("game/VOL.2", cat({packed(2, body(1, 10)), packed(2, WORKED)}));
    write("game/LOGDIR", entry(2, 0));
    write("game/SNDDIR", cat({{0xFF, 0x23, 0xC1}, entry(2, s1)}));
    for (const bool v3 : {false, true}) {
        SCOPED_TRACE(v3 ? "-v3" : "v2.023");
        const std::string o = v3 ? "out3" : "out";
        std::vector<std::string> args = {"-c", "game", o};
        if (v3) {
            args.insert(args.begin(), "-v3");
        }
        expect_run(run(args),
                   BANNER + converting(1, "VOL.2", o, 2) + writing(o, {0, 2}, v3) + "Done!\n\n",
                   "Skipping sound 0: Error opening " + game("VOL.15") + ": " +
                       runtime_text("ENOENT") + "\n",
                   1);
        const coco_header form = v3 ? coco_header::v2_072 : coco_header::v2_023;
        const coco_table sounds = read_table(o, resource_kind::sound, form);
        ASSERT_EQ(sounds.size(), 2U);
        EXPECT_EQ(sounds[0], std::nullopt);
        EXPECT_EQ(sounds[1]->vol, 2U);
        EXPECT_EQ(read(o + "/sndDir"), cat({ABSENT, entry(2, s1 + (v3 ? 2 : 0))}));
        EXPECT_FALSE(exists(o + "/vol.15"));
        EXPECT_EQ(read(o + "/vol.0"), bytes{});
        EXPECT_EQ(read(o + "/toc"), one_disk_toc({0, 2}));
        expect_loads(o, form);
    }
}

// The v2.023 interpreter has no VOL 15: what the PC game has there goes to the lowest VOL
// number it does not use; v2.072 keeps it. Only a game that uses all sixteen is refused.
TEST_F(CocoGame, PcVolFifteenMovesForTheV2023Interpreter) {
    small_game(OBJECT);
    const bytes logic1 = body(2, 12);
    write("game/VOL.15", cat({packed(15, logic1), packed(15, WORKED)}));
    write("game/LOGDIR", cat({entry(0, 0), entry(15, 0)}));
    write("game/SNDDIR", entry(15, packed(15, logic1).size()));
    for (const bool v3 : {false, true}) {
        SCOPED_TRACE(v3 ? "-v3" : "v2.023");
        const std::string o = v3 ? "out3" : "out";
        const unsigned to = v3 ? 15 : 1;
        std::vector<std::string> args = {"-c", "game", o};
        if (v3) {
            args.insert(args.begin(), "-v3");
        }
        expect_run(run(args),
                   BANNER + converting(0, "VOL.15", o, to) + writing(o, {0, to}, v3) + "Done!\n\n",
                   "", 0);
        const coco_header form = v3 ? coco_header::v2_072 : coco_header::v2_023;
        EXPECT_EQ(read_table(o, resource_kind::logic, form),
                  (coco_table{plain(0, body(1, 10)), plain(to, logic1)}));
        args.back() = "ref" + o;
        args[args.size() - 3] = "-g";
        ASSERT_EQ(run(args).status, 0);
        EXPECT_EQ(read_table(o, resource_kind::sound, form),
                  (coco_table{plain(to, clocked(read("ref" + o + "/sound.0"), v3))}));
        EXPECT_EQ(exists(o + "/vol.15"), v3);
        EXPECT_EQ(read(o + "/toc"), one_disk_toc({0, static_cast<std::uint8_t>(to)}));
        expect_loads(o, form);
    }

    // A logic in each of the sixteen VOL files.
    bytes logics;
    for (unsigned v = 0; v < 16; ++v) {
        write("game/VOL." + std::to_string(v), packed(v, body(static_cast<std::uint8_t>(v), 4)));
        logics = cat({logics, entry(v, 0)});
    }
    write("game/LOGDIR", logics);
    write("game/SNDDIR", {});
    fs::remove_all(path("out"));
    expect_run(run({"-c", "game", "out"}), BANNER,
               "Error writing " + out("out", "logDir") +
                   ": logic 15 is in VOL 15, which the v2.023 interpreter does not have, and no "
                   "VOL number from 0 to 14 is free to move it to: give -v3\n",
               1);
    EXPECT_FALSE(exists("out"));
    fs::remove_all(path("out3"));
    ASSERT_EQ(run({"-v3", "-c", "game", "out3"}).status, 0);
    EXPECT_EQ(read("out3/toc"),
              one_disk_toc({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
    expect_loads("out3", coco_header::v2_072);
}

// For the v2.072 interpreter VOL 15 at offset 0xFFFFF is FF FF FF, an absent entry: the
// resource that would start there goes on in a VOL number the game does not use.
TEST_F(CocoGame, NoV2072EntryReadsAsAbsentByChance) {
    small_game(OBJECT);
    // Fifteen resources of 65,535 bytes and one of 65,438, each after its 7-byte header, fill
    // VOL 15 up to 0xFFFFF.
    bytes vol15;
    bytes logics = entry(0, 0);
    for (unsigned i = 1; i <= 16; ++i) {
        logics = cat({logics, entry(15, vol15.size())});
        vol15 =
            cat({vol15, packed(15, body(static_cast<std::uint8_t>(i), i < 16 ? 0xFFFF : 65438))});
    }
    const bytes last = body(9, 6);
    write("game/LOGDIR", cat({logics, entry(15, vol15.size())}));
    write("game/VOL.15", cat({vol15, packed(15, last)}));
    expect_run(run({"-v3", "-c", "game", "out"}),
               BANNER + writing("out", {0, 1, 15}, true) + "Done!\n\n", "", 0);
    EXPECT_EQ(fs::file_size(path("out/vol.15")), 0xFFFFFU);
    const coco_table table = read_table("out", resource_kind::logic, coco_header::v2_072);
    ASSERT_EQ(table.size(), 18U);
    EXPECT_EQ(table[17], plain(1, last));
    const bytes dir = read("out/logDir");
    EXPECT_EQ(bytes(dir.end() - 3, dir.end()), entry(1, 0)); // logic 17
    expect_loads("out", coco_header::v2_072);
}

} // namespace
} // namespace voxpak::e2e::coco_game
