/*
 * Runs parse_plan over short plan texts and checks both outcomes. A good text must leave the
 * problem empty and give the expected sounds, which words_of flattens to strings so that a row can
 * state them. A bad text must give the exact message for its first bad line and no sounds.
 */
#include "game/plan.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace voxpak::game {
namespace {

// A plan's sounds as "number:options" words, for short rows.
std::vector<std::string> words_of(const sound_plan& plan) {
    std::vector<std::string> words;
    for (const planned_sound& s : plan.sounds) {
        std::string w = std::to_string(s.sound) + ":" + std::to_string(s.line) + ":";
        w += s.melody ? "m" : "";
        w += s.noise ? "n" : "";
        w += s.in_tune ? "t" : "";
        words.push_back(w);
    }
    return words;
}

TEST(Plan, ReadsEachSoundsLineAndPassesOverCommentsAndBlankLines) {
    struct plan_case {
        std::string_view text;
        std::vector<std::string> sounds; // number:line:options
    };
    const std::vector<plan_case> cases = {
        {"", {}},
        {"# voxpak plan\n\n25 -m -t\n3\n", {"25:3:mt", "3:4:"}},
        // Either case, any order, tabs, CR LF line ends and no final line feed.
        {"0 -T\t-N\r\n255 -t -M -n", {"0:1:nt", "255:2:mnt"}},
        {"  7   -n  \n   # indented comment\n", {"7:1:n"}},
        {"8 -t -t\n", {"8:1:t"}},
        {"007\n", {"7:1:"}},
    };
    for (const plan_case& c : cases) {
        const sound_plan plan = parse_plan(c.text);
        // A refused plan has no sounds either, so the list alone could not tell it from an empty
        // plan.
        EXPECT_EQ(plan.problem, "") << c.text;
        EXPECT_EQ(words_of(plan), c.sounds) << c.text;
    }
    const sound_plan plan = parse_plan("4 -t\n9\n");
    // Stops the test here if sound 9 is absent, since the next line dereferences the optional.
    ASSERT_TRUE(plan.find(9).has_value());
    EXPECT_FALSE(plan.find(9)->in_tune);
    EXPECT_FALSE(plan.find(5).has_value());
}

TEST(Plan, RefusesTheFirstBadLineByItsNumber) {
    struct problem_case {
        std::string_view text;
        std::string_view problem;
    };
    const std::vector<problem_case> cases = {
        {"1\n2 -x\n", "line 2: \"-x\" is no option of a plan (-t, -m, -n)"},
        // The options that choose no conversion are the run's, not a sound's.
        {"1 -v3\n", "line 1: \"-v3\" is no option of a plan (-t, -m, -n)"},
        {"1 -k\n", "line 1: \"-k\" is no option of a plan (-t, -m, -n)"},
        {"1 -tm\n", "line 1: \"-tm\" is no option of a plan (-t, -m, -n)"},
        {"256\n", "line 1: \"256\" is no sound number (0 to 255)"},
        {"-t 3\n", "line 1: \"-t\" is no sound number (0 to 255)"},
        {"\n\nsound 3\n", "line 3: \"sound\" is no sound number (0 to 255)"},
        {"3#\n", "line 1: \"3#\" is no sound number (0 to 255)"},
        {"5\n5 -t\n", "line 2: sound 5 is planned on line 1 already"},
        // What a console cannot show as '?', and a long word cut short.
        {"1 -\x01\xFF\n", "line 1: \"-??\" is no option of a plan (-t, -m, -n)"},
        {"1 -abcdefghijklmnopqrstuvwxyz\n",
         "line 1: \"-abcdefghijklmnopqrstuvw...\" is no option of a plan (-t, -m, -n)"},
    };
    for (const problem_case& c : cases) {
        const sound_plan plan = parse_plan(c.text);
        // The match is exact, shortening included: the 27-character option keeps its first 24
        // characters, dash counted, before the dots.
        EXPECT_EQ(plan.problem, c.problem) << c.text;
        // Good lines before the bad one must not survive: "1\n2 -x\n" gives no sound 1.
        EXPECT_TRUE(plan.sounds.empty()) << c.text;
    }
}

} // namespace
} // namespace voxpak::game
