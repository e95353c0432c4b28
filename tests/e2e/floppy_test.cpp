// -c with -f35, -f40 or -f80: the game on a set of floppies, one folder a disk, read back the
// way the interpreter's loader goes from disk to disk.
#include "../support/coco_loader.hpp"
#include "../support/lzw_encoder.hpp"
#include "coco_game_fixture.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace voxpak::e2e::coco_game {
namespace {

namespace fs = std::filesystem;

using test::loaded_resource;
using test::loaded_table;

// A logic of 60,000 bytes: one fits beside disk 1's files and reserve on a 35-track disk, two
// on each other.
constexpr std::size_t BIG = 60'000;

// An object file of one item named "key" in room 5, padded to `size` bytes.
bytes object_file(std::size_t size = 10) {
    bytes object = {0x03, 0x00, 0x00, 0x03, 0x00, 0x05, 'k', 'e', 'y', 0x00};
    object.resize(std::max(size, object.size()));
    return object;
}

class Floppies : public CocoGame {
  protected:
    std::vector<fs::path> disks(const std::string& dir, unsigned count) const {
        std::vector<fs::path> folders;
        for (unsigned d = 1; d <= count; ++d) {
            folders.push_back(path(dir + "/disk" + std::to_string(d)));
        }
        return folders;
    }

    // The "Writing" lines of a set: disk 1's directories, then each disk's vol.0, its own
    // vol.N, words.tok on disk 1 and object; last disk 1's toc, which names the layout.
    static std::string writing_set(const std::string& dir, unsigned count,
                                   const std::string& layout) {
        std::string lines;
        for (unsigned d = 1; d <= count; ++d) {
            const std::string disk = out(dir, "disk" + std::to_string(d));
            if (d == 1) {
                for (const char* name : {"logDir", "picDir", "viewDir", "sndDir"}) {
                    lines += "Writing " + out(disk, name) + "\n";
                }
            }
            lines += "Writing " + out(disk, "vol.0") + "\n";
            lines += "Writing " + out(disk, "vol." + std::to_string(d)) + "\n";
            if (d == 1) {
                lines += "Writing " + out(disk, "words.tok") + "\n";
            }
            lines += "Writing " + out(disk, "object") + "\n";
        }
        return lines + "Writing " + out(out(dir, "disk1"), "toc") + " (" + layout + ")\n";
    }

    // What the folders of a set hold in OS-9's count, a descriptor sector and whole sectors of
    // 256 bytes a file, is within each disk's space, disk 1 keeping 64 KiB for boot files; the
    // folders hold only files.
    static void expect_within(const std::vector<fs::path>& folders, std::size_t space) {
        for (std::size_t d = 0; d < folders.size(); ++d) {
            std::size_t used = d == 0 ? 65'536 : 0;
            for (const auto& e : fs::directory_iterator(folders[d])) {
                ASSERT_TRUE(e.is_regular_file()) << e.path();
                used += 256 * (1 + (e.file_size() + 255) / 256);
            }
            EXPECT_LE(used, space) << folders[d];
        }
    }
};

loaded_resource on(unsigned disk, const bytes& stored, unsigned vol = 0) {
    return {.disk = disk,
            .vol = vol == 0 ? disk : vol,
            .picture = false,
            .length = stored.size(),
            .stored = stored};
}

// A version 2 game of 247 KB for both interpreters: three disks of 35 tracks, one of 80.
TEST_F(Floppies, AVersionTwoGameOnThreeDisksOf35TracksOrOneOf80) {
    std::vector<bytes> logics;
    bytes vol0;
    bytes logdir;
    for (std::uint8_t l = 0; l < 4; ++l) {
        logics.push_back(body(l, BIG));
        logdir = cat({logdir, entry(0, vol0.size())});
        vol0 = cat({vol0, packed(0, logics.back())});
    }
    const bytes picture = body(7, 300);
    const bytes view = body(8, 70);
    const bytes sound = varied_tune(40);
    const bytes vol1 = cat({packed(1, picture), packed(1, sound), packed(1, view)});
    write("game/VOL.0", vol0);
    write("game/VOL.1", vol1);
    write("game/LOGDIR", logdir);
    write("game/PICDIR", cat({ABSENT, entry(1, 0)}));
    write("game/SNDDIR", entry(1, packed(1, picture).size()));
    write("game/VIEWDIR", entry(1, packed(1, picture).size() + packed(1, sound).size()));
    write("game/WORDS.TOK", body(5, 30));
    write("game/OBJECT", object_file());

    for (const bool v3 : {false, true}) {
        SCOPED_TRACE(v3 ? "-v3" : "v2.023");
        const coco_header form = v3 ? coco_header::v2_072 : coco_header::v2_023;
        const std::string interpreter = v3 ? "v2.072" : "v2.023";
        const auto with_v3 = [v3](std::vector<std::string> args) {
            if (v3) {
                args.insert(args.begin(), "-V3");
            }
            return args;
        };
        ASSERT_EQ(run(with_v3({"-g", "game", "ref"})).status, 0);
        const bytes stream = clocked(read("ref/sound.0"), v3);
        // Which disk has a sound is known once all are converted: its line names the folder.
        const std::string converting_line =
            "Converting sound 0 of " + game("VOL.1") + " -> " + "out" + "\n";
        expect_run(
            run(with_v3({"-f35", "-c", "game", "out"})),
            BANNER + converting_line +
                writing_set("out", 3,
                            "3 disks of 35 tracks, for the " + interpreter + " interpreter") +
                "Done!\n\n",
            "", 0);
        const auto folders = disks("out", 3);
        const test::coco_load load = test::load_coco_game(folders, form);
        EXPECT_EQ(load.problems, std::vector<std::string>{});
        // Logic 0 on disk 1; logics 1 and 2 on disk 2; the rest, in the order of the source,
        // on disk 3.
        EXPECT_EQ(load.tables[0], (loaded_table{on(1, logics[0]), on(2, logics[1]),
                                                on(2, logics[2]), on(3, logics[3])}));
        EXPECT_EQ(load.tables[1], (loaded_table{std::nullopt, on(3, picture)}));
        EXPECT_EQ(load.tables[2], (loaded_table{on(3, view)}));
        EXPECT_EQ(load.tables[3], (loaded_table{on(3, stream)}));
        EXPECT_EQ(load.words, body(5, 30));
        EXPECT_EQ(load.object, object_file());
        expect_within(folders, 158'464);
        EXPECT_EQ(read("out/disk2/vol.0"), bytes{});
        EXPECT_EQ(read("out/disk3/object"), read("out/disk1/object"));
        EXPECT_FALSE(exists("out/disk2/logDir") || exists("out/disk3/words.tok") ||
                     exists("out/disk4") || exists("out/vol.0"));

        // 80 tracks hold it all.
        expect_run(
            run(with_v3({"-c", "-F80", "game", "one"})),
            BANNER + "Converting sound 0 of " + game("VOL.1") + " -> one\n" +
                writing_set("one", 1,
                            "one disk of 80 tracks, for the " + interpreter + " interpreter") +
                "Done!\n\n",
            "", 0);
        const test::coco_load one = test::load_coco_game(disks("one", 1), form);
        EXPECT_EQ(one.problems, std::vector<std::string>{});
        EXPECT_EQ(one.tables[0], (loaded_table{on(1, logics[0]), on(1, logics[1]), on(1, logics[2]),
                                               on(1, logics[3])}));
        EXPECT_EQ(one.tables[3], (loaded_table{on(1, stream)}));
        fs::remove_all(path("ref"));
    }

    // The disks' folders are made in the new game's directory, which replaces the earlier
    // output whole: a file of a disk folder's name there was the game's, and goes with it.
    fs::create_directory(path("full"));
    write("full/disk3", {7});
    const run_result full = run({"-f35", "-c", "game", "full"});
    EXPECT_EQ(full.status, 0) << full.err;
    EXPECT_TRUE(fs::is_directory(path("full/disk3")));
    EXPECT_TRUE(exists("full/disk2/vol.2"));
}

// A version 3 game keeps its stored bytes and compression on the disks too.
TEST_F(Floppies, AVersionThreeGameOnTwoDisksOf40Tracks) {
    const bytes small = body(1, 500);
    const bytes small_lzw = test::lzw_compress(small);
    std::vector<bytes> logics = {body(2, 65'000), body(3, 65'000), body(4, 65'000),
                                 body(5, 65'000), body(6, 65'000), body(9, 65'000)};
    const bytes picture = body(7, 12); // picture compression: 12 bytes stand for 40
    const bytes sound = varied_tune(200);
    const bytes sound_lzw = test::lzw_compress(sound);
    bytes vol0 = cat({packed7(0x00, small.size(), small_lzw), packed7(0x80, 40, picture),
                      packed7(0x00, sound.size(), sound_lzw)});
    const std::size_t p1 = packed7(0, small.size(), small_lzw).size();
    const std::size_t s0 = p1 + packed7(0x80, 40, picture).size();
    bytes logic_table = entry(0, 0);
    for (const bytes& l : logics) {
        logic_table = cat({logic_table, entry(0, vol0.size())});
        vol0 = cat({vol0, packed7(0x00, l.size(), l)});
    }
    const bytes picture_table = cat({ABSENT, entry(0, p1)});
    const std::size_t logic_at = 8;
    const std::size_t picture_at = logic_at + logic_table.size();
    const std::size_t view_at = picture_at + picture_table.size();
    write("game/KQ4VOL.0", vol0);
    write("game/KQ4DIR", cat({le16(logic_at), le16(picture_at), le16(view_at), le16(view_at),
                              logic_table, picture_table, entry(0, s0)}));
    write("game/words.tok", body(5, 30));
    write("game/OBJECT", object_file());

    expect_run(run({"-v3", "-f40", "-c", "game", "out"}),
               BANNER + "Converting sound 0 of " + game("KQ4VOL.0") + " -> out\n" +
                   writing_set("out", 2, "2 disks of 40 tracks, for the v2.072 interpreter") +
                   "Done!\n\n",
               "", 0);
    ASSERT_EQ(run({"-v3", "-g", "game", "ref"}).status, 0);
    const auto folders = disks("out", 2);
    const test::coco_load load = test::load_coco_game(folders, coco_header::v2_072);
    EXPECT_EQ(load.problems, std::vector<std::string>{});
    // Disk 1 has room for the small logic, the picture, the sound and four of the large ones.
    loaded_table expected = {loaded_resource{1, 1, false, small.size(), small_lzw}};
    for (std::size_t i = 0; i < logics.size(); ++i) {
        expected.push_back(on(i < 4 ? 1 : 2, logics[i]));
    }
    EXPECT_EQ(load.tables[0], expected);
    EXPECT_EQ(load.tables[1],
              (loaded_table{std::nullopt, loaded_resource{1, 1, true, 40, picture}}));
    EXPECT_EQ(load.tables[3], (loaded_table{on(1, clocked(read("ref/sound.0"), true))}));
    expect_within(folders, 365'824);
}

TEST_F(Floppies, GamesThatCannotFitAreRefusedBeforeAnyFile) {
    // 28 logics fill 15 disks of 35 tracks: one on disk 1, two on each other. VOL 15 is the
    // v2.072 interpreter's only.
    bytes vol0;
    bytes vol1;
    bytes logdir;
    std::vector<bytes> logics;
    for (unsigned l = 0; l < 28; ++l) {
        logics.push_back(body(static_cast<std::uint8_t>(l), BIG));
        bytes& vol = l < 16 ? vol0 : vol1;
        logdir = cat({logdir, entry(l < 16 ? 0 : 1, vol.size())});
        vol = cat({vol, packed(l < 16 ? 0 : 1, logics.back())});
    }
    write("game/VOL.0", vol0);
    write("game/VOL.1", vol1);
    write("game/LOGDIR", logdir);
    write("game/PICDIR", {});
    write("game/VIEWDIR", {});
    write("game/SNDDIR", {});
    write("game/WORDS.TOK", body(5, 30));
    write("game/OBJECT", object_file());
    expect_run(run({"-f35", "-c", "game", "out"}), BANNER,
               "Error writing " + out("out", "disk15") +
                   ": the game needs more than 14 disks of 35 tracks, one for each VOL file but "
                   "vol.0, and the v2.023 interpreter loads vol.1 to vol.14\n",
               1);
    EXPECT_FALSE(exists("out"));
    const run_result fifteen = run({"-v3", "-f35", "-c", "game", "v3"});
    EXPECT_EQ(fifteen.status, 0) << fifteen.err;
    const auto folders = disks("v3", 15);
    const test::coco_load load = test::load_coco_game(folders, coco_header::v2_072);
    EXPECT_EQ(load.problems, std::vector<std::string>{});
    for (unsigned l = 0; l < 28; ++l) {
        EXPECT_EQ(load.tables[0][l], on((l + 3) / 2, logics[l])) << l;
    }
    expect_within(folders, 158'464);

    // An object too large for disk 1 beside the reserve: 402 sectors, object's 392, logDir's
    // 2, the empty tables' 1 each, words.tok's 2, the toc's 2 and vol.0's 1.
    write("game/OBJECT", object_file(100'000));
    expect_run(run({"-f35", "-c", "game", "big"}), BANNER,
               "Error writing " + out("big", "disk1") +
                   ": its fixed files take 102912 bytes, with the 65,536 kept for the "
                   "interpreter's boot files more than the 158464 of one of the disks of 35 "
                   "tracks\n",
               1);
    EXPECT_FALSE(exists("big"));

    // Any resource fits on a disk of its own; a sound whose stream would be too long for its
    // header is skipped as on one disk, its stream the empty one. With -t -v3, 70 notes of
    // 65,534 ticks make 267 records of 4 bytes each.
    write("game/LOGDIR", {});
    write("game/VOL.0", packed(0, long_notes(70)));
    write("game/SNDDIR", entry(0, 0));
    expect_run(run({"-t", "-v3", "-f80", "-c", "game", "long"}),
               BANNER +
                   writing_set("long", 1, "one disk of 80 tracks, for the v2.072 interpreter") +
                   "Done!\n\n",
               "Skipping sound 0: its note stream would be 74,763 bytes, more than the 65,535 a "
               "resource holds\n",
               1);
    EXPECT_EQ(70 * 267 * 4 + 3, 74'763);
    EXPECT_TRUE(exists("long/disk1/vol.1"));
}

TEST_F(Floppies, ArgumentErrors) {
    const auto usage = [](const std::string& line) { return BANNER + line + "\n\n" + USAGE; };
    expect_run(run({"-f35", "game", "out"}), usage("Option -f35 needs -c"), "", 0);
    expect_run(run({"-b", "-F80", "game", "out"}), usage("Option -f80 needs -c"), "", 0);
    expect_run(run({"-f40", "-c", "-f35", "game", "out"}),
               usage("Options -f40 and -f35 exclude each other"), "", 0);
    expect_run(run({"-f36", "-c", "game", "out"}), usage("Invalid option: -f36"), "", 0);
    EXPECT_FALSE(exists("out"));
}

} // namespace
} // namespace voxpak::e2e::coco_game
