#include "files/spool.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace voxpak {
namespace {

namespace fs = std::filesystem;

// A directory of the test's own, removed again with everything in it.
struct scratch_dir {
    fs::path path = fs::path(::testing::TempDir()) / ("voxpak-spool-" + std::to_string(::getpid()));
    scratch_dir() { fs::create_directories(path); }
    ~scratch_dir() { fs::remove_all(path); }
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;
};

int append_to(std::string& text, std::span<const std::uint8_t> bytes) {
    text.append(bytes.begin(), bytes.end());
    return 0;
}

// Pieces from one byte to four times the blocks it is written and read in (of 64 KiB), and
// bytes of every value, come back as they went, from a file that has no name in the
// directory.
TEST(Spool, GivesBackWhatWasAppendedInOrder) {
    const scratch_dir dir;
    spool_file spool;
    spool.open(dir.path.string());
    std::string expected;
    for (std::size_t size = 1; size < std::size_t{256} * 1024; size = size * 2 + 1) {
        std::string piece(size, '\0');
        for (std::size_t i = 0; i < piece.size(); ++i) {
            piece[i] = static_cast<char>((expected.size() + i) * 7);
        }
        spool.append(piece);
        expected += piece;
    }
    EXPECT_TRUE(fs::is_empty(dir.path));
    std::string text;
    EXPECT_EQ(spool.read_back([&text](auto bytes) { return append_to(text, bytes); }), 0);
    EXPECT_EQ(text.size(), expected.size());
    EXPECT_TRUE(text == expected);
    EXPECT_EQ(spool.error(), 0);
}

TEST(Spool, AFileThatCannotBeMadeGivesItsReason) {
    const scratch_dir dir;
    spool_file spool;
    spool.open((dir.path / "missing").string());
    spool.append("text");
    bool called = false;
    EXPECT_EQ(spool.read_back([&called](auto) {
        called = true;
        return 0;
    }),
              ENOENT);
    EXPECT_FALSE(called);
}

// A write that fails midway (here past a file size limit) is kept: nothing is given back,
// not even what was written before it.
TEST(Spool, AFailedWriteIsKeptAndNothingGivenBack) {
    const scratch_dir dir;
    constexpr rlim_t LIMIT = 100'000; // more than one block, less than what is appended
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const struct rlimit small = {LIMIT, old.rlim_max};
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    spool_file spool;
    spool.open(dir.path.string());
    const std::string piece(1000, 'x');
    for (int i = 0; i < 300; ++i) {
        spool.append(piece);
    }
    bool called = false;
    const int error = spool.read_back([&called](auto) {
        called = true;
        return 0;
    });
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(spool.error(), EFBIG);
    EXPECT_FALSE(called);
}

} // namespace
} // namespace voxpak
