// The original's preview measured as a listener hears it: phases that run on, note edges
// without clicks, periodic noise without folded harmonics, no DC, and the register bits of
// every record obeyed.
#include "preview/agi.hpp"
#include "sound_fixture.hpp"
#include "support/spectrum.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

namespace voxpak::preview {
namespace {

using samples = std::vector<std::int16_t>;
using fixture::bytes;
using fixture::model;
using fixture::noise;
using fixture::tone;

constexpr std::ptrdiff_t TICK = TICK_SAMPLES;
constexpr std::uint16_t ONE_SECOND = sound::TICKS_PER_SECOND;
constexpr std::size_t SECOND_SAMPLES = SAMPLE_RATE;

samples render(const sound::sound_model& m, bool coupling = true) {
    agi_renderer r(m, coupling);
    samples out(static_cast<std::size_t>(r.length()));
    std::size_t at = 0;
    while (const std::size_t n = r.render(std::span(out).subspan(at))) {
        at += n;
    }
    EXPECT_EQ(at, out.size());
    out.resize(static_cast<std::size_t>(std::min(r.end().sound, r.length()))); // the tail apart
    return out;
}

// The power at each bin of `s` from `from` on, through the 4-term Blackman-Harris window
// (side lobes 92 dB down) over `size` samples; bin k is k * 44100 / size Hz.
std::vector<double> power(const samples& s, std::size_t from, std::size_t size) {
    std::vector<double> out(size / 2);
    const double pi = std::numbers::pi;
    std::vector<double> windowed(size);
    for (std::size_t i = 0; i < size; ++i) {
        windowed[i] = s.at(from + i) * test::blackman_harris(i, size);
    }
    for (std::size_t k = 0; k < out.size(); ++k) {
        std::complex<double> sum = 0;
        const std::complex<double> turn =
            std::polar(1.0, -2 * pi * static_cast<double>(k) / static_cast<double>(size));
        std::complex<double> w = 1;
        for (std::size_t i = 0; i < size; ++i) {
            sum += windowed[i] * w;
            w *= turn;
        }
        out[k] = std::norm(sum);
    }
    return out;
}

double db(double ratio) {
    return 10 * std::log10(ratio);
}

// A click: the energy within 5 ms of an edge at sample `edge`, in the bins of the 20 Hz to
// 20 kHz band farther than GUARD_HZ from every odd harmonic of a note at `hz`, against the
// energy of the steady note (sounding around sample `steady`) over as long.
constexpr std::size_t EDGE_WINDOW = SAMPLE_RATE / 100; // 10 ms: 5 ms on either side
constexpr double GUARD_HZ = 1000;

double click_db(const samples& s, std::size_t edge, std::size_t steady, double hz) {
    const std::vector<double> at_edge = power(s, edge - EDGE_WINDOW / 2, EDGE_WINDOW);
    const std::vector<double> note = power(s, steady - EDGE_WINDOW / 2, EDGE_WINDOW);
    const double bin_hz = static_cast<double>(SAMPLE_RATE) / EDGE_WINDOW;
    double outside = 0;
    double total = 0;
    for (std::size_t k = 0; k < note.size(); ++k) {
        total += note[k];
        const double f = static_cast<double>(k) * bin_hz;
        const double nearest = std::max(1.0, 2 * std::round((f / hz - 1) / 2) + 1) * hz;
        if (f >= 20 && f <= 20000 && std::abs(f - nearest) > GUARD_HZ) {
            outside += at_edge[k];
        }
    }
    return db(outside / total);
}

// The samples of a model made of raw records: each voice's records as bytes.
fixture::held_model raw(std::initializer_list<std::vector<bytes>> voices) {
    return fixture::held_model(fixture::resource(voices));
}

// --- Phases run on ---

TEST(ChipPhase, RunsOnAcrossRecordsAndRests) {
    // Sixty records of one tick at divisor 23 are one held note; a rest between two notes of
    // one divisor leaves the second where the wave would have been had it never stopped.
    std::vector<sound::record> ticks(60, tone(1, 23));
    EXPECT_EQ(render(model({ticks})), render(model({{tone(60, 23)}})));
    for (const std::uint16_t d : {23, 254, 1000}) {
        const samples held = render(model({{tone(30, d)}}), false);
        const samples broken =
            render(model({{tone(10, d), tone(10, d, SILENT_ATTENUATION), tone(10, d)}}), false);
        const auto from = 20 * TICK + RAMP_SAMPLES;
        EXPECT_TRUE(std::equal(broken.begin() + from, broken.end(), held.begin() + from))
            << "divisor " << d;
        // The first note fades out within the ramp, and the second starts on its sample.
        EXPECT_TRUE(std::all_of(broken.begin() + 10 * TICK + RAMP_SAMPLES,
                                broken.begin() + 20 * TICK + 1,
                                [](std::int16_t x) { return x == 0; }))
            << "divisor " << d;
        EXPECT_NE(broken[10 * TICK + RAMP_SAMPLES / 2], 0) << "divisor " << d;
        EXPECT_NE(broken[20 * TICK + RAMP_SAMPLES / 2], 0) << "divisor " << d;
    }
}

TEST(ChipPhase, TwoVoicesOfRestatedRecordsBeat) {
    // Voices 1 and 2 at 111.0 and 112.8 Hz (divisors 1008 and 992), each restated every 3
    // ticks: their waves run on and drift apart 1.8 times a second, so the mix swells and
    // all but cancels (restarted at each record, they would stay in step and never beat).
    std::vector<sound::record> low(40, tone(3, 1008));
    std::vector<sound::record> high(40, tone(3, 992));
    const samples s = render(model({low, high}));
    constexpr std::size_t WINDOW = SAMPLE_RATE / 50;
    double loudest = 0;
    double quietest = 1e300;
    for (std::size_t from = SAMPLE_RATE / 10; from + WINDOW <= s.size(); from += WINDOW) {
        double sum = 0;
        for (std::size_t i = from; i < from + WINDOW; ++i) {
            sum += static_cast<double>(s[i]) * s[i];
        }
        loudest = std::max(loudest, sum);
        quietest = std::min(quietest, sum);
    }
    EXPECT_GE(db(loudest / quietest), 15.0);
}

TEST(ChipPhase, DivisorZeroCountsTenTwentyFourClocks) {
    const samples s = render(model({{tone(ONE_SECOND, 0)}}), false);
    std::size_t crossings = 0;
    for (std::size_t i = 1; i < s.size(); ++i) {
        crossings += (s[i] > 0) != (s[i - 1] > 0) ? 1 : 0;
    }
    EXPECT_NEAR(static_cast<double>(crossings), 2.0 * TONE_CLOCK / 1024, 2.0);
}

// --- Note edges ---

TEST(ChipEdges, NoteEdgesDoNotClick) {
    // A note from silence into the rest that games end notes with (00 8F 9F: divisor 15 and
    // attenuation 15 at once), and a note into a louder one of another divisor.
    for (const std::uint16_t d : {28, 57, 100, 254}) {
        const double hz = static_cast<double>(TONE_CLOCK) / d;
        const samples s = render(raw({{fixture::record_bytes(20, 0, 15),
                                       fixture::record_bytes(20, d, 4),
                                       {20, 0, 0x00, 0x8F, 0x9F}}}));
        EXPECT_LE(click_db(s, 20 * TICK, 30 * TICK, hz), -60.0) << "on, divisor " << d;
        EXPECT_LE(click_db(s, 40 * TICK, 30 * TICK, hz), -60.0) << "off, divisor " << d;
    }
    // The measure hears a level step taken at once: an edge of the chip's output, which the
    // ramp replaces, clicks some 20 dB down.
    const double hz = static_cast<double>(TONE_CLOCK) / 28;
    samples stepped = render(model({{tone(20, 28)}}), false);
    stepped.resize(stepped.size() + 1000, 0);
    std::fill(stepped.begin() + 10 * TICK, stepped.end(), 0);
    EXPECT_GT(click_db(stepped, 10 * TICK, 5 * TICK, hz), -30.0);
}

TEST(ChipEdges, AFadeCarriesTheSoundThatWasPlaying) {
    // The rest record's divisor 15 does not sound while the note fades: the fade is the
    // note's own, as with a rest of the note's divisor.
    const samples rest =
        render(raw({{fixture::record_bytes(20, 28, 0), {20, 0, 0x00, 0x8F, 0x9F}}}));
    EXPECT_EQ(rest, render(model({{tone(20, 28), tone(20, 28, SILENT_ATTENUATION)}})));
    // Likewise the noise: a new control written as it is silenced waits for the fade.
    const samples quiet =
        render(model({{}, {}, {}, {noise(20, false, 0), noise(20, true, 2, 15)}}));
    EXPECT_EQ(quiet, render(model({{}, {}, {}, {noise(20, false, 0), noise(20, false, 0, 15)}})));
}

TEST(ChipEdges, RampsStayWithinTheLevel) {
    // Levels up and down in every step: no sample of a tone passes the louder level of a ramp.
    std::vector<sound::record> steps;
    for (std::uint8_t a = 0; a <= SILENT_ATTENUATION; ++a) {
        steps.push_back(tone(1, 254, a));
        steps.push_back(tone(1, 254, static_cast<std::uint8_t>(SILENT_ATTENUATION - a)));
    }
    const samples s = render(model({steps}), false);
    for (std::size_t i = 0; i < s.size(); ++i) {
        ASSERT_LE(std::abs(int{s[i]}), CHIP_FULL_LEVEL) << "sample " << i;
    }
}

// --- Periodic noise ---

// The strongest component from 20 Hz to 20 kHz that is not a harmonic of a periodic noise's
// pulse train at `hz`, against the strongest harmonic: what folds back from above the
// Nyquist limit. Over 2^14 samples from the second 4096 on (bins 2.7 Hz apart; the
// window's main lobe 4 bins a side).
double folded_db(const samples& s, double hz) {
    constexpr std::size_t SIZE = std::size_t{1} << 14;
    const std::vector<double> p = power(s, 4096, SIZE);
    const double bin_hz = static_cast<double>(SAMPLE_RATE) / SIZE;
    double harmonic = 0;
    double other = 0;
    for (std::size_t k = 1; k < p.size(); ++k) {
        const double f = static_cast<double>(k) * bin_hz;
        const bool near = std::abs(f - std::round(f / hz) * hz) < 6 * bin_hz;
        if (near) {
            harmonic = std::max(harmonic, p[k]);
        } else if (f >= 20 && f <= 20000) {
            other = std::max(other, p[k]);
        }
    }
    return db(other / harmonic);
}

TEST(ChipNoise, PeriodicNoiseFoldsNothingBack) {
    struct row {
        const char* name;
        fixture::held_model m;
        double hz;
    };
    const auto under = [](std::uint16_t d) {
        return model(
            {{}, {}, {tone(ONE_SECOND, d, SILENT_ATTENUATION)}, {noise(ONE_SECOND, false, 3)}});
    };
    const row rows[] = {
        {"rate 0", model({{}, {}, {}, {noise(ONE_SECOND, false, 0)}}), TONE_CLOCK / 16.0 / 15},
        {"rate 2", model({{}, {}, {}, {noise(ONE_SECOND, false, 2)}}), TONE_CLOCK / 64.0 / 15},
        {"rate 3, divisor 8", under(8), TONE_CLOCK / 8.0 / 15},
        {"rate 3, divisor 2", under(2), TONE_CLOCK / 2.0 / 15},
        {"rate 3, divisor 300", under(300), TONE_CLOCK / 300.0 / 15},
    };
    for (const row& r : rows) {
        EXPECT_LE(folded_db(render(r.m), r.hz), -40.0) << r.name;
    }
}

// --- DC ---

TEST(ChipCoupling, NoSecondOfTheOutputCarriesDC) {
    // Periodic noise, switched on and off, held, and under tones: the mean of every second of
    // the output stays within 1% of full scale, and so does the chip's own, which leaves out
    // the pulse train's mean as a tone has none.
    const auto m = model({{tone(60, 254), tone(120, 1000, 3)},
                          {},
                          {tone(180, 799, SILENT_ATTENUATION)},
                          {noise(60, false, 0), noise(30, false, 3, 15), noise(90, false, 3)}});
    const auto worst_mean = [](const samples& s) {
        double worst = 0;
        for (std::size_t from = 0; from + SAMPLE_RATE <= s.size(); from += SAMPLE_RATE / 20) {
            double sum = 0;
            for (std::size_t i = from; i < from + SAMPLE_RATE; ++i) {
                sum += s[i];
            }
            worst = std::max(worst, std::abs(sum / SAMPLE_RATE));
        }
        return worst / 32767;
    };
    EXPECT_LE(worst_mean(render(m)), 0.01);
    EXPECT_LE(worst_mean(render(m, false)), 0.01);
}

TEST(ChipCoupling, TheCapacitorIsAFirstOrderHighPassAtItsCorner) {
    // A sine at the corner comes out 3 dB down; one a decade up within 0.05 dB.
    for (const double hz : {COUPLING_CORNER_HZ, 10 * COUPLING_CORNER_HZ}) {
        highpass h(COUPLING_CORNER_HZ, SAMPLE_RATE);
        double in = 0;
        double out = 0;
        for (std::size_t i = 0; i < 10 * SECOND_SAMPLES; ++i) {
            const double x =
                std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / SAMPLE_RATE);
            const double y = h.step(x);
            if (i >= 5 * SECOND_SAMPLES) {
                in += x * x;
                out += y * y;
            }
        }
        const double expected = db(1 / (1 + (COUPLING_CORNER_HZ / hz) * (COUPLING_CORNER_HZ / hz)));
        EXPECT_NEAR(db(out / in), expected, 0.05) << hz << " Hz";
    }
}

// --- Register bits ---

TEST(ChipRegisters, RecordsWriteTheRegistersTheirBitsName) {
    using fixture::record_bytes;
    using fixture::voice_bytes;
    struct row {
        const char* name;
        fixture::held_model m;
        fixture::held_model same;
    };
    const bytes before = voice_bytes(1, 30, 480, 0);
    const row rows[] = {
        // E9 writes the noise control (its data byte 64 does nothing to it), B2 voice 2's
        // attenuation: voice 2 keeps its tone at attenuation 2, the noise stays silent.
        {"8e 00 64 e9 b2 in voice 2", raw({{}, {before, {0x8E, 0x00, 0x64, 0xE9, 0xB2}}}),
         raw({{}, {before, voice_bytes(1, 142, 480, 2)}})},
        {"voice 1 writing tone 2's registers", raw({{record_bytes(60, 300, 0, 0xA, 0xB)}}),
         raw({{}, {voice_bytes(1, 60, 300, 0)}})},
        {"voice 1 silencing voice 2",
         raw({{voice_bytes(0, 30, 254, 0), record_bytes(30, 254, 15, 0x8, 0xB)},
              {voice_bytes(1, 60, 300, 0)}}),
         raw({{voice_bytes(0, 60, 254, 0)},
              {voice_bytes(1, 30, 300, 0), voice_bytes(1, 30, 300, 15)}})},
        {"voice 1 writing the noise", raw({{record_bytes(60, 0x4, 0, 0xE, 0xF)}}),
         model({{}, {}, {}, {noise(60, true, 0)}})},
        // Byte 3 without its latch bit is data for the attenuation latched last, which takes
        // none; so is byte 2 after it: only byte 4 acts.
        {"byte 3 without the latch bit",
         raw({{voice_bytes(0, 30, 254, 0), {30, 0, 0x05, 0x35, 0x94}}}),
         model({{tone(30, 254), tone(30, 254, 4)}})},
        // 85 latches tone 1's divisor, 0A gives its high bits (0xA5), then byte 4 as data gives
        // them again (0x125); the attenuation stays.
        {"byte 4 without the latch bit",
         raw({{voice_bytes(0, 30, 254, 3), {30, 0, 0x0A, 0x85, 0x12}}}),
         model({{tone(30, 254, 3), tone(30, 0x125, 3)}})},
    };
    for (const row& r : rows) {
        EXPECT_EQ(render(r.m), render(r.same)) << r.name;
    }
}

TEST(ChipRegisters, WritesDecode) {
    // Latch and data bytes, and records naming another voice's channel.
    sound::chip_registers r;
    sound::write_record(r, std::span<const std::uint8_t, 5>(bytes{0, 0, 0x3F, 0xCF, 0xD3}));
    EXPECT_EQ(r.divisor[2], 0x3FF);
    EXPECT_EQ(r.attenuation[2], 3);
    EXPECT_EQ(r.latched, 5);
    sound::write_chip(r, 0x12); // data for an attenuation: nothing
    EXPECT_EQ(r.attenuation[2], 3);
    sound::write_chip(r, 0xE7);
    EXPECT_EQ(r.noise_control, 7);
    EXPECT_EQ(r.noise_writes, 1U);
    sound::write_chip(r, 0x01); // data for the noise control: nothing
    EXPECT_EQ(r.noise_control, 7);
    const bytes e9 = {0x8E, 0x00, 0x64, 0xE9, 0xB2};
    EXPECT_TRUE(sound::writes_other_channel(std::span<const std::uint8_t, 5>(e9), 1));
    const bytes own = fixture::voice_bytes(1, 1, 100, 0);
    EXPECT_FALSE(sound::writes_other_channel(std::span<const std::uint8_t, 5>(own), 1));
    EXPECT_TRUE(sound::writes_other_channel(std::span<const std::uint8_t, 5>(own), 0));
}
} // namespace
} // namespace voxpak::preview
