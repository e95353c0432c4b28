// How a preview ends: the tail after the sound, in which both previews fall silent, and the cut
// and fade of a sound longer than ten minutes.
#include "preview/agi.hpp"
#include "preview/coco_render.hpp"
#include "preview/ending.hpp"
#include "sound_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace voxpak::preview {
namespace {

using samples = std::vector<std::int16_t>;

template <typename Renderer>
samples render_whole(Renderer& r) {
    samples out(static_cast<std::size_t>(r.length()));
    std::size_t at = 0;
    while (const std::size_t n = r.render(std::span(out).subspan(at))) {
        at += n;
    }
    EXPECT_EQ(at, out.size());
    return out;
}

int peak(const samples& s, std::size_t from, std::size_t to) {
    int p = 0;
    for (std::size_t i = from; i < to; ++i) {
        p = std::max(p, std::abs(int{s[i]}));
    }
    return p;
}

constexpr std::size_t LAST_10_MS = SAMPLE_RATE / 100;
constexpr int QUIET = 32; // under -60 dBFS

TEST(PreviewEnding, TailOrCut) {
    const struct {
        std::uint64_t sound;
        bool cut;
        std::uint64_t length;
    } rows[] = {
        {0, false, TAIL_SAMPLES},
        {SAMPLE_RATE, false, SAMPLE_RATE + TAIL_SAMPLES},
        {CUT_SAMPLES, false, CUT_SAMPLES + TAIL_SAMPLES},
        {CUT_SAMPLES + 1, true, CUT_SAMPLES},
        {UINT64_MAX, true, CUT_SAMPLES},
    };
    for (const auto& r : rows) {
        const ending e(r.sound);
        EXPECT_EQ(e.cut, r.cut) << r.sound;
        EXPECT_EQ(e.length, r.length) << r.sound;
    }
}

TEST(PreviewEnding, FadeFallsToNothingOverTheLastSecond) {
    const ending cut(CUT_SAMPLES + 1);
    const std::uint64_t from = CUT_SAMPLES - FADE_SAMPLES - 100;
    samples whole(FADE_SAMPLES + 100, 30000);
    cut.fade(whole, from);
    EXPECT_TRUE(
        std::all_of(whole.begin(), whole.begin() + 100, [](std::int16_t x) { return x == 30000; }));
    for (std::size_t i = 101; i < whole.size(); ++i) {
        ASSERT_LE(whole[i], whole[i - 1]) << i;
    }
    EXPECT_GT(whole[100], 29990);
    EXPECT_EQ(whole.back(), 0);
    EXPECT_LT(peak(whole, whole.size() - LAST_10_MS, whole.size()), QUIET);
    // In pieces of any size, the same samples.
    samples pieces(whole.size(), 30000);
    for (std::size_t at = 0; at < pieces.size(); at += 777) {
        const std::size_t n = std::min<std::size_t>(777, pieces.size() - at);
        cut.fade(std::span(pieces).subspan(at, n), from + at);
    }
    EXPECT_EQ(pieces, whole);
    // A preview that is not cut is left as it is.
    samples kept(100, 30000);
    ending(SAMPLE_RATE).fade(kept, SAMPLE_RATE);
    EXPECT_EQ(kept, samples(100, 30000));
}

// The original ends on loud notes, one of them on a channel that another voice's record
// turned on after its own voice had ended: the sound's end silences every channel, the
// release runs into the tail, and the tail ends in silence.
TEST(PreviewEnding, TheOriginalFallsSilentInItsTail) {
    const fixture::held_model m(fixture::resource({
        {fixture::record_bytes(10, 1023, 15), fixture::record_bytes(20, 1023, 0, 0xA, 0xB)},
        {fixture::voice_bytes(1, 10, 254, 15)},
    }));
    agi_renderer chip(m, false);
    const samples s = render_whole(chip);
    const std::size_t sound = std::size_t{30} * TICK_SAMPLES;
    ASSERT_EQ(s.size(), sound + TAIL_SAMPLES);
    EXPECT_GT(peak(s, sound - 100, sound), CHIP_FULL_LEVEL / 2);
    EXPECT_GT(peak(s, sound, sound + RAMP_SAMPLES), 0); // the release
    EXPECT_EQ(peak(s, sound + RAMP_SAMPLES, s.size()), 0);
    agi_renderer heard(m);
    const samples h = render_whole(heard);
    EXPECT_LT(peak(h, h.size() - LAST_10_MS, h.size()), QUIET);
}

// The stream's last note at full swing, then its step to level 0: the tail holds the step's
// thump, which the capacitor takes away before the last 10 ms.
TEST(PreviewEnding, TheStreamFallsSilentInItsTail) {
    const std::vector<coco_note> notes = {{0, 0xFF, 0, 5}};
    for (const auto which : {coco::interpreter::v2_023, coco::interpreter::v2_072}) {
        std::size_t at = 0;
        coco_renderer r(
            [&notes, &at](std::span<sound::stream_note> out) {
                std::size_t got = 0;
                while (got < out.size() && at < notes.size()) {
                    out[got++] = {.note = notes[at++], .divisor = 0};
                }
                return got;
            },
            coco::record_cycles(notes[0], which), which);
        const samples s = render_whole(r);
        const auto sound = static_cast<std::size_t>(r.end().sound);
        ASSERT_EQ(s.size(), sound + TAIL_SAMPLES);
        EXPECT_GT(peak(s, sound, sound + LAST_10_MS), 5000);
        EXPECT_LT(peak(s, s.size() - LAST_10_MS, s.size()), QUIET);
    }
}

} // namespace
} // namespace voxpak::preview
