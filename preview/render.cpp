#include "render.hpp"

#include <algorithm>
#include <utility>

namespace voxpak::preview {
namespace {

using detail::cursor;
using detail::wave;

// Noise of shift rate 3 steps at the frequency of this voice (tone voice 3).
constexpr std::size_t FOLLOWED_VOICE = sound::TONE_VOICES - 1;

// Steps `w` `steps` times a cycle of num / den Hz from now on. Above the Nyquist limit the
// pitch cannot be sampled (a divisor below 6 is such a tone): silence instead of a wave
// aliased to some other pitch. Below it, a step comes at most once a sample.
void set_clock(wave& w, std::int16_t level, std::uint64_t num, std::uint64_t den,
               std::uint64_t steps) {
    w.elapsed = 0;
    if (level == 0 || num == 0 || num > NYQUIST_HZ * den) {
        w.level = 0;
        return;
    }
    w.level = level;
    w.clock = detail::edge_clock(SAMPLE_RATE * den, steps * num);
}

// A square wave at num / den Hz: two edges a period, the first half high. The phase
// starts at 0, so every note begins high and renders the same wherever it falls.
void set_tone(wave& w, std::int16_t level, std::uint64_t num, std::uint64_t den) {
    w.noise = false;
    w.high = true;
    set_clock(w, level, num, den, 2);
}

// The noise register stepped at num / den Hz from now on; its contents stay as they are.
void set_noise_clock(wave& w, std::int16_t level, std::uint64_t num, std::uint64_t den) {
    w.noise = true;
    set_clock(w, level, num, den, 1);
}

void step(wave& w) {
    if (w.noise) {
        const unsigned bit0 = w.lfsr & 1U;
        const unsigned feedback = w.white ? bit0 ^ ((w.lfsr >> 1) & 1U) : bit0;
        w.lfsr = static_cast<std::uint16_t>((w.lfsr >> 1) | (feedback << (LFSR_BITS - 1)));
    } else {
        w.high = !w.high;
    }
}

// Renders `w` into `out`, over what is there (Add) or in its place. Between two edges the
// output is constant, so it goes in runs that the compiler turns into vector fills.
template <bool Add>
void play(wave& w, std::span<std::int16_t> out) {
    if (w.level == 0) {
        if constexpr (!Add) {
            std::fill(out.begin(), out.end(), std::int16_t{0});
        }
        return;
    }
    std::size_t done = 0;
    while (done < out.size()) {
        const std::uint64_t to_edge = w.clock.next() - w.elapsed;
        const auto run = static_cast<std::size_t>(
            std::min<std::uint64_t>(to_edge, static_cast<std::uint64_t>(out.size() - done)));
        const bool up = w.noise ? (w.lfsr & 1U) != 0 : w.high;
        const auto value = static_cast<std::int16_t>(up ? w.level : -w.level);
        const auto part = out.subspan(done, run);
        if constexpr (Add) {
            for (auto& sample : part) {
                sample = static_cast<std::int16_t>(sample + value);
            }
        } else {
            std::fill(part.begin(), part.end(), value);
        }
        done += run;
        w.elapsed += run;
        if (w.elapsed == w.clock.next()) {
            step(w);
            w.clock.advance();
        }
    }
}

// Moves to the next record that lasts, if the current one is used up; `current` is then
// nullptr when the voice has ended.
void load(cursor& c, const sound::voice& v) {
    while (c.left == 0 && c.next < v.records.size()) {
        c.current = v.records[c.next++];
        c.left = std::uint64_t{c.current.ticks} * TICK_SAMPLES;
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

coco_renderer::coco_renderer(note_reader notes, std::uint64_t units, bool v3_mode)
    : notes_(std::move(notes)), unit_samples_(v3_mode ? V3_UNIT_SAMPLES : V2_UNIT_SAMPLES),
      length_(units * unit_samples_) {}

std::size_t coco_renderer::render(std::span<std::int16_t> out) {
    out = out.first(static_cast<std::size_t>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(out.size()), length_ - position_)));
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
            set_tone(sound_, on ? FULL_LEVEL : std::int16_t{0},
                     on ? note_freq_table[note.index] : 0, 1);
            continue;
        }
        const auto run = static_cast<std::size_t>(
            std::min<std::uint64_t>(left_, static_cast<std::uint64_t>(out.size() - done)));
        play<false>(sound_, out.subspan(done, run));
        done += run;
        left_ -= run;
    }
    // Notes that end before the length said: silence to the end, so that the file is whole.
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(done), out.end(), std::int16_t{0});
    position_ += out.size();
    return out.size();
}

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
        play<true>(s.sound, out.subspan(done, run));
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
        set_tone(s.sound, level, TONE_CLOCK, r.divisor);
        return true;
    }
    if (fresh) {
        s.sound.lfsr = LFSR_SEED;
        s.sound.white = r.white;
    }
    // The field has 2 bits: every rate past the dividers is SHIFT_RATE_OF_VOICE_3.
    static_assert(NOISE_SHIFT_DIVIDER.size() == sound::SHIFT_RATE_OF_VOICE_3);
    if (r.shift_rate < NOISE_SHIFT_DIVIDER.size()) {
        set_noise_clock(s.sound, level, TONE_CLOCK, NOISE_SHIFT_DIVIDER[r.shift_rate]);
        return true;
    }
    advance(s.voice_3, model_.voices[FOLLOWED_VOICE], s.own.at);
    if (!s.voice_3.playing) {
        set_noise_clock(s.sound, 0, 0, 1);
        return true;
    }
    const sound::record& tone = s.voice_3.current;
    s.segment_left = std::min(s.segment_left, s.voice_3.left);
    const bool follows = sound::sounds_as_tone(tone);
    set_noise_clock(s.sound, follows ? level : std::int16_t{0}, TONE_CLOCK, tone.divisor);
    return true;
}

} // namespace voxpak::preview
