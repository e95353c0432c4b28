#include "render.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace voxpak::preview {
namespace {

using detail::cursor;
using detail::wave;

// Noise of shift rate 3 steps at the frequency of this voice (tone voice 3).
constexpr std::size_t FOLLOWED_VOICE = sound::TONE_VOICES - 1;

// Interpolation between table entries: the fraction of the way to the next one, in
// FRACTION_BITS bits of the phase below the table index.
constexpr unsigned FRACTION_BITS = 15;
constexpr unsigned INDEX_SHIFT = 64 - detail::TABLE_BITS;
constexpr unsigned FRACTION_SHIFT = INDEX_SHIFT - FRACTION_BITS;
constexpr std::int64_t FRACTION_ONE = std::int64_t{1} << FRACTION_BITS;
// An interpolated entry times a level, scaled back by the table's peak and the fraction:
// 2^15 for the one (TABLE_PEAK + 1) and 2^15 for the other, rounded to the nearest.
constexpr unsigned PRODUCT_SHIFT = 15 + FRACTION_BITS;
static_assert(detail::TABLE_PEAK + 1 == 1 << 15);
constexpr std::int64_t PRODUCT_HALF = std::int64_t{1} << (PRODUCT_SHIFT - 1);

// 1/k for the k-th odd harmonic k = 1, 3, 5, ...: a square wave's Fourier series.
constexpr auto ODD_HARMONIC_WEIGHT = [] {
    std::array<double, detail::MAX_ODD_HARMONICS> weights{};
    for (std::size_t i = 0; i < weights.size(); ++i) {
        weights[i] = 1.0 / static_cast<double>(2 * i + 1);
    }
    return weights;
}();

// The phase advance a sample of a wave at num / den Hz: num / (den * SAMPLE_RATE) of a
// period, in 2^-64 periods (so that no pitch drifts), by long division in two 32-bit steps.
// num / den is below the sample rate, so each quotient fits 32 bits.
std::uint64_t phase_step(std::uint64_t num, std::uint64_t den) {
    const std::uint64_t period = den * SAMPLE_RATE;
    const std::uint64_t high = (num << 32U) / period;
    const std::uint64_t low = (((num << 32U) % period) << 32U) / period;
    return (high << 32U) | low;
}

// A band-limited square wave at num / den Hz from now on, at phase 0: every note begins on
// its rising edge and renders the same wherever it falls. A tone with no harmonic below
// the Nyquist limit cannot be sampled: silence instead of a wave aliased to another pitch.
void set_tone(wave& w, detail::square_tables& tables, std::int16_t level, std::uint64_t num,
              std::uint64_t den) {
    w.noise = false;
    const std::size_t harmonics = detail::odd_harmonics(num, den);
    if (level == 0 || harmonics == 0) {
        w.level = 0;
        return;
    }
    w.level = level;
    w.table = tables.get(std::min(harmonics, detail::MAX_ODD_HARMONICS));
    w.phase = 0;
    w.step = phase_step(num, den);
}

// The noise register stepped at num / den Hz from now on (silent when either is 0); its
// contents stay as they are. The clock restarts, its first step a whole step from now, or
// goes on at the new rate from the part of a step it has done.
void set_noise_clock(wave& w, std::int16_t level, std::uint64_t num, std::uint64_t den,
                     bool restart) {
    w.noise = true;
    if (restart) {
        w.due = 0;
    }
    if (level == 0 || num == 0 || den == 0) {
        w.level = 0;
        return;
    }
    const std::uint64_t period = den * SAMPLE_RATE;
    w.due = w.due * period / w.period;
    w.level = level;
    w.rate = num;
    w.period = period;
}

// The fastest noise steps TONE_CLOCK / SAMPLE_RATE times a sample (rate 3 under divisor 1):
// at most this many shifts fall between two samples.
constexpr unsigned MAX_SHIFTS = TONE_CLOCK / SAMPLE_RATE + 1;
// Shifting `count` times at once takes the feedback of the low `count` bits together,
// which holds while the bit above them is still one of the register's own.
static_assert(MAX_SHIFTS < LFSR_BITS - 1);

// The register shifted `count` times: each shift moves the feedback of bit 0 (with bit 1
// for white noise) in at the top.
std::uint16_t shift(std::uint16_t lfsr, unsigned count, bool white) {
    const unsigned taps = white ? lfsr ^ (lfsr >> 1U) : lfsr;
    const unsigned feedback = taps & ((1U << count) - 1U);
    return static_cast<std::uint16_t>((lfsr >> count) | (feedback << (LFSR_BITS - count)));
}

// Adds the tone `w` to `out`, reading its table between two entries. The entries peak at
// TABLE_PEAK, so no sample passes the level.
void play_tone(wave& w, std::span<std::int16_t> out) {
    const std::span<const std::int16_t> table = w.table;
    const std::int64_t level = w.level;
    std::uint64_t phase = w.phase;
    for (auto& sample : out) {
        const auto at = static_cast<std::size_t>(phase >> INDEX_SHIFT);
        const auto fraction = static_cast<std::int64_t>(
            (phase >> FRACTION_SHIFT) & static_cast<std::uint64_t>(FRACTION_ONE - 1));
        const std::int64_t mixed = table[at] * (FRACTION_ONE - fraction) + table[at + 1] * fraction;
        sample =
            static_cast<std::int16_t>(sample + ((mixed * level + PRODUCT_HALF) >> PRODUCT_SHIFT));
        phase += w.step;
    }
    w.phase = phase;
}

// Adds the noise `w` to `out`: each sample the register's bit 0 as it stands after the
// shifts due by then, floor(n * rate / period) of them by sample n.
void play_noise(wave& w, std::span<std::int16_t> out) {
    const std::uint64_t rate = w.rate;
    const std::uint64_t period = w.period;
    std::uint16_t lfsr = w.lfsr;
    std::uint64_t due = w.due;
    for (auto& sample : out) {
        const auto value = static_cast<std::int16_t>((lfsr & 1U) != 0 ? w.level : -w.level);
        sample = static_cast<std::int16_t>(sample + value);
        due += rate;
        unsigned count = 0;
        for (unsigned k = 1; k <= MAX_SHIFTS; ++k) {
            count += due >= k * period ? 1 : 0;
        }
        due -= count * period;
        lfsr = shift(lfsr, count, w.white);
    }
    w.lfsr = lfsr;
    w.due = due;
}

// Adds `w` to `out`.
void play(wave& w, std::span<std::int16_t> out) {
    if (w.level == 0) {
        return;
    }
    if (w.noise) {
        play_noise(w, out);
    } else {
        play_tone(w, out);
    }
}

// Moves to the next record that lasts, if the current one is used up; `playing` is then
// false when the voice has ended. A record of 0 ticks never plays, nor becomes `current`.
void load(cursor& c, const sound::voice& v) {
    while (c.left == 0 && c.next < v.records.size()) {
        const sound::record r = v.records[c.next++];
        if (r.ticks != 0) {
            c.current = r;
            c.left = std::uint64_t{r.ticks} * TICK_SAMPLES;
            c.started = true;
        }
    }
    c.playing = c.left != 0;
}

// Moves `c` forward to the sample `to` of the preview.
void advance(cursor& c, const sound::voice& v, std::uint64_t to) {
    while (c.at < to) {
        load(c, v);
        if (!c.playing) {
            c.at = to;
            return;
        }
        const std::uint64_t take = std::min(c.left, to - c.at);
        c.left -= take;
        c.at += take;
    }
    load(c, v);
}

std::int16_t record_level(const sound::record& r) {
    return sound::sounds(r) ? ATTENUATION_LEVEL[r.attenuation] : std::int16_t{0};
}

} // namespace

namespace detail {

std::span<const std::int16_t> square_tables::get(std::size_t harmonics) {
    std::vector<std::int16_t>& table = tables_.at(harmonics);
    if (!table.empty()) {
        return table;
    }
    constexpr std::size_t HALF = TABLE_SIZE / 2;
    constexpr std::size_t MASK = TABLE_SIZE - 1;
    if (sine_.empty()) {
        sine_.resize(TABLE_SIZE);
        for (std::size_t i = 0; i < HALF; ++i) {
            sine_[i] = std::sin(2 * std::numbers::pi * static_cast<double>(i) / TABLE_SIZE);
            sine_[i + HALF] = -sine_[i];
        }
        sum_.resize(TABLE_SIZE);
    }
    // Entry i holds the sum over odd k of sin(2 pi k i / TABLE_SIZE) / k; k * i is taken
    // modulo the table, so the sine table serves every harmonic. A square wave's odd
    // harmonics are symmetric about the quarter period: the first quarter gives the rest.
    constexpr std::size_t QUARTER = TABLE_SIZE / 4;
    double peak = 0;
    for (std::size_t i = 0; i <= QUARTER; ++i) {
        double sum = 0;
        for (std::size_t h = 0; h < harmonics; ++h) {
            sum += ODD_HARMONIC_WEIGHT[h] * sine_[((2 * h + 1) * i) & MASK];
        }
        sum_[i] = sum;
        sum_[HALF - i] = sum;
        peak = std::max(peak, std::abs(sum));
    }
    for (std::size_t i = 0; i < HALF; ++i) {
        sum_[i + HALF] = -sum_[i];
    }
    // The second half negates the first exactly, as in a square wave: no even harmonic
    // creeps in.
    table.resize(TABLE_SIZE + 1);
    for (std::size_t i = 0; i < TABLE_SIZE; ++i) {
        table[i] = static_cast<std::int16_t>(std::lround(sum_[i] * TABLE_PEAK / peak));
    }
    table[TABLE_SIZE] = table[0];
    return table;
}

} // namespace detail

agi_renderer::agi_renderer(const sound::sound_model& model) : model_(model) {
    for (const sound::voice& v : model_.voices) {
        length_ = std::max(length_, sound::voice_ticks(v) * TICK_SAMPLES);
    }
}

std::size_t agi_renderer::render(std::span<std::int16_t> out) {
    const auto count = static_cast<std::size_t>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(out.size()), length_ - position_));
    const auto part = out.first(count);
    std::fill(part.begin(), part.end(), std::int16_t{0});
    for (std::size_t v = 0; v < sound::VOICE_COUNT; ++v) {
        render_voice(v, part);
    }
    position_ += count;
    return count;
}

void agi_renderer::render_voice(std::size_t v, std::span<std::int16_t> out) {
    detail::voice_state& s = voices_[v];
    std::size_t done = 0;
    while (done < out.size()) {
        if (s.segment_left == 0 && !next_segment(v)) {
            return; // ended: silent from here on
        }
        const auto run = static_cast<std::size_t>(
            std::min<std::uint64_t>(s.segment_left, static_cast<std::uint64_t>(out.size() - done)));
        play(s.sound, out.subspan(done, run));
        done += run;
        s.segment_left -= run;
        s.own.left -= run;
        s.own.at += run;
    }
}

// Sets up the wave until the voice's record ends or, for noise that follows tone voice 3,
// until that voice's record ends, whichever is first. False when the voice has ended.
bool agi_renderer::next_segment(std::size_t v) {
    detail::voice_state& s = voices_[v];
    const bool fresh = s.own.left == 0;
    if (fresh) {
        load(s.own, model_.voices[v]);
        if (!s.own.playing) {
            return false;
        }
    }
    const sound::record& r = s.own.current;
    const std::int16_t level = record_level(r);
    s.segment_left = s.own.left;
    if (!r.noise) {
        set_tone(s.sound, tables_, level, TONE_CLOCK, r.divisor);
        return true;
    }
    if (fresh) {
        s.sound.lfsr = LFSR_SEED;
        s.sound.white = r.white;
    }
    // The field has 2 bits: every rate past the dividers is SHIFT_RATE_OF_VOICE_3.
    static_assert(NOISE_SHIFT_DIVIDER.size() == sound::SHIFT_RATE_OF_VOICE_3);
    if (r.shift_rate < NOISE_SHIFT_DIVIDER.size()) {
        set_noise_clock(s.sound, level, TONE_CLOCK, NOISE_SHIFT_DIVIDER[r.shift_rate], fresh);
        return true;
    }
    // Voice 3's counter runs whatever its attenuation, and holds its last divisor once the
    // voice has ended; a noise record there gives its divisor field as it stands.
    advance(s.voice_3, model_.voices[FOLLOWED_VOICE], s.own.at);
    if (s.voice_3.playing) {
        s.segment_left = std::min(s.segment_left, s.voice_3.left);
    }
    const std::uint16_t divisor = s.voice_3.started ? s.voice_3.current.divisor : 0;
    set_noise_clock(s.sound, level, TONE_CLOCK, divisor, fresh);
    return true;
}

} // namespace voxpak::preview
