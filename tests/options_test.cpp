#include "driver/options.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace voxpak {
namespace {

struct scan_case {
    std::vector<const char*> args;
    bool batch;
    bool v3;
    bool game;
    std::vector<std::string> positional;
    std::optional<std::string> invalid;
};

TEST(ScanOptions, Cases) {
    const scan_case cases[] = {
        {{"sound.1"}, false, false, false, {"sound.1"}, {}},
        {{"-b", "src", "out"}, true, false, false, {"src", "out"}, {}},
        {{"-V3", "-B", "-v3", "out"}, true, true, false, {"out"}, {}},
        {{"-g", "-V3", "game", "out"}, false, true, true, {"game", "out"}, {}},
        {{"-G"}, false, false, true, {}, {}},
        // Options end at the first positional argument, even an empty one.
        {{"in.snd", "-v3"}, false, false, false, {"in.snd", "-v3"}, {}},
        {{"", "-b"}, false, false, false, {"", "-b"}, {}},
        {{"-v3", "-x", "-b"}, false, true, false, {}, std::string("-x")},
        {{"-"}, false, false, false, {}, std::string("-")},
        {{"-b3"}, false, false, false, {}, std::string("-b3")},
        {{"--b"}, false, false, false, {}, std::string("--b")},
        {{"-V"}, false, false, false, {}, std::string("-V")},
    };
    for (const auto& c : cases) {
        const scan_result r = scan_options(c.args);
        const std::string label = c.args.empty() ? "" : c.args.front();
        EXPECT_EQ(r.invalid, c.invalid) << label;
        if (!c.invalid) {
            EXPECT_EQ(r.opts.batch_mode, c.batch) << label;
            EXPECT_EQ(r.opts.v3_mode, c.v3) << label;
            EXPECT_EQ(r.opts.game_mode, c.game) << label;
            EXPECT_EQ(r.opts.positional, c.positional) << label;
        }
    }
}

} // namespace
} // namespace voxpak
