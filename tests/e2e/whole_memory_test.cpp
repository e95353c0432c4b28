// -c's memory stays bounded for a game whose sounds are all different and all near the 65,535
// bytes a resource holds: the VOL files are written from the streams they hold, never copied
// whole beside them, and a game refused at the end is refused in the same bound.
#include "../support/coco_loader.hpp"
#include "coco_game_fixture.hpp"
#include "whole_support.hpp"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace voxpak::e2e {
namespace {

namespace fs = std::filesystem;
using coco_game::entry;
using coco_game::packed;
using game::coco_header;

constexpr unsigned SOUNDS = 256;

// Sound `n`'s voice: `notes` notes of 65,534 ticks, the divisors of each sound its own.
bytes long_different_sound(unsigned n, unsigned notes) {
    bytes records;
    for (unsigned i = 0; i < notes; ++i) {
        const unsigned divisor = 10 + (n * 7 + i * 3) % 900;
        records.insert(records.end(), {0xFE, 0xFF, static_cast<std::uint8_t>(divisor >> 4),
                                       static_cast<std::uint8_t>(0x80 | (divisor & 0x0F)), 0x90});
    }
    return fixture::one_voice(records);
}

// The files of a version 2 game of SOUNDS such sounds, sound n in VOL.(n % vols), by name.
std::vector<std::pair<std::string, bytes>> long_game(unsigned notes, unsigned vols) {
    std::vector<bytes> vol(vols);
    bytes directory;
    for (unsigned n = 0; n < SOUNDS; ++n) {
        bytes& v = vol[n % vols];
        const bytes e = entry(n % vols, v.size());
        directory.insert(directory.end(), e.begin(), e.end());
        const bytes resource = packed(n % vols, long_different_sound(n, notes));
        v.insert(v.end(), resource.begin(), resource.end());
    }
    std::vector<std::pair<std::string, bytes>> files = {
        {"SNDDIR", directory}, {"LOGDIR", {}}, {"PICDIR", {}}, {"VIEWDIR", {}}};
    for (unsigned v = 0; v < vols; ++v) {
        files.emplace_back("VOL." + std::to_string(v), std::move(vol[v]));
    }
    return files;
}

// Each stream is about 62,000 bytes (v2.072, in tune) or 57,600 (v2.023, the melody): 16 MB,
// or 15 MB in the 15 VOL files that the v2.023 interpreter has. The run's peak memory was
// 36 MB before (the streams and a copy of them in the VOL files); now the streams and the
// game's own VOL files are what it holds. Each stream is -g -k's, which makes them one at a
// time; the game too large for an image or a floppy set is refused after every sound is made.
TEST_F(Whole, GameOfLongDifferentSoundsStaysInBoundedMemory) {
    LINUX_ONLY();
    if (ADDRESS_SANITIZED) {
        GTEST_SKIP() << "AddressSanitizer's shadow memory is no measure of the program's";
    }
    constexpr long BOUND_KIB = 24L * 1024;
    const struct {
        std::vector<std::string> options;
        unsigned notes;
        unsigned vols;
        coco_header form;
        std::string refusal; // empty for a game that is written
    } cases[] = {
        {{"-v3", "-t"}, 58, 16, coco_header::v2_072, ""},
        {{"-m"}, 335, 15, coco_header::v2_023, ""},
        {{"-v3", "-t", "-d"},
         58,
         16,
         coco_header::v2_072,
         "Error writing out/game.dsk: the game's files take 15808768 bytes of an OS-9 disk, and "
         "with the 65,536 kept free for the interpreter's boot files the largest image, of 255 "
         "tracks on two sides, has room for 2280704\n"},
        {{"-v3", "-t", "-f35"},
         58,
         16,
         coco_header::v2_072,
         "Error writing out/disk16: the game needs more than 15 disks of 35 tracks, one for each "
         "VOL file but vol.0, and the v2.072 interpreter loads vol.1 to vol.15\n"},
        {{"-m", "-f80"},
         335,
         15,
         coco_header::v2_023,
         "Error writing out/disk15: the game needs more than 14 disks of 80 tracks, one for each "
         "VOL file but vol.0, and the v2.023 interpreter loads vol.1 to vol.14\n"},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const std::string& o : c.options) {
            shown += o + " ";
        }
        SCOPED_TRACE(shown);
        fs::remove_all(path("game"));
        fs::remove_all(path("ref"));
        fs::create_directories(path("game"));
        for (const auto& [name, content] : long_game(c.notes, c.vols)) {
            write("game/" + name, content);
        }
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"-k", "-g", "game", "ref"});
        std::erase(args, "-d");
        std::erase_if(args, [](const std::string& a) { return a.starts_with("-f"); });
        const run_result ref = run(args);
        ASSERT_EQ(ref.status, 0) << ref.err;

        args = c.options;
        args.insert(args.end(), {"-c", "game", "out"});
        const run_result r = run(args);
        EXPECT_LT(r.peak_kib, BOUND_KIB);
        EXPECT_EQ(r.status, 1);
        std::string out = BANNER;
        for (unsigned n = 0; n < SOUNDS; ++n) {
            const bool floppies = args[args.size() - 4].starts_with("-f");
            out += "Converting sound " + std::to_string(n) + " of game/VOL." +
                   std::to_string(n % c.vols) + " -> out" +
                   (floppies ? "" : "/vol." + std::to_string(n % c.vols)) + "\n";
        }
        // words.tok and object are looked for before the refusal.
        const std::string err = ref.err +
                                "Skipping words.tok: the game has no such file\n"
                                "Skipping object: the game has no such file\n" +
                                c.refusal;
        EXPECT_EQ(r.err, err);
        if (!c.refusal.empty()) {
            EXPECT_EQ(r.out, out);
            EXPECT_FALSE(fs::exists(path("out")));
            continue;
        }
        for (const char* dir : {"logDir", "picDir", "viewDir", "sndDir"}) {
            out += std::string("Writing out/") + dir + "\n";
        }
        for (unsigned v = 0; v < c.vols; ++v) {
            out += "Writing out/vol." + std::to_string(v) + "\n";
        }
        out += std::string("Writing out/toc (one disk, for the ") +
               (c.form == coco_header::v2_023 ? "v2.023" : "v2.072") + " interpreter)\nDone!\n\n";
        EXPECT_EQ(r.out, out);
        const test::coco_load load = test::load_coco_game({path("out")}, c.form);
        EXPECT_EQ(load.problems,
                  (std::vector<std::string>{"no words.tok on disk 1", "no object on disk 1"}));
        const test::loaded_table& sounds = load.tables[3];
        ASSERT_EQ(sounds.size(), SOUNDS);
        for (unsigned n = 0; n < SOUNDS; ++n) {
            const bytes stream = read("ref/sound." + std::to_string(n));
            ASSERT_TRUE(sounds[n].has_value()) << n;
            EXPECT_EQ(*sounds[n], (test::loaded_resource{.disk = 1,
                                                         .vol = n % c.vols,
                                                         .picture = false,
                                                         .length = stream.size(),
                                                         .stored = stream}))
                << n;
        }
        fs::remove_all(path("out"));
    }
}

} // namespace
} // namespace voxpak::e2e
