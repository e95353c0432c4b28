/*
 * Runs the converter on one sound at a time and compares its standard output, standard error and
 * exit status with exact texts, then reads the output file back byte for byte. Tests that convert
 * write their input into the fixture's directory first, so a path in the arguments and one given
 * to read name the same file. Mistakes in the arguments print the usage and end with status 0,
 * while files that cannot be opened give an error and status 1.
 */
#include "process.hpp"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace voxpak::e2e {
namespace {

namespace fs = std::filesystem;

const std::string NOT_ENOUGH = "Not enough parameters\n\n";
const std::string SAME_FILE = "Error opening output file: input and output are the same file\n";

std::string converting(const std::string& in, const std::string& out) {
    return "Converting " + in + " -> " + out + "\n";
}

// The whole standard output of a run that succeeds; warnings go to standard error, so a run that
// gives one is compared with this text too.
std::string converted(const std::string& in, const std::string& out) {
    return BANNER + converting(in, out) + "Done!\n\n";
}

TEST_F(E2E, NoArgumentPrintsBannerAndUsage) {
    expect_run(run({}), BANNER + USAGE, "", 0);
}

TEST_F(E2E, InvalidOptionPrintsItAndTheUsage) {
    const std::vector<std::vector<std::string>> cases = {
        {"-"}, {"-x"}, {"-v"}, {"-b3"}, {"--b"}, {"-V"}, {"-v3", "-B", "-x", "sound.1"},
    };
    for (const auto& args : cases) {
        // The case of several arguments has its bad option third: -v3 and -B before it are
        // accepted, and the run stops before it takes sound.1 as input.
        const std::string bad = args.size() == 1 ? args[0] : "-x";
        expect_run(run(args), BANNER + "Invalid option: " + bad + "\n\n" + USAGE, "", 0);
    }
    EXPECT_FALSE(exists("sound.1.cc3"));
}

TEST_F(E2E, OptionsWithoutPositionalArgumentAskForParameters) {
    for (const auto& option : {"-v3", "-V3", "-b", "-g"}) {
        expect_run(run({option}), BANNER + NOT_ENOUGH + USAGE, "", 0);
    }
}

TEST_F(E2E, ConvertsToTheDefaultOutputName) {
    write("sound.12", WORKED);
    expect_run(run({"sound.12"}), converted("sound.12", "sound.12.cc3"), "", 0);
    EXPECT_EQ(read("sound.12.cc3"), WORKED_V2);
    EXPECT_EQ(read("sound.12"), WORKED);
}

TEST_F(E2E, ConvertsForTheLaterInterpreter) {
    write("sound.1", WORKED);
    for (const auto& option : {"-v3", "-V3"}) {
        // The first round gives -v3 twice and the second mixes the letter cases, so a repeated
        // option is accepted. The second round also writes over the first one's output.
        expect_run(run({option, "-v3", "sound.1"}), converted("sound.1", "sound.1.cc3"), "", 0);
        EXPECT_EQ(read("sound.1.cc3"), WORKED_V3);
    }
}

TEST_F(E2E, SecondPositionalNamesTheOutputAndTheRestIsIgnored) {
    write("a", WORKED);
    expect_run(run({"a", "b", "c"}), converted("a", "b"), "", 0);
    EXPECT_EQ(read("b"), WORKED_V2);
    EXPECT_FALSE(exists("c"));
    EXPECT_FALSE(exists("a.cc3"));
}

// Options end at the first positional argument: -v3 here only names the file, and the stream stays
// the default WORKED_V2.
TEST_F(E2E, OptionAfterTheInputIsTheOutputName) {
    write("in.snd", WORKED);
    expect_run(run({"in.snd", "-v3"}), converted("in.snd", "-v3"), "", 0);
    EXPECT_EQ(read("-v3"), WORKED_V2);
}

TEST_F(E2E, SuffixIsAddedToTheWholeArgument) {
    fs::create_directory(path("games"));
    write("games/sound.3", WORKED);
    const std::string in = "games" + sep() + "sound.3";
    expect_run(run({in}), converted(in, in + ".cc3"), "", 0);
    EXPECT_EQ(read("games/sound.3.cc3"), WORKED_V2);
}

TEST_F(E2E, MissingInputIsReported) {
    const std::string err = "Error opening input file: " + runtime_text("ENOENT") + "\n";
    // The banner stands alone, as the "Converting" line is printed only once the files are open.
    expect_run(run({"missing.snd"}), BANNER, err, 1);
    EXPECT_FALSE(exists("missing.snd.cc3"));
    // An empty argument is positional, and names no file.
    expect_run(run({"", "-v3"}), BANNER, err, 1);
}

TEST_F(E2E, OutputInAMissingDirectoryIsReported) {
    write("sound.1", WORKED);
    expect_run(run({"sound.1", "nodir" + sep() + "out"}), BANNER,
               "Error opening output file: " + runtime_text("ENOENT") + "\n", 1);
}

TEST_F(E2E, OutputThatIsTheInputIsRefused) {
    write("sound.1", WORKED);
    expect_run(run({"sound.1", "sound.1"}), BANNER, SAME_FILE, 1);
    // Another spelling of the same path, which comparing the two arguments as text would miss.
    expect_run(run({"sound.1", "." + sep() + "sound.1"}), BANNER, SAME_FILE, 1);
    EXPECT_EQ(read("sound.1"), WORKED);
}

// A hard link has a path of its own that leads to the same file, so only the file's identity gives
// it away. Opening such an output for writing would empty the input before it is read.
TEST_F(E2E, OutputLinkedToTheInputIsRefused) {
    write("sound.1", WORKED);
    fs::create_hard_link(path("sound.1"), path("hard"));
    fs::create_symlink("sound.1", path("soft"));
    expect_run(run({"sound.1", "hard"}), BANNER, SAME_FILE, 1);
    expect_run(run({"sound.1", "soft"}), BANNER, SAME_FILE, 1);
    expect_run(run({"soft", "sound.1"}), BANNER, SAME_FILE, 1);
    EXPECT_EQ(read("sound.1"), WORKED);
}

TEST_F(E2E, ExistingOutputIsOverwritten) {
    write("sound.1", WORKED);
    // Any of these 100 bytes left after the new stream would make the comparison below fail.
    write("out", bytes(100, 0x55));
    expect_run(run({"sound.1", "out"}), converted("sound.1", "out"), "", 0);
    EXPECT_EQ(read("out"), WORKED_V2);
}

// Bytes that a text-mode stream would turn or cut short on Windows: LF, CR and Ctrl-Z.
TEST_F(E2E, ControlBytesPassThroughUnchanged) {
    // The first voice's offset, low byte first, is 2, so its notes start right after it. The next
    // three offsets read from the first record are 0x0A1A, 0x821D and 0x0D90, all past the file's
    // 19 bytes, hence the warning.
    write("sound.1", {0x02, 0x00, 0x1A, 0x0A, 0x1D, 0x82, 0x90, 0x0D, 0x0A, 0x0D, 0x8A, 0x9A, 0x1A,
                      0x0D, 0x1D, 0x82, 0x9D, 0xFF, 0xFF});
    // Its first record holds the other voices' offsets, which point past its end.
    expect_run(run({"-v3", "sound.1"}), converted("sound.1", "sound.1.cc3"),
               "Warning: sound.1 has voice offsets that do not fit it, probably not a sound\n", 0);
    // The expected stream holds LF, CR and Ctrl-Z as well, so writing is tested along with
    // reading.
    EXPECT_EQ(read("sound.1.cc3"), (bytes{0x0A, 0x3F, 0x00, 0x1A, 0x17, 0x3F, 0x00, 0x0D, 0x0A,
                                          0x3F, 0x00, 0x1A, 0xFF, 0x00, 0x30}));
}

// The largest voice offset, with the file going on well past it.
TEST_F(E2E, VoiceFarIntoTheFileConverts) {
    // The notes follow a header of 8 bytes, four offsets of two bytes each.
    const std::size_t notes = WORKED.size() - 8;
    bytes resource(0xFFFF + notes + 40000, 0x11);
    // Both bytes 0xFF give 65,535, the most that two bytes hold. The other three offsets stay
    // 0x1111, or 4,369, which lies inside the file, so the warning is about length and not about
    // offsets that do not fit.
    resource[0] = 0xFF;
    resource[1] = 0xFF;
    std::copy(WORKED.begin() + 8, WORKED.end(), resource.begin() + 0xFFFF);
    write("sound.1", resource);
    // The filler that the other voices' offsets point into reads as notes of 4,369 ticks.
    expect_run(run({"sound.1"}), converted("sound.1", "sound.1.cc3"),
               "Warning: sound.1 lasts 409:34:59, probably not a sound\n", 0);
    EXPECT_EQ(read("sound.1.cc3"), WORKED_V2);
}

TEST_F(E2E, PathsHaveNoFixedLength) {
    if (windows_target()) {
        GTEST_SKIP() << "the Windows runtime's own path limit applies there";
    }
    std::string dir;
    for (int i = 0; i < 4; ++i) {
        // Four names of 100 characters and three slashes make 403 characters, while each name
        // stays within the 255 bytes that common Linux file systems allow.
        dir += (i == 0 ? "" : "/") + std::string(100, static_cast<char>('a' + i));
    }
    fs::create_directories(path(dir));
    write(dir + "/sound.1", WORKED);
    const std::string in = dir + "/sound.1";
    expect_run(run({in}), converted(in, in + ".cc3"), "", 0);
    EXPECT_EQ(read(in + ".cc3"), WORKED_V2);

    // One name of 300 characters is over that limit for a single name, so the system itself
    // refuses it.
    const std::string too_long(300, 'x');
    expect_run(run({too_long}), BANNER,
               "Error opening input file: " + runtime_text("ENAMETOOLONG") + "\n", 1);
}

TEST_F(E2E, ConvertsTheBundledExample) {
    // The output is made beside the input, so converting a copy keeps it out of the source tree.
    fs::copy_file(fs::path(VOXPAK_SOURCE_DIR) / "examples" / "sound.1", path("sound.1"));
    expect_run(run({"sound.1"}), converted("sound.1", "sound.1.cc3"), "", 0);
    // Three notes, the rest, the silent note and the long note; the noise record is dropped.
    EXPECT_EQ(read("sound.1.cc3"), (bytes{0x17, 0x3F, 0x00, 0x02, 0x1B, 0x3F, 0x00, 0x02, 0x1E,
                                          0x3F, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x23, 0x00,
                                          0x00, 0x02, 0x23, 0x3F, 0x00, 0x28, 0xFF, 0x00, 0x30}));
}

} // namespace
} // namespace voxpak::e2e
