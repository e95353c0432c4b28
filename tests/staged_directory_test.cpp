#include "files/native.hpp"
#include "files/signal_cleanup.hpp"
#include "files/staged_directory.hpp"
#include "game/coco_game.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace voxpak {
namespace {

namespace fs = std::filesystem;

struct scratch_dir {
    fs::path path =
        fs::path(::testing::TempDir()) / ("voxpak-staged-" + std::to_string(::getpid()));
    scratch_dir() {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~scratch_dir() { fs::remove_all(path); }
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;
};

void put(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// Every entry below `dir` with its text ("" for a directory).
std::map<std::string, std::string> tree_of(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        std::ifstream in(e.path(), std::ios::binary);
        files[fs::relative(e.path(), dir).string()] =
            e.is_regular_file() ? std::string(std::istreambuf_iterator<char>(in), {}) : "";
    }
    return files;
}

bool own(std::string_view name) {
    return name == "game" || name == "old";
}

// Both ways of putting the new directory in place give the same: the new entries, the
// earlier's entries that are not the run's carried over, the earlier's own ones gone, and
// nothing left beside it.
TEST(Staged, ReplacesTheEarlierDirectoryKeepingWhatIsNotItsOwn) {
    for (const swap_way way : {swap_way::exchange, swap_way::aside}) {
        SCOPED_TRACE(way == swap_way::exchange ? "exchange" : "aside");
        const scratch_dir dir;
        const fs::path out = dir.path / "out";
        put(out / "game", "earlier");
        put(out / "old", "earlier");
        put(out / "mine" / "deep" / "x", "user");
        put(out / "notes", "user");
        staged_directory staged;
        ASSERT_EQ(staged.open(out.string()), std::nullopt);
        ASSERT_EQ(fs::path(staged.path()).parent_path(), dir.path);
        put(fs::path(staged.path()) / "game", "new");
        put(fs::path(staged.path()) / "sub" / "y", "new");
        EXPECT_EQ(tree_of(out).at("game"), "earlier"); // untouched until the commit
        ASSERT_EQ(staged.commit(own, way), std::nullopt);
        EXPECT_EQ(tree_of(out), (std::map<std::string, std::string>{{"game", "new"},
                                                                    {"sub", ""},
                                                                    {"sub/y", "new"},
                                                                    {"mine", ""},
                                                                    {"mine/deep", ""},
                                                                    {"mine/deep/x", "user"},
                                                                    {"notes", "user"}}));
        EXPECT_EQ(tree_of(dir.path).size(), tree_of(out).size() + 1);
    }
}

// A directory not there yet is made by the commit; one never committed is removed with all it
// holds, and the earlier directory keeps every byte.
TEST(Staged, NewOutputIsMadeAndAnUncommittedOneLeavesNothing) {
    const scratch_dir dir;
    {
        staged_directory staged;
        ASSERT_EQ(staged.open((dir.path / "new" / "").string()), std::nullopt);
        put(fs::path(staged.path()) / "a", "1");
        ASSERT_EQ(staged.commit(own), std::nullopt);
    }
    EXPECT_EQ(tree_of(dir.path), (std::map<std::string, std::string>{{"new", ""}, {"new/a", "1"}}));
    {
        staged_directory staged;
        ASSERT_EQ(staged.open((dir.path / "new").string()), std::nullopt);
        put(fs::path(staged.path()) / "deep" / "er" / "b", "2");
        fs::create_directory_symlink(dir.path / "new", fs::path(staged.path()) / "link");
    }
    EXPECT_EQ(tree_of(dir.path), (std::map<std::string, std::string>{{"new", ""}, {"new/a", "1"}}));
}

TEST(Staged, OutputThatIsNoDirectoryIsRefused) {
    const scratch_dir dir;
    put(dir.path / "file", "x");
    staged_directory staged;
    const outcome refused = staged.open((dir.path / "file").string());
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->message, OPEN_OUTPUT_FAILED);
    EXPECT_EQ(refused->reason, error_text(ENOTDIR));
    const outcome no_parent = staged.open((dir.path / "none" / "out").string());
    ASSERT_TRUE(no_parent.has_value());
    EXPECT_EQ(no_parent->reason, error_text(ENOENT));
    EXPECT_EQ(tree_of(dir.path).size(), 1U);
}

TEST(Staged, TreeRemovalTakesLinksNotWhatTheyLeadTo) {
    const scratch_dir dir;
    put(dir.path / "kept" / "k", "keep");
    for (int i = 0; i < 300; ++i) { // more entries than one read of the directory gives
        put(dir.path / "tree" / ("file" + std::to_string(i)), "x");
    }
    put(dir.path / "tree" / "a" / "b" / "c", "x");
    fs::create_directory_symlink(dir.path / "kept", dir.path / "tree" / "a" / "link");
    EXPECT_TRUE(remove_tree((dir.path / "tree").string()));
    EXPECT_EQ(tree_of(dir.path),
              (std::map<std::string, std::string>{{"kept", ""}, {"kept/k", "keep"}}));
}

// A signal while a tree is held removes it with all it holds and ends the process by that
// signal; one that comes while signals are deferred waits until the deferral ends.
TEST(Staged, SignalRemovesTheHeldTreeOnceDeferralEnds) {
    const scratch_dir dir;
    const fs::path tree = dir.path / "tree";
    const fs::path marker = dir.path / "deferred";
    put(tree / "a" / "b", "x");
    put(tree / "c", "x");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        install_signal_cleanup();
        hold_tree(tree.string());
        {
            const deferred_signals deferred;
            raise(SIGTERM);
            // Still here, the tree whole: the signal waits.
            if (fs::exists(tree / "a" / "b")) {
                put(marker, "1");
            }
        }
        _exit(0); // not reached: the signal ends the process as the deferral ends
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_TRUE(fs::exists(marker));
    EXPECT_FALSE(fs::exists(tree));
}

// A signal that was blocked before the deferral stays blocked after it; the others are let
// through again.
TEST(Staged, DeferralKeepsWhatWasBlockedBefore) {
    sigset_t hup;
    sigemptyset(&hup);
    sigaddset(&hup, SIGHUP);
    sigset_t before;
    ASSERT_EQ(sigprocmask(SIG_BLOCK, &hup, &before), 0);
    { const deferred_signals deferred; }
    sigset_t after;
    ASSERT_EQ(sigprocmask(SIG_SETMASK, &before, &after), 0);
    EXPECT_EQ(sigismember(&after, SIGHUP), 1);
    EXPECT_EQ(sigismember(&after, SIGTERM), sigismember(&before, SIGTERM));
    EXPECT_EQ(sigismember(&after, SIGINT), sigismember(&before, SIGINT));
}

TEST(Staged, TheGamesOwnNames) {
    for (const char* name : {"logDir", "SNDDIR", "vol.0", "VOL.15", "words.tok", "object", "toc",
                             "look", "disk1", "Disk12", "disk2.dsk", "game.dsk", ".voxpak-0123"}) {
        EXPECT_TRUE(game::is_coco_output_name(name)) << name;
    }
    for (const char* name : {"notes.txt", "vol.", "vol.x", "vol.1a", "disk", "diskA", "disk.dsk",
                             "mine.dsk", "looks", "OS9Boot", "cmds", "voxpak-1"}) {
        EXPECT_FALSE(game::is_coco_output_name(name)) << name;
    }
}

} // namespace
} // namespace voxpak
