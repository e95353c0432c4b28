// What the streams keep of the original, end to end: -t's time in v2.023 mode, the noise
// voice's stream of -n in every mode, the preview of a sound of hours, and the memory a
// resource of the largest size takes with every option.
#include "../sound_fixture.hpp"
#include "coco/clock.hpp"
#include "coco/player.hpp"
#include "convert/voice.hpp"
#include "process.hpp"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace voxpak::e2e {
namespace {

namespace fs = std::filesystem;
using fixture::noise_bytes;
using fixture::record_bytes;

std::string converting(const std::string& in, const std::string& out) {
    return "Converting " + in + " -> " + out + "\n";
}

// The 0.1 s that every preview runs on past its sound.
constexpr std::size_t TAIL = 4410;

// The samples of a preview: 16-bit little-endian after the 44-byte header.
std::vector<double> samples_of(const bytes& wav) {
    constexpr std::size_t HEADER = 44;
    std::vector<double> out;
    for (std::size_t at = HEADER; at + 1 < wav.size(); at += 2) {
        out.push_back(static_cast<std::int16_t>(wav[at] | (wav[at + 1] << 8)));
    }
    return out;
}

// The level of `hz` in `s` at 44,100 samples a second, in dB of full scale: one bin of a
// Hann-windowed transform.
double level_db(const std::vector<double>& s, double hz) {
    double re = 0;
    double im = 0;
    const double n = static_cast<double>(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i);
        const double window = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * t / n);
        const double phase = 2 * std::numbers::pi * hz * t / 44100.0;
        re += s[i] * window * std::cos(phase);
        im += s[i] * window * std::sin(phase);
    }
    return 20 * std::log10(std::hypot(re, im) / n + 1e-12);
}

// Where a harmonic above half the sample rate folds back to.
double folded(double hz) {
    const double f = std::fmod(hz, 44100.0);
    return f > 22050.0 ? 44100.0 - f : f;
}

// A high tone in both previews: divisor 28 (3,995 Hz) in the original, and in the stream the
// note that -t takes, at the pitch the Coco plays its index. No harmonic past half the sample
// rate folds back into the audible band louder than 40 dB under the tone.
TEST_F(E2E, PreviewsOfHighTonesDoNotAlias) {
    write("high", fixture::resource({{record_bytes(60, 28, 0)}}));
    ASSERT_EQ(run({"-w", "-t", "high"}).status, 0);
    const bytes stream = read("high.cc3");
    ASSERT_GE(stream.size(), 7U);
    coco::play_clock clock(coco::interpreter::v2_023);
    for (std::size_t at = 0; stream[at] != END_MARK; at += COCO_NOTE_SIZE) {
        clock.add({stream[at], stream[at + 1], stream[at + 2], stream[at + 3]});
    }
    // The player's 100 cycles before the first record and 100 after the end mark.
    constexpr std::uint64_t AROUND = 200;
    const struct {
        const char* name;
        double hz;
        std::size_t length;
    } previews[] = {
        {"high.cc3.agi.wav", 111860.0 / 28, 44100 + TAIL},
        {"high.cc3.coco.wav", coco::frequency(stream[0]),
         static_cast<std::size_t>(std::llround(coco::seconds_of(clock.cycles() + AROUND) * 44100)) +
             TAIL},
    };
    for (const auto& p : previews) {
        const std::vector<double> s = samples_of(read(p.name));
        ASSERT_EQ(s.size(), p.length) << p.name;
        const double tone = level_db(s, p.hz);
        for (const int harmonic : {7, 9, 11, 13, 15, 17, 19, 21}) {
            if (harmonic * p.hz < 22050) {
                continue; // a harmonic the preview keeps
            }
            const double alias = folded(harmonic * p.hz);
            EXPECT_LT(level_db(s, alias), tone - 40)
                << p.name << ": harmonic " << harmonic << " at " << alias << " Hz";
        }
    }
}

// Periodic noise at rate 3 while voice 3 is muted: the noise steps at 111,860 / 100 Hz and,
// its register holding one set bit, pulses once in 15 steps, 74.6 times a second. Through the
// coupling capacitor a pulse rises some 5,000 above the rest of the train.
TEST_F(E2E, NoiseOfRateThreeFollowsAMutedVoiceThree) {
    write("door", fixture::resource(
                      {{}, {}, {fixture::voice_bytes(2, 60, 100, 15)}, {noise_bytes(60, 0x3, 0)}}));
    ASSERT_EQ(run({"-w", "door"}).status, 0);
    const std::vector<double> s = samples_of(read("door.cc3.agi.wav"));
    ASSERT_EQ(s.size(), 44100U + TAIL);
    constexpr double HALF_PULSE = 2000;
    int pulses = 0;
    for (std::size_t i = 1; i < s.size(); ++i) {
        pulses += s[i] > HALF_PULSE && s[i - 1] <= HALF_PULSE ? 1 : 0;
    }
    EXPECT_NEAR(pulses, 74.6, 1.5);
}

// Twelve notes of one tick, then one of twelve: 0.40 s.
bytes staccato() {
    std::vector<bytes> first(12, record_bytes(1, 254, 0));
    first.push_back(record_bytes(12, 127, 0));
    return fixture::resource({first});
}

TEST_F(E2E, InTuneStreamKeepsTheTimeOfShortNotes) {
    write("staccato", staccato());
    expect_run(run({"-t", "-i", "staccato"}),
               BANNER + converting("staccato", "staccato.cc3") +
                   "  voice 1: 13 notes, 0.40 s -> 3 notes, 0.43 s\n"
                   "  not converted: voice 2 0 notes, voice 3 0 notes, voice 4 (noise) 0 notes\n"
                   "  pitch: 0 of 3 sounding notes more than 50 cents off, the worst 21 cents\n"
                   "  on the Coco: the game stops 0.43 s; the clock gains 48 s\n"
                   "Done!\n\n",
               "", 0);
    // The first blip takes a unit of index 33 (152,621 cycles, 85 ms), the eighth note the next
    // one, when the original's 8 ticks have passed the middle of it, and the long note three
    // units of index 45 (85 ms each) of the 0.23 s that are left.
    EXPECT_EQ(read("staccato.cc3"), (bytes{0x21, 0x3F, 0x00, 0x01, 0x21, 0x3F, 0x00, 0x01, 0x2D,
                                           0x3F, 0x00, 0x03, 0xFF, 0x00, 0x30}));
}

// An effect in the noise voice alone, voice 3 silenced to set the pitch of its rate-3 noise:
// rate 3 for 30 ticks while voice 3 holds divisor 300, then 127 from tick 15; white noise at
// rate 0 for 30 ticks; periodic noise at rate 2, attenuation 4, for 30 ticks.
const bytes EFFECT = fixture::resource({
    {},
    {},
    {record_bytes(15, 300, 15), record_bytes(15, 127, 15)},
    {noise_bytes(30, 0x3, 0), noise_bytes(30, 0x4, 0), noise_bytes(30, 0x2, 4)},
});
// Pitches, moved by octaves into the table: 111860 / (300 * 15) Hz x 8 = 198.9 Hz -> index 7
// (195 Hz); 111860 / (127 * 15) Hz x 4 = 234.9 Hz -> index 10 (233 Hz); 111860 / 16 / 15 =
// 466.1 Hz -> index 22 (466 Hz); 111860 / 64 / 15 Hz x 2 = 233.0 Hz -> index 10. Units on
// the running total: 15, 30, 60 and 90 ticks round to 3, 5, 10 and 15.
const bytes EFFECT_NOISE = {0x07, 0x3F, 0x00, 0x03, 0x0A, 0x3F, 0x00, 0x02, 0x16, 0x3F,
                            0x00, 0x05, 0x0A, 0x3F, 0x00, 0x05, 0xFF, 0x00, 0x30};
// With -t the pitches move into the Coco's range instead: 24.9 Hz x 4 = 99.4 Hz -> index 7
// (100.0 Hz), 58.7 Hz x 2 = 117.4 Hz -> 10 (118.9 Hz), 466.1 Hz -> 34 (472.0 Hz), 116.5 Hz ->
// 10; the counts of v2.072 bring each note's end nearest to the original's 0.25, 0.5, 1.0 and
// 1.5 s.
const bytes EFFECT_NOISE_V3 = {0x07, 0x3F, 0x00, 0x11, 0x0A, 0x3F, 0x00, 0x0F, 0x22, 0x3F,
                               0x00, 0x1F, 0x0A, 0x3F, 0x00, 0x1E, 0xFF, 0x00, 0x30};
const std::string NOISE_REPORT =
    "  voice 4 (noise): 3 notes, 1.50 s -> 4 notes, 1.25 s\n"
    "  not converted: voice 1 0 notes, voice 2 0 notes, voice 3 2 notes\n"
    "  pitch: noise played as tones; 3 of 4 sounding notes more than 50 cents off, the worst "
    "2409 cents\n"
    "  on the Coco: the game stops 1.25 s; the clock gains 48 s\n";

TEST_F(E2E, NoiseVoicePlaysWhenTheStreamWouldBeSilent) {
    write("effect", EFFECT);
    expect_run(run({"-n", "-i", "effect"}),
               BANNER + converting("effect", "effect.cc3") + NOISE_REPORT + "Done!\n\n", "", 0);
    EXPECT_EQ(read("effect.cc3"), EFFECT_NOISE);
    // The same with the other options, which give a silent stream too.
    ASSERT_EQ(run({"-N", "-m", "-t", "-v3", "effect", "v3.cc3"}).status, 0);
    EXPECT_EQ(read("v3.cc3"), EFFECT_NOISE_V3);
    // Without -n the silent stream stays.
    ASSERT_EQ(run({"-m", "effect", "m.cc3"}).status, 0);
    EXPECT_EQ(read("m.cc3"), bytes({0x00, 0x00, 0x00, 0x05, 0xFF, 0x00, 0x30}));
}

TEST_F(E2E, NoiseVoiceLeavesAStreamThatSounds) {
    fs::create_directory(path("src"));
    write("src/sound.1", EFFECT);
    write("src/sound.2", WORKED);
    const std::string s = sep();
    const run_result r = run({"-n", "-b", "src", "out"});
    expect_run(r,
               BANNER + converting("src" + s + "sound.1", "out" + s + "sound.1") +
                   converting("src" + s + "sound.2", "out" + s + "sound.2") + "Done!\n\n",
               "", 0);
    EXPECT_EQ(read("out/sound.1"), EFFECT_NOISE);
    EXPECT_EQ(read("out/sound.2"), WORKED_V2);
}

// Game mode: sound 0 of a version 2 game is the effect, in VOL.0 behind its 5-byte header.
TEST_F(E2E, NoiseVoicePlaysInGameMode) {
    fs::create_directory(path("game"));
    bytes vol = {0x12, 0x34, 0x00, static_cast<std::uint8_t>(EFFECT.size()), 0x00};
    vol.insert(vol.end(), EFFECT.begin(), EFFECT.end());
    write("game/VOL.0", vol);
    write("game/SNDDIR", {0x00, 0x00, 0x00});
    const std::string s = sep();
    expect_run(run({"-n", "-i", "-g", "game", "out"}),
               BANNER + "Converting sound 0 of game" + s + "VOL.0 -> out" + s + "sound.0\n" +
                   NOISE_REPORT + "Done!\n\n",
               "", 0);
    EXPECT_EQ(read("out/sound.0"), EFFECT_NOISE);
}

// A resource whose original lasts past what a WAV file could hold: 45 records of 65,534 ticks
// in voice 2 (13.7 hours). Its stream and both previews are written, the original's cut at 10
// minutes, and the run goes on.
bytes endless() {
    return fixture::resource(
        {{record_bytes(6, 254, 0)}, std::vector<bytes>(45, record_bytes(65534, 254, 0))});
}

TEST_F(E2E, PreviewOfASoundOfHoursIsCut) {
    fs::create_directory(path("src"));
    write("src/sound.1", endless());
    write("src/sound.2", WORKED);
    const std::string s = sep();
    const std::string out = "out" + s;
    expect_run(run({"-w", "-b", "src", "out"}),
               BANNER + converting("src" + s + "sound.1", out + "sound.1") + "  Writing " + out +
                   "sound.1.coco.wav\n" + "  Writing " + out + "sound.1.agi.wav\n" +
                   converting("src" + s + "sound.2", out + "sound.2") + "  Writing " + out +
                   "sound.2.coco.wav\n" + "  Writing " + out + "sound.2.agi.wav\n" + "Done!\n\n",
               "Warning: src" + s + "sound.1 lasts 13:39:10, probably not a sound\n" +
                   "Cutting preview " + out + "sound.1.agi.wav at 10:00 of 13:39:10\n",
               0);
    EXPECT_EQ(read("out/sound.1"), bytes({0x14, 0x3F, 0x00, 0x01, 0xFF, 0x00, 0x30}));
    // One unit of index 20 and the record's fetch, with the player's 100 cycles before and
    // after: 36 x 4,234 + 13 + 86 + 200 cycles, 3,763 samples.
    EXPECT_EQ(read("out/sound.1.coco.wav").size(), 44U + 2 * (3763 + TAIL));
    EXPECT_EQ(read("out/sound.1.agi.wav").size(), 44U + 2 * 600 * 44100);
}

// A resource of the largest size that the options read, 16 MiB: its first MiB of 65,534-tick
// notes in every voice makes a stream of 215 MB with -t -v3, written to the null device; a
// second run takes previews of one of 0-tick records after a blip. Memory holds the resource
// and little more.
TEST_F(E2E, MemoryStaysBoundedForTheLargestResource) {
    if (windows_target()) {
        GTEST_SKIP() << "the null device and peak memory are read the Linux way";
    }
    if (ADDRESS_SANITIZED) {
        GTEST_SKIP() << "AddressSanitizer's shadow memory is no measure of the program's";
    }
    constexpr std::size_t SIZE = std::size_t{16} * 1024 * 1024;
    constexpr long BOUND_KIB = 32L * 1024;
    bytes huge(SIZE, 0);
    const bytes note = record_bytes(65534, 254, 0);
    constexpr std::size_t LONG_NOTES = std::size_t{1024} * 1024;
    for (std::size_t at = sound::HEADER_SIZE; at + note.size() <= LONG_NOTES; at += note.size()) {
        std::copy(note.begin(), note.end(), huge.begin() + static_cast<std::ptrdiff_t>(at));
    }
    for (std::size_t v = 0; v < sound::VOICE_COUNT; ++v) {
        huge[v * 2] = static_cast<std::uint8_t>(sound::HEADER_SIZE);
    }
    write("huge", huge);
    // A forked child counts the test's own pages until it runs voxpak.
    bytes().swap(huge);
    const run_result streamed = run({"-t", "-v3", "-i", "-n", "huge", "/dev/null"});
    EXPECT_EQ(streamed.status, 0) << streamed.err;
    EXPECT_LT(streamed.peak_kib, BOUND_KIB);

    bytes quiet(SIZE, 0);
    for (std::size_t v = 0; v < sound::VOICE_COUNT; ++v) {
        quiet[v * 2] = static_cast<std::uint8_t>(sound::HEADER_SIZE);
    }
    const bytes blip = record_bytes(6, 254, 0);
    std::copy(blip.begin(), blip.end(), quiet.begin() + sound::HEADER_SIZE);
    write("quiet", quiet);
    bytes().swap(quiet);
    const run_result previewed = run({"-w", "-i", "-m", "-t", "-n", "quiet"});
    EXPECT_EQ(previewed.status, 0) << previewed.err;
    EXPECT_LT(previewed.peak_kib, BOUND_KIB);
    EXPECT_EQ(read("quiet.cc3.agi.wav").size(), 44U + 2 * (4410 + TAIL));
}

// A resource read whole is read into the room made for it: one whose size is no multiple of
// the pieces it is read in, and one of the largest size through a FIFO, whose size is not
// known, stay within the same bound.
TEST_F(E2E, MemoryStaysBoundedWhateverTheResourceSize) {
    if (windows_target()) {
        GTEST_SKIP() << "FIFOs and peak memory are made and read the Linux way";
    }
    if (ADDRESS_SANITIZED) {
        GTEST_SKIP() << "AddressSanitizer's shadow memory is no measure of the program's";
    }
    constexpr long BOUND_KIB = 32L * 1024;
    const auto resource = [](std::size_t size) {
        bytes quiet(size, 0);
        for (std::size_t v = 0; v < sound::VOICE_COUNT; ++v) {
            quiet[v * 2] = static_cast<std::uint8_t>(sound::HEADER_SIZE);
        }
        return quiet;
    };
    write("odd", resource(16'000'000));
    const run_result odd = run({"-i", "odd", "/dev/null"});
    EXPECT_EQ(odd.status, 0) << odd.err;
    EXPECT_LT(odd.peak_kib, BOUND_KIB);

    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    std::thread writer([this, &resource] {
        const bytes largest = resource(std::size_t{16} * 1024 * 1024);
        std::ofstream fifo(path("fifo"), std::ios::binary);
        fifo.write(reinterpret_cast<const char*>(largest.data()),
                   static_cast<std::streamsize>(largest.size()));
    });
    const run_result piped = run_with({"-i", "fifo", "/dev/null"}, launch{});
    writer.join();
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_LT(piped.peak_kib, BOUND_KIB);
}

} // namespace
} // namespace voxpak::e2e
