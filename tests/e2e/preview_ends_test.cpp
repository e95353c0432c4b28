// How the previews end, end to end: past a sound's last note until what it left has died away,
// periodic noise switched on and off without a thump, a sound of more than ten minutes cut and
// faded out, and the warning for a resource that is probably not a sound.
#include "../sound_fixture.hpp"
#include "../support/spectrum.hpp"
#include "coco/clock.hpp"
#include "coco/player.hpp"
#include "convert/voice.hpp"
#include "process.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace voxpak::e2e {
namespace {

namespace fs = std::filesystem;
using fixture::noise_bytes;
using fixture::record_bytes;

constexpr std::size_t RATE = 44100;
constexpr std::size_t TAIL = RATE / 10;
constexpr std::size_t LAST_10_MS = RATE / 100;
// -60 dBFS of a 16-bit sample.
constexpr double QUIET = 32767 * 1e-3;

std::string converting(const std::string& in, const std::string& out) {
    return "Converting " + in + " -> " + out + "\n";
}

std::string writing(const std::string& stream) {
    return "  Writing " + stream + ".coco.wav\n  Writing " + stream + ".agi.wav\n";
}

// The samples of a WAV file from sample `from` on: 16-bit little-endian after the header.
std::vector<double> samples_of(const bytes& wav, std::size_t from = 0) {
    constexpr std::size_t HEADER = 44;
    std::vector<double> out;
    for (std::size_t at = HEADER + 2 * from; at + 1 < wav.size(); at += 2) {
        out.push_back(static_cast<std::int16_t>(wav[at] | (wav[at + 1] << 8)));
    }
    return out;
}

std::size_t sample_count(const bytes& wav) {
    return (wav.size() - 44) / 2;
}

double peak(const std::vector<double>& s, std::size_t from, std::size_t to) {
    double p = 0;
    for (std::size_t i = from; i < to; ++i) {
        p = std::max(p, std::abs(s.at(i)));
    }
    return p;
}

double rms(const std::vector<double>& s, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) {
        sum += s.at(i) * s.at(i);
    }
    return std::sqrt(sum / static_cast<double>(to - from));
}

// The samples that a stream's records take on the Coco, with the player's cycles before and
// after them, rounded once.
std::size_t coco_samples(const bytes& stream, coco::interpreter which) {
    coco::play_clock clock(which);
    for (std::size_t at = 0; at + COCO_NOTE_SIZE <= stream.size() && stream[at] != END_MARK;
         at += COCO_NOTE_SIZE) {
        clock.add({stream[at], stream[at + 1], stream[at + 2], stream[at + 3]});
    }
    const std::uint64_t cycles = coco::SOUND_LEAD_CYCLES + clock.cycles() + coco::SOUND_TAIL_CYCLES;
    return static_cast<std::size_t>(std::llround(coco::seconds_of(cycles) * RATE));
}

// Both previews of a sound that ends on loud notes: voice 1's lowest tone and voice 2's A4,
// both at full level to the last tick, and the noise under them. Each preview ends 0.1 s
// after its sound, which its last step or release and the capacitor's decay fill: loud at the
// sound's end, under -60 dBFS in the last 10 ms.
TEST_F(E2E, PreviewsEndWhenWhatTheLastNoteLeftHasDiedAway) {
    write("end", fixture::resource({{record_bytes(20, 1000, 0), record_bytes(25, 1023, 0)},
                                    {record_bytes(45, 254, 0)},
                                    {},
                                    {noise_bytes(45, 0x4, 2)}}));
    constexpr std::size_t SOUND = 45 * RATE / 60;
    for (const bool v3 : {false, true}) {
        for (const bool in_tune : {false, true}) {
            std::vector<std::string> args = {"-w"};
            if (v3) {
                args.emplace_back("-v3");
            }
            if (in_tune) {
                args.emplace_back("-t");
            }
            args.insert(args.end(), {"end", "out.cc3"});
            const std::string what = std::string(v3 ? "-v3 " : "") + (in_tune ? "-t" : "");
            expect_run(run(args),
                       BANNER + converting("end", "out.cc3") + writing("out.cc3") + "Done!\n\n", "",
                       0);
            const std::size_t coco_sound = coco_samples(
                read("out.cc3"), v3 ? coco::interpreter::v2_072 : coco::interpreter::v2_023);
            const struct {
                const char* file;
                std::size_t sound;
            } previews[] = {{"out.cc3.coco.wav", coco_sound}, {"out.cc3.agi.wav", SOUND}};
            for (const auto& p : previews) {
                const bytes wav = read(p.file);
                ASSERT_EQ(sample_count(wav), p.sound + TAIL) << what << " " << p.file;
                const std::vector<double> s = samples_of(wav, p.sound - LAST_10_MS);
                EXPECT_GT(peak(s, 0, 2 * LAST_10_MS), 3000) << what << " " << p.file;
                EXPECT_LT(peak(s, s.size() - LAST_10_MS, s.size()), QUIET) << what << " " << p.file;
            }
        }
    }
}

// The level below 40 Hz against the whole level of `s`, in dB, over the window of 8,192
// samples (186 ms) that starts at `from`.
double low_db(const std::vector<double>& s, std::size_t from, double whole) {
    constexpr std::size_t SIZE = 8192;
    const auto bins = test::windowed_spectrum(s, from, SIZE);
    // The power of the bins below 40 Hz, both sides of the spectrum but for DC (Parseval's
    // sum over the bins, 1 / SIZE), per unit of the window's power.
    double low = std::norm(bins[0]);
    for (std::size_t k = 1; static_cast<double>(k) * RATE / SIZE < 40; ++k) {
        low += 2 * std::norm(bins[k]);
    }
    double window = 0;
    for (std::size_t i = 0; i < SIZE; ++i) {
        window += std::pow(test::blackman_harris(i, SIZE), 2);
    }
    return 10 * std::log10(low / SIZE / window) - 20 * std::log10(whole);
}

// Periodic noise at rate 2 (116.5 pulses a second) switched on and off, by its attenuation and
// by its voice's end, makes no more sound below 40 Hz than a tone of 116.5 Hz does, at least
// 40 dB under its own level. Voice 2 keeps the sound going, silent, for half a second after.
TEST_F(E2E, PeriodicNoiseSwitchedOnAndOffDoesNotThump) {
    const bytes QUIET_TO_THE_END = fixture::voice_bytes(1, 240, 0, 15);
    const struct {
        const char* name;
        bytes resource;
    } cases[] = {
        {"noise", fixture::resource({{},
                                     {QUIET_TO_THE_END},
                                     {},
                                     {noise_bytes(30, 0x2, 15), noise_bytes(60, 0x2, 0),
                                      noise_bytes(60, 0x2, 15), noise_bytes(60, 0x2, 0)}})},
        {"tone", fixture::resource({{record_bytes(30, 960, 15), record_bytes(60, 960, 0),
                                     record_bytes(60, 960, 15), record_bytes(60, 960, 0)},
                                    {QUIET_TO_THE_END}})},
    };
    std::vector<double> worst;
    for (const auto& c : cases) {
        write(c.name, c.resource);
        ASSERT_EQ(run({"-w", c.name}).status, 0) << c.name;
        const std::vector<double> s = samples_of(read(std::string(c.name) + ".cc3.agi.wav"));
        ASSERT_EQ(s.size(), 4 * RATE + TAIL);
        const double level = rms(s, RATE, RATE + RATE / 2);
        ASSERT_GT(level, 1000) << c.name;
        // Windows that hold the switch on at 0.5 s, the switch off at 1.5 s, the switch on at
        // 2.5 s and the voice's end at 3.5 s, each from 20 ms before it.
        double loudest = -200;
        for (const double at : {0.5, 1.5, 2.5, 3.5}) {
            const auto from = static_cast<std::size_t>(at * RATE) - RATE / 50;
            loudest = std::max(loudest, low_db(s, from, level));
        }
        EXPECT_LT(loudest, -40) << c.name;
        worst.push_back(loudest);
    }
    EXPECT_LE(worst[0], worst[1] + 3) << "the noise thumps more than the tone";
}

// A made-up sound of 20 minutes: both previews hold its first 10 minutes, faded out over the
// last second to nothing, and the run says so; the report and stderr say that the sound is
// probably not one, and the run ends with status 0.
TEST_F(E2E, PreviewOfASoundOfTwentyMinutesIsCutAtTenAndFadedOut) {
    write("long", fixture::resource({std::vector<bytes>(20, record_bytes(3600, 254, 0))}));
    const run_result r = run({"-w", "-i", "-t", "long"});
    // On the Coco the stream of -t lasts 1,199.98 s.
    expect_run(r,
               BANNER + converting("long", "long.cc3") +
                   "  voice 1: 20 notes, 1200.00 s -> 60 notes, 1199.98 s\n"
                   "  not converted: voice 2 0 notes, voice 3 0 notes, voice 4 (noise) 0 notes\n"
                   "  pitch: 0 of 60 sounding notes more than 50 cents off, the worst 21 cents\n"
                   "  on the Coco: the game stops 1199.98 s; the clock gains 48 s\n"
                   "  warning: the sound lasts 20:00, probably not a sound\n" +
                   writing("long.cc3") + "Done!\n\n",
               "Warning: long lasts 20:00, probably not a sound\n"
               "Cutting preview long.cc3.coco.wav at 10:00 of 19:59\n"
               "Cutting preview long.cc3.agi.wav at 10:00 of 20:00\n",
               0);
    for (const char* name : {"long.cc3.coco.wav", "long.cc3.agi.wav"}) {
        SCOPED_TRACE(name);
        const bytes wav = read(name);
        ASSERT_EQ(sample_count(wav), 600 * RATE);
        // The last two seconds: the tone at its level, then ten tenths of a second, each
        // quieter than the one before, down to nothing in the last 10 ms.
        const std::vector<double> s = samples_of(wav, 598 * RATE);
        ASSERT_EQ(s.size(), 2 * RATE);
        const double level = rms(s, 0, RATE);
        EXPECT_GT(level, 3000);
        double before = level;
        for (std::size_t tenth = 0; tenth < 10; ++tenth) {
            const double now = rms(s, RATE + tenth * RATE / 10, RATE + (tenth + 1) * RATE / 10);
            EXPECT_LT(now, before) << "tenth " << tenth;
            before = now;
        }
        EXPECT_LT(rms(s, RATE, RATE + RATE / 10), level);
        EXPECT_GT(rms(s, RATE, RATE + RATE / 10), 0.9 * level);
        EXPECT_LT(peak(s, s.size() - LAST_10_MS, s.size()), QUIET);
    }
}

// A VOL file converted as a sound, in every mode, and a resource of a game whose offsets point
// past its end: the warning on stderr, the report's line with -i, status 0, the stream as
// before.
TEST_F(E2E, WarningForWhatIsProbablyNotASound) {
    // A resource behind its 5-byte header in a VOL file.
    const auto packed = [](const bytes& r) {
        bytes out(5 + r.size());
        const bytes header = {0x12, 0x34, 0x00, static_cast<std::uint8_t>(r.size()), 0x00};
        std::copy(header.begin(), header.end(), out.begin());
        std::copy(r.begin(), r.end(), out.begin() + 5);
        return out;
    };
    // A VOL file of one resource: its header 12 34 makes voice 1's offset 0x3412, past its end.
    write("VOL.0", packed(WORKED));
    const std::string warning =
        "Warning: VOL.0 has voice offsets that do not fit it, probably not a sound\n";
    expect_run(run({"VOL.0", "out"}), BANNER + converting("VOL.0", "out") + "Done!\n\n", warning,
               0);
    EXPECT_EQ(read("out"), bytes({0xFF, 0x00, 0x30}));
    expect_run(
        run({"-i", "VOL.0", "out"}),
        BANNER + converting("VOL.0", "out") +
            "  voice 1: 0 notes, 0.00 s -> 0 notes, 0.00 s\n"
            "  not converted: voice 2 0 notes, voice 3 0 notes, voice 4 (noise) 0 notes\n"
            "  pitch: no sounding note\n"
            "  on the Coco: the game stops 0.00 s; the clock gains 48 s\n"
            "  warning: the sound has voice offsets that do not fit it, probably not a sound\n"
            "Done!\n\n",
        warning, 0);
    EXPECT_EQ(read("out"), bytes({0xFF, 0x00, 0x30}));

    // In a game, sound 0 is the worked example and sound 1 the same with voice 4's offset
    // past its end.
    bytes odd = WORKED;
    odd[6] = 0xF0;
    fs::create_directory(path("game"));
    const bytes first = packed(WORKED);
    const auto second = static_cast<std::uint8_t>(first.size());
    bytes game_vol = packed(odd);
    game_vol.insert(game_vol.begin(), first.begin(), first.end());
    write("game/VOL.0", game_vol);
    write("game/SNDDIR", {0x00, 0x00, 0x00, 0x00, 0x00, second});
    const std::string s = sep();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-g", "game", "g"}, {"-t", "-g", "game", "g"}}) {
        expect_run(
            run(args),
            BANNER + "Converting sound 0 of game" + s + "VOL.0 -> g" + s + "sound.0\n" +
                "Converting sound 1 of game" + s + "VOL.0 -> g" + s + "sound.1\n" + "Done!\n\n",
            "Warning: sound 1 has voice offsets that do not fit it, probably not a sound\n", 0);
        EXPECT_EQ(read("g/sound.1"), read("g/sound.0"));
    }
}

} // namespace
} // namespace voxpak::e2e
