/*
 * Turns a decoded sound into the notes that the Coco's player reads. A source walks the model's
 * records and gives pieces, each a note with its length in player units; note_stream picks the
 * source once, then read pulls pieces from it and cuts them into records that encode_notes writes
 * as bytes. Times are rounded against running totals, so pieces must be made once each and in
 * playing order. The melody and noise sources keep pointers into the model, which must outlive
 * them.
 */
#include "stream.hpp"

#include "../convert/voice.hpp"

#include <algorithm>
#include <limits>

namespace voxpak::sound {

namespace detail {

namespace {

// Half a v2.023 unit: a running total rounds up from 3 ticks past a whole unit.
constexpr std::uint64_t HALF_UNIT_TICKS = V2_TICKS_PER_UNIT / 2;

// A piece's note, its duration set when it is split: a rest plays at index 0.
constexpr coco_note note_of(std::uint8_t index, bool sounding) {
    return {.index = sounding ? index : std::uint8_t{0},
            .volume = sounding ? VOLUME_ON : VOLUME_OFF,
            .zero = 0,
            .duration = 0};
}

} // namespace

// Gives a piece's length as the difference between where the original should be by now and what
// was already handed out, so rounding errors do not pile up. Only the first sounding piece is
// raised to at least one unit; a later short one may get 0, and read then drops it.
std::uint64_t unit_clock::units(std::uint64_t ticks, std::uint8_t index, bool sounding) {
    if (in_tune_) {
        // The original's time at the piece's end, ticks_ / TICKS_PER_SECOND s, in cycles:
        // ticks_ * CPU_HZ_TIMES_2 / (2 * TICKS_PER_SECOND).
        ticks_ += ticks;
        const std::uint64_t unit = coco::unit_cycles(index, which_);
        std::uint64_t count = coco::nearest_count(cycles_, ticks_ * coco::CPU_HZ_TIMES_2,
                                                  std::uint64_t{2} * TICKS_PER_SECOND, unit);
        if (sounding && !sounded_) {
            count = std::max<std::uint64_t>(count, 1);
            sounded_ = true;
        }
        // The total grows by what the count takes in the player, not by the original's time, so
        // the next piece makes up for this one's rounding.
        cycles_ += coco::count_cycles(count, unit);
        return count;
    }
    std::uint64_t units = ticks;
    if (which_ == interpreter::v2_023) {
        ticks_ += ticks;
        // Three pieces of 4 ticks bring the total to 4, 8 and 12, due 1, 1 and 2 units, so they
        // get 1, 0 and 1.
        const std::uint64_t due = (ticks_ + HALF_UNIT_TICKS) / V2_TICKS_PER_UNIT;
        // The total given can be ahead of what is due: a first sounding piece of 1 tick is due 0
        // but gets 1. Unsigned subtraction would then wrap on the next piece, hence the 0.
        units = due > units_ ? due - units_ : 0;
    }
    if (sounding && !sounded_) {
        units = std::max<std::uint64_t>(units, 1);
        sounded_ = true;
    }
    units_ += units;
    return units;
}

// Takes the length straight from map_note rather than from a unit_clock, so nothing is carried
// from one record to the next.
bool default_source::next(piece& out) {
    record r{};
    if (!records_.next(r, [](const record& k) { return !k.noise; })) {
        return false;
    }
    const agi_note note{
        .duration = r.ticks, .divisor = r.divisor, .reg_select = 0, .attenuation = r.attenuation};
    const coco_note mapped = map_note(note, which_);
    out = {.note = mapped, .divisor = r.divisor, .units = mapped.duration};
    return true;
}

bool in_tune_source::next(piece& out) {
    record r{};
    if (!records_.next(r, [](const record& k) { return k.ticks > 0; })) {
        return false;
    }
    const bool sounding = sounds_as_tone(r);
    // A noise record keeps only its time; every rest plays at index 0.
    const coco_note note = note_of(coco_index_by_divisor[r.divisor], sounding);
    out = {.note = note,
           .divisor = r.noise ? std::uint16_t{0} : r.divisor,
           .units = clock_.units(r.ticks, note.index, sounding)};
    return true;
}

// Skips records that last no time and loads the one it stops at. `end` is a running total, the
// tick at which the current record ends: records of 0, 5, 0 and 3 ticks give 5, then 8. Calling it
// twice on the same record would count its ticks twice.
void tick_cursor::settle() {
    while (!ended() && (*records)[at].ticks == 0) {
        ++at;
    }
    if (!ended()) {
        current = (*records)[at];
        end += current.ticks;
    }
}

melody_source::melody_source(const sound_model& model, const stream_options& options)
    : pitch_(options.in_tune ? &coco_index_by_divisor : &note_index_by_divisor),
      clock_(options.interpreter, options.in_tune) {
    for (std::size_t v = 0; v < TONE_VOICES; ++v) {
        cursors_[v].records = &model.voices[v].records;
        // Loads the first record before next looks at `current` and `end`.
        cursors_[v].settle();
    }
}

piece melody_source::make(const run& r) {
    const bool sounding = r.voice != REST;
    const coco_note note = note_of((*pitch_)[r.divisor], sounding);
    return {
        .note = note, .divisor = r.divisor, .units = clock_.units(r.ticks, note.index, sounding)};
}

// Between two record boundaries the choice holds, so each step covers the ticks up to the
// next boundary of any voice.
bool melody_source::next(piece& out) {
    // Each turn picks the sounding voice with the smallest divisor, the highest pitch, and extends
    // the open run or starts another. With voice 1 at divisor 400 for 10 ticks and voice 2 at 200
    // for 4, voice 2 gives 4 ticks, then voice 1 the 6 that are left.
    for (;;) {
        std::size_t chosen = REST;
        std::uint64_t next = std::numeric_limits<std::uint64_t>::max();
        for (std::size_t v = 0; v < TONE_VOICES; ++v) {
            const tick_cursor& c = cursors_[v];
            if (c.ended()) {
                continue;
            }
            next = std::min(next, c.end);
            // Strictly smaller: on equal divisors the lower voice keeps the choice.
            if (sounds_as_tone(c.current) &&
                (chosen == REST || c.current.divisor < cursors_[chosen].current.divisor)) {
                chosen = v;
            }
        }
        // No voice has a record left. The open run is given out first, and its ticks are cleared
        // so that the following call ends the melody.
        if (next == std::numeric_limits<std::uint64_t>::max()) {
            if (current_.ticks == 0) {
                return false;
            }
            out = make(current_);
            current_.ticks = 0;
            return true;
        }
        bool made = false;
        const std::size_t at = chosen == REST ? 0 : cursors_[chosen].at;
        // The record's position counts as well as the voice, so two records in a row stay two
        // notes even on one pitch. Rests all use position 0 and merge into one run.
        if (chosen != current_.voice || at != current_.at) {
            if (current_.ticks > 0) {
                out = make(current_);
                made = true;
            }
            current_ = {.voice = chosen,
                        .at = at,
                        .divisor =
                            chosen == REST ? std::uint16_t{0} : cursors_[chosen].current.divisor,
                        .ticks = 0};
        }
        current_.ticks += next - now_;
        now_ = next;
        // Several voices can end on the same tick, and all of them must move on, or a stale `end`
        // would hold the next step at no ticks.
        for (tick_cursor& c : cursors_) {
            if (!c.ended() && c.end == next) {
                c.advance();
            }
        }
        if (made) {
            return true;
        }
    }
}

noise_source::noise_source(const sound_model& model, const stream_options& options)
    : noise_(&model.voices[NOISE_VOICE].records),
      pitch_(options.in_tune ? &coco_noise_index_by_divider : &noise_index_by_divider),
      clock_(options.interpreter, options.in_tune) {
    voice_3_.records = &model.voices[VOICE_3].records;
    voice_3_.settle();
}

// Gives the noise record's remaining time, cut where voice 3's divisor may change if that clocks
// the noise. For a rate 3 record of 10 ticks over voice 3 records of 4 and 20 ticks, the pieces
// last 4 and 6.
bool noise_source::next(piece& out) {
    while (left_ == 0) {
        if (at_ == noise_->size()) {
            return false;
        }
        current_ = (*noise_)[at_++];
        left_ = current_.ticks;
    }
    // The records of voice 3 that have started by now; one that lasts no time never plays.
    while (!voice_3_.ended() && voice_3_start_ <= now_) {
        divisor_3_ = voice_3_.current.divisor;
        voice_3_start_ = voice_3_.end;
        voice_3_.advance();
    }
    std::uint64_t ticks = left_;
    std::uint16_t divider = 0;
    if (current_.shift_rate < NOISE_SHIFT_DIVIDERS.size()) {
        divider = NOISE_SHIFT_DIVIDERS[current_.shift_rate];
    } else {
        divider = divisor_3_;
        if (!voice_3_.ended()) {
            ticks = std::min(ticks, voice_3_start_ - now_);
        }
    }
    const bool sounding = current_.attenuation < SILENT_ATTENUATION && divider > 0;
    const coco_note note = note_of((*pitch_)[divider], sounding);
    // A divisor of 0 tells readers of the note to take its pitch from noise_divider.
    out = {.note = note,
           .divisor = 0,
           .units = clock_.units(ticks, note.index, sounding),
           .noise_divider = sounding ? divider : std::uint16_t{0}};
    left_ -= ticks;
    now_ += ticks;
    return true;
}

} // namespace detail

namespace {

using detail::any_source;
using detail::piece;

// Melody wins when both options are set; melody_source then applies in_tune itself, to its pitch
// table and clock.
any_source base_source(const sound_model& model, const stream_options& options) {
    if (options.melody) {
        return detail::melody_source(model, options);
    }
    if (options.in_tune) {
        return detail::in_tune_source(model.voices[0], options.interpreter);
    }
    return detail::default_source(model.voices[0], options.interpreter);
}

// Whether a source, read from where it is, gives a note of VOLUME_ON.
bool ever_sounds(any_source source) {
    return std::visit(
        [](auto& s) {
            piece p{};
            while (s.next(p)) {
                // A piece of 0 units leaves no record in the stream, so it is not heard whatever
                // its volume.
                if (p.note.volume == VOLUME_ON && p.units > 0) {
                    return true;
                }
            }
            return false;
        },
        source);
}

bool noise_voice_sounds(const sound_model& model) {
    const auto& records = model.voices[NOISE_VOICE].records;
    return std::any_of(records.begin(), records.end(), [](const record& r) {
        return r.ticks > 0 && r.attenuation < SILENT_ATTENUATION;
    });
}

} // namespace

note_stream::note_stream(const sound_model& model, const stream_options& options)
    : notes_(base_source(model, options)),
      source_(options.melody ? stream_source::tone_voices : stream_source::first_voice) {
    // The noise voice steps in only for a silent base, and only if it gives a sounding note
    // itself. The record check alone cannot tell: rate 3 noise with no divisor from voice 3 yields
    // rests. The cheap tests come before the walk through the notes.
    if (options.noise && noise_voice_sounds(model) && !ever_sounds(notes_)) {
        any_source noise = detail::noise_source(model, options);
        if (ever_sounds(noise)) {
            notes_ = noise;
            source_ = stream_source::noise_voice;
        }
    }
}

// Fills `out` as far as the notes go, so fewer than asked for means the source has ended. What
// does not fit waits in pending_ for the next call: with room for two records, a piece of twice
// the longest count plus 3 units gives two now and the 3 later.
std::size_t note_stream::read(std::span<stream_note> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        if (pending_.units == 0) {
            const bool more = std::visit([this](auto& s) { return s.next(pending_); }, notes_);
            if (!more) {
                break;
            }
            continue;
        }
        // A long note is many records of the longest duration, and then the rest.
        coco_note note = pending_.note;
        note.duration = static_cast<std::uint8_t>(coco::MAX_RECORD_COUNT);
        const auto whole = static_cast<std::size_t>(
            std::min<std::uint64_t>(pending_.units / coco::MAX_RECORD_COUNT,
                                    static_cast<std::uint64_t>(out.size() - done)));
        const stream_note record{
            .note = note, .divisor = pending_.divisor, .noise_divider = pending_.noise_divider};
        std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(done), whole, record);
        done += whole;
        pending_.units -= std::uint64_t{whole} * coco::MAX_RECORD_COUNT;
        // A remainder of a full count or more means that `out` ran out of room, and it stays
        // pending.
        if (pending_.units > 0 && pending_.units < coco::MAX_RECORD_COUNT && done < out.size()) {
            note.duration = static_cast<std::uint8_t>(pending_.units);
            out[done++] = {
                .note = note, .divisor = pending_.divisor, .noise_divider = pending_.noise_divider};
            pending_.units = 0;
        }
    }
    return done;
}

std::vector<stream_note> make_stream(const sound_model& model, const stream_options& options) {
    constexpr std::size_t PIECE = 256;
    note_stream stream(model, options);
    std::vector<stream_note> out;
    for (;;) {
        const std::size_t have = out.size();
        out.resize(have + PIECE);
        const std::size_t got = stream.read(std::span(out).subspan(have));
        // Cuts off the unfilled part: 300 notes arrive as 256, then 44, then 0, which ends the
        // loop.
        out.resize(have + got);
        if (got == 0) {
            return out;
        }
    }
}

// Needs room in `out` for COCO_NOTE_SIZE bytes a note, which it does not check, and writes no end
// marker.
void encode_notes(std::span<const stream_note> notes, std::span<std::uint8_t> out) {
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const auto record = encode_coco_note(notes[i].note);
        std::copy(record.begin(), record.end(),
                  out.begin() + static_cast<std::ptrdiff_t>(i * COCO_NOTE_SIZE));
    }
}

// Appends END_MARKER as it stands; clocked_stream is the one that passes its bytes to keep_clock.
std::vector<std::uint8_t> encode_stream(std::span<const stream_note> notes) {
    std::vector<std::uint8_t> bytes(notes.size() * COCO_NOTE_SIZE);
    encode_notes(notes, bytes);
    bytes.insert(bytes.end(), END_MARKER.begin(), END_MARKER.end());
    return bytes;
}

} // namespace voxpak::sound
