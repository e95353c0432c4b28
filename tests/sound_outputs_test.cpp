/*
 * Tables of option pairs pin down two sides of one rule: which files a run writes for a stream,
 * and which existing names count as such files from an earlier run. Both tests build their options
 * through the same helper, so a new kind of output needs rows in both tables.
 */
#include "driver/sound_outputs.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace voxpak {
namespace {

options with(bool previews, bool pictures) {
    options opts;
    opts.previews = previews;
    opts.pictures = pictures;
    return opts;
}

TEST(SoundOutputs, TheStreamFirstThenWhatTheOptionsAdd) {
    const struct {
        bool previews;
        bool pictures;
        // The order counts, since whole vectors are compared.
        std::vector<std::string> outputs;
    } cases[] = {
        {false, false, {"s"}},
        {true, false, {"s", "s.coco.wav", "s.agi.wav"}},
        {false, true, {"s", "s.svg"}},
        {true, true, {"s", "s.coco.wav", "s.agi.wav", "s.svg"}},
    };
    for (const auto& c : cases) {
        const options opts = with(c.previews, c.pictures);
        EXPECT_EQ(sound_outputs("s", opts), c.outputs) << c.previews << c.pictures;
        // True only when something follows the stream itself: one entry gives false, three give
        // true.
        EXPECT_EQ(writes_beside_stream(opts), c.outputs.size() > 1) << c.previews << c.pictures;
    }
}

// A batch skips an earlier run's outputs only where this run would write them, in any case.
TEST(SoundOutputs, EarlierOutputsAreThoseTheOptionsWrite) {
    const struct {
        std::string_view name;
        bool previews;
        bool pictures;
        // Empty when the name is not to be skipped: "sound.1.svg" with previews alone, or
        // "sound.wav" even with both options on.
        std::optional<std::string_view> line;
    } cases[] = {
        {"sound.1.coco.wav", true, false, "Skipping preview "},
        {"SOUND.1.AGI.WAV", true, false, "Skipping preview "},
        {"sound.1.svg", true, false, std::nullopt},
        {"sound.1.Svg", false, true, "Skipping picture "},
        {"sound.1.coco.wav", false, true, std::nullopt},
        {"sound.1", true, true, std::nullopt},
        {"sound.wav", true, true, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(earlier_output_line(c.name, with(c.previews, c.pictures)), c.line) << c.name;
    }
}

} // namespace
} // namespace voxpak
