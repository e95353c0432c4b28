/*
 * Checks the making of OS-9 disk images from a list of files. A layout is computed first from the
 * geometry and the files, and the writer then hands the image piece by piece to a sink, which here
 * collects it in memory. The result is read back by the tests' own reader and by imgtool, and
 * compared with the files that went in. Other tests cover the layout's arithmetic at its limits:
 * the room of each geometry, names and sizes that are refused, and the choice of the smallest
 * disk.
 */
#include "game/floppy_layout.hpp"
#include "game/os9_disk.hpp"
#include "support/imgtool.hpp"
#include "support/os9_reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace voxpak::game {
namespace {

namespace fs = std::filesystem;
using bytes = std::vector<std::uint8_t>;

// 13 * i repeats every 256 bytes, so without the term i >> 8 all sectors of a file would be alike
// and a swapped pair would go unnoticed. With it, sector 1 is sector 0 plus one in each byte.
bytes pattern(std::size_t size, unsigned seed) {
    bytes b(size);
    for (std::size_t i = 0; i < size; ++i) {
        b[i] = static_cast<std::uint8_t>(seed + i * 13 + (i >> 8));
    }
    return b;
}

const os9_volume VOLUME{{2027, 1, 3, 11, 5}, 0x1234, "game"};
// Its date as OS-9 keeps it: the year less 1900, month, day, hour, minute.
const std::array<std::uint8_t, 5> DATE_BYTES = {127, 1, 3, 11, 5};
// The day a file was made is kept without a time, so it has three bytes where the time of writing
// has five.
const std::array<std::uint8_t, 3> DAY_BYTES = {127, 1, 3};

// Lays out and writes one image, using the same file list for both steps. The checks are EXPECTs
// because GoogleTest's ASSERT macros need a function that returns void; after a failed check the
// helper therefore still carries on and returns what it has.
bytes image_of(os9_geometry g, const std::vector<os9_file>& files,
               const os9_volume& volume = VOLUME) {
    const os9_layout layout = lay_out_os9_disk(g, files);
    EXPECT_EQ(layout.problem, "");
    bytes image;
    const auto error = write_os9_disk(layout, files, volume, [&](std::span<const std::uint8_t> p) {
        image.insert(image.end(), p.begin(), p.end());
        // An empty outcome tells the writer to go on; a failure would end the writing.
        return outcome{};
    });
    EXPECT_FALSE(error);
    EXPECT_EQ(image.size(), os9_image_size(layout));
    return image;
}

// Sizes at and around the sector's edges, an empty file, and one past the largest
// segment of the smaller floppies' first tracks.
std::vector<bytes> sample_contents() {
    std::vector<bytes> out;
    unsigned seed = 1;
    for (const std::size_t size : {0, 1, 255, 256, 257, 5000, 70000}) {
        // Each file gets its own seed, so that contents exchanged between files would show.
        out.push_back(pattern(size, seed++));
    }
    return out;
}

// Seven names cover the seven samples. From the eighth file on an "x" is added, which keeps names
// distinct up to 14 files; a fifteenth would repeat "logDirx", and the layout refuses equal names.
std::vector<os9_file> files_of(const std::vector<bytes>& contents) {
    const char* names[] = {"logDir", "vol.0", "vol.15", "words.tok", "object", "toc", "A_b$9"};
    std::vector<os9_file> files;
    for (std::size_t i = 0; i < contents.size(); ++i) {
        files.push_back({names[i % std::size(names)] + std::string(i < std::size(names) ? "" : "x"),
                         contents[i]});
    }
    return files;
}

// The room of a new disk: for the floppies, what OS-9's own formatting leaves.
TEST(Os9Disk, RoomOfEveryKind) {
    struct room_case {
        os9_geometry g;
        std::size_t files;
        std::uint64_t bytes;
    };
    // A 35-track, one-sided disk has 35 * 18 = 630 sectors, of which 619 are left: 619 * 256 =
    // 158,464 bytes. The overhead is 11 sectors there, 12 for 80/2 and 15 for 255/2, in step with
    // a map of one bit per sector that grows from 1 to 2 to 5 sectors. With 63 files the directory
    // needs (63 + 2) * 32 = 2080 bytes, just over 8 sectors, and takes one more.
    const room_case cases[] = {
        {{35, 1}, 0, 158'464},
        {{40, 2}, 0, 365'824},
        {{80, 2}, 0, 734'208},
        {{255, 2}, 0, 2'346'240},
        {{35, 1}, 62, 158'464},
        {{35, 1}, 63, 158'208},
        {{1, 1}, 0, 18 * 256 - 11 * 256},
    };
    for (const room_case& c : cases) {
        EXPECT_EQ(std::uint64_t{os9_room(c.g, c.files)} * OS9_SECTOR_SIZE, c.bytes)
            << c.g.tracks << "/" << c.g.sides << ", " << c.files << " files";
    } // The floppy sets are counted with the same room.
    // The loop uses one index for both tables, so unequal lengths have to stop the test first.
    ASSERT_EQ(FLOPPY_GEOMETRIES.size(), OS9_FLOPPIES.size());
    for (std::size_t k = 0; k < OS9_FLOPPIES.size(); ++k) {
        const floppy_geometry& f = FLOPPY_GEOMETRIES[k];
        EXPECT_EQ((os9_geometry{f.tracks, f.sides}), OS9_FLOPPIES[k]);
        EXPECT_EQ(std::uint64_t{os9_room(OS9_FLOPPIES[k], 0)} * OS9_SECTOR_SIZE, f.file_space);
    }
}

// Every file comes back as it was, under its name and in its order, in one segment after its
// descriptor, readable and writable by all, with the volume's date; the identification
// sector describes the disk; the map marks what is in use, and the rest is free.
TEST(Os9Disk, WritesFilesThatComeBackWhole) {
    const std::vector<bytes> contents = sample_contents();
    const std::vector<os9_file> files = files_of(contents);
    std::uint64_t need = 0;
    for (const bytes& c : contents) {
        // The count includes the file's descriptor sector: an empty file takes one sector, a file
        // of one byte two.
        need += os9_file_sectors(c.size());
    }
    struct kind_case {
        os9_geometry g;
        std::uint8_t format;
        std::size_t header;
    };
    // Two-sided images begin with two extra bytes, the sectors per track and the sides; the
    // one-sided image has none. In the format byte, the two-sided kinds add bit 0, and those with
    // 80 tracks or more also bit 2.
    for (const kind_case& k : {kind_case{{35, 1}, 0x02, 0}, kind_case{{40, 2}, 0x03, 2},
                               kind_case{{80, 2}, 0x07, 2}, kind_case{{255, 2}, 0x07, 2}}) {
        SCOPED_TRACE(std::to_string(k.g.tracks) + "/" + std::to_string(k.g.sides));
        const bytes image = image_of(k.g, files);
        ASSERT_EQ(image.size(), k.header + std::size_t{k.g.sectors()} * 256);
        const test::os9_image read = test::read_os9_image(image);
        // Nothing below means much if the image could not be read, so the test ends here in that
        // case.
        ASSERT_EQ(read.problem, "");
        EXPECT_EQ(read.header, k.header == 0 ? bytes() : (bytes{18, 2}));
        EXPECT_EQ(read.format, k.format);
        EXPECT_EQ(read.disk_id, 0x1234);
        EXPECT_EQ(read.disk_attributes, 0xFF);
        EXPECT_EQ(read.volume_name, "game");
        EXPECT_EQ(read.date, DATE_BYTES);
        EXPECT_EQ(read.root_attributes, 0xBF);
        // The directory has two entries of its own before the files; with seven files that makes 9
        // * 32 = 288 bytes.
        EXPECT_EQ(read.root_size, (2 + files.size()) * 32);
        EXPECT_EQ(read.free_sectors, os9_room(k.g, files.size()) - need);
        ASSERT_EQ(read.files.size(), files.size());
        for (std::size_t i = 0; i < files.size(); ++i) {
            const test::os9_read_file& f = read.files[i];
            EXPECT_EQ(f.name, files[i].name);
            EXPECT_EQ(f.bytes, contents[i]) << f.name;
            // 0x1B sets the read and write bits for the owner and for the public, and no execute
            // bit.
            EXPECT_EQ(f.attributes, 0x1B) << f.name;
            // An empty file has a descriptor but no data, and so no segment.
            EXPECT_EQ(f.segments, contents[i].empty() ? 0U : 1U) << f.name;
            EXPECT_EQ(f.written, DATE_BYTES);
            EXPECT_EQ(f.made, DAY_BYTES);
        }
    }
}

// A disk filled to its last sector takes its files, and a byte more is refused; past 62
// files the root directory grows.
TEST(Os9Disk, FullDiskAndLongDirectory) {
    const os9_geometry g{35, 1};
    const std::uint32_t room = os9_room(g, 2);
    const bytes small = pattern(100, 3);
    // Of the 619 sectors, the small file takes 2 and this file's descriptor 1. The remaining 616
    // are filled to the last byte.
    const bytes rest = pattern(std::size_t{room - 1 - 2} * 256, 4);
    const std::vector<os9_file> full = {{"a", small}, {"b", rest}};
    const test::os9_image read = test::read_os9_image(image_of(g, full));
    ASSERT_EQ(read.problem, "");
    EXPECT_EQ(read.free_sectors, 0U);
    ASSERT_EQ(read.files.size(), 2U);
    EXPECT_EQ(read.files[1].bytes, rest);

    // One byte more needs a 617th data sector. Together with the three other sectors that makes
    // 620, or 158,720 bytes, one sector over the room.
    const bytes over = pattern(rest.size() + 1, 4);
    EXPECT_EQ(lay_out_os9_disk(g, std::vector<os9_file>{{"a", small}, {"b", over}}).problem,
              "the files take 158720 bytes of the disk, which has room for 158464");

    const bytes one = {0x42};
    // 70 files and the directory's own two entries take 72 * 32 = 2304 bytes, which is 9 sectors
    // instead of 8. Each one-byte file uses 2 sectors, hence the 140 below.
    std::vector<os9_file> many(70);
    for (std::size_t i = 0; i < many.size(); ++i) {
        many[i] = {"f" + std::to_string(i), one};
    }
    const test::os9_image long_dir = test::read_os9_image(image_of(g, many));
    ASSERT_EQ(long_dir.problem, "");
    EXPECT_EQ(long_dir.files.size(), 70U);
    EXPECT_EQ(long_dir.free_sectors, os9_room(g, 70) - 140);
    EXPECT_EQ(os9_room(g, 70), os9_room(g, 0) - 1);
}

TEST(Os9Disk, RefusesWhatOs9CannotHold) {
    const bytes one = {1};
    struct refusal {
        os9_geometry g;
        std::vector<os9_file> files;
        std::string problem;
    };
    // Begins with the closing quote, so that each case puts an opening quote and the name in front
    // of it.
    const std::string not_a_name =
        "\" is no OS-9 file name: 1 to 29 letters, digits, '.', '_' or '$', a letter first";
    // The first three cases have no files, so the geometry alone is refused. The names then fail
    // one rule each: empty, a digit first, a space, a byte outside ASCII, and 30 characters. The
    // last pair differs in case alone, and the message quotes the first of the two.
    const refusal cases[] = {
        {{0, 1}, {}, "a disk has 1 to 255 tracks on 1 or 2 sides"},
        {{256, 2}, {}, "a disk has 1 to 255 tracks on 1 or 2 sides"},
        {{40, 3}, {}, "a disk has 1 to 255 tracks on 1 or 2 sides"},
        {{35, 1}, {{"", one}}, "\"" + not_a_name},
        {{35, 1}, {{"0abc", one}}, "\"0abc" + not_a_name},
        {{35, 1}, {{"a b", one}}, "\"a b" + not_a_name},
        {{35, 1}, {{"a\xE9", one}}, "\"a\xE9" + not_a_name},
        {{35, 1}, {{std::string(30, 'a'), one}}, "\"" + std::string(30, 'a') + not_a_name},
        {{35, 1},
         {{"vol.0", one}, {"VOL.0", one}},
         "two files are named \"vol.0\", in one case or another"},
    };
    for (const refusal& c : cases) {
        EXPECT_EQ(lay_out_os9_disk(c.g, c.files).problem, c.problem);
    }
    // 29 characters is the longest name accepted, one less than the refused name above.
    EXPECT_EQ(lay_out_os9_disk({35, 1}, std::vector<os9_file>{{std::string(29, 'a'), one}}).problem,
              "");
}

// The smallest kind that holds the files and the reserve; past the floppies, the fewest
// tracks on two sides; nothing past 255 tracks.
TEST(Os9Disk, SmallestGeometry) {
    // The sizes are in bytes, but the reserve is in sectors and has to stay free beside the files.
    struct smallest_case {
        std::vector<std::uint64_t> sizes;
        std::uint32_t reserve;
        std::optional<os9_geometry> g;
    };
    const std::uint64_t room35 = 619;
    // Cases come in pairs around a limit. A single file of 618 * 256 bytes plus its descriptor
    // fills the 619 sectors of the smallest disk, and one byte more moves to 40/2. Reserving 256
    // sectors lowers that limit to 362 data sectors. At 255 tracks the empty second file still
    // costs a descriptor, so 512 bytes are taken off instead of 256, and one byte past that no
    // geometry is left.
    const smallest_case cases[] = {
        {{}, 0, os9_geometry{35, 1}},
        {{(room35 - 1) * 256}, 0, os9_geometry{35, 1}},
        {{(room35 - 1) * 256 + 1}, 0, os9_geometry{40, 2}},
        {{(room35 - 257) * 256}, 256, os9_geometry{35, 1}},
        {{(room35 - 257) * 256 + 1}, 256, os9_geometry{40, 2}},
        {{734'208 - 256}, 0, os9_geometry{80, 2}},
        {{734'208 - 255}, 0, os9_geometry{81, 2}},
        {{2'346'240 - 512, 0}, 0, os9_geometry{255, 2}},
        {{2'346'240 - 511, 0}, 0, std::nullopt},
    };
    for (const smallest_case& c : cases) {
        EXPECT_EQ(smallest_os9_geometry(c.sizes, c.reserve), c.g)
            << (c.sizes.empty() ? 0 : c.sizes[0]) << " reserving " << c.reserve;
    }
}

// The image goes out in pieces of at most 16 KiB, and the first failure of the sink ends the
// writing with that failure.
TEST(Os9Disk, PiecesAreBoundedAndAFailureStops) {
    // The file is large enough for the image to need more than three pieces, so the writer still
    // has data left when the third call fails.
    const bytes big = pattern(200'000, 5);
    const std::vector<os9_file> files = {{"vol.1", big}};
    const os9_layout layout = lay_out_os9_disk({80, 2}, files);
    std::size_t calls = 0;
    std::size_t largest = 0;
    auto error = write_os9_disk(layout, files, VOLUME, [&](std::span<const std::uint8_t> p) {
        ++calls;
        largest = std::max(largest, p.size());
        return calls == 3 ? outcome{failure{"Error writing x", "No space left on device"}}
                          : outcome{};
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->reason, "No space left on device");
    // The sink must not be called again once it has failed.
    EXPECT_EQ(calls, 3U);
    EXPECT_EQ(largest, 16U * 1024);
}

// imgtool, which nobody here wrote, lists every file, gets each back byte for byte, and
// counts the free space that the disk's room leaves.
TEST(Os9Disk, ImgtoolReadsEveryKind) {
    REQUIRE_IMGTOOL();
    // mkdtemp replaces the X's in the string itself, so the string has to be writable and holds
    // the directory's real name afterwards.
    std::string templ = (fs::temp_directory_path() / "voxpak-os9-XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    const fs::path dir = templ;
    const std::vector<bytes> contents = sample_contents();
    const std::vector<os9_file> files = files_of(contents);
    std::uint64_t need = 0;
    for (const bytes& c : contents) {
        need += os9_file_sectors(c.size());
    }
    for (const os9_geometry g :
         {os9_geometry{35, 1}, os9_geometry{40, 2}, os9_geometry{80, 2}, os9_geometry{255, 2}}) {
        SCOPED_TRACE(std::to_string(g.tracks) + "/" + std::to_string(g.sides));
        const fs::path image = dir / "disk.dsk";
        {
            const bytes b = image_of(g, files);
            // The stream is a temporary and closes at the end of this statement, so the whole
            // image is on disk before imgtool opens it.
            std::ofstream(image, std::ios::binary)
                .write(reinterpret_cast<const char*>(b.data()),
                       static_cast<std::streamsize>(b.size()));
        }
        std::vector<std::string> names(files.size());
        std::transform(files.begin(), files.end(), names.begin(),
                       [](const os9_file& f) { return f.name; });
        EXPECT_EQ(test::imgtool_names(image), names);
        // imgtool reports bytes, while the room and the need are counted in sectors of 256.
        EXPECT_EQ(test::imgtool_free(image), (os9_room(g, files.size()) - need) * 256);
        for (std::size_t i = 0; i < files.size(); ++i) {
            EXPECT_EQ(test::imgtool_get(image, files[i].name, dir / "got"), contents[i])
                << files[i].name;
        }
    }
    // The checks in the loop are EXPECTs, so the directory is removed even after one of them has
    // failed.
    fs::remove_all(dir);
}

} // namespace
} // namespace voxpak::game
