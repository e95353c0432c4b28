/*
 * Runs batch mode, -b, as a separate process on small directory trees and checks its console text,
 * its exit status and the files it leaves. Each test builds its tree first, with make_source() or
 * by hand, then passes the result of run() to expect_run() or inspects it directly. Expected
 * output is put together from BANNER, converting() lines and a closing message, so the order of
 * the lines is checked along with their text.
 */
#include "process.hpp"

#include <filesystem>
#include <string>

namespace voxpak::e2e {
namespace {

namespace fs = std::filesystem;

const std::string NO_SOUND_FILE =
    "No SOUND file was found! The sound files name must match this format: sound.xxx where "
    "xxx is the number of the sound.\n";
const std::string DONE = "Done!\n\n";

std::string converting(const std::string& in, const std::string& out) {
    return "Converting " + in + " -> " + out + "\n";
}

class Batch : public E2E {
  protected:
    // src holds two resources, a matching subdirectory and names that do not match.
    void make_source() {
        fs::create_directory(path("src"));
        write("src/SOUND.001", WORKED);
        write("src/sound.2", WORKED);
        fs::create_directory(path("src/sound.old"));
        // These two hold the same valid resource as the matching files, so only their names can
        // keep them out of the conversion.
        write("src/sound", WORKED);
        write("src/sounds.1", WORKED);
    }
    static std::string src(const std::string& name) { return "src" + sep() + name; }
    static std::string out(const std::string& name) { return "out" + sep() + name; }
};

// The directory is reported in its place in the name order, after sound.2, and doesn't change the
// exit status of 0.
TEST_F(Batch, ConvertsEveryMatchInNameOrder) {
    make_source();
    expect_run(run({"-b", "src", "out"}),
               BANNER + converting(src("SOUND.001"), out("SOUND.001")) +
                   converting(src("sound.2"), out("sound.2")) + "Skipping directory sound.old.\n" +
                   DONE,
               "", 0);
    EXPECT_EQ(read("out/SOUND.001"), WORKED_V2);
    EXPECT_EQ(read("out/sound.2"), WORKED_V2);
    EXPECT_FALSE(exists("out/sound"));
    EXPECT_FALSE(exists("out/sounds.1"));
    EXPECT_FALSE(exists("out/sound.old"));
}

// A single operand is the output, so the source names are printed without a directory in front.
// Text after the number, as in sound.12.cc3, still matches and is kept in the output name.
TEST_F(Batch, OnlyAnOutputDirectoryConvertsTheCurrentDirectory) {
    write("Sound.7", WORKED);
    write("sound.12.cc3", WORKED);
    expect_run(run({"-V3", "-B", "out"}),
               BANNER + converting("Sound.7", out("Sound.7")) +
                   converting("sound.12.cc3", out("sound.12.cc3")) + DONE,
               "", 0);
    EXPECT_EQ(read("out/Sound.7"), WORKED_V3);
    EXPECT_EQ(read("out/sound.12.cc3"), WORKED_V3);
}

TEST_F(Batch, EmptySourceArgumentIsTheCurrentDirectory) {
    write("sound.1", WORKED);
    expect_run(run({"-b", "", "out", "ignored"}),
               BANNER + converting("sound.1", out("sound.1")) + DONE, "", 0);
    EXPECT_EQ(read("out/sound.1"), WORKED_V2);
}

// With / as the separator, the expected line reads src//sound.2.
TEST_F(Batch, SeparatorIsAddedEvenAfterOne) {
    make_source();
    const std::string source = "src" + sep();
    const run_result r = run({"-b", source, "out"});
    EXPECT_NE(r.out.find(console(converting(source + sep() + "sound.2", out("sound.2")))),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.status, 0);
}

// A source directory that doesn't exist gives the same message and status 0 as one without a
// match.
TEST_F(Batch, NoMatchCreatesNothing) {
    fs::create_directory(path("src"));
    write("src/music.1", WORKED);
    expect_run(run({"-b", "src", "out"}), BANNER + NO_SOUND_FILE, "", 0);
    expect_run(run({"-b", "nosuchdir", "out"}), BANNER + NO_SOUND_FILE, "", 0);
    EXPECT_FALSE(exists("out"));
}

TEST_F(Batch, ExistingOutputDirectoryIsOverwritten) {
    make_source();
    fs::create_directory(path("out"));
    write("out/sound.2", bytes(40, 0x11));
    write("out/keep", bytes(3, 0x22));
    EXPECT_EQ(run({"-b", "src", "out"}).status, 0);
    EXPECT_EQ(read("out/sound.2"), WORKED_V2);
    EXPECT_EQ(read("out/keep"), bytes(3, 0x22));
}

// The banner stands alone because the failure comes before the first converting line.
TEST_F(Batch, MissingParentOfTheOutputEndsTheRun) {
    make_source();
    expect_run(run({"-b", "src", "no" + sep() + "out"}), BANNER,
               "Error opening output file: " + runtime_text("ENOENT") + "\n", 1);
    EXPECT_FALSE(exists("no"));
}

// The output path is as impossible as in the test before, but with no file to convert it causes no
// error. The directory counts as a match, so NO_SOUND_FILE isn't printed.
TEST_F(Batch, OnlyDirectoriesMatchingIsDoneEvenWithoutOutput) {
    fs::create_directory(path("src"));
    fs::create_directory(path("src/sound.a"));
    expect_run(run({"-b", "src", "no" + sep() + "out"}),
               BANNER + "Skipping directory sound.a.\n" + DONE, "", 0);
}

TEST_F(Batch, OutputThatIsTheSourceChangesNothing) {
    make_source();
    const std::string same = "Error opening output file: input and output are the same file\n";
    expect_run(run({"-b", "src", "src"}), BANNER, same, 1);
    expect_run(run({"-b", "src", "." + sep() + "src"}), BANNER, same, 1);
    // The one operand is the output and the source is the current directory, so the run takes
    // place inside src for both to be the same.
    expect_run(run({"-b", "."}, "src"), BANNER, same, 1);
    EXPECT_EQ(read("src/SOUND.001"), WORKED);
    EXPECT_EQ(read("src/sound.2"), WORKED);
}

TEST_F(Batch, EmptyOutputArgumentIsAnArgumentError) {
    make_source();
    const std::string expected = BANNER + "Empty output directory\n\n" + USAGE;
    expect_run(run({"-b", ""}), expected, "", 0);
    expect_run(run({"-b", "src", ""}), expected, "", 0);
}

} // namespace
} // namespace voxpak::e2e
