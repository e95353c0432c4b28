#include "driver/modes.hpp"

#include <gtest/gtest.h>

#include <cstdio>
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

} // namespace
} // namespace voxpak
