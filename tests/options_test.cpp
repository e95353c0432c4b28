/*
 * Passes argument lists to scan_options and checks the options, the positional arguments and the
 * refused option in the scan_result it returns. Scanning runs from left to right and ends at the
 * first positional argument or the first unknown option, so the order of the arguments decides
 * what counts as an option. Option letters are accepted in either case, but each option has to be
 * an argument of its own.
 */
#include "driver/options.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace voxpak {
namespace {

// One command line without the program name, and what scanning it must give. An empty invalid
// means that the line is accepted; v3 stands for the choice of v2_072.
struct scan_case {
    std::vector<const char*> args;
    bool batch;
    bool v3;
    bool game;
    std::vector<std::string> positional;
    std::optional<std::string> invalid;
};

TEST(ScanOptions, Cases) {
    // Repeating an option in either case does no harm, as in the third row. An option has to match
    // as a whole: "-b3" and "--b" are refused although "-b" is known, and "-V" lacks its digit.
    // The refused argument is reported exactly as it was typed.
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
        // front() on an empty vector is undefined, so a case without arguments gets an empty
        // label.
        const std::string label = c.args.empty() ? "" : c.args.front();
        EXPECT_EQ(r.invalid, c.invalid) << label;
        // For a refused line just the refused argument is compared; the flags and positional
        // arguments in such a row are not looked at.
        if (!c.invalid) {
            EXPECT_EQ(r.opts.batch_mode, c.batch) << label;
            EXPECT_EQ(r.opts.interpreter == interpreter::v2_072, c.v3) << label;
            EXPECT_EQ(r.opts.game_mode, c.game) << label;
            EXPECT_EQ(r.opts.positional, c.positional) << label;
        }
    }
}

TEST(ScanOptions, PreviewReportTuneAndMelody) {
    const std::vector<const char*> lower = {"-w", "-i", "-t", "-m", "x"};
    const std::vector<const char*> upper = {"-W", "-I", "-T", "-M", "x"};
    for (const auto& args : {lower, upper}) {
        const scan_result r = scan_options(args);
        ASSERT_FALSE(r.invalid);
        EXPECT_TRUE(r.opts.previews && r.opts.report && r.opts.in_tune && r.opts.melody);
        // Options that were not given must stay off, so that one letter cannot switch on another's
        // setting.
        EXPECT_FALSE(r.opts.batch_mode || r.opts.game_mode ||
                     r.opts.interpreter == interpreter::v2_072);
    }
    for (const char* keep : {"-k", "-K"}) {
        const scan_result r = scan_options(std::vector<const char*>{keep, "x"});
        ASSERT_FALSE(r.invalid);
        EXPECT_TRUE(r.opts.keep_clock) << keep;
        EXPECT_FALSE(r.opts.in_tune || r.opts.report) << keep;
    }
    EXPECT_FALSE(scan_options(std::vector<const char*>{"x"}).opts.keep_clock);
    // Letters cannot be joined behind one dash. The whole argument comes back as invalid; had it
    // been accepted, invalid would be empty and compare unequal to the string.
    for (const char* combined : {"-wi", "-tm", "-w3", "-kt"}) {
        EXPECT_EQ(scan_options(std::vector<const char*>{combined}).invalid, std::string(combined));
    }
}

TEST(ScanOptions, WholeGame) {
    for (const char* flag : {"-c", "-C"}) {
        const scan_result r = scan_options(std::vector<const char*>{"-v3", flag, "game", "out"});
        ASSERT_FALSE(r.invalid) << flag;
        EXPECT_TRUE(r.opts.coco_game && r.opts.interpreter == interpreter::v2_072) << flag;
        // -c is a mode of its own and sets neither the batch nor the game flag.
        EXPECT_FALSE(r.opts.batch_mode || r.opts.game_mode) << flag;
        EXPECT_EQ(r.opts.positional, (std::vector<std::string>{"game", "out"})) << flag;
    }
    // The "-c" after "x" is already a positional argument and switches nothing on.
    EXPECT_FALSE(scan_options(std::vector<const char*>{"x", "-c"}).opts.coco_game);
    EXPECT_EQ(scan_options(std::vector<const char*>{"-cg"}).invalid, std::string("-cg"));
}

TEST(ScanOptions, DiskImages) {
    for (const char* flag : {"-d", "-D"}) {
        const scan_result r = scan_options(std::vector<const char*>{"-c", flag, "game", "out"});
        ASSERT_FALSE(r.invalid) << flag;
        EXPECT_TRUE(r.opts.disk_images && r.opts.coco_game) << flag;
    }
    // -c alone does not ask for disk images; -d has to be given as well.
    EXPECT_FALSE(scan_options(std::vector<const char*>{"-c", "game"}).opts.disk_images);
    for (const char* joined : {"-cd", "-dc", "-d1"}) {
        EXPECT_EQ(scan_options(std::vector<const char*>{joined}).invalid, std::string(joined));
    }
}

TEST(ScanOptions, Plan) {
    for (const char* flag : {"-a", "-A"}) {
        const scan_result r = scan_options(std::vector<const char*>{flag, "-c", "game", "out"});
        ASSERT_FALSE(r.invalid) << flag;
        EXPECT_TRUE(r.opts.plan && r.opts.coco_game) << flag;
        EXPECT_EQ(r.opts.positional, (std::vector<std::string>{"game", "out"})) << flag;
    }
    // "game" ends the options, so the "-a" after it is not read as one.
    EXPECT_FALSE(scan_options(std::vector<const char*>{"-c", "game", "-a"}).opts.plan);
    EXPECT_EQ(scan_options(std::vector<const char*>{"-ac"}).invalid, std::string("-ac"));
}

TEST(ScanOptions, FloppySets) {
    using game::floppy_kind;
    // Giving one size twice leaves other_floppy empty. Giving two sizes fills both fields: 80, 35,
    // 80 ends with 80 in floppy and 35 in other_floppy, and the repeated 80 does not clear the
    // conflict. The number must match exactly, so "-f035" and "-f35c" are refused.
    const struct {
        std::vector<const char*> args;
        std::optional<floppy_kind> floppy;
        std::optional<floppy_kind> other;
        std::optional<std::string> invalid;
    } cases[] = {
        {{"-c", "game", "out"}, {}, {}, {}},
        {{"-f35", "-c"}, floppy_kind::tracks_35, {}, {}},
        {{"-F40", "-f40"}, floppy_kind::tracks_40, {}, {}},
        {{"-F80"}, floppy_kind::tracks_80, {}, {}},
        {{"-f80", "-f35", "-f80"}, floppy_kind::tracks_80, floppy_kind::tracks_35, {}},
        {{"-f"}, {}, {}, std::string("-f")},
        {{"-f36"}, {}, {}, std::string("-f36")},
        {{"-f035"}, {}, {}, std::string("-f035")},
        {{"-f35c"}, {}, {}, std::string("-f35c")},
    };
    for (const auto& c : cases) {
        const scan_result r = scan_options(c.args);
        EXPECT_EQ(r.invalid, c.invalid) << c.args.front();
        // These two are compared for refused lines too: a bad size must leave both fields empty.
        EXPECT_EQ(r.opts.floppy, c.floppy) << c.args.front();
        EXPECT_EQ(r.opts.other_floppy, c.other) << c.args.front();
    }
    // The name comes back in lower case, whichever case was typed.
    EXPECT_EQ(floppy_option_name(floppy_kind::tracks_40), "-f40");
}

} // namespace
} // namespace voxpak
