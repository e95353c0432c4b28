// The Coco preview end to end: what -w writes as coco.wav, measured from the file, against
// the player's pitch and time for the stream written beside it.
#include "../sound_fixture.hpp"
#include "../support/pitch.hpp"
#include "coco/player.hpp"
#include "convert/voice.hpp"
#include "process.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace voxpak::e2e {
namespace {

using fixture::record_bytes;

// Three tones around a rest: 440, 1,118.6 and 186.4 Hz for 1, 0.8 and 0.6 s, the rest 0.5 s.
const bytes TUNE = fixture::resource({{record_bytes(60, 254, 0), record_bytes(30, 0, 15),
                                       record_bytes(48, 100, 0), record_bytes(36, 600, 0)}});
// The default mapping takes the entry below each: indices 20, 37 and 6.
const bytes TUNE_V2 = {0x14, 0x3F, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x05, 0x25, 0x3F,
                       0x00, 0x08, 0x06, 0x3F, 0x00, 0x06, 0xFF, 0x00, 0x30};
const bytes TUNE_V3 = {0x14, 0x3F, 0x00, 0x3C, 0x00, 0x00, 0x00, 0x1E, 0x25, 0x3F,
                       0x00, 0x30, 0x06, 0x3F, 0x00, 0x24, 0xFF, 0x00, 0x30};

// The samples of a WAV file: 16-bit little-endian after the 44-byte header.
std::vector<double> samples_of(const bytes& wav) {
    constexpr std::size_t HEADER = 44;
    std::vector<double> out;
    for (std::size_t at = HEADER; at + 1 < wav.size(); at += 2) {
        out.push_back(static_cast<std::int16_t>(wav[at] | (wav[at + 1] << 8)));
    }
    return out;
}

std::size_t sample_at(std::uint64_t cycle) {
    return static_cast<std::size_t>(std::llround(coco::seconds_of(cycle) * 44100));
}

TEST_F(E2E, CocoPreviewPlaysEachNoteAtThePlayersPitchAndTime) {
    write("tune", TUNE);
    const struct {
        std::vector<std::string> args;
        const char* stream;
        bytes expected;
        coco::interpreter which;
    } runs[] = {
        {{"-w", "tune"}, "tune.cc3", TUNE_V2, coco::interpreter::v2_023},
        {{"-w", "-v3", "tune", "v3.cc3"}, "v3.cc3", TUNE_V3, coco::interpreter::v2_072},
    };
    for (const auto& r : runs) {
        const std::string stream = r.stream;
        expect_run(run(r.args),
                   BANNER + "Converting tune -> " + stream + "\n" + "  Writing " + stream +
                       ".coco.wav\n" + "  Writing " + stream + ".agi.wav\n" + "Done!\n\n",
                   "", 0);
        ASSERT_EQ(read(stream), r.expected);
        const std::vector<double> s = samples_of(read(stream + ".coco.wav"));
        // The length: the player's 100 cycles before the first record, every record's cycles,
        // its fetch included, and 100 after the end mark, rounded once.
        constexpr std::uint64_t LEAD = 100;
        constexpr std::uint64_t TAIL = 100;
        std::uint64_t start = LEAD;
        for (std::size_t at = 0; r.expected[at] != END_MARK; at += COCO_NOTE_SIZE) {
            const coco_note note = {r.expected[at], r.expected[at + 1], r.expected[at + 2],
                                    r.expected[at + 3]};
            const std::uint64_t end = start + coco::record_cycles(note, r.which);
            if (!coco::is_rest(note.volume)) {
                // A tenth of a second in, past the step from the rest or the silence before.
                const double hz = test::pitch_hz(s, sample_at(start) + 4410, sample_at(end));
                EXPECT_LT(std::abs(test::cents(hz, coco::frequency(note.index))), 1.0)
                    << stream << ": index " << +note.index << " at " << hz << " Hz";
            }
            start = end;
        }
        EXPECT_EQ(s.size(), sample_at(start + TAIL) + 4410)
            << stream << ": the sound, the player's cycles after it, and 0.1 s";
    }
}

// The time at which `s` crosses, rising, the level halfway between its values HALF_SPAN
// samples before and after `near`, placed between the two samples it falls between; -1 if it
// does not near there. The band-limited steps are not straight between samples: this places
// them within about 0.06 of a sample.
double edge_near(const std::vector<double>& s, double near) {
    constexpr std::size_t HALF_SPAN = 8;
    const auto at = static_cast<std::size_t>(near);
    const double level = (s[at - HALF_SPAN] + s[at + HALF_SPAN]) / 2;
    for (std::size_t i = at - 2; i <= at + 3; ++i) {
        if (s[i - 1] < level && s[i] >= level) {
            return static_cast<double>(i - 1) + (level - s[i - 1]) / (s[i] - s[i - 1]);
        }
    }
    return -1;
}

// The player's writes, counted here from its own cycle counts rather than through voxpak's
// model: 100 cycles from the call to the first record's fetch; a record of count c at an index
// of delay N and W half-periods a unit lasts 86 + c (W (7N + 20) + 13) cycles, writes its
// byte 24 cycles into its fetch and the byte's complement 7N + 76 cycles after that. 200
// tones of volume 63 at indices 0-20 (half-periods of 104 samples and more), each after a
// rest that lets the coupling forget the tone before: the byte's step (level 0 to 15) and the
// first complement's (15 to 48) lie within a tenth of a sample of those cycles in coco.wav,
// and -i's time and -k's word are the records' cycles.
TEST_F(E2E, CocoPreviewReportAndClockFollowThePlayersCycles) {
    std::mt19937 random(33);
    std::vector<bytes> voice;
    for (int i = 0; i < 200; ++i) {
        voice.push_back(record_bytes(6, 260 + random() % 700, 15));
        voice.push_back(record_bytes(6, 260 + random() % 700, 0));
    }
    write("edges", fixture::resource({voice}));
    const auto result = run({"-w", "-i", "-k", "edges"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    const bytes stream = read("edges.cc3");
    ASSERT_EQ(stream.size(), 400 * COCO_NOTE_SIZE + 3);
    const std::vector<double> s = samples_of(read("edges.cc3.coco.wav"));
    constexpr double SAMPLES_PER_CYCLE = 88200.0 / 3579545;
    std::uint64_t start = 100;
    double worst = 0;
    int tones = 0;
    for (std::size_t at = 0; stream[at] != END_MARK; at += COCO_NOTE_SIZE) {
        const std::size_t index = stream[at];
        const std::uint64_t n = coco::NDELAY.at(index);
        const std::uint64_t w = coco::WCOUNT_V2_023.at(index);
        const std::uint64_t count = stream[at + 3];
        ASSERT_EQ(stream[at + 2], 0);
        if (stream[at + 1] == VOLUME_ON) {
            ASSERT_LE(index, 20U);
            const double byte = static_cast<double>(start + 24) * SAMPLES_PER_CYCLE;
            const double complement =
                static_cast<double>(start + 24 + 7 * n + 76) * SAMPLES_PER_CYCLE;
            for (const double expected : {byte, complement}) {
                worst = std::max(worst, std::abs(edge_near(s, expected) - expected));
            }
            ++tones;
        }
        start += 86 + count * (w * (7 * n + 20) + 13);
    }
    EXPECT_EQ(tones, 200);
    EXPECT_LT(worst, 0.1);
    EXPECT_EQ(s.size(), sample_at(start + 100) + 4410); // and the tail of 0.1 s
    // The report's time and the clock's word: the records' cycles alone, the game's clock
    // standing still from the first record's fetch to the end mark's.
    const double seconds = static_cast<double>(start - 100) / 1789772.5;
    const auto word = static_cast<std::uint16_t>(std::lround(seconds));
    EXPECT_EQ(stream[stream.size() - 2], word >> 8);
    EXPECT_EQ(stream[stream.size() - 1], word & 0xFF);
    char time[32];
    std::snprintf(time, sizeof time, "%.2f", seconds);
    EXPECT_NE(result.out.find(console(" -> 400 notes, " + std::string(time) + " s\n")),
              std::string::npos)
        << result.out;
    const std::string line = "  on the Coco: the game stops " + std::string(time) +
                             " s; the clock gains " + std::to_string(word) + " s\n";
    EXPECT_NE(result.out.find(console(line)), std::string::npos) << result.out;
}

} // namespace
} // namespace voxpak::e2e
