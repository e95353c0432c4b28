// The options beyond the first voice's default conversion, end to end: the report (-i), the
// previews (-w), the in-tune (-t) and melody (-m) streams, in single-file and batch mode.
#include "../sound_fixture.hpp"
#include "process.hpp"

#include <filesystem>
#include <string>

namespace voxpak::e2e {
namespace {

namespace fs = std::filesystem;
using fixture::record_bytes;

// Voice 1 rests for a second while voice 2 plays A4 and A5 (divisors 254 and 127, half a
// second each): the default stream is silent, the melody is the tune.
const bytes DUET = fixture::resource(
    {{record_bytes(60, 0, 15)}, {record_bytes(30, 254, 0), record_bytes(30, 127, 0)}});
const bytes DUET_DEFAULT = {0x00, 0x00, 0x00, 0x0A, 0xFF, 0x00, 0x30};
// The default mapping takes the entry below: 415 and 830 Hz.
const bytes DUET_MELODY = {0x14, 0x3F, 0x00, 0x05, 0x20, 0x3F, 0x00, 0x05, 0xFF, 0x00, 0x30};
// In tune on the Coco: indices 33 (445.7 Hz) and 45 (882.5 Hz). In v2.023 units of 152,621 and
// 152,113 cycles, 6 of each end nearest to 0.5 s and 1 s (1,789,772.5 cycles a second); in
// v2.072 units of 28,125 and 12,899 cycles, 32 and 30.
const bytes DUET_MELODY_IN_TUNE = {0x21, 0x3F, 0x00, 0x06, 0x2D, 0x3F,
                                   0x00, 0x06, 0xFF, 0x00, 0x30};
const bytes DUET_MELODY_IN_TUNE_V3 = {0x21, 0x3F, 0x00, 0x20, 0x2D, 0x3F,
                                      0x00, 0x1E, 0xFF, 0x00, 0x30};
// -t keeps voice 1's rest at index 0: 13 units of 134,053 cycles, 0.97 s.
const bytes DUET_IN_TUNE = {0x00, 0x00, 0x00, 0x0D, 0xFF, 0x00, 0x30};

const std::string DEFAULT_REPORT =
    "  voice 1: 1 note, 1.00 s -> 1 note, 0.75 s\n"
    "  not converted: voice 2 2 notes, voice 3 0 notes, voice 4 (noise) 0 notes\n"
    "  pitch: no sounding note\n"
    "  on the Coco: the game stops 0.75 s; the clock gains 48 s\n"
    "  warning: the note stream is silent, but the resource is not\n";
const std::string MELODY_REPORT =
    "  voices 1-3: 3 notes, 1.00 s -> 2 notes, 0.85 s\n"
    "  not converted: voice 4 (noise) 0 notes\n"
    "  pitch: 2 of 2 sounding notes more than 50 cents off, the worst 1273 cents\n"
    "  on the Coco: the game stops 0.85 s; the clock gains 48 s\n";
const std::string MELODY_IN_TUNE_REPORT =
    "  voices 1-3: 3 notes, 1.00 s -> 2 notes, 1.02 s\n"
    "  not converted: voice 4 (noise) 0 notes\n"
    "  pitch: 0 of 2 sounding notes more than 50 cents off, the worst 21 cents\n"
    "  on the Coco: the game stops 1.02 s; the clock gains 48 s\n";

std::string converting(const std::string& in, const std::string& out) {
    return "Converting " + in + " -> " + out + "\n";
}

// A WAV file's length in samples, from its size; its header says the same.
std::size_t wav_samples(const bytes& wav) {
    constexpr std::size_t header = 44;
    EXPECT_GE(wav.size(), header);
    const auto field = [&wav](std::size_t at) {
        return static_cast<std::size_t>(wav[at] | (wav[at + 1] << 8) | (wav[at + 2] << 16) |
                                        (wav[at + 3] << 24));
    };
    EXPECT_EQ(field(4), wav.size() - 8);
    EXPECT_EQ(field(40), wav.size() - header);
    return (wav.size() - header) / 2;
}

TEST_F(E2E, ReportShowsWhatTheDefaultStreamLoses) {
    write("duet", DUET);
    expect_run(run({"-i", "duet"}),
               BANNER + converting("duet", "duet.cc3") + DEFAULT_REPORT + "Done!\n\n", "", 0);
    EXPECT_EQ(read("duet.cc3"), DUET_DEFAULT);
}

TEST_F(E2E, MelodyAndInTuneStreamsWithTheirReports) {
    write("duet", DUET);
    expect_run(run({"-m", "-I", "duet", "m.cc3"}),
               BANNER + converting("duet", "m.cc3") + MELODY_REPORT + "Done!\n\n", "", 0);
    EXPECT_EQ(read("m.cc3"), DUET_MELODY);
    expect_run(run({"-T", "-M", "-i", "duet", "mt.cc3"}),
               BANNER + converting("duet", "mt.cc3") + MELODY_IN_TUNE_REPORT + "Done!\n\n", "", 0);
    EXPECT_EQ(read("mt.cc3"), DUET_MELODY_IN_TUNE);
    // Without -i nothing is printed beyond the usual lines.
    expect_run(run({"-v3", "-t", "-m", "duet", "v3.cc3"}),
               BANNER + converting("duet", "v3.cc3") + "Done!\n\n", "", 0);
    EXPECT_EQ(read("v3.cc3"), DUET_MELODY_IN_TUNE_V3);
    // -t alone keeps voice 1's rest, for its whole time.
    ASSERT_EQ(run({"-t", "duet", "t.cc3"}).status, 0);
    EXPECT_EQ(read("t.cc3"), DUET_IN_TUNE);
}

TEST_F(E2E, PreviewsOfBothSidesAreWrittenBesideTheStream) {
    write("duet", DUET);
    expect_run(run({"-w", "duet"}),
               BANNER + converting("duet", "duet.cc3") + "  Writing duet.cc3.coco.wav\n" +
                   "  Writing duet.cc3.agi.wav\n" + "Done!\n\n",
               "", 0);
    EXPECT_EQ(read("duet.cc3"), DUET_DEFAULT);
    // The original lasts its second; the stream's rest, 10 units of index 0, lasts
    // 10 x (10 x 13,404 + 13) + 86 cycles on the Coco, and the player takes 100 before it and
    // 100 after: 1,340,816, 0.749 s. Each preview has its tail of 0.1 s after the sound.
    EXPECT_EQ(wav_samples(read("duet.cc3.coco.wav")), 33'038U + 4'410U);
    EXPECT_EQ(wav_samples(read("duet.cc3.agi.wav")), 44'100U + 4'410U);
    // The default stream is silent; the original is not.
    const bytes coco = read("duet.cc3.coco.wav");
    EXPECT_TRUE(std::all_of(coco.begin() + 44, coco.end(), [](std::uint8_t b) { return b == 0; }));
    const bytes agi = read("duet.cc3.agi.wav");
    EXPECT_FALSE(std::all_of(agi.begin() + 44, agi.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST_F(E2E, BatchWithEveryOption) {
    fs::create_directory(path("src"));
    write("src/sound.1", DUET);
    write("src/sound.2", WORKED);
    const std::string s = sep();
    const run_result r = run({"-t", "-m", "-w", "-i", "-b", "src", "out"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find(console(converting("src" + s + "sound.1", "out" + s + "sound.1") +
                                 MELODY_IN_TUNE_REPORT)),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(console("  Writing out" + s + "sound.2.agi.wav\nDone!\n\n")),
              std::string::npos)
        << r.out;
    EXPECT_EQ(read("out/sound.1"), DUET_MELODY_IN_TUNE);
    for (const auto* name : {"sound.1", "sound.2"}) {
        EXPECT_TRUE(exists(std::string("out/") + name + ".coco.wav")) << name;
        EXPECT_TRUE(exists(std::string("out/") + name + ".agi.wav")) << name;
    }
    EXPECT_FALSE(exists("src/sound.1.cc3.coco.wav"));
}

// A preview that cannot be written fails the run; the stream written before it stays whole.
TEST_F(E2E, PreviewThatCannotBeWrittenFailsTheRun) {
    write("duet", DUET);
    fs::create_directory(path("duet.cc3.agi.wav"));
    expect_run(run({"-w", "duet"}),
               BANNER + converting("duet", "duet.cc3") + "  Writing duet.cc3.coco.wav\n",
               "Error opening output file: " + runtime_text("directory opened") + "\n", 1);
    EXPECT_EQ(read("duet.cc3"), DUET_DEFAULT);
    EXPECT_TRUE(fs::is_directory(path("duet.cc3.agi.wav")));
}

TEST_F(E2E, PartialPreviewIsRemoved) {
    if (windows_target()) {
        GTEST_SKIP() << "file size limits are set the Linux way";
    }
    write("duet", DUET);
    expect_run(run_with({"-w", "duet"}, launch{.file_limit = 50'000}),
               BANNER + converting("duet", "duet.cc3"),
               "Error writing output file: " + runtime_text("EFBIG") + "\n", 1);
    EXPECT_EQ(read("duet.cc3"), DUET_DEFAULT);
    EXPECT_FALSE(exists("duet.cc3.coco.wav"));
}

// A preview's name may lead to an input as the stream's may; every output of the sound is
// checked before the first is written.
TEST_F(E2E, PreviewLinkedToTheInputIsRefused) {
    if (windows_target()) {
        GTEST_SKIP() << "symbolic links are made the Linux way";
    }
    write("duet", DUET);
    fs::create_symlink("duet", path("duet.cc3.coco.wav"));
    expect_run(run({"-w", "duet"}), BANNER,
               "Error opening output file: input and output are the same file\n", 1);
    EXPECT_EQ(read("duet"), DUET);
    EXPECT_FALSE(exists("duet.cc3"));
}

// The options that read a resource whole read at most 16 MiB of it; the default conversion
// streams a file of any size.
TEST_F(E2E, ResourceTooLargeToReadWholeIsRefusedBeforeTheOutputIsOpened) {
    bytes huge(std::size_t{16} * 1024 * 1024 + 1, 0);
    huge[0] = 0x08; // the first voice: records of 0 ticks up to the end
    write("huge", huge);
    expect_run(run({"-t", "huge"}), BANNER,
               "Error reading input file: the resource is larger than 16 MiB, more than -w, -i, "
               "-t, -m, -n and -p read\n",
               1);
    EXPECT_FALSE(exists("huge.cc3"));
    huge.pop_back();
    write("huge", huge);
    EXPECT_EQ(run({"-t", "huge"}).status, 0);
    EXPECT_EQ(read("huge.cc3"), bytes({0xFF, 0x00, 0x30}));
}

} // namespace
} // namespace voxpak::e2e
