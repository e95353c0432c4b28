// -c -d: the OS-9 disk images of a game, read back by imgtool and by the tests' own reader.
#include "../support/coco_loader.hpp"
#include "../support/imgtool.hpp"
#include "../support/os9_reader.hpp"
#include "coco_game_fixture.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <sys/mount.h>
#include <vector>

namespace voxpak::e2e::coco_game {
namespace {

namespace fs = std::filesystem;

// What the README states: a file takes its descriptor's sector and its bytes in whole sectors
// of 256, and a new disk has room for 158,464 bytes (35 tracks, one side), 365,824 (40 tracks,
// two sides), 734,208 (80 tracks, two sides); 65,536 of it stay free on disk 1.
std::uint64_t sectors_of(std::size_t size) {
    return 1 + (size + 255) / 256;
}
struct kind {
    unsigned tracks;
    unsigned sides;
    std::uint64_t room; // bytes
};
constexpr std::uint64_t RESERVE = 65'536 / 256;
constexpr kind DISK_35{35, 1, 158'464};
constexpr kind DISK_40{40, 2, 365'824};
constexpr kind DISK_80{80, 2, 734'208};

std::size_t image_size(unsigned tracks, unsigned sides) {
    return (sides == 2 ? 2 : 0) + std::size_t{tracks} * sides * 18 * 256;
}

// The date bytes OS-9 keeps of a time of the run: year - 1900, month, day, hour, minute.
std::array<std::uint8_t, 5> os9_date(std::time_t t) {
    const std::tm local = *std::localtime(&t);
    return {static_cast<std::uint8_t>(local.tm_year), static_cast<std::uint8_t>(local.tm_mon + 1),
            static_cast<std::uint8_t>(local.tm_mday), static_cast<std::uint8_t>(local.tm_hour),
            static_cast<std::uint8_t>(local.tm_min)};
}

class DiskImages : public CocoGame {
  protected:
    // A version 2 game without sounds whose logics have the sizes of `logics`, each VOL file
    // holding at most 15 of them, and whose words.tok has `words` bytes; object is OBJECT.
    void make_game(const std::vector<std::size_t>& logics, std::size_t words) {
        constexpr std::size_t PER_VOL = 15;
        bytes table;
        std::vector<bytes> vols((logics.size() + PER_VOL - 1) / PER_VOL);
        for (std::size_t i = 0; i < logics.size(); ++i) {
            bytes& vol = vols[i / PER_VOL];
            table = cat({table, entry(static_cast<unsigned>(i / PER_VOL), vol.size())});
            vol = cat({vol, packed(static_cast<unsigned>(i / PER_VOL),
                                   body(static_cast<std::uint8_t>(i), logics[i]))});
        }
        for (std::size_t v = 0; v < vols.size(); ++v) {
            write("game/VOL." + std::to_string(v), vols[v]);
        }
        write("game/LOGDIR", table);
        write("game/PICDIR", {});
        write("game/VIEWDIR", {});
        write("game/SNDDIR", {});
        write("game/WORDS.TOK", body(5, words));
        write("game/OBJECT", OBJECT);
        vol_count_ = vols.size();
    }

    // The files of the game as -c writes them, in the order of the "Writing" lines.
    std::vector<std::string> game_files() const {
        std::vector<std::string> names = {"logDir", "picDir", "viewDir", "sndDir"};
        for (std::size_t v = 0; v < vol_count_; ++v) {
            names.push_back("vol." + std::to_string(v));
        }
        names.insert(names.end(), {"words.tok", "object", "toc"});
        return names;
    }

    // Sectors that the game's files take on a disk, read from what -c wrote.
    std::uint64_t sectors_written(const std::string& dir) const {
        std::uint64_t sectors = 0;
        for (const std::string& name : game_files()) {
            sectors += sectors_of(read(dir + "/" + name).size());
        }
        return sectors;
    }

    // An image holds each file that -c wrote into `dir`, byte for byte, for imgtool and for
    // our reader, and leaves the free space that their sectors leave of `room_bytes`.
    void expect_image_of(const std::string& dir, const std::string& image_name,
                         std::uint64_t room_bytes, std::time_t before, std::time_t after) const {
        const std::vector<std::string> names = game_files();
        const bytes image = read(dir + "/" + image_name);
        const test::os9_image read_back = test::read_os9_image(image);
        ASSERT_EQ(read_back.problem, "");
        ASSERT_EQ(read_back.files.size(), names.size());
        const std::uint64_t free_bytes = room_bytes - sectors_written(dir) * 256;
        EXPECT_EQ(std::uint64_t{read_back.free_sectors} * 256, free_bytes);
        EXPECT_EQ(read_back.volume_name, image_name.substr(0, image_name.size() - 4));
        EXPECT_TRUE(read_back.date == os9_date(before) || read_back.date == os9_date(after));
        for (std::size_t i = 0; i < names.size(); ++i) {
            const test::os9_read_file& f = read_back.files[i];
            EXPECT_EQ(f.name, names[i]);
            EXPECT_EQ(f.bytes, read(dir + "/" + names[i])) << names[i];
            EXPECT_EQ(f.attributes, 0x1B) << names[i];
            EXPECT_EQ(f.written, read_back.date) << names[i];
        }
        EXPECT_EQ(test::imgtool_names(path(dir + "/" + image_name)), names);
        EXPECT_EQ(test::imgtool_free(path(dir + "/" + image_name)), free_bytes);
        // The game loads from the files that imgtool gets.
        fs::create_directory(path("got"));
        for (const std::string& name : names) {
            EXPECT_EQ(test::imgtool_get(path(dir + "/" + image_name), name, path("got/" + name)),
                      read(dir + "/" + name))
                << name;
        }
        EXPECT_EQ(test::load_coco_game({path("got")}, coco_header::v2_023).problems,
                  std::vector<std::string>{});
        fs::remove_all(path("got"));
    }

    std::string writing_all(const std::string& dir) const {
        std::string lines;
        for (const std::string& name : game_files()) {
            lines += "Writing " + out(dir, name) +
                     (name == "toc" ? " (one disk, for the v2.023 interpreter)" : "") + "\n";
        }
        return lines;
    }

  private:
    std::size_t vol_count_ = 0;
};

// The room of a disk: the README's figures for the floppies; past them, two sides of 18
// sectors a track less LSN 0, the map (one bit a sector), the root directory's descriptor
// and its eight sectors.
std::uint64_t room_of(unsigned tracks, unsigned sides) {
    for (const kind& k : {DISK_35, DISK_40, DISK_80}) {
        if (k.tracks == tracks && k.sides == sides) {
            return k.room;
        }
    }
    const std::uint64_t sectors = std::uint64_t{tracks} * sides * 18;
    return (sectors - 1 - ((sectors + 7) / 8 + 255) / 256 - 9) * 256;
}

// One disk: the smallest kind that holds the game's files and 64 KiB more, to the sector;
// past 80 tracks on two sides, the fewest tracks that do.
TEST_F(DiskImages, OneDiskGameOnTheSmallestImageThatHoldsIt) {
    REQUIRE_IMGTOOL();
    struct size_case {
        const char* name;
        std::vector<std::size_t> logics;
        std::uint64_t filled; // the room that words.tok fills, less the reserve; 0 for none
        std::int64_t spare;   // sectors left of that room
        unsigned tracks;
        unsigned sides;
    };
    const std::vector<std::size_t> two = {40'000, 36'790};
    const std::vector<std::size_t> four(4, 60'000);
    const std::vector<std::size_t> ten(10, 60'000);
    const size_case cases[] = {
        {"a small game", {1000}, DISK_35.room, 200, 35, 1},
        {"35 tracks to the sector", two, DISK_35.room, 0, 35, 1},
        {"a sector more", two, DISK_35.room, -1, 40, 2},
        {"40 tracks to the sector", four, DISK_40.room, 0, 40, 2},
        {"a sector more", four, DISK_40.room, -1, 80, 2},
        {"80 tracks to the sector", ten, DISK_80.room, 0, 80, 2},
        {"a sector more", ten, DISK_80.room, -1, 81, 2},
        {"a large game", std::vector<std::size_t>(20, 60'000), 0, 0, 139, 2},
    };
    for (const size_case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(c.tracks) + " tracks");
        // words.tok takes what the other files leave of the room, less the reserve and spare.
        std::size_t words = 0;
        if (c.filled != 0) {
            make_game(c.logics, 0);
            ASSERT_EQ(run({"-c", "game", "sizes"}).status, 0);
            const std::uint64_t others = sectors_written("sizes") - sectors_of(0);
            words = static_cast<std::size_t>(
                (static_cast<std::int64_t>(c.filled / 256 - RESERVE - others) - c.spare - 1) * 256);
            fs::remove_all(path("sizes"));
        }
        make_game(c.logics, words);
        const std::time_t before = std::time(nullptr);
        const run_result r = run({"-c", "-d", "game", "out"});
        const std::time_t after = std::time(nullptr);
        expect_run(
            r, BANNER + writing_all("out") + "Writing " + out("out", "game.dsk") + "\nDone!\n\n",
            "", 0);
        EXPECT_EQ(read("out/game.dsk").size(), image_size(c.tracks, c.sides));
        expect_image_of("out", "game.dsk", room_of(c.tracks, c.sides), before, after);
        fs::remove_all(path("out"));
    }
}

// A floppy set: an image of the set's kind for each disk folder, holding its files, from
// which the game loads disk by disk. On 35 tracks disk 2 is full to its last sector: vol.0's
// descriptor, object's two sectors and three logics of 52,475 bytes after their headers, 615
// sectors of vol.2 and its descriptor.
TEST_F(DiskImages, FloppySetsOfEveryKind) {
    REQUIRE_IMGTOOL();
    const std::vector<std::size_t> logics = {60'000, 52'475, 52'475, 52'475, 1000};
    bytes vol0;
    bytes table;
    for (std::size_t i = 0; i < logics.size(); ++i) {
        table = cat({table, entry(0, vol0.size())});
        vol0 = cat({vol0, packed(0, body(static_cast<std::uint8_t>(i), logics[i]))});
    }
    write("game/VOL.0", vol0);
    write("game/LOGDIR", table);
    write("game/PICDIR", {});
    write("game/VIEWDIR", {});
    write("game/SNDDIR", {});
    write("game/WORDS.TOK", body(5, 30));
    write("game/OBJECT", OBJECT);
    struct set_case {
        const char* option;
        kind k;
        std::size_t count; // of disks
    };
    const set_case cases[] = {{"-f35", DISK_35, 3}, {"-f40", DISK_40, 1}, {"-f80", DISK_80, 1}};
    for (const set_case& c : cases) {
        SCOPED_TRACE(c.option);
        const std::size_t count = c.count;
        std::vector<std::vector<std::string>> names(count);
        std::string lines = BANNER;
        for (std::size_t d = 1; d <= count; ++d) {
            auto& disk = names[d - 1];
            if (d == 1) {
                disk = {"logDir", "picDir", "viewDir", "sndDir"};
            }
            disk.insert(disk.end(), {"vol.0", "vol." + std::to_string(d)});
            if (d == 1) {
                disk.emplace_back("words.tok");
            }
            disk.emplace_back("object");
            for (const std::string& name : disk) {
                lines += "Writing " + out(out("out", "disk" + std::to_string(d)), name) + "\n";
            }
        }
        names[0].emplace_back("toc");
        lines += "Writing " + out(out("out", "disk1"), "toc") + " (" +
                 (count == 1 ? std::string("one disk") : std::to_string(count) + " disks") +
                 " of " + std::to_string(c.k.tracks) + " tracks, for the v2.023 interpreter)\n";
        for (std::size_t d = 1; d <= count; ++d) {
            lines += "Writing " + out("out", "disk" + std::to_string(d) + ".dsk") + "\n";
        }
        expect_run(run({c.option, "-c", "-d", "game", "out"}), lines + "Done!\n\n", "", 0);

        std::vector<fs::path> got;
        std::vector<std::uint16_t> ids;
        for (std::size_t d = 1; d <= count; ++d) {
            const std::string disk = "disk" + std::to_string(d);
            SCOPED_TRACE(disk);
            const std::string image = "out/" + disk + ".dsk";
            const test::os9_image read_back = test::read_os9_image(read(image));
            ASSERT_EQ(read_back.problem, "");
            EXPECT_EQ(read(image).size(), image_size(c.k.tracks, c.k.sides));
            EXPECT_EQ(read_back.volume_name, disk);
            ids.push_back(read_back.disk_id);
            std::uint64_t used = 0;
            ASSERT_EQ(read_back.files.size(), names[d - 1].size());
            got.push_back(path("got/" + disk));
            fs::create_directories(got.back());
            for (std::size_t i = 0; i < names[d - 1].size(); ++i) {
                const std::string& name = names[d - 1][i];
                const bytes written = read("out/" + disk + "/" + name);
                used += sectors_of(written.size());
                EXPECT_EQ(read_back.files[i].name, name);
                EXPECT_EQ(read_back.files[i].bytes, written) << name;
                EXPECT_EQ(test::imgtool_get(path(image), name, got.back() / name), written) << name;
            }
            EXPECT_EQ(test::imgtool_names(path(image)), names[d - 1]);
            const std::uint64_t free_bytes = c.k.room - used * 256;
            EXPECT_EQ(read_back.free_sectors * 256ULL, free_bytes);
            EXPECT_EQ(test::imgtool_free(path(image)), free_bytes);
            if (d == 2 && c.k.tracks == 35) {
                EXPECT_EQ(free_bytes, 0U);
            }
        }
        // OS-9 tells the disks apart by their numbers.
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
        EXPECT_EQ(test::load_coco_game(got, coco_header::v2_023).problems,
                  std::vector<std::string>{});
        fs::remove_all(path("got"));
        fs::remove_all(path("out"));
    }
}

// A game too large for the largest image is refused before any file of it is written: three
// VOL files of 15, 15 and 8 logics of 60,000 bytes after 5-byte headers, and a toc of one
// entry listing them, on 255 tracks.
TEST_F(DiskImages, GameTooLargeForAnyImageIsRefused) {
    make_game(std::vector<std::size_t>(38, 60'000), 0);
    const std::uint64_t directories = sectors_of(std::size_t{38} * 3) + 3 * sectors_of(0);
    const std::uint64_t vols =
        2 * sectors_of(std::size_t{15} * 60'005) + sectors_of(std::size_t{8} * 60'005);
    const std::uint64_t files =
        directories + vols + sectors_of(0) + sectors_of(OBJECT.size()) + sectors_of(1 + 2 + 5);
    expect_run(run({"-c", "-d", "game", "out"}), BANNER,
               "Error writing " + out("out", "game.dsk") + ": the game's files take " +
                   std::to_string(files * 256) +
                   " bytes of an OS-9 disk, and with the 65,536 kept free for the interpreter's "
                   "boot files the largest image, of 255 tracks on two sides, has room for " +
                   std::to_string(room_of(255, 2) - 65'536) + "\n",
               1);
    EXPECT_FALSE(exists("out"));
    // Without -d the same game is written.
    EXPECT_EQ(run({"-c", "game", "out"}).status, 0);
}

// The image goes out a piece at a time: one of 249 tracks, 2.3 MB, adds far less than its size
// to what the run holds at its peak without -d.
TEST_F(DiskImages, ImageIsNotHeldWhole) {
    if (windows_target()) {
        GTEST_SKIP() << "peak memory is read the Linux way";
    }
    if (ADDRESS_SANITIZED) {
        GTEST_SKIP() << "AddressSanitizer's shadow memory is no measure of the program's";
    }
    make_game(std::vector<std::size_t>(37, 60'000), 0);
    const run_result plain = run({"-c", "game", "plain"});
    const run_result imaged = run({"-c", "-d", "game", "imaged"});
    ASSERT_EQ(plain.status, 0);
    ASSERT_EQ(imaged.status, 0);
    ASSERT_EQ(read("imaged/game.dsk").size(), image_size(249, 2));
    EXPECT_LT(imaged.peak_kib - plain.peak_kib, 512) << imaged.peak_kib << " " << plain.peak_kib;
}

// An image that cannot be written whole fails the run as a file of the game would: the
// earlier game, its image among its files, stays as it was, and nothing of the new one is left.
TEST_F(DiskImages, ImageNotWrittenWholeLeavesTheEarlierGame) {
    if (windows_target()) {
        GTEST_SKIP() << "file size limits and mounts are made the Linux way";
    }
    make_game({1000}, 30);
    struct disk {
        const char* what;
        std::string dir;
        std::string reason;
        long file_limit;
    };
    std::vector<disk> disks = {{"a file size limit", "out", runtime_text("EFBIG"), 100'000}};
    fs::create_directory(path("full"));
    // A full disk: a small file system, where root may mount one; the game goes into a
    // directory on it, which its new directory replaces.
    if (mount("tmpfs", path("full").c_str(), "tmpfs", 0, "size=128k") == 0) {
        disks.push_back({"a full disk", "full/out", runtime_text("ENOSPC"), 0});
    }
    const auto names_in = [this](const std::string& dir) {
        std::vector<std::string> found;
        for (const auto& e : fs::directory_iterator(path(dir))) {
            found.push_back(e.path().filename().string());
        }
        std::sort(found.begin(), found.end());
        return found;
    };
    for (const disk& d : disks) {
        SCOPED_TRACE(d.what);
        fs::create_directories(path(d.dir));
        write(d.dir + "/game.dsk", {9});
        write(d.dir + "/vol.0", {8});
        const std::string parent = fs::path(d.dir).parent_path().string();
        const std::vector<std::string> beside = names_in(parent.empty() ? "." : parent);
        expect_run(run_with({"-c", "-d", "game", d.dir}, launch{.file_limit = d.file_limit}),
                   BANNER + writing_all(d.dir),
                   "Error writing output file " + out(d.dir, "game.dsk") + ": " + d.reason + "\n",
                   1);
        EXPECT_EQ(read(d.dir + "/game.dsk"), bytes{9});
        EXPECT_EQ(read(d.dir + "/vol.0"), bytes{8});
        EXPECT_EQ(names_in(d.dir), (std::vector<std::string>{"game.dsk", "vol.0"}));
        EXPECT_EQ(names_in(parent.empty() ? "." : parent), beside);
    }
    if (disks.size() > 1) {
        umount(path("full").c_str());
    }
}

TEST_F(DiskImages, OptionNeedsC) {
    expect_run(run({"-d", "game", "out"}), BANNER + "Option -d needs -c\n\n" + USAGE, "", 0);
    expect_run(run({"-D", "-g", "game", "out"}), BANNER + "Option -d needs -c\n\n" + USAGE, "", 0);
    EXPECT_FALSE(exists("out"));
}

} // namespace
} // namespace voxpak::e2e::coco_game
