/*
 * Builds small game directories byte by byte, runs the program on them with -g, and checks its
 * printed lines, its exit status and the files it makes. The helper functions assemble VOL and
 * directory files in the SNDDIR layout and in the version 3 layout, and the tests derive most
 * entry offsets from the sizes of the parts written before. A fault in one entry is expected as a
 * "Skipping" line and status 1 while the other sounds still convert; a fault in the directory
 * file, or an output that is itself a game file, ends the run. Several tests run batch mode (-b)
 * on the same resources as plain files and use its output as the reference.
 */
#include "../sound_fixture.hpp"
#include "../support/lzw_encoder.hpp"
#include "process.hpp"

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace voxpak::e2e {
namespace {

namespace fs = std::filesystem;

// The directory entry of a sound that the game does not have. It is no fault: the run prints
// nothing for it, makes no file and still ends with status 0.
const bytes ABSENT = {0xFF, 0xFF, 0xFF};

// A resource with one note of `ticks` in its first voice.
bytes resource(std::uint8_t ticks) {
    // The note's duration is 16 bits, low byte first, so 0x0C ticks become 0C 00; with a one-byte
    // parameter the high byte stays 0.
    return fixture::resource({{{ticks, 0x00, 0x0F, 0x8E, 0x90}}});
}

// Joins the parts in order. Since the list holds bytes objects, a braced list of numbers can stand
// directly beside a named part in a call.
bytes cat(std::initializer_list<bytes> parts) {
    bytes out;
    for (const bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// A resource as a VOL file holds it: its 5-byte header, then its bytes.
bytes packed(std::uint8_t vol, const bytes& res) {
    // The length is 16 bits, low byte first, and counts the resource without this header: 20 bytes
    // give 14 00, and the next resource starts 25 bytes further on.
    return cat({{0x12, 0x34, vol, static_cast<std::uint8_t>(res.size()),
                 static_cast<std::uint8_t>(res.size() >> 8)},
                res});
}

// Packs a 4-bit VOL number and a 20-bit offset into three bytes, high bits first: entry(1, 7) is
// 10 00 07, and entry(0, 0x10000) is 01 00 00. Keep vol at 15 or less and offset at 0xFFFFF or
// less, as a larger offset would spill into the VOL bits; the two maxima together give the bytes
// of ABSENT.
bytes entry(unsigned vol, unsigned offset) {
    return {static_cast<std::uint8_t>((vol << 4) | (offset >> 16)),
            static_cast<std::uint8_t>(offset >> 8), static_cast<std::uint8_t>(offset)};
}

// Low byte first, the opposite of the order in entry(). Bits above the sixteenth are dropped, so a
// value must be below 65,536.
bytes le16(std::size_t value) {
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
}

// A resource as a version 3 VOL file holds it: 12 34, the VOL byte, the resource's length,
// the stored length, then the stored bytes, here compressed.
bytes packed_v3(std::uint8_t vol_byte, const bytes& res) {
    // Kept in a variable because the header needs the compressed size before the compressed bytes
    // follow it.
    const bytes stored = test::lzw_compress(res);
    return cat({{0x12, 0x34, vol_byte}, le16(res.size()), le16(stored.size()), stored});
}

// The same, stored as it is.
bytes stored_v3(std::uint8_t vol_byte, const bytes& res) {
    // The header differs from that of packed_v3 only in its stored length. Here it equals the
    // resource's length, which is all that tells the reader that the bytes are not compressed.
    return cat({{0x12, 0x34, vol_byte}, le16(res.size()), le16(res.size()), res});
}

// A version 3 directory file: its header, the sound table, then a logic table of one
// entry, which ends the sound table; the picture and view tables are empty at the end.
bytes v3_dir(const bytes& sound_table) {
    // The header is four 16-bit offsets, so the first table can start at 8. With two sound entries
    // the sound table takes bytes 8 to 13, the logic table starts at 14 and the file ends at 17;
    // the header is then 14, 17, 17, 8, with the sound offset last.
    const std::size_t sounds = 8;
    const std::size_t logic = sounds + sound_table.size();
    const std::size_t end = logic + 3;
    return cat({le16(logic), le16(end), le16(end), le16(sounds), sound_table, entry(0, 0)});
}

// Gives each test an empty "game" directory and the texts that the program prints about it.
class Game : public E2E {
  protected:
    void SetUp() override {
        E2E::SetUp();
        fs::create_directory(path("game"));
    }
    // These names are for arguments and expected messages, where the program prints the platform's
    // separator. The paths given to write, read and exists use "/" throughout.
    static std::string game(const std::string& name) { return "game" + sep() + name; }
    static std::string out(const std::string& name) { return "out" + sep() + name; }
    // The line printed before a sound is converted. The VOL name must be spelt as it is on disk,
    // including its case.
    static std::string converting(unsigned n, const std::string& vol) {
        return "Converting sound " + std::to_string(n) + " of " + game(vol) + " -> " +
               out("sound." + std::to_string(n)) + "\n";
    }
};

TEST_F(Game, ConvertsEverySoundAsBatchModeConvertsItsFile) {
    const bytes r0 = resource(0x0C);
    const bytes r2 = WORKED;
    const bytes r3 = resource(0x30);
    // The offset of the second resource in VOL.0, which is the size of the first one with its
    // header.
    const std::size_t second = packed(0, r0).size();
    write("game/VOL.0", cat({packed(0, r0), packed(0, r3)}));
    // Seven filler bytes put the resource at offset 7, so the run passes only if the offset in the
    // entry is used and the bytes before it are left alone.
    write("game/vol.1", cat({bytes(7, 0xAA), packed(1, r2)}));
    write("game/snddir",
          cat({entry(0, 0), ABSENT, entry(1, 7), entry(0, static_cast<unsigned>(second))}));

    // The option letters, the directory file and one VOL file are in unusual case, and all must be
    // accepted. Sounds are taken in entry order, not VOL by VOL, so VOL.0 comes up again after
    // vol.1.
    expect_run(run({"-V3", "-G", "game", "out"}),
               BANNER + converting(0, "VOL.0") + converting(2, "vol.1") + converting(3, "VOL.0") +
                   "Done!\n\n",
               "", 0);
    EXPECT_FALSE(exists("out/sound.1"));

    // The same resources exported as files convert to the same bytes in batch mode.
    fs::create_directory(path("files"));
    write("files/sound.0", r0);
    write("files/sound.2", r2);
    write("files/sound.3", r3);
    // Fatal if it fails, since the comparisons below would have no reference.
    ASSERT_EQ(run({"-v3", "-b", "files", "batch"}).status, 0);
    for (const auto* name : {"sound.0", "sound.2", "sound.3"}) {
        EXPECT_EQ(read(std::string("out/") + name), read(std::string("batch/") + name)) << name;
    }
    // Agreement with batch mode alone would not show that both are right, so one output is also
    // held against known bytes.
    EXPECT_EQ(read("out/sound.2"), WORKED_V3);
}

TEST_F(Game, BadEntriesAreReportedAndSkipped) {
    const bytes good = packed(0, WORKED);
    // After the good resource come a header that names VOL 1, one with a wrong signature, and one
    // that claims 0x40 bytes but has a single byte. The last must stay last: with more data behind
    // it, its claimed length could fit in the file.
    write("game/VOL.0", cat({good,
                             {0x12, 0x34, 0x01, 0x00, 0x00},
                             {0x56, 0x78, 0x00, 0x00, 0x00},
                             {0x12, 0x34, 0x00, 0x40, 0x00, 0x01}}));
    // The offset of the k-th bad header. The good resource takes 25 bytes and each of the first
    // two bad headers 5, so the offsets are 25, 30 and 35, printed as 0x00019, 0x0001E and
    // 0x00023.
    const auto at = [&](std::size_t k) { return static_cast<unsigned>(good.size() + 5 * k); };
    // The valid entry is placed after the five bad ones to show that the run goes on past them.
    // Offset 0x10000 needs the low bits of an entry's first byte. The lone FF at the end is less
    // than one entry, so it counts as no sound and gives no message.
    write("game/SNDDIR", cat({entry(0, at(0)),
                              entry(0, at(1)),
                              entry(0, at(2)),
                              entry(0, 0x10000),
                              entry(5, 0),
                              entry(0, 0),
                              {0xFF}}));
    const std::string skipping = "Skipping sound ";
    // One skipped sound is enough for status 1, although the run still converts sound 5 and prints
    // "Done!".
    expect_run(run({"-g", "game", "out"}), BANNER + converting(5, "VOL.0") + "Done!\n\n",
               skipping + "0: the resource header at offset 0x00019 of VOL.0 names VOL.1\n" +
                   skipping + "1: no resource header (12 34) at offset 0x0001E of VOL.0\n" +
                   skipping +
                   "2: the resource of 64 bytes at offset 0x00023 of VOL.0 runs past the end of "
                   "the file\n" +
                   skipping + "3: offset 0x10000 is past the end of VOL.0 (41 bytes)\n" + skipping +
                   "4: Error opening " + game("VOL.5") + ": " + runtime_text("ENOENT") + "\n",
               1);
    EXPECT_EQ(read("out/sound.5"), WORKED_V2);
}

TEST_F(Game, MissingSoundDirectoryEndsTheRun) {
    write("game/VOL.0", packed(0, WORKED));
    expect_run(run({"-g", "game", "out"}), BANNER,
               "Error opening " + game("SNDDIR") + ": " + runtime_text("ENOENT") + "\n", 1);
    // The directory file is read before the output directory is made, so this failure leaves
    // nothing behind.
    EXPECT_FALSE(exists("out"));
}

// One spelling of a version 3 game's file names. The tests append the VOL number to vol, so
// "KQ4VOL." becomes "KQ4VOL.0".
struct v3_naming {
    const char* dir;
    const char* vol; // the VOL files' names without their numbers
};

// Both namings of a version 3 game's files, in any case, and the resources of every kind.
// A game's files in lower or mixed case are named in its problems as they are on disk.
TEST_F(Game, ProblemsNameTheFilesAsTheyAreOnDisk) {
    const bytes good = packed(0, WORKED);
    // Offset 0x100 is past the 30 bytes of vol.0, and offset 25 is the header behind the good
    // resource, which names VOL 2. That file's name appears in the message as vol.2, in the case
    // of the files on disk.
    write("game/snddir", cat({entry(0, 0x100), entry(0, 0), entry(0, 25)}));
    write("game/vol.0", cat({good, {0x12, 0x34, 0x02, 0x00, 0x00}}));
    expect_run(run({"-g", "game", "out"}), BANNER + converting(1, "vol.0") + "Done!\n\n",
               "Skipping sound 0: offset 0x00100 is past the end of vol.0 (30 bytes)\n"
               "Skipping sound 2: the resource header at offset 0x00019 of vol.0 names vol.2\n",
               1);
    fs::create_directory(path("v3"));
    // The directory file and the VOL file differ in the case of their common prefix and must still
    // be found to belong together.
    write("v3/kq4dir", v3_dir(cat({entry(0, 0x100), entry(0, 0)})));
    write("v3/Kq4Vol.0", stored_v3(0x00, WORKED));
    expect_run(run({"-g", "v3", "o3"}),
               BANNER + "Converting sound 1 of v3" + sep() + "Kq4Vol.0 -> o3" + sep() +
                   "sound.1\nDone!\n\n",
               "Skipping sound 0: offset 0x00100 is past the end of Kq4Vol.0 (" +
                   std::to_string(stored_v3(0x00, WORKED).size()) + " bytes)\n",
               1);
}

TEST_F(Game, ConvertsAVersionThreeGameAsBatchModeConvertsItsFiles) {
    const bytes r0 = fixture::varied_tune(600);
    const bytes r2 = WORKED;
    const bytes r3 = resource(0x30);
    const bytes r4 = fixture::varied_tune(5);
    fs::create_directory(path("files"));
    write("files/sound.0", r0);
    write("files/sound.2", r2);
    write("files/sound.3", r3);
    write("files/sound.4", r4);
    // One batch run serves as the reference for all three namings, as the resources are the same
    // in each.
    ASSERT_EQ(run({"-b", "files", "batch"}).status, 0);

    // The second naming has a prefix on the directory file but none on the VOL files; the third
    // mixes the case differently in each name.
    const v3_naming namings[] = {{"KQ4DIR", "KQ4VOL."}, {"XDIR", "VOL."}, {"kq4Dir", "Kq4vOl."}};
    // The games' directories differ in more than case, which Windows ignores.
    int game_number = 0;
    for (const auto& n : namings) {
        SCOPED_TRACE(n.dir);
        // Gives g1KQ4DIR, g2XDIR and g3kq4Dir. Without the number, the first and third would be
        // one directory where case is ignored.
        const std::string g = "g" + std::to_string(++game_number) + n.dir;
        const std::string vol = n.vol;
        fs::create_directory(path(g));
        // VOL 0 holds one compressed and one uncompressed resource, so both forms are read from
        // the same file.
        const bytes vol0 = cat({packed_v3(0x00, r0), stored_v3(0x00, r3)});
        const auto second = static_cast<unsigned>(packed_v3(0x00, r0).size());
        write(g + "/" + vol + "0", vol0);
        write(g + "/" + vol + "5", cat({bytes(9, 0xAA), packed_v3(0x05, r2), packed_v3(0x05, r4)}));
        // Sound 4 lies behind 9 filler bytes and the compressed form of sound 2, so its offset is
        // 9 plus the size of that form, not of the resource itself.
        const auto fourth = static_cast<unsigned>(9 + packed_v3(0x05, r2).size());
        write(g + "/" + n.dir,
              v3_dir(cat({entry(0, 0), ABSENT, entry(5, 9), entry(0, second), entry(5, fourth)})));

        const std::string o = "o" + std::to_string(game_number);
        // The fixture's converting() is tied to the directories "game" and "out", so the lines for
        // these numbered directories are put together here.
        const auto line = [&](unsigned k, const std::string& file) {
            return "Converting sound " + std::to_string(k) + " of " + g + sep() + file + " -> " +
                   o + sep() + "sound." + std::to_string(k) + "\n";
        };
        expect_run(run({"-g", g, o}),
                   BANNER + line(0, vol + "0") + line(2, vol + "5") + line(3, vol + "0") +
                       line(4, vol + "5") + "Done!\n\n",
                   "", 0);
        EXPECT_FALSE(exists(o + "/sound.1"));
        for (const auto* name : {"sound.0", "sound.2", "sound.3", "sound.4"}) {
            EXPECT_EQ(read(o + "/" + name), read(std::string("batch/") + name)) << name;
        }
        EXPECT_EQ(read(o + "/sound.2"), WORKED_V2);
    }
}

TEST_F(Game, BadVersionThreeEntriesAreReportedAndSkipped) {
    const bytes good = packed_v3(0x00, WORKED);
    // Data that ends too early: it yields A and B and then code 257, which stops it after 2 bytes
    // where the header promises 9.
    const bytes cut = test::pack_codes(std::vector<std::uint16_t>{256, 'A', 'B', 257});
    // Code 300 comes right after the first literal, when no table entry with that number can have
    // been made.
    const bytes unmade = test::pack_codes(std::vector<std::uint16_t>{256, 'A', 300});
    // Each part becomes the sound of its index, so the messages expected below follow this order.
    // The last part claims 32 stored bytes and has one; it must stay last, or the parts after it
    // would supply the missing bytes.
    const bytes parts[] = {
        good,
        {0x12, 0x34, 0x80, 0x02, 0x00, 0x01, 0x00, 0x00},                // picture
        {0x12, 0x34, 0x01, 0x01, 0x00, 0x01, 0x00, 0x00},                // VOL 1
        cat({{0x12, 0x34, 0x00}, le16(9), le16(cut.size()), cut}),       // 257 at 2 bytes
        cat({{0x12, 0x34, 0x00}, le16(9), le16(unmade.size()), unmade}), // code 300
        {0x12, 0x34, 0x00, 0x09, 0x00, 0x20, 0x00, 0x00},                // past the end
    };
    bytes vol;
    bytes table;
    for (const bytes& p : parts) {
        // The entry is made before the part is appended, while the size of vol is still the offset
        // at which the part will start.
        table = cat({table, entry(0, static_cast<unsigned>(vol.size()))});
        vol = cat({vol, p});
    }
    write("game/KQ4VOL.0", vol);
    // Two more faults need no part of their own: sound 6 points past the end of the file, and
    // sound 7 points to a VOL file that does not exist.
    write("game/KQ4DIR", v3_dir(cat({table, entry(0, 0x1000), entry(2, 0)})));
    // Finds the offset of part k by adding the sizes of the parts before it, and writes it as the
    // program does, with at least five upper-case hex digits.
    const auto at = [&](std::size_t k) {
        std::size_t offset = 0;
        for (std::size_t i = 0; i < k; ++i) {
            offset += parts[i].size();
        }
        char text[16];
        std::snprintf(text, sizeof text, "0x%05zX", offset);
        return std::string(" at offset ") + text + " of KQ4VOL.0";
    };
    const auto skipping = [](unsigned n, const std::string& why) {
        return "Skipping sound " + std::to_string(n) + ": " + why + "\n";
    };
    expect_run(run({"-g", "game", "out"}), BANNER + converting(0, "KQ4VOL.0") + "Done!\n\n",
               skipping(1, "the resource" + at(1) + " is stored with picture compression") +
                   skipping(2, "the resource header" + at(2) + " names VOL number 1") +
                   skipping(3, "the LZW data" + at(3) + " stops (code 257) after 2 of 9 bytes") +
                   skipping(4, "the LZW data" + at(4) + " uses code 300 before its entry is made") +
                   skipping(5, "the 32 stored bytes" + at(5) + " run past the end of the file") +
                   skipping(6, "offset 0x01000 is past the end of KQ4VOL.0 (" +
                                   std::to_string(vol.size()) + " bytes)") +
                   skipping(7, "Error opening " + game("KQ4VOL.2") + ": " + runtime_text("ENOENT")),
               1);
    EXPECT_EQ(read("out/sound.0"), WORKED_V2);
}

TEST_F(Game, VersionThreeDirectoryCutShortEndsTheRun) {
    // Three bytes of the 8-byte header, so not even the offset of the sound table can be read.
    write("game/KQ4DIR", {0x08, 0x00, 0x08});
    write("game/KQ4VOL.0", packed_v3(0x00, WORKED));
    expect_run(run({"-g", "game", "out"}), BANNER,
               "Error reading " + game("KQ4DIR") +
                   ": the directory header is cut short: 3 of 8 bytes\n",
               1);
    EXPECT_FALSE(exists("out"));
}

// Any one VOL file beside a directory file makes a version 3 game, not only VOL.0: the
// sounds in the VOL files that are not there are skipped.
TEST_F(Game, VersionThreeGameWithoutItsFirstVolFileConvertsTheSoundsItHas) {
    for (const char* vol : {"GRVOL.", "VOL."}) {
        SCOPED_TRACE(vol);
        // Clears the files of the pass before. Otherwise GRVOL.1 would still lie beside VOL.1 in
        // the second pass, and the naming under test would not stand alone.
        fs::remove_all(path("game"));
        fs::create_directory(path("game"));
        write("game/" + std::string(vol) + "1", packed_v3(0x01, WORKED));
        write("game/GRDIR", v3_dir(cat({entry(0, 0), entry(1, 0)})));
        expect_run(run({"-g", "game", "out"}),
                   BANNER + converting(1, std::string(vol) + "1") + "Done!\n\n",
                   "Skipping sound 0: Error opening " + game(std::string(vol) + "0") + ": " +
                       runtime_text("ENOENT") + "\n",
                   1);
        EXPECT_EQ(read("out/sound.1"), WORKED_V2);
    }
}

// A sound table that the directory file does not hold ends the run before anything is made.
TEST_F(Game, VersionThreeSoundTableOutsideItsFileEndsTheRun) {
    // In the first case the file is 8 + 3 = 11 bytes long and the sound offset is 40. In the
    // second, 5 bytes follow the header, which is one whole entry and 2 bytes of the next. Unlike
    // a spare byte at the end of SNDDIR, such a remainder is an error here.
    const struct {
        bytes dir;
        std::string problem;
    } cases[] = {
        {cat({le16(8), le16(8), le16(8), le16(40), entry(0, 0)}),
         "the sound table at offset 40 is past the end of the file (11 bytes)"},
        {cat({le16(8), le16(8), le16(8), le16(8), entry(0, 0), {0x00, 0x00}}),
         "the sound table at offset 8 is cut short inside entry 1: 2 of 3 bytes"},
    };
    write("game/KQ4VOL.0", packed_v3(0x00, WORKED));
    for (const auto& c : cases) {
        write("game/KQ4DIR", c.dir);
        expect_run(run({"-g", "game", "out"}), BANNER,
                   "Error reading " + game("KQ4DIR") + ": " + c.problem + "\n", 1);
        EXPECT_FALSE(exists("out"));
    }
}

// A game directory that cannot be listed is reported as such, not as a missing SNDDIR.
TEST_F(Game, GameDirectoryThatCannotBeListedEndsTheRun) {
    expect_run(run({"-g", "nothing", "out"}), BANNER,
               "Error reading game directory nothing: " + runtime_text("ENOENT") + "\n", 1);
    write("afile", WORKED);
    const run_result r = run({"-g", "afile", "out"});
    const std::string prefix = "Error reading game directory afile: ";
    // For the Windows program only the start of the message and the status are checked, not the
    // system's reason.
    if (windows_target()) {
        EXPECT_EQ(r.err.substr(0, prefix.size()), prefix);
        EXPECT_EQ(r.status, 1);
    } else {
        expect_run(r, BANNER, prefix + "Not a directory\n", 1);
    }
    EXPECT_FALSE(exists("out"));
}

// Only regular files are opened: a FIFO would wait for a writer for ever.
TEST_F(Game, DirectoryFileThatIsNoRegularFileEndsTheRun) {
    // A directory with the name of a directory file must be reported under that name, not passed
    // over as if the game had none.
    fs::create_directory(path("game/KQ4DIR"));
    write("game/KQ4VOL.0", packed_v3(0x00, WORKED));
    expect_run(run({"-g", "game", "out"}), BANNER,
               "Error opening " + game("KQ4DIR") + ": not a regular file\n", 1);
    if (windows_target()) {
        return; // no FIFO there
    }
    fs::create_directory(path("v2"));
    ASSERT_EQ(mkfifo(path("v2/SNDDIR").c_str(), 0600), 0);
    write("v2/VOL.0", packed(0, WORKED));
    expect_run(run({"-g", "v2", "out"}), BANNER,
               "Error opening v2" + sep() + "SNDDIR: not a regular file\n", 1);
    EXPECT_FALSE(exists("out"));
}

TEST_F(Game, VolFileThatIsNoRegularFileIsSkipped) {
    write("game/VOL.0", packed(0, WORKED));
    fs::create_directory(path("game/VOL.1"));
    // Without FIFOs on Windows, VOL.2 is not made at all, and sound 2 is then expected to fail
    // because the file does not exist.
    const bool fifo = !windows_target();
    if (fifo) {
        ASSERT_EQ(mkfifo(path("game/VOL.2").c_str(), 0600), 0);
    }
    // Sounds 0 and 3 both point to the unusable VOL.1, with a good sound between them: the problem
    // is reported for each sound, and the conversions go on.
    write("game/SNDDIR", cat({entry(1, 0), entry(0, 0), entry(2, 0), entry(1, 5)}));
    const std::string fifo_line = "Skipping sound 2: Error opening " +
                                  (fifo ? game("VOL.2") + ": not a regular file"
                                        : game("VOL.2") + ": " + runtime_text("ENOENT")) +
                                  "\n";
    expect_run(run({"-g", "game", "out"}), BANNER + converting(1, "VOL.0") + "Done!\n\n",
               "Skipping sound 0: Error opening " + game("VOL.1") + ": not a regular file\n" +
                   fifo_line + "Skipping sound 3: Error opening " + game("VOL.1") +
                   ": not a regular file\n",
               1);
    EXPECT_EQ(read("out/sound.1"), WORKED_V2);
}

// An output that is a file of the game, whichever sound reads it, is refused before it is
// opened, and the file keeps its bytes.
TEST_F(Game, OutputLinkedToAnyFileOfTheGameIsRefused) {
    const bytes vol0 = packed(0, WORKED);
    const bytes vol1 = packed(1, WORKED);
    const bytes dir = cat({entry(0, 0), entry(1, 0)});
    write("game/VOL.0", vol0);
    write("game/VOL.1", vol1);
    write("game/SNDDIR", dir);
    const std::string refused = "Error opening output file: input and output are the same file\n";
    fs::create_directory(path("out"));
    // sound.0 is read from VOL.0; its output is the VOL file of sound 1, read later.
    fs::create_symlink("../game/VOL.1", path("out/sound.0"));
    // The refusal comes before the "Converting" line and ends the run, unlike a bad entry: sound 1
    // is not tried and no "Done!" is printed.
    expect_run(run({"-g", "game", "out"}), BANNER, refused, 1);
    fs::remove(path("out/sound.0"));
    // A hard link has no target path to compare, so only the identity of the file shows that this
    // output is SNDDIR. It is refused although the directory file has already been read.
    fs::create_hard_link(path("game/SNDDIR"), path("out/sound.1"));
    expect_run(run({"-g", "game", "out"}), BANNER + converting(0, "VOL.0"), refused, 1);
    EXPECT_EQ(read("game/VOL.0"), vol0);
    EXPECT_EQ(read("game/VOL.1"), vol1);
    EXPECT_EQ(read("game/SNDDIR"), dir);
}

// The options that read the whole resource give in game mode what they give on its file.
TEST_F(Game, EveryOptionGivesWhatBatchModeGivesOnTheResourceFiles) {
    const bytes r1 = fixture::varied_tune(40);
    fs::create_directory(path("files"));
    write("files/sound.1", r1);
    write("game/KQ4VOL.0", packed_v3(0x00, r1));
    // The absent entry 0 makes the resource sound 1, so that the output names match those that
    // batch mode gives to files/sound.1.
    write("game/KQ4DIR", v3_dir(cat({ABSENT, entry(0, 0)})));
    const std::vector<std::string> extras = {"-m", "-t", "-i", "-w", "-v3", "-k"};
    std::vector<std::string> batch_args = extras;
    batch_args.insert(batch_args.end(), {"-b", "files", "batch"});
    const run_result batch = run(batch_args);
    ASSERT_EQ(batch.status, 0) << batch.err;
    // The batch's lines after its "Converting" line, with the game's output directory, as
    // expect_run takes them: lines ending in LF alone.
    std::string printed = batch.out;
    std::erase(printed, '\r');
    // The search starts behind the banner, so the newline found is the one that ends the
    // "Converting" line. What follows is what the options print.
    std::string rest = printed.substr(printed.find('\n', BANNER.size()) + 1);
    // Renames the output directory throughout the text. The loop ends because "out" does not
    // contain "batch"; the 5 is the length of the word replaced.
    for (std::size_t at; (at = rest.find("batch")) != std::string::npos;) {
        rest.replace(at, 5, "out");
    }
    std::vector<std::string> game_args = extras;
    game_args.insert(game_args.end(), {"-g", "game", "out"});
    // Only the "Converting" line may differ between the two modes; everything after it must match
    // the batch's text.
    expect_run(run(game_args), BANNER + converting(1, "KQ4VOL.0") + rest, "", 0);
    for (const auto* name : {"sound.1", "sound.1.coco.wav", "sound.1.agi.wav"}) {
        EXPECT_EQ(read(std::string("out/") + name), read(std::string("batch/") + name)) << name;
    }
}

TEST_F(Game, ArgumentErrors) {
    // Usage problems are expected on standard output with status 0, unlike failed runs, which
    // write to standard error and end with status 1.
    const std::string not_enough = BANNER + "Not enough parameters\n\n" + USAGE;
    const std::string exclusive = BANNER + "Options -b and -g exclude each other\n\n" + USAGE;
    expect_run(run({"-g"}), not_enough, "", 0);
    expect_run(run({"-g", "game"}), not_enough, "", 0);
    expect_run(run({"-b", "-g", "game", "out"}), exclusive, "", 0);
    // The two options exclude each other in either order and case, and also with another option
    // between them.
    expect_run(run({"-G", "-v3", "-B", "game", "out"}), exclusive, "", 0);
    expect_run(run({"-g", "game", ""}), BANNER + "Empty output directory\n\n" + USAGE, "", 0);
    EXPECT_FALSE(exists("out"));
}

} // namespace
} // namespace voxpak::e2e
