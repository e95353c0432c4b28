// What the Coco does with a stream, end to end: the report's line of its time, its pitch and
// the game's clock, on the bundled example and on a sound of a known playing time, and -k's
// clock word in single-file, batch and game mode.
#include "../sound_fixture.hpp"
#include "process.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace voxpak::e2e {
namespace {

namespace fs = std::filesystem;
using fixture::record_bytes;

std::string converting(const std::string& in, const std::string& out) {
    return "Converting " + in + " -> " + out + "\n";
}

// 100 notes of 255 ticks at divisor 254 (440.4 Hz): 425 s. The default stream gives each the
// table's index 20, which the Coco plays at 211.4 Hz with a unit of 36 half-periods of
// 7 x 602 + 20 cycles, plus 13: 152,437 cycles in v2.023, and 7 x 4,234 + 13 = 29,651 in
// v2.072. A record of 42 units (255 / 6) then takes 6,402,453 cycles, one of 255 units
// 7,561,104: the hundred play 357.72 s and 422.46 s at 1,789,772.5 cycles a second.
bytes long_tune() {
    return fixture::resource({std::vector<bytes>(100, record_bytes(255, 254, 0))});
}

// The default stream's records: index 20, volume 63, 0, the units.
bytes long_stream(std::uint8_t units, std::uint8_t word_high, std::uint8_t word_low) {
    bytes out;
    for (int i = 0; i < 100; ++i) {
        out.insert(out.end(), {0x14, 0x3F, 0x00, units});
    }
    out.insert(out.end(), {0xFF, word_high, word_low});
    return out;
}

// 358 s and 422 s, big-endian.
const bytes LONG_V2 = long_stream(42, 0x00, 0x30);
const bytes LONG_V2_KEPT = long_stream(42, 0x01, 0x66);
const bytes LONG_V3_KEPT = long_stream(255, 0x01, 0xA6);

// The worked example's 2 units at index 20 and 5 at index 0 play 0.55 s: 1 s.
const bytes WORKED_V2_KEPT = {0x14, 0x3F, 0x00, 0x02, 0x00, 0x00, 0x00, 0x05, 0xFF, 0x00, 0x01};

const std::string LONG_REPORT_HEAD =
    "  voice 1: 100 notes, 425.00 s -> 100 notes, 357.72 s\n"
    "  not converted: voice 2 0 notes, voice 3 0 notes, voice 4 (noise) 0 notes\n"
    "  pitch: 100 of 100 sounding notes more than 50 cents off, the worst 1271 cents\n";

TEST_F(E2E, ReportSaysWhatTheCocoDoesWithTheBundledExample) {
    fs::copy_file(fs::path(VOXPAK_SOURCE_DIR) / "examples" / "sound.1", path("sound.1"));
    const std::string common =
        "  not converted: voice 2 2 notes, voice 3 2 notes, voice 4 (noise) 1 note\n";
    // By default 4.19 s on the Coco, every note more than an octave flat; -t is in tune on the
    // Coco, its counts keep 5.16 s of the 5.10 s, and with -k its end marker says 5 s.
    expect_run(run({"-i", "sound.1"}),
               BANNER + converting("sound.1", "sound.1.cc3") +
                   "  voice 1: 7 notes, 5.10 s -> 6 notes, 4.19 s\n" + common +
                   "  pitch: 4 of 4 sounding notes more than 50 cents off, the worst 1273 cents\n"
                   "  on the Coco: the game stops 4.19 s; the clock gains 48 s\n"
                   "Done!\n\n",
               "", 0);
    expect_run(run({"-i", "-t", "-k", "sound.1", "t.cc3"}),
               BANNER + converting("sound.1", "t.cc3") +
                   "  voice 1: 7 notes, 5.10 s -> 7 notes, 5.16 s\n" + common +
                   "  pitch: 0 of 4 sounding notes more than 50 cents off, the worst 49 cents\n"
                   "  on the Coco: the game stops 5.16 s; the clock gains 5 s\n"
                   "Done!\n\n",
               "", 0);
    EXPECT_EQ(read("t.cc3"),
              (bytes{0x24, 0x3F, 0x00, 0x02, 0x28, 0x3F, 0x00, 0x03, 0x2B, 0x3F, 0x00,
                     0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00,
                     0x00, 0x03, 0x30, 0x3F, 0x00, 0x13, 0xFF, 0x00, 0x05}));
}

TEST_F(E2E, ReportAndClockWordOfAKnownPlayingTime) {
    write("long", long_tune());
    expect_run(run({"-i", "long"}),
               BANNER + converting("long", "long.cc3") + LONG_REPORT_HEAD +
                   "  on the Coco: the game stops 357.72 s; the clock gains 48 s\n"
                   "Done!\n\n",
               "", 0);
    EXPECT_EQ(read("long.cc3"), LONG_V2);
    expect_run(run({"-K", "-i", "long"}),
               BANNER + converting("long", "long.cc3") + LONG_REPORT_HEAD +
                   "  on the Coco: the game stops 357.72 s; the clock gains 358 s\n"
                   "Done!\n\n",
               "", 0);
    EXPECT_EQ(read("long.cc3"), LONG_V2_KEPT);
    // The default conversion streams the file, and times the records as it writes them.
    expect_run(run({"-k", "long"}), BANNER + converting("long", "long.cc3") + "Done!\n\n", "", 0);
    EXPECT_EQ(read("long.cc3"), LONG_V2_KEPT);
    expect_run(run({"-v3", "-k", "long", "v3.cc3"}),
               BANNER + converting("long", "v3.cc3") + "Done!\n\n", "", 0);
    EXPECT_EQ(read("v3.cc3"), LONG_V3_KEPT);
}

// A sound with no sounding note: a second's rest of 10 units at index 0, 134,053 cycles each.
TEST_F(E2E, ReportOfASilentStreamOnTheCoco) {
    write("rest", fixture::resource({{record_bytes(60, 0, 15)}}));
    expect_run(run({"-i", "-k", "rest"}),
               BANNER + converting("rest", "rest.cc3") +
                   "  voice 1: 1 note, 1.00 s -> 1 note, 0.75 s\n"
                   "  not converted: voice 2 0 notes, voice 3 0 notes, voice 4 (noise) 0 notes\n"
                   "  pitch: no sounding note\n"
                   "  on the Coco: the game stops 0.75 s; the clock gains 1 s\n"
                   "Done!\n\n",
               "", 0);
    EXPECT_EQ(read("rest.cc3"), (bytes{0x00, 0x00, 0x00, 0x0A, 0xFF, 0x00, 0x01}));
}

TEST_F(E2E, ClockWordInBatchMode) {
    fs::create_directory(path("src"));
    write("src/sound.1", long_tune());
    write("src/sound.2", WORKED);
    const std::string s = sep();
    expect_run(run({"-k", "-b", "src", "out"}),
               BANNER + converting("src" + s + "sound.1", "out" + s + "sound.1") +
                   converting("src" + s + "sound.2", "out" + s + "sound.2") + "Done!\n\n",
               "", 0);
    EXPECT_EQ(read("out/sound.1"), LONG_V2_KEPT);
    EXPECT_EQ(read("out/sound.2"), WORKED_V2_KEPT);
    // Without -k every stream is what it always was.
    ASSERT_EQ(run({"-b", "src", "plain"}).status, 0);
    EXPECT_EQ(read("plain/sound.1"), LONG_V2);
    EXPECT_EQ(read("plain/sound.2"), WORKED_V2);
}

TEST_F(E2E, ClockWordInGameMode) {
    // Sound 0 is the long tune, sound 1 the worked example, behind their 5-byte headers.
    const bytes tune = long_tune();
    bytes vol;
    for (const bytes* resource : {&tune, &WORKED}) {
        vol.insert(vol.end(), {0x12, 0x34, 0x00, static_cast<std::uint8_t>(resource->size()),
                               static_cast<std::uint8_t>(resource->size() >> 8)});
        vol.insert(vol.end(), resource->begin(), resource->end());
    }
    fs::create_directory(path("game"));
    write("game/VOL.0", vol);
    const auto second = static_cast<std::uint8_t>(5 + tune.size());
    write("game/SNDDIR",
          {0x00, 0x00, 0x00, 0x00, static_cast<std::uint8_t>((5 + tune.size()) >> 8), second});
    ASSERT_EQ(run({"-k", "-g", "game", "out"}).status, 0);
    EXPECT_EQ(read("out/sound.0"), LONG_V2_KEPT);
    EXPECT_EQ(read("out/sound.1"), WORKED_V2_KEPT);
    // With -t the stream is made from the whole model, and its word is its own time: the tune
    // of 425 s in tune on the Coco.
    ASSERT_EQ(run({"-k", "-t", "-g", "game", "tuned"}).status, 0);
    const bytes tuned = read("tuned/sound.0");
    ASSERT_GE(tuned.size(), 3U);
    EXPECT_EQ(bytes(tuned.end() - 3, tuned.end()), (bytes{0xFF, 0x01, 0xA9})); // 425 s
    ASSERT_EQ(run({"-g", "game", "plain"}).status, 0);
    EXPECT_EQ(read("plain/sound.0"), LONG_V2);
    EXPECT_EQ(read("plain/sound.1"), WORKED_V2);
}

} // namespace
} // namespace voxpak::e2e
