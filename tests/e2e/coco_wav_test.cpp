// The Coco preview end to end: what -w writes as coco.wav, measured from the file, against
// the player's pitch and time for the stream written beside it.
#include "../sound_fixture.hpp"
#include "../support/pitch.hpp"
#include "coco/player.hpp"
#include "process.hpp"

#include <cmath>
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
        // The length: every record's cycles, its fetch included, rounded once.
        std::uint64_t start = 0;
        for (std::size_t at = 0; r.expected[at] != coco::END_MARK; at += COCO_NOTE_SIZE) {
            const coco_note note = {r.expected[at], r.expected[at + 1], r.expected[at + 2],
                                    r.expected[at + 3]};
            const std::uint64_t end = start + coco::record_cycles(note, r.which);
            if (note.volume != VOLUME_OFF) {
                // A tenth of a second in, past the step from the rest or the silence before.
                const double hz = test::pitch_hz(s, sample_at(start) + 4410, sample_at(end));
                EXPECT_LT(std::abs(test::cents(hz, coco::frequency(note.index))), 1.0)
                    << stream << ": index " << +note.index << " at " << hz << " Hz";
            }
            start = end;
        }
        EXPECT_EQ(s.size(), sample_at(start) + 4410) << stream << ": the sound and 0.1 s after";
    }
}

} // namespace
} // namespace voxpak::e2e
