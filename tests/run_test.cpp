#include "driver/modes.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>

namespace voxpak {
namespace {

// A start-up may hand over no argument at all, not even the program name; Linux now
// supplies an empty name instead, so only the entry's own logic can show this case.
TEST(Run, EmptyArgumentVectorAsksForParameters) {
    testing::internal::CaptureStdout();
    const run_end end = run(std::span<const char* const>());
    std::fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(end.status, STATUS_OK);
    EXPECT_FALSE(end.error);
    EXPECT_NE(out.find("\nNot enough parameters\n\nUsage   : "), std::string::npos) << out;
}

// Outputs skip the look at their names only in an output directory that held nothing: one
// that the run made, or one that it found empty.
TEST(MakeOutputDirectory, TellsTheGuardOfADirectoryThatHeldNothing) {
    namespace fs = std::filesystem;
    std::string templ = (fs::temp_directory_path() / "voxpak-dirs-XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    const fs::path root = templ;
    fs::create_directory(root / "empty");
    fs::create_directory(root / "full");
    std::ofstream(root / "full" / "x") << "x";
    std::ofstream(root / "file") << "x";
    struct row {
        std::string dir;
        bool error;
        bool held_nothing;
    };
    const row rows[] = {{"made", false, true},
                        {"empty", false, true},
                        {"full", false, false},
                        {"file/out", true, false}};
    for (const row& r : rows) {
        const std::string dir = (root / r.dir).string();
        file_guard guard;
        EXPECT_EQ(make_output_directory(dir, guard) != 0, r.error) << r.dir;
        EXPECT_EQ(guard.in_new_directory((root / r.dir / "sound.1").string()), r.held_nothing)
            << r.dir;
    }
    fs::remove_all(root);
}

} // namespace
} // namespace voxpak
