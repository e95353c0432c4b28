// The tests' reader of Coco games finds what would stop the interpreter's loader.
#include "support/coco_loader.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace voxpak::test {
namespace {

namespace fs = std::filesystem;

// Replaces whatever the file held, which lets a case spoil a file by writing it again. The stream
// is a temporary, so the file is closed before the next statement reads or removes it. The folder
// must exist already.
void put(const fs::path& file, const bytes& b) {
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// XOR with the repeating key undoes itself, so this one function both encrypts and decrypts.
bytes avis(bytes b) {
    const std::string key = "Avis Durgan";
    for (std::size_t i = 0; i < b.size(); ++i) {
        b[i] ^= static_cast<std::uint8_t>(key[i % key.size()]);
    }
    return b;
}

// One item: the names offset 3 leaves room for three bytes of items, and the item's own offset 3,
// counted from byte 3, leads to the 'a' at byte 6.
const bytes PLAIN_OBJECT = {0x03, 0x00, 0x00, 0x03, 0x00, 0x00, 'a', 0x00};

// Logic 0 in vol.1 and sound 1 in VOL 0, on one disk, for the v2.023 interpreter.
void good_game(const fs::path& dir) {
    fs::create_directories(dir);
    put(dir / "logDir", {0x10, 0x00, 0x00});
    put(dir / "picDir", {});
    put(dir / "viewDir", {});
    // Entry 0 is absent, so that the sound is number 1 and a reader that skipped absent entries
    // would number it wrongly.
    put(dir / "sndDir", {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00});
    put(dir / "vol.0", {0x12, 0x34, 0x00, 0x03, 0x00, 0xFF, 0x00, 0x00});
    put(dir / "vol.1", {0x12, 0x34, 0x01, 0x01, 0x00, 0xAA});
    put(dir / "words.tok", {0x01});
    put(dir / "object", avis(PLAIN_OBJECT));
    put(dir / "toc", {0x01, 0x00, 0x02, 0x01, 0x01, 0x00, 0x81});
}

TEST(CocoLoader, FindsWhatStopsTheLoader) {
    const fs::path dir = fs::path(::testing::TempDir()) / "coco_loader_game";
    const struct {
        const char* name;
        // Run on a fresh good_game to change one thing; the first case changes nothing and must
        // load without a problem.
        std::function<void()> spoil;
        std::vector<std::string> problems;
    } cases[] = {
        {"whole", [] {}, {}},
        {"no toc", [&] { fs::remove(dir / "toc"); }, {"Can't find toc."}},
        {"VOL 1 not listed",
         [&] {
             // Ends in 0x80 where the good toc ends in 0x00, 0x81, which drops VOL 1, the one
             // logic 0 is in.
             put(dir / "toc", {0x01, 0x00, 0x02, 0x01, 0x01, 0x80});
         },
         {"logic 0 (vol.1 on disk 1): the toc's entry does not list its VOL"}},
        {"no vol.0",
         [&] { fs::remove(dir / "vol.0"); },
         {"the toc lists vol.0 on disk 1, which does not have it",
          "sound 1 (vol.0 on disk 1): no such file"}},
        {"wrong VOL in the header",
         [&] {
             // The header names VOL 2 while the directory entry says VOL 1.
             put(dir / "vol.1", {0x12, 0x34, 0x02, 0x01, 0x00, 0xAA});
         },
         {"logic 0 (vol.1 on disk 1): That is the wrong disk."}},
        {"plain object",
         [&] { put(dir / "object", PLAIN_OBJECT); },
         {"object is no object file once decrypted"}},
        {"VOL 15 absent for v2.023",
         [&] {
             // VOL 15 counts as no entry here, so the loader looks for no vol.15 and reports
             // nothing.
             put(dir / "logDir", {0xF0, 0x00, 0x00});
         },
         {}},
    };
    for (const auto& c : cases) {
        // The folder has a fixed name, so files of an earlier run could still be in it.
        fs::remove_all(dir);
        good_game(dir);
        c.spoil();
        const coco_load load = load_coco_game({dir}, game::coco_header::v2_023);
        EXPECT_EQ(load.problems, c.problems) << c.name;
    }
    // Puts back the logDir that the last case spoiled.
    good_game(dir);
    const coco_load load = load_coco_game({dir}, game::coco_header::v2_023);
    ASSERT_EQ(load.tables[0].size(), 1U);
    EXPECT_EQ(load.tables[0][0], (loaded_resource{1, 1, false, 1, {0xAA}}));
    // An absent entry keeps its place in the table as nullopt, so that an index is still the
    // resource's number.
    EXPECT_EQ(load.tables[3][0], std::nullopt);
    EXPECT_EQ(load.object, PLAIN_OBJECT);
    fs::remove_all(dir);
}

} // namespace
} // namespace voxpak::test
