#include "coco/clock.hpp"
#include "coco/dac_writes.hpp"
#include "coco/player.hpp"
#include "preview/band_step.hpp"
#include "preview/coco_render.hpp"
#include "support/pitch.hpp"
#include "support/spectrum.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <numeric>
#include <random>
#include <vector>

namespace voxpak::preview {
namespace {

using coco::interpreter;
using samples = std::vector<double>;

constexpr double CYCLES_PER_SAMPLE = coco::CPU_HZ / SAMPLE_RATE;
// The player takes 100 cycles from its call to the first record's fetch, and 100 after the end
// mark's.
constexpr std::uint64_t LEAD = 100;
constexpr std::uint64_t AROUND = 200;
// The byte's write, counted from the start of its record's fetch.
constexpr std::uint64_t BYTE_AT = 24;
constexpr interpreter BOTH[] = {interpreter::v2_023, interpreter::v2_072};

coco_note note(std::uint8_t index, std::uint8_t byte, std::uint16_t count) {
    return {.index = index,
            .volume = byte,
            .zero = static_cast<std::uint8_t>(count >> 8),
            .duration = static_cast<std::uint8_t>(count & 0xFF)};
}

// A reader of `notes`, giving at most three at a time.
note_reader reader_of(const std::vector<coco_note>& notes) {
    constexpr std::size_t AT_MOST = 3;
    return [notes, at = std::size_t{0}](std::span<sound::stream_note> out) mutable {
        std::size_t got = 0;
        while (got < out.size() && got < AT_MOST && at < notes.size()) {
            out[got++] = {.note = notes[at++], .divisor = 0};
        }
        return got;
    };
}

std::uint64_t cycles_of(const std::vector<coco_note>& notes, interpreter which) {
    coco::play_clock clock(which);
    for (const coco_note& n : notes) {
        clock.add(n);
    }
    return clock.cycles();
}

// The whole preview of `notes`, `chunk` samples at a time; then the sound's own samples,
// without the tail (tested apart).
samples render(const std::vector<coco_note>& notes, interpreter which,
               std::size_t chunk = std::size_t{1} << 16) {
    coco_renderer r(reader_of(notes), cycles_of(notes, which), which);
    std::vector<std::int16_t> buffer(chunk);
    samples out;
    while (const std::size_t n = r.render(buffer)) {
        EXPECT_LE(n, chunk);
        out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
    }
    EXPECT_EQ(out.size(), r.length());
    out.resize(static_cast<std::size_t>(std::min(r.end().sound, r.length())));
    return out;
}

std::size_t sample_of(std::uint64_t cycle) {
    return static_cast<std::size_t>(static_cast<double>(cycle) / CYCLES_PER_SAMPLE);
}

// A tone of about `seconds` at `index`.
coco_note lasting(double seconds, std::uint8_t index, interpreter which,
                  std::uint8_t byte = VOLUME_ON) {
    const double unit = coco::seconds_of(coco::unit_cycles(index, which));
    return note(index, byte, static_cast<std::uint16_t>(std::ceil(seconds / unit)));
}

// From this far into a tone after silence, the step from level 0 has left the coupling.
constexpr std::size_t SETTLED = SAMPLE_RATE / 10;

// --- The band-limited step ---

TEST(StepTable, PassesTheBandAndStopsWhatWouldFold) {
    // The step at FINE phases a sample gives the step response S on a grid; its slope there
    // is the kernel, whose transform is the response at each frequency.
    constexpr std::size_t FINE = 128;
    const step_table table(SAMPLE_RATE);
    std::vector<double> step(STEP_TAPS * FINE + 1);
    for (std::size_t p = 0; p < FINE; ++p) {
        std::array<double, STEP_TAPS> out{};
        table.add(static_cast<double>(p) / FINE, 1, out);
        // Entry j is S(j + 1 - STEP_HALF_WIDTH - p / FINE), less the plain step.
        for (std::size_t j = 0; j < STEP_TAPS; ++j) {
            step[(j + 1) * FINE - p] = out[j] + (j >= STEP_HALF_WIDTH ? 1 : 0);
        }
    }
    step[0] = 0;
    EXPECT_NEAR(step[STEP_TAPS * FINE / 2], 0.5, 1e-9); // half done at its time
    const auto response_db = [&step](double hz) {
        std::complex<double> sum = 0;
        for (std::size_t n = 0; n + 1 < step.size(); ++n) {
            const double u = (static_cast<double>(n) + 0.5) / FINE;
            sum += (step[n + 1] - step[n]) *
                   std::polar(1.0, -2 * std::numbers::pi * hz * u / SAMPLE_RATE);
        }
        return 20 * std::log10(std::abs(sum));
    };
    for (std::uint32_t hz = 0; hz <= 19000; hz += 500) {
        EXPECT_LT(std::abs(response_db(hz)), 0.01) << hz << " Hz";
    }
    for (std::uint32_t hz = NYQUIST_HZ; hz <= 2 * SAMPLE_RATE; hz += 250) {
        EXPECT_LT(response_db(hz), -70) << hz << " Hz";
    }
}

// --- Pitch and time ---

TEST(PreviewCoco, EveryNotePlaysThePlayersPitch) {
    const std::uint8_t indices[] = {0, 21, 40, 60, 13, 47, 48};
    for (const interpreter which : BOTH) {
        std::vector<coco_note> notes;
        for (const std::uint8_t index : indices) {
            notes.push_back(lasting(0.5, index, which));
        }
        const samples s = render(notes, which);
        std::uint64_t start = LEAD;
        for (const coco_note& n : notes) {
            const std::uint64_t end = start + coco::record_cycles(n, which);
            const double hz = test::pitch_hz(s, sample_of(start) + SETTLED, sample_of(end));
            EXPECT_LT(std::abs(test::cents(hz, coco::frequency(n.index))), 1.0)
                << "index " << +n.index << " at " << hz << " Hz";
            // Closer still: W half-periods and the unit's 13 cycles make each unit, which lowers
            // the pitch by up to 0.85 cents. The window cuts a unit's 13 cycles at most.
            const double w = coco::half_periods_per_unit(n.index, which);
            const double exact =
                coco::CPU_HZ * w / (2 * (w * coco::half_period_cycles(n.index) + coco::UNIT_EXTRA));
            EXPECT_LT(std::abs(test::cents(hz, exact)), 0.1) << "index " << +n.index;
            start = end;
        }
    }
}

struct length_case {
    const char* name;
    std::vector<coco_note> notes;
    bool rendered; // short enough to render in a test
};

TEST(PreviewCoco, LengthIsTheRoundedCyclesOfEveryRecord) {
    std::mt19937 random(25);
    constexpr std::size_t MANY = 1000;
    std::vector<coco_note> many;
    many.reserve(MANY);
    for (std::size_t i = 0; i < MANY; ++i) {
        many.push_back(note(static_cast<std::uint8_t>(random() % 61),
                            random() % 4 == 0 ? VOLUME_OFF : VOLUME_ON,
                            static_cast<std::uint16_t>(random() % 3 + 1)));
    }
    const length_case cases[] = {
        {"no record", {}, true},
        {"a rest", {note(0, VOLUME_OFF, 10)}, true},
        {"a count of 0 plays 65,536 units", {note(60, VOLUME_ON, 0)}, false},
        {"a count above 255", {note(30, 0x80, 300)}, true},
        {"many short records", many, true},
    };
    for (const length_case& c : cases) {
        for (const interpreter which : BOTH) {
            const std::uint64_t cycles = cycles_of(c.notes, which);
            const coco_renderer r(reader_of(c.notes), cycles, which);
            const auto expected = static_cast<std::uint64_t>(
                std::llround(static_cast<double>(cycles + AROUND) * SAMPLE_RATE / coco::CPU_HZ));
            EXPECT_EQ(r.end().sound, expected) << c.name;
            // The tail after the sound, or its first ten minutes.
            EXPECT_EQ(r.length(), expected > CUT_SAMPLES ? CUT_SAMPLES : expected + TAIL_SAMPLES)
                << c.name;
            if (c.rendered) {
                render(c.notes, which); // which checks the samples against length()
            }
        }
    }
    EXPECT_EQ(samples_of_cycles(0), 0U);
    // 3,579,545 cycles are 88,200 samples: half a sample rounds up, less rounds down.
    EXPECT_EQ(samples_of_cycles(3579545), 88200U);
    EXPECT_EQ(samples_of_cycles(20), 0U);
    EXPECT_EQ(samples_of_cycles(21), 1U);
}

// The time at which `s` first rises through `level` at or after sample `from`, placed between
// its two samples.
double rise_through(const samples& s, double level, std::size_t from) {
    for (std::size_t i = std::max<std::size_t>(from, 1); i < s.size(); ++i) {
        if (s[i - 1] < level && s[i] >= level) {
            return static_cast<double>(i - 1) + (level - s[i - 1]) / (s[i] - s[i - 1]);
        }
    }
    return -1;
}

TEST(PreviewCoco, EveryRecordStartsAtItsCycleWithoutDrift) {
    // 400 tones at byte 0x80 (level 0 to 32: a step of 16,384), each after a rest long enough
    // for the coupling to let the step before go; the byte reaches the DAC 24 cycles into the
    // record's fetch, the first record's fetch 100 cycles into the sound. The step is half
    // done at its time.
    constexpr std::uint8_t MIDDLE = 0x80;
    constexpr double HALF_STEP = 32 * DAC_STEP / 2;
    for (const interpreter which : BOTH) {
        std::mt19937 random(7);
        std::vector<coco_note> notes;
        for (int i = 0; i < 200; ++i) {
            const auto index = static_cast<std::uint8_t>(random() % 61);
            notes.push_back(lasting(0.06, index, which, VOLUME_OFF));
            notes.push_back(note(static_cast<std::uint8_t>(random() % 61), MIDDLE, 1));
        }
        const samples s = render(notes, which);
        std::uint64_t start = LEAD;
        double worst = 0;
        for (const coco_note& n : notes) {
            if (n.volume == MIDDLE) {
                const double expected = static_cast<double>(start + BYTE_AT) / CYCLES_PER_SAMPLE;
                const double found = rise_through(s, HALF_STEP, sample_of(start) - 4);
                worst = std::max(worst, std::abs(found - expected));
            }
            start += coco::record_cycles(n, which);
        }
        EXPECT_LT(worst, 0.1);
    }
}

// --- Band limit, level and coupling ---

// The power spectrum of SPECTRUM_SIZE samples of `s` from `from`, through the 4-term
// Blackman-Harris window: its side lobes 92 dB down, its main lobe LOBE_BINS bins a side.
constexpr std::size_t SPECTRUM_SIZE = std::size_t{1} << 16;
constexpr double BIN_HZ = static_cast<double>(SAMPLE_RATE) / SPECTRUM_SIZE;
constexpr double LOBE_BINS = 4;

std::vector<double> power_spectrum(const samples& s, std::size_t from) {
    const auto bins = test::windowed_spectrum(s, from, SPECTRUM_SIZE);
    std::vector<double> out(bins.size());
    for (std::size_t k = 0; k < out.size(); ++k) {
        out[k] = std::norm(bins[k]);
    }
    return out;
}

// Of a wave that repeats `line_hz` times a second, and so holds only multiples of it, the
// energy between them (what folded back from above half the sample rate) against the energy
// on them, in dB; below 20 Hz is not counted.
double folded_db(const samples& s, std::size_t from, double line_hz) {
    const std::vector<double> power = power_spectrum(s, from);
    double on = 0;
    double off = 0;
    for (std::size_t k = 1; k < power.size(); ++k) {
        const double hz = static_cast<double>(k) * BIN_HZ;
        if (hz < 20) {
            continue;
        }
        const double nearest = std::round(hz / line_hz) * line_hz;
        (std::abs(hz - nearest) <= LOBE_BINS * BIN_HZ ? on : off) += power[k];
    }
    return 10 * std::log10(off / on);
}

// The DAC's levels as they stand at each sample's time, without a band limit (and without the
// coupling, which a steady tone about mid-scale does not need).
samples sampled_plainly(const std::vector<coco_note>& notes, interpreter which) {
    const std::uint64_t length = samples_of_cycles(cycles_of(notes, which) + AROUND);
    samples out;
    std::uint8_t level = 0;
    const auto hold_until = [&](double cycle) {
        while (out.size() < length && static_cast<double>(out.size()) * CYCLES_PER_SAMPLE < cycle) {
            out.push_back(dac_sample(level));
        }
    };
    std::uint64_t start = LEAD;
    for (const coco_note& n : notes) {
        coco::record_writes writes(n, start, which);
        coco::dac_write w{};
        while (writes.next(w)) {
            hold_until(static_cast<double>(w.cycle));
            level = w.level;
        }
        start += coco::record_cycles(n, which);
    }
    hold_until(static_cast<double>(start));
    level = 0;
    hold_until(HUGE_VAL);
    return out;
}

TEST(PreviewCoco, NothingFoldsBackFromAboveHalfTheSampleRate) {
    // A tone repeats every unit, or every two for an odd W: its spectrum holds the multiples
    // of that rate alone, and anything between them folded. On v2.072 they lie 61-67 Hz
    // apart, or half that, where the window tells them from what lies between. Index 60
    // (2,033.8 Hz) puts its 11th harmonic 322 Hz past half the sample rate; index 40 is
    // 663 Hz, with an odd W.
    const interpreter which = interpreter::v2_072;
    for (const std::uint8_t index : {std::uint8_t{60}, std::uint8_t{40}}) {
        const std::vector<coco_note> notes = {lasting(1.8, index, which)};
        const double units = coco::half_periods_per_unit(index, which) % 2 == 0 ? 1 : 2;
        const double line_hz = coco::CPU_HZ / (units * coco::unit_cycles(index, which));
        EXPECT_LT(folded_db(render(notes, which), 2 * SETTLED, line_hz), -60.0)
            << "index " << +index;
        // The measure hears what the same levels fold, sampled plainly.
        EXPECT_GT(folded_db(sampled_plainly(notes, which), 2 * SETTLED, line_hz), -30.0)
            << "index " << +index;
    }
}

// The amplitude of the component at `hz` in `s` from `from` to `to`: one bin of a
// Hann-windowed transform.
double amplitude_at(const samples& s, std::size_t from, std::size_t to, double hz) {
    std::complex<double> sum = 0;
    double weight = 0;
    const double n = static_cast<double>(to - from);
    for (std::size_t i = from; i < to; ++i) {
        const double t = static_cast<double>(i - from);
        const double window = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * t / n);
        sum += s[i] * window * std::polar(1.0, -2 * std::numbers::pi * hz * t / SAMPLE_RATE);
        weight += window;
    }
    return 2 * std::abs(sum) / weight;
}

TEST(PreviewCoco, TheBytesLevelsThroughTheCoupling) {
    // Between DAC levels d and 63 - d, (d - 31.5) x 512 each, a square wave's fundamental is
    // (4 / pi) x |63 - 2d| x 256, passed at the gain of the coupling, a 20 Hz RC high-pass
    // sampled: k (1 - z^-1) / (1 - k z^-1), k = 1 / (1 + 2 pi 20 / 44,100).
    const interpreter which = interpreter::v2_023;
    constexpr std::uint8_t INDEX = 21;
    const double w = coco::half_periods_per_unit(INDEX, which);
    const double hz =
        coco::CPU_HZ * w / (2 * (w * coco::half_period_cycles(INDEX) + coco::UNIT_EXTRA));
    const double k = 1 / (1 + 2 * std::numbers::pi * 20 / SAMPLE_RATE);
    const std::complex<double> delay = std::polar(1.0, -2 * std::numbers::pi * hz / SAMPLE_RATE);
    const double gain = std::abs(k * (1.0 - delay) / (1.0 - k * delay));
    for (const std::uint8_t byte : {std::uint8_t{VOLUME_ON}, std::uint8_t{0x03}, std::uint8_t{0xFC},
                                    std::uint8_t{0xA0}, std::uint8_t{0x7C}}) {
        const std::vector<coco_note> notes = {lasting(1.0, INDEX, which, byte)};
        const samples s = render(notes, which);
        const double d = coco::dac_level(byte);
        const double expected = 4 / std::numbers::pi * std::abs(63 - 2 * d) * DAC_STEP / 2 * gain;
        const std::size_t end = sample_of(LEAD + coco::record_cycles(notes[0], which));
        EXPECT_NEAR(amplitude_at(s, SETTLED, end, hz) / expected, 1.0, 0.005) << "byte " << +byte;
    }
}

TEST(PreviewCoco, TheCouplingTakesEveryHeldLevelAway) {
    for (const interpreter which : BOTH) {
        // Rests hold level 0, as the silence around the sound does: nothing to hear. 0x01 is
        // one, its bit 0 read back as the cassette input's 0.
        const samples rests = render({note(30, VOLUME_OFF, 5), note(0, 0x01, 3)}, which);
        ASSERT_FALSE(rests.empty());
        EXPECT_TRUE(std::all_of(rests.begin(), rests.end(), [](double x) { return x == 0; }));

        // A tone swings about mid-scale, 31.5 levels above the silence: over its whole periods
        // nothing of that is left. At its end the DAC drops to 0, and the output with it,
        // back to nothing within a tenth of a second.
        const coco_note tone = lasting(0.5, 21, which);
        const samples s = render({tone, lasting(0.3, 21, which, VOLUME_OFF)}, which);
        const std::size_t end = sample_of(LEAD + coco::record_cycles(tone, which));
        const std::vector<double> rising = test::rising_crossings(s, SETTLED, end);
        ASSERT_GE(rising.size(), 2U);
        const auto first = static_cast<std::ptrdiff_t>(std::ceil(rising.front()));
        const auto last = static_cast<std::ptrdiff_t>(std::ceil(rising.back()));
        const double mean = std::accumulate(s.begin() + first, s.begin() + last, 0.0) /
                            static_cast<double>(last - first);
        EXPECT_LT(std::abs(mean), 0.001 * (-dac_sample(0)));
        EXPECT_LT(
            *std::min_element(s.begin() + static_cast<std::ptrdiff_t>(end),
                              s.begin() + static_cast<std::ptrdiff_t>(end + SAMPLE_RATE / 100)),
            dac_sample(0) / 2);
        EXPECT_TRUE(std::all_of(s.begin() + static_cast<std::ptrdiff_t>(end + SETTLED), s.end(),
                                [](double x) { return x == 0; }));
    }
}

TEST(PreviewCoco, ChunksOfAnySizeGiveTheSameSamples) {
    const std::vector<coco_note> notes = {note(3, VOLUME_ON, 3), note(58, VOLUME_OFF, 2),
                                          note(21, 0x80, 1), note(40, 0xFC, 5),
                                          note(0x95, VOLUME_ON, 2)};
    for (const interpreter which : BOTH) {
        const samples whole = render(notes, which, std::size_t{1} << 20);
        for (const std::size_t chunk : {1, 2, 7, 4095, 4097}) {
            EXPECT_EQ(render(notes, which, chunk), whole) << "chunk " << chunk;
        }
    }
}

} // namespace
} // namespace voxpak::preview
