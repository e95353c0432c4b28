#include "render.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace voxpak::preview {
namespace {

using detail::wave;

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

coco_renderer::coco_renderer(note_reader notes, std::uint64_t units, bool v3_mode)
    : notes_(std::move(notes)), unit_samples_(v3_mode ? V3_UNIT_SAMPLES : V2_UNIT_SAMPLES),
      length_(units * unit_samples_) {}

std::size_t coco_renderer::render(std::span<std::int16_t> out) {
    out = out.first(static_cast<std::size_t>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(out.size()), length_ - position_)));
    std::fill(out.begin(), out.end(), std::int16_t{0});
    std::size_t done = 0;
    while (done < out.size()) {
        if (left_ == 0) {
            if (next_ == chunk_size_) {
                chunk_size_ = notes_(chunk_);
                next_ = 0;
                if (chunk_size_ == 0) {
                    break;
                }
            }
            const coco_note& note = chunk_[next_++].note;
            left_ = std::uint64_t{note.duration} * unit_samples_;
            // Any volume but VOLUME_OFF sounds: the converter writes only VOLUME_ON besides.
            const bool on = note.volume != VOLUME_OFF && note.index < note_freq_table.size();
            set_tone(sound_, tables_, on ? FULL_LEVEL : std::int16_t{0},
                     on ? note_freq_table[note.index] : 0, 1);
            continue;
        }
        const auto run = static_cast<std::size_t>(
            std::min<std::uint64_t>(left_, static_cast<std::uint64_t>(out.size() - done)));
        play(sound_, out.subspan(done, run));
        done += run;
        left_ -= run;
    }
    // Notes that end before the length said leave silence to the end: the file is whole.
    position_ += out.size();
    return out.size();
}

} // namespace voxpak::preview
