// A whole game written by -c is the new one or the earlier one, never a mix: a second run
// that fails for want of room or is ended by a signal leaves the first game byte for byte,
// one that succeeds replaces the game's files and keeps the user's; and outputs that are
// special files are refused in every mode without waiting on them.
#include "coco_game_fixture.hpp"
#include "whole_support.hpp"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace voxpak::e2e {
namespace {

namespace fs = std::filesystem;
using coco_game::body;
using coco_game::cat;
using coco_game::entry;
using coco_game::packed;

// Every file below `dir`, by its path there, with its bytes; links as "-> target".
std::map<std::string, bytes> tree_of(const fs::path& dir) {
    std::map<std::string, bytes> files;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string name = fs::relative(e.path(), dir).string();
        if (e.is_symlink()) {
            const std::string to = fs::read_symlink(e.path()).string();
            files[name] = bytes(to.begin(), to.end());
        } else if (e.is_regular_file()) {
            std::ifstream in(e.path(), std::ios::binary);
            files[name] = bytes(std::istreambuf_iterator<char>(in), {});
        } else {
            files[name] = {};
        }
    }
    return files;
}

void write_bytes(const fs::path& file, const bytes& content) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(content.data()),
              static_cast<std::streamsize>(content.size()));
}

// A version 2 game in `dir`: a logic of `logic_size` bytes in VOL.0 and one in VOL.1, and
// `sounds` in VOL.0.
void write_game(const fs::path& dir, const std::vector<bytes>& sounds, std::uint8_t seed,
                std::size_t logic_size = 40) {
    fs::create_directories(dir);
    bytes vol0 = packed(0, body(seed, logic_size));
    bytes snddir;
    for (const bytes& s : sounds) {
        snddir = cat({snddir, entry(0, vol0.size())});
        vol0 = cat({vol0, packed(0, s)});
    }
    write_bytes(dir / "VOL.0", vol0);
    write_bytes(dir / "VOL.1", packed(1, body(seed + 1, 30)));
    write_bytes(dir / "LOGDIR", cat({entry(0, 0), entry(1, 0)}));
    write_bytes(dir / "PICDIR", {});
    write_bytes(dir / "VIEWDIR", {});
    write_bytes(dir / "SNDDIR", snddir);
    write_bytes(dir / "WORDS.TOK", body(seed + 2, 30));
    write_bytes(dir / "OBJECT", coco_game::OBJECT);
}

// The entries that a run left in `dir` besides `expected`: a staging directory that stayed
// behind shows.
std::set<std::string> leftovers(const fs::path& dir, const std::set<std::string>& expected) {
    std::set<std::string> names = names_in(dir);
    for (const std::string& name : expected) {
        names.erase(name);
    }
    return names;
}

// A second run that fails midway, for want of room or by a signal, leaves the first game as it
// was and nothing of its own.
TEST_F(Whole, SecondRunThatFailsLeavesTheFirstGame) {
    LINUX_ONLY();
    write_game(path("small"), {WORKED}, 1);
    // A logic that fills the small disk alone, and sounds of long notes, whose previews take
    // a while to write.
    write_game(path("large"), {long_notes(3, 65'534), long_notes(2000, 300)}, 7, 60'000);
    fs::create_directory(path("disk"));
    const bool mounted = mount("tmpfs", path("disk").c_str(), "tmpfs", 0, "size=64k") == 0;

    // No room for the second game beside the first.
    if (mounted) {
        ASSERT_EQ(run({"-c", "small", "disk/coco"}).status, 0);
        const auto first = tree_of(path("disk/coco"));
        const run_result r = run({"-c", "large", "disk/coco"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Warning: sound 0 lasts 54:36, probably not a sound\n"
                         "Warning: sound 1 lasts 2:46:40, probably not a sound\n"
                         "Error writing output file disk/coco/vol.0: " +
                             runtime_text("ENOSPC") + "\n");
        EXPECT_EQ(tree_of(path("disk/coco")), first);
        EXPECT_EQ(names_in(path("disk")), std::set<std::string>{"coco"});
        umount(path("disk").c_str());
    }

    // A signal while the second game's previews are written.
    ASSERT_EQ(run({"-c", "small", "coco"}).status, 0);
    write("coco/notes.txt", {'m', 'i', 'n', 'e'});
    const auto first = tree_of(path("coco"));
    const std::set<std::string> names = names_in(path(""));
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        background second(path(""), {"-w", "-c", "large", "coco"});
        bool previewing = false;
        for (int i = 0; i < 20'000 && !previewing; ++i) {
            for (const std::string& name : leftovers(path(""), names)) {
                std::error_code ec;
                previewing = previewing || fs::exists(path(name + "/look/sound.0"), ec);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ASSERT_TRUE(previewing);
        second.signal_it(signal);
        EXPECT_EQ(second.finish(), 128 + signal);
        EXPECT_EQ(tree_of(path("coco")), first);
        EXPECT_EQ(leftovers(path(""), names), std::set<std::string>{});
    }
}

// A run over an earlier game replaces the game's files, and only those: a VOL file and a
// look folder that the new game has not go, the user's own entries stay; a link to the
// output stays a link, and the directory it leads to takes the new game.
TEST_F(Whole, SecondRunReplacesTheGameAndKeepsTheUsersEntries) {
    write_game(path("first"), {WORKED}, 1);
    write_game(path("second"), {WORKED, WORKED}, 9);
    fs::remove(path("second/VOL.1"));
    write("second/LOGDIR", entry(0, 0));
    ASSERT_EQ(run({"-w", "-c", "first", "coco"}).status, 0);
    ASSERT_TRUE(exists("coco/vol.1"));
    ASSERT_TRUE(exists("coco/look/sound.0.coco.wav"));
    write("coco/notes.txt", {'m', 'i', 'n', 'e'});
    fs::create_directory(path("coco/mine"));
    write("coco/mine/VOL.1", {1, 2});
    write("coco/Vol.x", {3});
    ASSERT_EQ(run({"-c", "second", "ref"}).status, 0);
    std::map<std::string, bytes> expected = tree_of(path("ref"));
    expected["notes.txt"] = {'m', 'i', 'n', 'e'};
    expected["mine"] = {};
    expected["mine/VOL.1"] = {1, 2};
    expected["Vol.x"] = {3};

    const run_result r = run({"-c", "second", "coco"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(tree_of(path("coco")), expected);
    EXPECT_EQ(leftovers(path(""), {"coco", "first", "second", "ref"}), std::set<std::string>{});
    if (!windows_target()) {
        fs::create_directory_symlink("coco", path("link"));
        const run_result linked = run({"-c", "first", "link"});
        EXPECT_EQ(linked.status, 0) << linked.err;
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(path("link"))));
        EXPECT_TRUE(exists("coco/vol.1"));
        EXPECT_TRUE(exists("coco/notes.txt"));
    }
}

// A stream is checked against the resource's limit as it is made, and never held past it: 256
// entries of one resource of 13,100 notes of 18 minutes (14 MB of stream each) are skipped in
// the memory of one, where holding every stream took 3.5 GB.
TEST_F(Whole, GameOfOverlongSoundsStaysInBoundedMemory) {
    LINUX_ONLY();
    if (ADDRESS_SANITIZED) {
        GTEST_SKIP() << "AddressSanitizer's shadow memory is no measure of the program's";
    }
    constexpr long BOUND_KIB = 32L * 1024;
    fs::create_directory(path("game"));
    write("game/VOL.0", packed(0, coco_game::long_notes(13'100)));
    write("game/SNDDIR", bytes(std::size_t{256} * 3, 0)); // every entry at offset 0 of VOL.0
    for (const char* dir : {"game/LOGDIR", "game/PICDIR", "game/VIEWDIR"}) {
        write(dir, {});
    }
    const bytes silent = {0xFF, 0x00, 0x00};
    const struct {
        std::vector<std::string> options;
        bytes vol;
    } runs[] = {
        {{"-v3", "-t", "-i"}, coco_game::packed7(0, silent.size(), silent)},
        {{"-m", "-w"}, packed(0, silent)},
    };
    for (const auto& [options, vol] : runs) {
        std::vector<std::string> args = options;
        args.insert(args.end(), {"-c", "game", "out"});
        const run_result r = run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_LT(r.peak_kib, BOUND_KIB);
        const std::string first = "Skipping sound 0: its note stream would be ";
        ASSERT_EQ(r.err.substr(0, first.size()), first);
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 256 + 2); // and words.tok, object
        EXPECT_EQ(read("out/vol.0"), vol); // every entry at the one empty stream
    }
}

// An output that is a FIFO, or a link to a device, where a run makes up the output's name, is
// refused at once; a FIFO named as the output of one file is written only when a program
// reads it, and never waited on.
TEST_F(Whole, SpecialOutputsAreRefusedWithoutWaiting) {
    LINUX_ONLY();
    write("in", WORKED);
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    expect_run(run({"in", "fifo"}), BANNER,
               "Error opening output file fifo: it is a FIFO that no program reads\n", 1);

    fs::create_directories(path("src"));
    write("src/sound.1", WORKED);
    write_game(path("game"), {WORKED}, 1);
    fs::create_directories(path("out"));
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string output;
    } modes[] = {
        {"batch", {"-b", "src", "out"}, "out/sound.1"},
        {"game", {"-g", "game", "out"}, "out/sound.0"},
    };
    for (const auto& m : modes) {
        SCOPED_TRACE(m.what);
        fs::remove(path(m.output));
        ASSERT_EQ(mkfifo(path(m.output).c_str(), 0600), 0);
        expect_run(run(m.args), BANNER,
                   "Error opening output file " + m.output + ": it is a FIFO\n", 1);
        fs::remove(path(m.output));
        fs::create_symlink("/dev/null", path(m.output));
        expect_run(run(m.args), BANNER,
                   "Error opening output file " + m.output + ": it is a device\n", 1);
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(path(m.output))));
    }
    // A whole game's output that is a FIFO is no directory; one of the user's inside an
    // earlier game is carried over as it is, never opened.
    expect_run(run({"-c", "game", "fifo"}), BANNER, "Error opening output file: Not a directory\n",
               1);
    ASSERT_EQ(run({"-c", "game", "coco"}).status, 0);
    ASSERT_EQ(mkfifo(path("coco/pipe").c_str(), 0600), 0);
    fs::remove(path("coco/sndDir"));
    ASSERT_EQ(mkfifo(path("coco/sndDir").c_str(), 0600), 0);
    EXPECT_EQ(run({"-c", "game", "coco"}).status, 0);
    EXPECT_TRUE(fs::is_fifo(path("coco/pipe")));
    EXPECT_TRUE(fs::is_regular_file(path("coco/sndDir")));
}

} // namespace
} // namespace voxpak::e2e
