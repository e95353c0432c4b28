#include "agi.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace voxpak::preview {
namespace {

using detail::gain_ramp;
using detail::noise_channel;
using detail::tone_channel;

// Gains are levels in 2^-GAIN_BITS steps, and the ramp's shape runs from 0 to 2^GAIN_BITS.
constexpr unsigned GAIN_BITS = 15;
constexpr std::int64_t GAIN_ONE = std::int64_t{1} << GAIN_BITS;

// Interpolation between table entries: the fraction of the way to the next one, in
// FRACTION_BITS bits of the phase below the table index.
constexpr unsigned FRACTION_BITS = 15;
constexpr unsigned INDEX_SHIFT = 64 - detail::TABLE_BITS;
constexpr unsigned FRACTION_SHIFT = INDEX_SHIFT - FRACTION_BITS;
constexpr std::int64_t FRACTION_ONE = std::int64_t{1} << FRACTION_BITS;
// An interpolated entry times a gain, scaled back by the table's peak (2^15 for
// TABLE_PEAK + 1), the fraction and the gain's steps, rounded to the nearest.
static_assert(detail::TABLE_PEAK + 1 == 1 << 15);
constexpr unsigned PRODUCT_SHIFT = 15 + FRACTION_BITS + GAIN_BITS;
constexpr std::int64_t PRODUCT_HALF = std::int64_t{1} << (PRODUCT_SHIFT - 1);
// A pulse table's entry times a gain, back to a level.
constexpr double PULSE_SCALE = 1.0 / (static_cast<double>(detail::TABLE_PEAK) * GAIN_ONE);

// The fastest noise steps TONE_CLOCK / SAMPLE_RATE times a sample (rate 3 under divisor 1):
// at most this many shifts fall between two samples.
constexpr unsigned MAX_SHIFTS = TONE_CLOCK / SAMPLE_RATE + 1;
// Shifting `count` times at once takes the feedback of the low `count` bits together, which
// holds while the bit above them is still one of the register's own.
constexpr unsigned MAX_SHIFT_AT_ONCE = sound::NOISE_REGISTER_BITS - 2;
static_assert(MAX_SHIFTS <= MAX_SHIFT_AT_ONCE);

// The register shifted `count` times: each shift moves the feedback of bit 0 (with bit 1
// for white noise) in at the top.
std::uint16_t shift(std::uint16_t lfsr, unsigned count, bool white) {
    const unsigned taps = white ? lfsr ^ (lfsr >> 1U) : lfsr;
    const unsigned feedback = taps & ((1U << count) - 1U);
    return static_cast<std::uint16_t>((lfsr >> count) |
                                      (feedback << (sound::NOISE_REGISTER_BITS - count)));
}

// The phase advance a sample of a wave at num / den Hz, in 2^-64 periods, by long division in
// two 32-bit steps (whole periods fall away: they do not move the phase).
std::uint64_t phase_step(std::uint64_t num, std::uint64_t den) {
    const std::uint64_t period = den * SAMPLE_RATE;
    const std::uint64_t high = (num << 32U) / period;
    const std::uint64_t low = (((num << 32U) % period) << 32U) / period;
    return (high << 32U) | low;
}

void set_pitch(tone_channel& t, detail::square_tables& squares, std::uint32_t period) {
    t.period = period;
    t.step = phase_step(TONE_CLOCK, period);
    const std::size_t harmonics = detail::odd_harmonics(TONE_CLOCK, period);
    t.table = harmonics == 0 ? std::span<const std::int16_t>{}
                             : squares.get(std::min(harmonics, detail::MAX_ODD_HARMONICS));
}

// One sample of a tone at `gain`, its phase then moved on.
std::int32_t tone_sample(tone_channel& t, std::int64_t gain) {
    const auto at = static_cast<std::size_t>(t.phase >> INDEX_SHIFT);
    const auto fraction = static_cast<std::int64_t>((t.phase >> FRACTION_SHIFT) &
                                                    static_cast<std::uint64_t>(FRACTION_ONE - 1));
    const std::int64_t mixed = t.table[at] * (FRACTION_ONE - fraction) + t.table[at + 1] * fraction;
    t.phase += t.step;
    return static_cast<std::int32_t>((mixed * gain + PRODUCT_HALF) >> PRODUCT_SHIFT);
}

std::int32_t round_to_int(double x) {
    const double up = x + 0.5;
    const auto whole = static_cast<std::int32_t>(up);
    return whole - (static_cast<double>(whole) > up ? 1 : 0);
}

// One sample of the noise at `gain`, then the shifts due by the next sample.
std::int32_t noise_sample(noise_channel& n, std::int64_t gain) {
    std::int32_t value = 0;
    if (n.white) {
        const std::int64_t signed_gain = (n.lfsr & 1U) != 0 ? gain : -gain;
        value = static_cast<std::int32_t>((signed_gain + GAIN_ONE / 2) >> GAIN_BITS);
    } else {
        // Where in its 15 shifts the pulse train is, read between two table entries.
        const double x = static_cast<double>(n.shifts * n.clock_period + n.due) * n.entries_per_due;
        const auto at = std::min(static_cast<std::size_t>(x), PULSE_TABLE_SIZE - 1);
        const double fraction = x - static_cast<double>(at);
        const std::span<const std::int16_t> p = n.pulse.entries;
        const double entry = p[at] + (p[at + 1] - p[at]) * fraction;
        value = round_to_int(entry * n.pulse.scale * static_cast<double>(gain) * PULSE_SCALE);
    }
    n.due += n.rate_num;
    unsigned count = 0;
    for (unsigned k = 1; k <= MAX_SHIFTS; ++k) {
        count += n.due >= k * n.clock_period ? 1 : 0;
    }
    n.due -= count * n.clock_period;
    n.lfsr = shift(n.lfsr, count, n.white);
    n.shifts += count;
    n.shifts -= n.shifts >= sound::NOISE_PERIOD_SHIFTS ? sound::NOISE_PERIOD_SHIFTS : 0;
    return value;
}

// The noise moved on `samples` samples without a sound.
void skip_noise(noise_channel& n, std::uint64_t samples) {
    const std::uint64_t total = n.due + samples * n.rate_num;
    std::uint64_t count = total / n.clock_period;
    n.due = total % n.clock_period;
    n.shifts = static_cast<std::uint32_t>((n.shifts + count) % sound::NOISE_PERIOD_SHIFTS);
    while (count > 0) {
        const auto now = static_cast<unsigned>(std::min<std::uint64_t>(count, MAX_SHIFT_AT_ONCE));
        n.lfsr = shift(n.lfsr, now, n.white);
        count -= now;
    }
}

std::int64_t level_gain(std::uint8_t attenuation) {
    return std::int64_t{CHIP_LEVEL[attenuation & 0x0F]} << GAIN_BITS;
}

} // namespace

agi_renderer::agi_renderer(const sound::sound_model& model, bool coupling)
    : model_(model), coupling_(coupling), ending_(sound::longest_ticks(model) * TICK_SAMPLES) {
    for (std::size_t i = 0; i <= RAMP_SAMPLES; ++i) {
        const double x = static_cast<double>(i) / RAMP_SAMPLES;
        const double shape = x - std::sin(2 * std::numbers::pi * x) / (2 * std::numbers::pi);
        ramp_shape_[i] = static_cast<std::int32_t>(std::lround(shape * GAIN_ONE));
    }
    for (tone_channel& t : tones_) {
        set_pitch(t, squares_, t.period);
    }
    set_noise_clock();
}

std::int64_t agi_renderer::gain_now(const gain_ramp& g) const {
    if (g.done >= RAMP_SAMPLES) {
        return g.to;
    }
    return g.from + (((g.to - g.from) * ramp_shape_[g.done]) >> GAIN_BITS);
}

void agi_renderer::start_ramp(gain_ramp& g, std::int64_t to) const {
    g.from = gain_now(g);
    g.to = to;
    g.done = 0;
}

std::size_t agi_renderer::render(std::span<std::int16_t> out) {
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(
        static_cast<std::uint64_t>(out.size()), ending_.length - position_));
    const std::uint64_t from = position_;
    for (std::size_t done = 0; done < count;) {
        const std::size_t piece = std::min(count - done, MIX_CHUNK);
        const std::span<std::int32_t> mix = std::span(mix_).first(piece);
        std::fill(mix.begin(), mix.end(), 0);
        for (std::size_t at = 0; at < piece;) {
            if (position_ == next_event_) {
                write_records();
            }
            const auto run = static_cast<std::size_t>(std::min<std::uint64_t>(
                next_event_ - position_, static_cast<std::uint64_t>(piece - at)));
            const std::span<std::int32_t> part = mix.subspan(at, run);
            for (std::size_t c = 0; c < tones_.size(); ++c) {
                add_tone(c, part);
            }
            add_noise(part);
            at += run;
            position_ += run;
        }
        const std::span<std::int16_t> into = out.subspan(done, piece);
        if (coupling_) {
            capacitor_.process(mix, into);
        } else {
            std::transform(mix.begin(), mix.end(), into.begin(),
                           [](std::int32_t x) { return static_cast<std::int16_t>(x); });
        }
        done += piece;
    }
    ending_.fade(out.first(count), from);
    return count;
}

// The records that start now written to the registers, voice by voice, after the voices that
// end now have silenced their channels; then each channel follows its registers.
void agi_renderer::write_records() {
    std::array<bool, sound::VOICE_COUNT> starts{};
    for (std::size_t v = 0; v < cursors_.size(); ++v) {
        detail::sample_cursor& c = cursors_[v];
        const sound::record_list& records = model_.voices[v].records;
        if (c.ended || c.ends != position_) {
            continue;
        }
        while (c.next < records.size() && records[c.next].ticks == 0) {
            ++c.next;
        }
        starts[v] = c.next < records.size();
        if (!starts[v]) {
            c.ended = true;
            registers_.attenuation[v] = SILENT_ATTENUATION;
        }
    }
    std::uint64_t next = UINT64_MAX;
    for (std::size_t v = 0; v < cursors_.size(); ++v) {
        detail::sample_cursor& c = cursors_[v];
        if (starts[v]) {
            const sound::record_list& records = model_.voices[v].records;
            sound::write_record(registers_, records.bytes(c.next));
            c.ends += std::uint64_t{records[c.next].ticks} * TICK_SAMPLES;
            ++c.next;
        }
        if (!c.ended) {
            next = std::min(next, c.ends);
        }
    }
    next_event_ = next;
    if (next == UINT64_MAX) {
        // The last voice has ended: the sound stops, and every channel fades out, also one
        // that a voice's record set and whose own voice ended before.
        registers_.attenuation.fill(SILENT_ATTENUATION);
    }
    for (std::size_t c = 0; c < tones_.size(); ++c) {
        retune(c);
    }
    const bool written = registers_.noise_writes != noise_writes_seen_;
    noise_writes_seen_ = registers_.noise_writes;
    renoise(written);
}

// A tone channel follows its divisor and attenuation. Its phase runs on; a level change
// ramps, and while it fades out it keeps the divisor it had.
void agi_renderer::retune(std::size_t c) {
    tone_channel& t = tones_[c];
    const std::uint32_t period = sound::tone_period(registers_.divisor[c]);
    const std::int64_t target =
        detail::odd_harmonics(TONE_CLOCK, period) == 0 ? 0 : level_gain(registers_.attenuation[c]);
    if (target == 0) {
        if (gain_now(t.gain) == 0 && t.gain.to == 0) {
            set_pitch(t, squares_, period);
            t.pending = false;
            return;
        }
        if (t.gain.to != 0) {
            start_ramp(t.gain, 0);
        }
        t.pending = true;
        t.pending_period = period;
        return;
    }
    t.pending = false;
    if (period != t.period) {
        set_pitch(t, squares_, period);
    }
    if (target != t.gain.to) {
        start_ramp(t.gain, target);
    }
}

// The shift clock at the noise's rate, going on from the part of a shift it has done.
void agi_renderer::set_noise_clock() {
    noise_channel& n = noise_;
    const std::uint64_t den = n.rate < sound::NOISE_SHIFT_DIVIDERS.size()
                                  ? sound::NOISE_SHIFT_DIVIDERS[n.rate]
                                  : n.follow_period;
    const std::uint64_t period = den * SAMPLE_RATE;
    n.due = n.due * period / n.clock_period;
    n.clock_period = period;
    n.entries_per_due = static_cast<double>(PULSE_TABLE_SIZE) /
                        static_cast<double>(sound::NOISE_PERIOD_SHIFTS * period);
    n.pulse_den = den;
    n.pulse = {}; // taken when the periodic noise sounds
}

void agi_renderer::restart_noise(std::uint8_t control) {
    noise_channel& n = noise_;
    n.white = (control & sound::NOISE_WHITE_BIT) != 0;
    n.rate = static_cast<std::uint8_t>(control & sound::NOISE_RATE_MASK);
    n.lfsr = LFSR_SEED;
    n.shifts = 0;
}

// The noise channel follows its control, its attenuation and tone 3's divisor. A write of the
// control restarts the register; while the channel fades out it keeps the noise it had.
void agi_renderer::renoise(bool written) {
    noise_channel& n = noise_;
    n.follow_period = sound::tone_period(registers_.divisor[sound::VOICE_3]);
    const std::int64_t target = level_gain(registers_.attenuation[sound::NOISE_CHANNEL]);
    if (target == 0 && !(gain_now(n.gain) == 0 && n.gain.to == 0)) {
        if (n.gain.to != 0) {
            start_ramp(n.gain, 0);
        }
        if (written) {
            n.pending = true;
            n.pending_control = registers_.noise_control;
        }
        set_noise_clock();
        return;
    }
    if (written) {
        restart_noise(registers_.noise_control);
    } else if (n.pending) {
        restart_noise(n.pending_control);
    }
    n.pending = false;
    set_noise_clock();
    if (target != n.gain.to) {
        start_ramp(n.gain, target);
    }
}

template <typename Sample, typename Faded, typename Silent>
void agi_renderer::add_channel(gain_ramp& g, std::span<std::int32_t> out, Sample sample,
                               Faded faded, Silent silent) {
    std::size_t i = 0;
    if (g.done < RAMP_SAMPLES) {
        const std::size_t count = std::min<std::size_t>(out.size(), RAMP_SAMPLES - g.done);
        for (; i < count; ++i) {
            out[i] += sample(gain_now(g));
            ++g.done;
        }
        if (g.done == RAMP_SAMPLES && g.to == 0) {
            faded();
        }
    }
    if (g.to == 0) {
        silent(out.size() - i);
        return;
    }
    const std::int64_t gain = g.to;
    for (; i < out.size(); ++i) {
        out[i] += sample(gain);
    }
}

void agi_renderer::add_tone(std::size_t c, std::span<std::int32_t> out) {
    tone_channel& t = tones_[c];
    add_channel(
        t.gain, out, [&t](std::int64_t gain) { return tone_sample(t, gain); },
        [this, &t] {
            if (t.pending) {
                set_pitch(t, squares_, t.pending_period);
                t.pending = false;
            }
        },
        [&t](std::size_t samples) { t.phase += t.step * samples; });
}

void agi_renderer::add_noise(std::span<std::int32_t> out) {
    noise_channel& n = noise_;
    if (!n.white && n.pulse.entries.empty() && (n.gain.to != 0 || n.gain.done < RAMP_SAMPLES)) {
        n.pulse = pulses_.get(detail::pulse_harmonics(n.pulse_den));
    }
    add_channel(
        n.gain, out, [&n](std::int64_t gain) { return noise_sample(n, gain); },
        [this, &n] {
            if (n.pending) {
                restart_noise(n.pending_control);
                n.pending = false;
                set_noise_clock();
            }
        },
        [&n](std::size_t samples) { skip_noise(n, samples); });
}

} // namespace voxpak::preview
