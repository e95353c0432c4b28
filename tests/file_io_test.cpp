#include "files/file_io.hpp"
#include "files/native.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace voxpak {
namespace {

namespace fs = std::filesystem;
using bytes = std::vector<std::uint8_t>;

class OutputFile : public testing::Test {
  protected:
    void SetUp() override {
        std::string templ = (fs::temp_directory_path() / "voxpak-output-XXXXXX").string();
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        dir_ = templ;
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string at(const std::string& name) const { return (dir_ / name).string(); }

    fs::path dir_;
    file_guard guard_;
};

// Whatever leaves the scope of an output that was not closed, such as running out of memory,
// removes what was written of it.
TEST_F(OutputFile, LeavingItsScopeUnclosedRemovesIt) {
    const bytes notes = {1, 2, 3};
    try {
        output_file out;
        ASSERT_FALSE(out.open(at("out"), guard_));
        ASSERT_FALSE(out.write(notes));
        throw std::bad_alloc();
    } catch (const std::bad_alloc&) {
    }
    EXPECT_FALSE(fs::exists(at("out")));
    {
        output_file out;
        ASSERT_FALSE(out.open(at("kept"), guard_));
        ASSERT_FALSE(out.write(notes));
        ASSERT_FALSE(out.close());
    }
    EXPECT_EQ(fs::file_size(at("kept")), notes.size());
}

// A name that was pointed at another file since the output was opened is not the output's
// to remove.
TEST_F(OutputFile, CleanupLeavesAFileThatReplacedTheOutput) {
    output_file out;
    ASSERT_FALSE(out.open(at("out"), guard_));
    std::ofstream(at("other")) << "other";
    fs::rename(at("other"), at("out"));
    out.discard();
    ASSERT_TRUE(fs::exists(at("out")));
    EXPECT_EQ(fs::file_size(at("out")), 5U);
}

// In a directory that the run made, an output looks at its name only when naming the file
// finds it taken: a file made there meanwhile is replaced whole and keeps its permission
// bits, while a file that the run wrote is refused and stays as it was.
TEST_F(OutputFile, NameTakenInADirectoryOfTheRunsIsCheckedWhenNamed) {
    const int unnamed = create_unnamed_file(HERE, dir_.string());
    if (unnamed == -1) {
        GTEST_SKIP() << "no file without a name can be made here";
    }
    close_file(unnamed);
    const bytes notes = {1, 2, 3};
    guard_.add_new_directory(dir_.string());
    {
        output_file out;
        ASSERT_FALSE(out.open(at("new"), guard_));
        ASSERT_FALSE(out.write(notes));
        ASSERT_FALSE(out.close());
    }
    EXPECT_EQ(fs::file_size(at("new")), notes.size());
    {
        output_file out;
        ASSERT_FALSE(out.open(at("made"), guard_));
        std::ofstream(at("made")) << "meanwhile";
        fs::permissions(at("made"), fs::perms::owner_read | fs::perms::owner_write);
        ASSERT_FALSE(out.write(notes));
        ASSERT_FALSE(out.close());
    }
    EXPECT_EQ(fs::file_size(at("made")), notes.size());
    EXPECT_EQ(fs::status(at("made")).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    {
        output_file out;
        ASSERT_FALSE(out.open(at("again"), guard_));
        fs::rename(at("new"), at("again"));
        ASSERT_FALSE(out.write(bytes{9}));
        const outcome refused = out.close();
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->reason, "it is a file that this run has already written");
    }
    EXPECT_EQ(fs::file_size(at("again")), notes.size());
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
}

// A temporary file goes into the directory of its output, the current one for a bare name.
TEST(DirectoryOf, GivesWhereANameGoes) {
    const std::pair<std::string, std::string> cases[] = {
        {"sound.1", ""}, {"out/sound.1", "out"}, {"/sound.1", "/"}, {"a/b/c", "a/b"}};
    for (const auto& [path, dir] : cases) {
        EXPECT_EQ(directory_of(path), dir) << path;
        EXPECT_EQ(in_directory(dir, "c"), dir.empty()  ? "c"
                                          : dir == "/" ? "/c"
                                                       : dir + "/c")
            << path;
    }
}

// A path is in a directory that the run made exactly when that directory is where the path's
// name goes, however its separators fall.
TEST(NewDirectory, HoldsTheNamesRightInsideIt) {
    file_guard guard;
    const std::string dirs[] = {"out", "out/", "a/out", "/"};
    for (const std::string& dir : dirs) {
        guard.add_new_directory(dir);
    }
    const std::string paths[] = {"out/sound.1", "out//sound.1", "out/sub/sound.1",
                                 "outer/x",     "out",          "a/out/x",
                                 "b/out/x",     "//x",          "/x",
                                 "sound.1",     "out/",         "a/out//x"};
    for (const std::string& path : paths) {
        const bool expected =
            std::find(std::begin(dirs), std::end(dirs), directory_of(path)) != std::end(dirs);
        EXPECT_EQ(guard.in_new_directory(path), expected) << path;
    }
}

// A confirmed set knows each file by the path it was added with, whose directory it keeps once:
// paths in one directory, in many more directories than it keeps, bare names and paths at the
// root all lead back to their files; one that no longer leads there is no longer in the set.
TEST_F(OutputFile, ConfirmedSetKnowsFilesByTheirPaths) {
    file_set set{file_set::confirmed{}};
    std::vector<std::string> paths;
    for (int d = 0; d < 80; ++d) {
        const std::string dir = at("d" + std::to_string(d));
        fs::create_directory(dir);
        for (int f = 0; f < 3; ++f) {
            paths.push_back(dir + "/f" + std::to_string(f));
        }
    }
    paths.push_back(at("d1//f9"));
    for (const std::string& path : paths) {
        std::ofstream(path) << path;
        set.add(*key_of(path), path);
    }
    for (const std::string& path : paths) {
        EXPECT_TRUE(set.contains(*key_of(path), path)) << path;
    }
    const std::string moved = paths[100];
    const file_key key = *key_of(moved);
    fs::rename(moved, moved + ".aside");
    EXPECT_FALSE(set.contains(key, moved + ".aside"));
}

} // namespace
} // namespace voxpak
