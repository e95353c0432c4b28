#include "coco_game_fixture.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace voxpak::e2e::coco_game {
namespace {

namespace fs = std::filesystem;

// The files of a version 2 game of sounds 0, 1 and 2, each a tune of its own.
std::vector<std::pair<std::string, bytes>> game_files() {
    const bytes vol =
        cat({packed(0, varied_tune(30)), packed(0, varied_tune(40)), packed(0, varied_tune(50))});
    const std::size_t s1 = packed(0, varied_tune(30)).size();
    const std::size_t s2 = s1 + packed(0, varied_tune(40)).size();
    std::vector<std::pair<std::string, bytes>> files = {
        {"game/VOL.0", vol}, {"game/SNDDIR", cat({entry(0, 0), entry(0, s1), entry(0, s2)})}};
    for (const char* name : {"game/LOGDIR", "game/PICDIR", "game/VIEWDIR", "game/WORDS.TOK"}) {
        files.emplace_back(name, bytes{});
    }
    files.emplace_back("game/OBJECT", OBJECT);
    return files;
}

// -a converts each sound of the plan as its line says and every other by the command's
// options: the plan's sounds are those of runs with their options, the rest of the command's.
TEST_F(CocoGame, APlanConvertsEachOfItsSoundsAsItsLineSays) {
    for (const auto& [name, content] : game_files()) {
        write(name, content);
    }
    fs::create_directory(path("out"));
    const std::string plan = "# voxpak plan: a sound's number, then its options\n1 -m -t\n2\n";
    write("out/plan.txt", bytes(plan.begin(), plan.end()));
    const run_result planned = run({"-a", "-t", "-c", "game", "out"});
    const std::string lines = BANNER + converting(0, "VOL.0", "out", 0) +
                              converting(1, "VOL.0", "out", 0) + converting(2, "VOL.0", "out", 0) +
                              writing("out", {0}) + "Done!\n\n";
    expect_run(planned, lines, "", 0);
    for (const auto& [dir, options] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"t", {"-t"}}, {"mt", {"-m", "-t"}}, {"plain", {}}}) {
        std::vector<std::string> args = options;
        args.insert(args.end(), {"-c", "game", dir});
        ASSERT_EQ(run(args).status, 0) << dir;
    }
    const auto sound = [this](const std::string& dir, unsigned n) {
        return read_table(dir, resource_kind::sound, coco_header::v2_023).at(n);
    };
    EXPECT_EQ(sound("out", 0), sound("t", 0));
    EXPECT_EQ(sound("out", 1), sound("mt", 1));
    EXPECT_EQ(sound("out", 2), sound("plain", 2));
    // The three conversions differ, so each sound shows which it got.
    EXPECT_NE(sound("t", 1), sound("mt", 1));
    EXPECT_NE(sound("t", 2), sound("plain", 2));
    // The plan stays, as it was.
    EXPECT_EQ(read("out/plan.txt"), bytes(plan.begin(), plan.end()));
}

// A plan with a bad line, or none, ends the run before anything is written.
TEST_F(CocoGame, APlanWithABadLineIsRefusedBeforeAnythingIsWritten) {
    for (const auto& [name, content] : game_files()) {
        write(name, content);
    }
    struct bad_plan {
        std::string text;
        std::string reason;
    };
    const std::vector<bad_plan> cases = {
        {"0 -t\n7 -t\n", "line 2: the game has no sound 7"},
        {"0\n1 -x\n", "line 2: \"-x\" is no option of a plan (-t, -m, -n)"},
        {"2\n2 -m\n", "line 2: sound 2 is planned on line 1 already"},
    };
    const std::string plan_path = out("out", "plan.txt");
    for (const bad_plan& c : cases) {
        fs::remove_all(path("out"));
        fs::create_directory(path("out"));
        write("out/plan.txt", bytes(c.text.begin(), c.text.end()));
        expect_run(run({"-a", "-c", "-p", "game", "out"}), BANNER,
                   "Error reading " + plan_path + ": " + c.reason + "\n", 1);
        EXPECT_EQ(fs::directory_iterator(path("out"))->path().filename(), "plan.txt");
        EXPECT_EQ(std::distance(fs::directory_iterator(path("out")), fs::directory_iterator()), 1);
    }
    fs::remove_all(path("out"));
    fs::create_directory(path("out"));
    expect_run(run({"-A", "-c", "game", "out"}), BANNER,
               "Error opening " + plan_path + ": " + runtime_text("ENOENT") + "\n", 1);
    EXPECT_TRUE(fs::is_empty(path("out")));
    // -a is for -c alone.
    expect_run(run({"-a", "-g", "game", "g"}), BANNER + "Option -a needs -c\n\n" + USAGE, "", 0);
}

} // namespace
} // namespace voxpak::e2e::coco_game
