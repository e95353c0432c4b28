/*
 * Checks which files of a directory packed_game takes as its input. Each case fills a directory of
 * its own, opens it and compares input_files() with full paths, so the order counts as well as the
 * names. In the first case SNDDIR is chosen although KQ4DIR is there too, so KQ4VOL.0 stays out,
 * as do VOL.16 and VOL.01.
 */
#include "game/packed_game.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace voxpak::game {
namespace {

namespace fs = std::filesystem;

struct files_case {
    const char* name;
    std::vector<std::string> files;    // each holds an empty table of every version
    std::vector<std::string> expected; // the input files, the directory file first
};

class PackedGame : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp() writes the unique name over the six X's in place, so the template has to be a
        // string it may modify.
        std::string templ = (fs::temp_directory_path() / "voxpak-game-XXXXXX").string();
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        root_ = templ;
    }
    void TearDown() override {
        // With an error_code, remove_all() reports a failure there instead of throwing, so a
        // failed cleanup does not fail the test.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    fs::path root_;
};

TEST_F(PackedGame, InputFilesAreTheDirectoryFileAndEveryVolFileOfItsNaming) {
    const files_case cases[] = {
        {"version 2",
         {"SNDDIR", "VOL.0", "vol.0", "vol.1", "VOL.15", "VOL.16", "VOL.01", "LOGDIR", "KQ4VOL.0",
          "KQ4DIR"},
         {"SNDDIR", "VOL.0", "vol.0", "vol.1", "VOL.15"}},
        {"version 3",
         {"KQ4DIR", "KQ4VOL.0", "kq4vol.3", "VOL.1", "LOGDIR"},
         {"KQ4DIR", "KQ4VOL.0", "kq4vol.3"}},
        {"version 3 in mixed case", {"kq4Dir", "Kq4vOl.0"}, {"kq4Dir", "Kq4vOl.0"}},
        {"unprefixed VOL files", {"XDIR", "VOL.0", "VOL.2", "YVOL.1"}, {"XDIR", "VOL.0", "VOL.2"}},
        {"version 3 without VOL.0", {"GRDIR", "GRVOL.1", "VOL.0"}, {"GRDIR", "GRVOL.1"}},
        {"unprefixed without VOL.0", {"XDIR", "vol.15"}, {"XDIR", "vol.15"}},
        {"VOL.16 is no VOL file", {"XDIR", "VOL.16", "XVOL.16"}, {}},
        {"a directory file with its own VOL files first",
         {"ADIR", "BDIR", "BVOL.0", "VOL.0"},
         {"BDIR", "BVOL.0"}},
        {"no version 2 directory file is a version 3 one",
         {"LOGDIR", "PICDIR", "VIEWDIR", "DIR", "VOL.0"},
         {}},
    };
    for (const auto& c : cases) {
        // The case's index names its directory; the subtraction works only because c is a
        // reference into cases, not a copy.
        const fs::path dir = root_ / std::to_string(&c - cases);
        fs::create_directory(dir);
        // VOL.0 and vol.0 must be two files here, which takes a case-sensitive file system.
        for (const std::string& f : c.files) {
            // Read as a version 3 directory, four tables, all empty at the end of the file.
            std::ofstream(dir / f, std::ios::binary) << std::string("\x08\0\x08\0\x08\0\x08\0", 8);
        }
        packed_game game;
        const outcome error = game.open(dir.string());
        // An empty expected list marks a directory that open() must refuse, and input_files() must
        // then be empty too.
        EXPECT_EQ(error.has_value(), c.expected.empty()) << c.name;
        std::vector<std::string> expected;
        for (const std::string& f : c.expected) {
            expected.push_back((dir / f).string());
        }
        EXPECT_EQ(game.input_files(), expected) << c.name;
    }
}

} // namespace
} // namespace voxpak::game
