#include "preview/agi.hpp"
#include "preview/render.hpp"
#include "preview/wav.hpp"
#include "sound_fixture.hpp"
#include "support/spectrum.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <limits>
#include <string_view>
#include <vector>

namespace voxpak::preview {
namespace {

using samples = std::vector<std::int16_t>;

constexpr std::uint16_t ONE_SECOND = sound::TICKS_PER_SECOND;
constexpr std::size_t SECOND_SAMPLES = SAMPLE_RATE;
constexpr std::ptrdiff_t TICK = TICK_SAMPLES;

// Voice 3 at this divisor sounds at 111860 / 799 Hz, so rate-3 noise shifts exactly every
// 44100 * 799 / 111860 = 315 samples.
constexpr std::uint16_t EXACT_DIVISOR = 799;
constexpr std::size_t EXACT_SHIFT = 315;
// Voice 3 under noise at full level, quiet enough (326) that a sample's sign is the noise's.
constexpr std::uint8_t QUIET = 14;

using fixture::model;
using fixture::noise;
using fixture::tone;

// Everything a renderer gives, `chunk` samples at a time, its length matching; then the sound's
// own samples, without the tail (tested apart).
template <typename Renderer>
samples render_all(Renderer& r, std::size_t chunk = std::size_t{1} << 16) {
    samples out;
    samples buffer(chunk);
    while (const std::size_t n = r.render(buffer)) {
        EXPECT_LE(n, chunk);
        out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
    }
    EXPECT_EQ(out.size(), r.length());
    out.resize(static_cast<std::size_t>(std::min(r.end().sound, r.length())));
    return out;
}

samples render_agi(const sound::sound_model& m, std::size_t chunk = std::size_t{1} << 16) {
    agi_renderer r(m);
    return render_all(r, chunk);
}

// The chip's own output, without the coupling capacitor: its channels' exact samples.
samples render_chip(const sound::sound_model& m, std::size_t chunk = std::size_t{1} << 16) {
    agi_renderer r(m, false);
    return render_all(r, chunk);
}

// Sign changes between neighbouring samples: two per period of a square wave.
std::size_t crossings(const samples& s) {
    std::size_t count = 0;
    for (std::size_t i = 1; i < s.size(); ++i) {
        count += (s[i] > 0) != (s[i - 1] > 0) ? 1 : 0;
    }
    return count;
}

// Periodic noise at full level, without its mean, is low at -2/15 of the level and high at
// 28/15: its edges cross the middle, 13/15.
constexpr double PULSE_MIDDLE = CHIP_FULL_LEVEL * 13.0 / 15;

// The start and length of each run of samples above the middle of the pulses' edges. The train
// is low for 14 shifts in 15, so its median is the low level, -2/15 of its swing's half, and
// the middle 13/15 of it: -6.5 times the median.
struct pulse {
    std::size_t start;
    std::size_t width;
    bool operator==(const pulse&) const = default;
};

std::vector<pulse> pulses(const samples& s, std::size_t from = 0,
                          std::size_t to = std::numeric_limits<std::size_t>::max()) {
    std::vector<pulse> out;
    to = std::min(to, s.size());
    if (from >= to) {
        return out;
    }
    samples sorted(s.begin() + static_cast<std::ptrdiff_t>(from),
                   s.begin() + static_cast<std::ptrdiff_t>(to));
    const auto median = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2);
    std::nth_element(sorted.begin(), median, sorted.end());
    const double middle = -6.5 * *median;
    for (std::size_t i = from; i < to;) {
        if (s[i] <= middle) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < to && s[i] > middle) {
            ++i;
        }
        out.push_back({start, i - start});
    }
    return out;
}

bool all_zero(const samples& s) {
    return std::all_of(s.begin(), s.end(), [](std::int16_t x) { return x == 0; });
}

std::int16_t peak(const samples& s) {
    int most = 0;
    for (const std::int16_t x : s) {
        most = std::max(most, std::abs(int{x}));
    }
    return static_cast<std::int16_t>(most);
}

double rms(const samples& s) {
    double sum = 0;
    for (const std::int16_t x : s) {
        sum += static_cast<double>(x) * x;
    }
    return std::sqrt(sum / static_cast<double>(s.size()));
}

// The spectrum of a steady tone, seen through the 4-term Blackman-Harris window (its side
// lobes 92 dB down) over SPECTRUM_SIZE samples a little after its start.
constexpr std::size_t SPECTRUM_SIZE = std::size_t{1} << 14;
constexpr std::size_t SPECTRUM_FROM = 1000;
constexpr double BIN_HZ = static_cast<double>(SAMPLE_RATE) / SPECTRUM_SIZE;
// Bins this close to a harmonic belong to it: the window's main lobe is 4 bins wide a side.
constexpr double LOBE_HZ = 6 * BIN_HZ;

std::vector<double> magnitudes(const samples& s) {
    const auto bins = test::windowed_spectrum(s, SPECTRUM_FROM, SPECTRUM_SIZE);
    std::vector<double> out(bins.size());
    for (std::size_t k = 0; k < out.size(); ++k) {
        out[k] = std::abs(bins[k]);
    }
    return out;
}

struct tone_spectrum {
    double loudest_hz;    // the strongest component: the fundamental, for a square wave
    double inharmonic_db; // the strongest component from 20 Hz to 20 kHz that is not an odd
                          // harmonic of the tone, against the fundamental
};

tone_spectrum spectrum_of(const samples& s, double hz) {
    const std::vector<double> m = magnitudes(s);
    tone_spectrum out{.loudest_hz = 0, .inharmonic_db = 0};
    double loudest = 0;
    double fundamental = 0;
    double inharmonic = 0;
    for (std::size_t k = 1; k < m.size(); ++k) {
        const double at = static_cast<double>(k) * BIN_HZ;
        const double harmonic = std::round(at / hz);
        const bool odd_harmonic =
            std::fmod(harmonic, 2.0) == 1.0 && std::abs(at - harmonic * hz) < LOBE_HZ;
        if (m[k] > loudest) {
            loudest = m[k];
            out.loudest_hz = at;
        }
        if (odd_harmonic && harmonic == 1.0) {
            fundamental = std::max(fundamental, m[k]);
        }
        if (!odd_harmonic && at >= 20 && at <= 20000) {
            inharmonic = std::max(inharmonic, m[k]);
        }
    }
    out.inharmonic_db = 20 * std::log10(inharmonic / fundamental);
    return out;
}

// --- The original's preview ---

// --- Band-limited tones, in both previews ---

TEST(PreviewTone, NoAliasWithinFortyDecibelsOfTheFundamental) {
    // The measure hears what a square wave computed sample by sample folds back: at divisor
    // 28 (3,995 Hz) its loudest folded harmonic is only some 17 dB down.
    const double top_hz = static_cast<double>(TONE_CLOCK) / 28;
    samples naive(SECOND_SAMPLES);
    for (std::size_t n = 0; n < naive.size(); ++n) {
        const double phase = std::fmod(static_cast<double>(n) * top_hz / SAMPLE_RATE, 1.0);
        naive[n] = phase < 0.5 ? CHIP_FULL_LEVEL : static_cast<std::int16_t>(-CHIP_FULL_LEVEL);
    }
    EXPECT_GT(spectrum_of(naive, top_hz).inharmonic_db, -20.0);

    struct row {
        const char* name;
        samples s;
        double hz;
    };
    const auto agi = [](std::uint16_t d, std::uint8_t attenuation = 0) {
        return row{"divisor", render_agi(model({{tone(ONE_SECOND, d, attenuation)}})),
                   static_cast<double>(TONE_CLOCK) / d};
    };
    // The top notes, which fold most, the middle and the lowest, whose harmonics are many;
    // divisor 6 is the highest pitch below the Nyquist limit, a lone sine.
    const row rows[] = {agi(6), agi(28), agi(40), agi(57), agi(254), agi(1023), agi(28, 14)};
    for (const row& r : rows) {
        const tone_spectrum found = spectrum_of(r.s, r.hz);
        EXPECT_NEAR(found.loudest_hz, r.hz, BIN_HZ) << r.name << " at " << r.hz << " Hz";
        EXPECT_LE(found.inharmonic_db, -40.0) << r.name << " at " << r.hz << " Hz";
    }
}

TEST(PreviewAgi, TonePitchByZeroCrossings) {
    const std::uint16_t divisors[] = {6, 100, 254, 1023};
    for (const std::uint16_t d : divisors) {
        const samples s = render_agi(model({{tone(ONE_SECOND, d)}}));
        ASSERT_EQ(s.size(), SAMPLE_RATE);
        // The gaps between the samples of a second after the note's ramp hold the wave's
        // crossings (the ramp's first samples round to 0).
        const samples after(s.begin() + RAMP_SAMPLES, s.end());
        const double edges =
            2.0 * TONE_CLOCK / d * static_cast<double>(after.size() - 1) / SAMPLE_RATE;
        EXPECT_NEAR(static_cast<double>(crossings(after)), edges, 2.0) << "divisor " << d;
    }
}

TEST(PreviewAgi, AttenuationLevels) {
    // On the chip, noise is at +-level exactly; a tone's peak, overshoot included, stays
    // within it and comes near it, and its loudness falls 2 dB a step.
    const double full_rms = rms(render_chip(model({{tone(ONE_SECOND, 254)}})));
    for (std::uint8_t a = 0; a <= SILENT_ATTENUATION; ++a) {
        const double exact = 4095.0 * std::pow(10.0, -2.0 * a / 20.0);
        const auto level = a == SILENT_ATTENUATION ? 0 : static_cast<int>(std::lround(exact));
        const samples noisy = render_chip(model({{}, {}, {}, {noise(10, true, 0, a)}}));
        EXPECT_EQ(*std::max_element(noisy.begin(), noisy.end()), level) << "attenuation " << +a;
        EXPECT_EQ(*std::min_element(noisy.begin(), noisy.end()), -level) << "attenuation " << +a;
        for (const std::uint16_t d : {6, 28, 254, 1023}) {
            const samples s = render_chip(model({{tone(ONE_SECOND, d, a)}}));
            EXPECT_LE(peak(s), level) << "attenuation " << +a << " divisor " << d;
            EXPECT_GE(peak(s), 0.97 * level) << "attenuation " << +a << " divisor " << d;
        }
        const double tone_rms = rms(render_chip(model({{tone(ONE_SECOND, 254, a)}})));
        EXPECT_NEAR(tone_rms / full_rms, level / 4095.0, 0.002) << "attenuation " << +a;
    }
}

TEST(PreviewAgi, TonesStartOnTheirSampleAndRestsAreSilent) {
    // A rest, a tone, a silenced tone, a tone: each tone rises from 0 at its first sample,
    // and fades out within RAMP_SAMPLES of its end, leaving the rest after it silent.
    const samples s = render_chip(model({{tone(10, 0, SILENT_ATTENUATION), tone(10, 28),
                                          tone(10, 28, SILENT_ATTENUATION), tone(10, 254)}}));
    ASSERT_EQ(s.size(), 40U * TICK_SAMPLES);
    EXPECT_TRUE(all_zero(samples(s.begin(), s.begin() + 10 * TICK + 1)));
    EXPECT_NE(s[10 * TICK + RAMP_SAMPLES / 2], 0);
    EXPECT_NE(s[20 * TICK + RAMP_SAMPLES / 2], 0);
    EXPECT_TRUE(all_zero(samples(s.begin() + 20 * TICK + RAMP_SAMPLES, s.begin() + 30 * TICK + 1)));
    EXPECT_NE(s[30 * TICK + RAMP_SAMPLES / 2], 0);
}

TEST(PreviewAgi, VoicesMixAsTheirSumWithoutClipping) {
    const std::vector<std::vector<sound::record>> voices = {
        {tone(30, 254), tone(30, 100)},
        {tone(45, 301), tone(15, 301, SILENT_ATTENUATION)},
        {tone(20, 6), tone(40, 999)},
        {noise(10, false, 1), noise(50, true, 2)},
    };
    const samples mixed = render_chip(model({voices[0], voices[1], voices[2], voices[3]}));
    ASSERT_EQ(mixed.size(), 60U * TICK_SAMPLES);
    // The three tone voices at one pitch peak together, within their levels.
    const auto same = tone(ONE_SECOND, 28);
    const samples one = render_chip(model({{same}}));
    const samples three = render_chip(model({{same}, {same}, {same}}));
    ASSERT_EQ(three.size(), one.size());
    for (std::size_t i = 0; i < three.size(); ++i) {
        ASSERT_EQ(three[i], 3 * one[i]) << "sample " << i;
    }
    EXPECT_GE(peak(three), 3 * 0.97 * CHIP_FULL_LEVEL);
    std::vector<int> sum(mixed.size(), 0);
    for (std::size_t v = 0; v < voices.size(); ++v) {
        std::vector<std::vector<sound::record>> only(v + 1);
        only[v] = voices[v];
        const samples s = render_chip(model(only));
        for (std::size_t i = 0; i < s.size(); ++i) {
            sum[i] += s[i];
        }
    }
    for (std::size_t i = 0; i < mixed.size(); ++i) {
        ASSERT_EQ(mixed[i], sum[i]) << "sample " << i;
        // Each channel swings over at most twice its level: a tone about 0, periodic noise
        // (its mean left out) from below 0 up to 28/15 of it.
        ASSERT_GE(sum[i], -4 * CHIP_FULL_LEVEL);
        ASSERT_LE(sum[i], 3 * CHIP_FULL_LEVEL + 28 * CHIP_FULL_LEVEL / 15);
    }
    // The loudest mix through the capacitor: three low tones in phase and periodic noise,
    // all at full level, switched on and off, stay within 16 bits without clipping.
    const auto low = [](std::uint16_t ticks, std::uint8_t a) { return tone(ticks, 1023, a); };
    const samples loud = render_agi(model({{low(30, 0), low(30, 15), low(30, 0)},
                                           {low(30, 0), low(30, 15), low(30, 0)},
                                           {low(30, 0), low(30, 15), low(30, 0)},
                                           {noise(45, false, 2), noise(45, false, 2, 15)}}));
    EXPECT_LT(peak(loud), 32767);
    EXPECT_GT(peak(loud), 4 * CHIP_FULL_LEVEL);
}

TEST(PreviewAgi, LastsUntilTheLongestVoiceEnds) {
    const auto m = model({
        {tone(10, 254)},
        {tone(0, 100), tone(5, 100, SILENT_ATTENUATION), tone(25, 0, SILENT_ATTENUATION)},
        {},
        {noise(0, true, 0)},
    });
    const samples s = render_chip(m);
    ASSERT_EQ(s.size(), 30U * TICK_SAMPLES);
    // Voice 1 alone sounds, for its 10 ticks; the ended voice fades out and is silent after.
    const samples voice_1 = render_chip(model({{tone(10, 254)}}));
    EXPECT_TRUE(std::equal(voice_1.begin(), voice_1.end(), s.begin()));
    EXPECT_TRUE(all_zero(samples(s.begin() + 10 * TICK + RAMP_SAMPLES, s.end())));
    const sound::sound_model empty;
    EXPECT_EQ(agi_renderer(empty).length(), TAIL_SAMPLES); // the tail alone
}

TEST(PreviewAgi, ZeroTickRecordsLastNoTime) {
    const samples plain = render_agi(model({{tone(10, 254)}, {}, {}, {noise(10, false, 1)}}));
    const samples padded = render_agi(model({{tone(0, 40), tone(10, 254), tone(0, 40)},
                                             {},
                                             {},
                                             {noise(0, true, 0), noise(10, false, 1)}}));
    EXPECT_EQ(padded, plain);
}

TEST(PreviewAgi, Silences) {
    struct row {
        const char* name;
        fixture::held_model m;
    };
    using fixture::record_bytes;
    const row rows[] = {
        {"attenuation 15", model({{tone(10, 254, SILENT_ATTENUATION)}})},
        {"divisor 5 is above the Nyquist limit", model({{tone(10, 5)}})},
        {"noise at attenuation 15", model({{}, {}, {}, {noise(10, true, 0, SILENT_ATTENUATION)}})},
        {"rate 3 at attenuation 15", model({{},
                                            {},
                                            {tone(10, 100, SILENT_ATTENUATION)},
                                            {noise(10, true, 3, SILENT_ATTENUATION)}})},
        // The noise control written, and tone 1's attenuation: the noise's was never set.
        {"a noise control without its attenuation",
         fixture::held_model(fixture::resource({{}, {}, {}, {record_bytes(10, 0, 15, 0xE, 0x9)}}))},
    };
    for (const row& r : rows) {
        const samples s = render_agi(r.m);
        EXPECT_EQ(s.size(), 10U * TICK_SAMPLES) << r.name;
        EXPECT_TRUE(all_zero(s)) << r.name;
    }
}

// --- The noise register ---

// Noise at 315 samples a shift, under voice 3 muted.
fixture::held_model exact_noise(std::uint16_t ticks, bool white) {
    return model(
        {{}, {}, {tone(ticks, EXACT_DIVISOR, SILENT_ATTENUATION)}, {noise(ticks, white, 3)}});
}

// Periodic noise is band-limited: its pulses, read at their edges' middle, start and end within a
// sample of the shifts that make them.
void expect_pulses_near(std::vector<pulse> found, std::vector<pulse> expected, const char* name) {
    // Pulses under the first ramp of the noise's level are too faint to reach the middle.
    const auto faint = [](const pulse& p) { return p.start + p.width < RAMP_SAMPLES; };
    std::erase_if(found, faint);
    std::erase_if(expected, faint);
    ASSERT_EQ(found.size(), expected.size()) << name;
    for (std::size_t i = 0; i < found.size(); ++i) {
        EXPECT_NEAR(static_cast<double>(found[i].start), static_cast<double>(expected[i].start), 1)
            << name << ": pulse " << i;
        EXPECT_NEAR(static_cast<double>(found[i].width), static_cast<double>(expected[i].width), 1)
            << name << ": pulse " << i;
    }
}

// The pulses of periodic noise from the `first` shift, one a shift long every 15 shifts of
// `shift` samples, that start before `end`.
std::vector<pulse> every_fifteenth(double first, double shift, double end) {
    std::vector<pulse> out;
    for (std::size_t k = 0;; ++k) {
        const double at = (first + 15.0 * static_cast<double>(k)) * shift;
        if (at >= end) {
            break;
        }
        const auto start = static_cast<std::size_t>(std::ceil(at));
        out.push_back({start, static_cast<std::size_t>(std::ceil(at + shift)) - start});
    }
    return out;
}

TEST(PreviewNoise, PeriodicPulsesOnceEveryFifteenShifts) {
    // From the seed (bit 14 alone) the set bit reaches bit 0 after 14 shifts and stays one;
    // between its edges the band-limited pulse train keeps the side of the middle that the
    // register's bit gives.
    const samples s = render_chip(exact_noise(2 * ONE_SECOND, false));
    expect_pulses_near(pulses(s), every_fifteenth(14, EXACT_SHIFT, static_cast<double>(s.size())),
                       "periodic");
    for (std::size_t n = RAMP_SAMPLES; n < s.size(); ++n) {
        const std::size_t into = n % EXACT_SHIFT;
        if (into > 10 && into < EXACT_SHIFT - 10) {
            ASSERT_EQ(s[n] > PULSE_MIDDLE, (n / EXACT_SHIFT) % 15 == 14) << "sample " << n;
        }
    }
}

TEST(PreviewNoise, EveryShiftDueByASampleTakesEffect) {
    // Under voice 3 at divisor d the register has shifted floor(n * 111860 / (44100 * d))
    // times by sample n: at divisor 1 or 2, more than once between two samples. A register
    // shifted one step at a time says what bit 0 of white noise then is.
    for (const std::uint16_t d : {1, 2, 5, 799}) {
        const samples s = render_chip(model(
            {{}, {}, {tone(ONE_SECOND, d, SILENT_ATTENUATION)}, {noise(ONE_SECOND, true, 3)}}));
        ASSERT_EQ(s.size(), SECOND_SAMPLES);
        std::uint16_t lfsr = LFSR_SEED;
        std::uint64_t shifts = 0;
        for (std::size_t n = 0; n < s.size(); ++n) {
            for (; shifts < n * TONE_CLOCK / (std::uint64_t{SAMPLE_RATE} * d); ++shifts) {
                const unsigned tap = (lfsr ^ (lfsr >> 1U)) & 1U;
                lfsr = static_cast<std::uint16_t>((lfsr >> 1U) |
                                                  (tap << (sound::NOISE_REGISTER_BITS - 1)));
            }
            if (n >= RAMP_SAMPLES) {
                ASSERT_EQ(s[n], (lfsr & 1U) != 0 ? CHIP_FULL_LEVEL : -CHIP_FULL_LEVEL)
                    << "divisor " << d << ", sample " << n;
            }
        }
    }
}

TEST(PreviewNoise, WhiteIsTheFullFifteenBitSequence) {
    // Bit 0 after each shift, read in chunks; a maximal 15-bit register repeats after
    // 32767 shifts, 16384 of them ones, and no sooner.
    constexpr std::size_t PERIOD = 32767;
    const auto m = exact_noise(15000, true);
    agi_renderer r(m, false);
    std::vector<bool> bits;
    samples buffer(EXACT_SHIFT * 100);
    while (const std::size_t n = r.render(buffer)) {
        for (std::size_t i = 0; i < n; i += EXACT_SHIFT) {
            bits.push_back(buffer[i] > 0);
        }
    }
    ASSERT_GT(bits.size(), PERIOD + 100);
    EXPECT_EQ(std::count(bits.begin(), bits.begin() + 14, true), 0);
    EXPECT_TRUE(bits[14]);
    EXPECT_EQ(std::count(bits.begin(), bits.begin() + PERIOD, true), 16384);
    EXPECT_TRUE(std::equal(bits.begin(), bits.begin() + 100, bits.begin() + PERIOD));
    std::size_t shorter = 1;
    while (shorter < PERIOD && !std::equal(bits.begin(), bits.begin() + 100,
                                           bits.begin() + static_cast<std::ptrdiff_t>(shorter))) {
        ++shorter;
    }
    EXPECT_EQ(shorter, PERIOD);
}

TEST(PreviewNoise, ShiftRates) {
    // Periodic noise is high for one shift in fifteen: pulses come at the shift rate / 15
    // and last one shift, 44100 * divider / 111860 samples.
    for (std::size_t rate = 0; rate < sound::NOISE_SHIFT_DIVIDERS.size(); ++rate) {
        const double samples_per_shift =
            SAMPLE_RATE / sound::noise_shift_hz(static_cast<std::uint8_t>(rate));
        const samples s = render_chip(
            model({{}, {}, {}, {noise(ONE_SECOND, false, static_cast<std::uint8_t>(rate))}}));
        expect_pulses_near(pulses(s),
                           every_fifteenth(14, samples_per_shift, static_cast<double>(s.size())),
                           "rate");
    }
}

TEST(PreviewNoise, RateThreeFollowsVoiceThreesDivisorWhateverItsLevel) {
    // Periodic noise for a second under voice 3 at a divisor of 799 (315 samples a shift),
    // 5 (1.97) or 0 (1024 clocks, 403.7): pulses a shift long, one every 15 shifts, from its
    // 14th shift on.
    struct row {
        const char* name;
        fixture::held_model m;
        double shift_samples;
    };
    const auto under = [](std::vector<sound::record> voice_3) {
        return model({{}, {}, std::move(voice_3), {noise(ONE_SECOND, false, 3)}});
    };
    const double fast = 5.0 * SAMPLE_RATE / TONE_CLOCK;
    const double zero = 1024.0 * SAMPLE_RATE / TONE_CLOCK;
    const row rows[] = {
        {"voice 3 at attenuation 15", under({tone(ONE_SECOND, EXACT_DIVISOR, SILENT_ATTENUATION)}),
         EXACT_SHIFT},
        {"voice 3 ended: its last record's divisor", under({tone(1, EXACT_DIVISOR, QUIET)}),
         EXACT_SHIFT},
        {"a last record of 0 ticks never plays",
         under({tone(1, EXACT_DIVISOR, SILENT_ATTENUATION), tone(0, 100)}), EXACT_SHIFT},
        {"voice 3 above the Nyquist limit", under({tone(ONE_SECOND, 5)}), fast},
        {"voice 3 at divisor 0", under({tone(ONE_SECOND, 0, SILENT_ATTENUATION)}), zero},
        {"voice 3 empty: tone 3's divisor is 0", under({}), zero},
    };
    for (const row& r : rows) {
        const samples s = render_chip(r.m);
        ASSERT_EQ(s.size(), SECOND_SAMPLES) << r.name;
        expect_pulses_near(pulses(s), every_fifteenth(14, r.shift_samples, SECOND_SAMPLES), r.name);
    }
}

TEST(PreviewNoise, RateThreeFollowsVoiceThree) {
    // Voice 3 at 315 samples a shift for a second, then at 39.42, then at divisor 0 (403.7),
    // then ended on 799 again: the noise follows it, its shift clock running on.
    const auto m = model(
        {{},
         {},
         {tone(ONE_SECOND, EXACT_DIVISOR, QUIET), tone(ONE_SECOND, 100, QUIET),
          tone(ONE_SECOND, 0, SILENT_ATTENUATION), tone(1, EXACT_DIVISOR, SILENT_ATTENUATION)},
         {noise(4 * ONE_SECOND, false, 3)}});
    const samples s = render_chip(m);
    ASSERT_EQ(s.size(), 4 * SAMPLE_RATE);
    const auto widths = [&s](std::size_t second, double shift) {
        const auto found = pulses(s, second * SECOND_SAMPLES + 500, (second + 1) * SECOND_SAMPLES);
        EXPECT_FALSE(found.empty()) << "second " << second;
        for (const pulse& p : found) {
            if (p.start > second * SECOND_SAMPLES + 500) { // whole pulses only
                EXPECT_NEAR(static_cast<double>(p.width), shift, 1.0) << "at " << p.start;
            }
        }
    };
    widths(0, EXACT_SHIFT);
    // The register goes on from its state: 140 shifts in the first second leave it 9
    // shifts before its next one, at ceil(9 * 39.42) = 355 samples (a restart would take 14).
    const auto second = pulses(s, SECOND_SAMPLES, 2 * SECOND_SAMPLES);
    ASSERT_FALSE(second.empty());
    EXPECT_NEAR(static_cast<double>(second.front().start), SAMPLE_RATE + 355, 1.0);
    widths(1, 100.0 * SAMPLE_RATE / TONE_CLOCK);
    widths(2, 1024.0 * SAMPLE_RATE / TONE_CLOCK);
    widths(3, EXACT_SHIFT);
}

TEST(PreviewNoise, RestartsFromTheSeedAtEachRecord) {
    // Records of 7350 and 14700 samples: each one's first pulse comes 14 shifts into it, then
    // one every 15 shifts. The shift clock runs on: the second record's shifts fall where the
    // first one's would (every 315 samples, from 7560 on).
    const auto m = model(
        {{}, {}, {tone(30, EXACT_DIVISOR, QUIET)}, {noise(10, false, 3), noise(20, false, 3)}});
    const std::vector<pulse> expected = {{4410, EXACT_SHIFT},
                                         {7560 + 4095, EXACT_SHIFT},
                                         {7560 + 8820, EXACT_SHIFT},
                                         {7560 + 13545, EXACT_SHIFT}};
    expect_pulses_near(pulses(render_chip(m)), expected, "two records");
}

// --- Chunks ---

TEST(PreviewChunks, ChunkedRenderingEqualsOneShot) {
    const auto m = model({
        {tone(7, 254), tone(0, 9), tone(13, 0), tone(11, 6, 2), tone(9, 1000, 15)},
        {noise(17, true, 3), tone(5, 301, 7)},
        {tone(3, 120, 4), tone(8, 70), tone(1, 5), tone(12, 400, 1)},
        {noise(9, false, 3), noise(6, true, 0), noise(4, false, 2, 9), noise(11, true, 3)},
    });
    const samples agi = render_agi(m, 1 << 20);
    ASSERT_EQ(agi.size(), 40U * TICK_SAMPLES);
    for (const std::size_t chunk : {1, 2, 7, 314, 735, 4097}) {
        EXPECT_EQ(render_agi(m, chunk), agi) << "chunk " << chunk;
    }
}

TEST(PreviewChunks, AnEmptyBufferTakesNothing) {
    const auto m = model({{tone(2, 254)}});
    agi_renderer r(m);
    EXPECT_EQ(r.render({}), 0U);
    EXPECT_EQ(render_all(r), render_agi(m));
}

// --- WAV ---

std::uint32_t u32_at(const std::array<std::uint8_t, WAV_HEADER_SIZE>& h, std::size_t at) {
    return static_cast<std::uint32_t>(h[at] | (h[at + 1] << 8) | (h[at + 2] << 16)) |
           (static_cast<std::uint32_t>(h[at + 3]) << 24);
}

std::uint16_t u16_at(const std::array<std::uint8_t, WAV_HEADER_SIZE>& h, std::size_t at) {
    return static_cast<std::uint16_t>(h[at] | (h[at + 1] << 8));
}

std::string_view tag_at(const std::array<std::uint8_t, WAV_HEADER_SIZE>& h, std::size_t at) {
    return {reinterpret_cast<const char*>(h.data() + at), 4};
}

TEST(WavHeader, FieldByField) {
    const std::uint64_t counts[] = {0, 1, 44100, 2147483629};
    for (const std::uint64_t n : counts) {
        const auto h = wav_header(n);
        const auto data = static_cast<std::uint32_t>(2 * n);
        EXPECT_EQ(tag_at(h, 0), "RIFF");
        EXPECT_EQ(u32_at(h, 4), 36 + data) << n;
        EXPECT_EQ(tag_at(h, 8), "WAVE");
        EXPECT_EQ(tag_at(h, 12), "fmt ");
        EXPECT_EQ(u32_at(h, 16), 16U);    // fmt chunk size
        EXPECT_EQ(u16_at(h, 20), 1U);     // PCM
        EXPECT_EQ(u16_at(h, 22), 1U);     // channels
        EXPECT_EQ(u32_at(h, 24), 44100U); // sample rate
        EXPECT_EQ(u32_at(h, 28), 88200U); // byte rate
        EXPECT_EQ(u16_at(h, 32), 2U);     // block align
        EXPECT_EQ(u16_at(h, 34), 16U);    // bits per sample
        EXPECT_EQ(tag_at(h, 36), "data");
        EXPECT_EQ(u32_at(h, 40), data) << n;
    }
    EXPECT_EQ(u32_at(wav_header(2147483629), 4), 0xFFFFFFFEU);
}

TEST(WavHeader, FitsWhileTheRiffSizeFitsThirtyTwoBits) {
    // 36 + 2 * 2147483629 = 2^32 - 2; one sample more would need 2^32.
    EXPECT_TRUE(fits_wav(0));
    EXPECT_TRUE(fits_wav(2147483629));
    EXPECT_FALSE(fits_wav(2147483630));
    EXPECT_FALSE(fits_wav(std::numeric_limits<std::uint64_t>::max()));
}

TEST(WavSamples, LittleEndianTwoBytesEach) {
    const samples in = {0, 1, -1, 32767, -32768, 0x1234};
    std::vector<std::uint8_t> out(in.size() * 2 + 1, 0xAA);
    encode_samples(in, out);
    const std::vector<std::uint8_t> expected = {0x00, 0x00, 0x01, 0x00, 0xFF, 0xFF, 0xFF,
                                                0x7F, 0x00, 0x80, 0x34, 0x12, 0xAA};
    EXPECT_EQ(out, expected);
}

} // namespace
} // namespace voxpak::preview
