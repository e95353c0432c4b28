// Note streams made from the resource model: the default mapping of the first voice, the
// in-tune one (-t: the Coco's nearest pitch, counts that keep the original's time, noise kept
// as rests), the melody of the three tone voices (-m: the highest note that sounds, tick by
// tick), and the noise voice played as tones (-n) when those are silent. A stream is read in
// pieces, so that no stream is ever held whole, however long its notes make it.
#pragma once

#include "../coco/in_tune.hpp"
#include "model.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

namespace voxpak::sound {

struct stream_options {
    // -v3: v2.072, durations in ticks, rather than v2.023, in 6-tick units.
    voxpak::interpreter interpreter = voxpak::interpreter::v2_023;
    bool in_tune = false;    // -t: the Coco's nearest pitch, its time kept, noise as rests
    bool melody = false;     // -m: the highest sounding note of voices 1-3
    bool noise = false;      // -n: a stream that would be silent plays voice 4 instead
    bool keep_clock = false; // -k: the end marker's word is the stream's playing time
};

struct stream_note {
    coco_note note;
    std::uint16_t divisor; // of the tone record the note came from; 0 for a rest or a noise
    // Of a note of the noise voice: its register shifts TONE_CLOCK / noise_divider times a
    // second; 0 for every other note.
    std::uint16_t noise_divider = 0;
};

// The note indices that the noise voice's default pitches (-n without -t) choose from.
inline constexpr std::size_t IN_TUNE_LAST_INDEX = 58;

// The index among 0 to IN_TUNE_LAST_INDEX whose note_freq_table entry is nearest in cents to
// the frequency whose square is square_num / square_den (Hz squared); on a tie the lower one.
// The entries increase, so entry i is nearest from the geometric mean of entries i-1 and i up to
// that of i and i+1, and the index is the count of those means below the frequency: squares
// compared in integers, with no root or logarithm. square_den must stay below 2^32 so that
// the products keep within 64 bits.
constexpr int nearest_note_index(std::uint64_t square_num, std::uint64_t square_den) {
    int index = 0;
    for (std::size_t i = 0; i < IN_TUNE_LAST_INDEX; ++i) {
        const std::uint64_t mean_square =
            std::uint64_t{note_freq_table[i]} * note_freq_table[i + 1];
        if (square_num > mean_square * square_den) {
            index = static_cast<int>(i) + 1;
        }
    }
    return index;
}

// The Coco index of every divisor for -t: nearest to TONE_CLOCK / divisor Hz, moved by octaves
// into the player's range. Divisor 0 is a rest and keeps index 0.
inline constexpr std::array<std::uint8_t, DIVISOR_COUNT> coco_index_by_divisor = [] {
    std::array<std::uint8_t, DIVISOR_COUNT> table{};
    constexpr std::uint64_t clock_square = std::uint64_t{TONE_CLOCK} * TONE_CLOCK;
    for (std::size_t divisor = 1; divisor < DIVISOR_COUNT; ++divisor) {
        table[divisor] = coco::nearest_index(clock_square, std::uint64_t{divisor} * divisor);
    }
    return table;
}();

// The in-tune index of noise shifted at TONE_CLOCK / d Hz, for every d: its pitch
// TONE_CLOCK / (d * 15), moved by whole octaves into the range of entries 0 to
// IN_TUNE_LAST_INDEX, then the nearest entry. d = 0 keeps index 0 (no pitch).
inline constexpr std::array<std::uint8_t, DIVISOR_COUNT> noise_index_by_divider = [] {
    std::array<std::uint8_t, DIVISOR_COUNT> table{};
    constexpr std::uint64_t low = note_freq_table[0];
    constexpr std::uint64_t high = note_freq_table[IN_TUNE_LAST_INDEX];
    constexpr unsigned OCTAVE_SQUARED = 4;
    for (std::size_t d = 1; d < DIVISOR_COUNT; ++d) {
        std::uint64_t num = std::uint64_t{TONE_CLOCK} * TONE_CLOCK;
        std::uint64_t den = std::uint64_t{d} * NOISE_PERIOD_SHIFTS * d * NOISE_PERIOD_SHIFTS;
        while (num < low * low * den) {
            num *= OCTAVE_SQUARED;
        }
        while (num > high * high * den) {
            den *= OCTAVE_SQUARED;
        }
        table[d] = static_cast<std::uint8_t>(nearest_note_index(num, den));
    }
    return table;
}();

// The same for -t: the Coco index nearest to noise shifted at TONE_CLOCK / d Hz, its pitch
// moved by octaves into the player's range. d = 0 keeps index 0.
inline constexpr std::array<std::uint8_t, DIVISOR_COUNT> coco_noise_index_by_divider = [] {
    std::array<std::uint8_t, DIVISOR_COUNT> table{};
    for (std::size_t d = 1; d < DIVISOR_COUNT; ++d) {
        table[d] =
            coco::nearest_index(std::uint64_t{TONE_CLOCK} * TONE_CLOCK,
                                std::uint64_t{d} * NOISE_PERIOD_SHIFTS * d * NOISE_PERIOD_SHIFTS);
    }
    return table;
}();

// Which voices a stream plays.
enum class stream_source {
    first_voice, // voice 1: the default mapping, or -t
    tone_voices, // -m: the melody of voices 1-3
    noise_voice, // -n: voice 4, because the others would give a silent stream
};

namespace detail {

// A note of any length, before it is split into records of at most coco::MAX_RECORD_COUNT.
struct piece {
    coco_note note; // its duration is ignored
    std::uint16_t divisor;
    std::uint64_t units;
    std::uint16_t noise_divider = 0;
};

// Turns full durations into units; only the first sounding piece gets at least one, so that a
// short blip is never lost. Without -t, v2.072 keeps the ticks, and v2.023 rounds the running
// total of ticks to the nearest unit, each piece getting what the rounded total gained since
// the last one. With -t the units are the player's: each piece gets the count that brings the
// stream's playing time on the Coco, records included, nearest to the original's at the
// piece's end, so that the tempo never drifts.
class unit_clock {
  public:
    unit_clock(interpreter which, bool in_tune) : which_(which), in_tune_(in_tune) {}
    std::uint64_t units(std::uint64_t ticks, std::uint8_t index, bool sounding);

  private:
    interpreter which_;
    bool in_tune_;
    bool sounded_ = false;     // a sounding piece has been timed
    std::uint64_t ticks_ = 0;  // of every piece so far
    std::uint64_t units_ = 0;  // given to them
    std::uint64_t cycles_ = 0; // that they play on the Coco, with -t
};

// A voice's records in order, for the sources that map them one by one.
class record_reader {
  public:
    explicit record_reader(const voice& v) : records_(&v.records) {}
    // The next record that `keep` takes, past those it does not; false at the end.
    template <typename Keep>
    bool next(record& out, Keep keep) {
        while (at_ < records_->size()) {
            out = (*records_)[at_++];
            if (keep(out)) {
                return true;
            }
        }
        return false;
    }

  private:
    const record_list* records_;
    std::size_t at_ = 0;
};

// The first voice as convert_resource maps it: noise records dropped, map_note for the rest.
class default_source {
  public:
    default_source(const voice& first, interpreter which) : records_(first), which_(which) {}
    bool next(piece& out);

  private:
    record_reader records_;
    interpreter which_;
};

// The first voice in tune: every record that lasts, a noise record as a rest so that the
// notes after it keep their time.
class in_tune_source {
  public:
    in_tune_source(const voice& first, interpreter which) : records_(first), clock_(which, true) {}
    bool next(piece& out);

  private:
    record_reader records_;
    unit_clock clock_;
};

// A tone voice's place in ticks, in a sweep over record boundaries: its current record and
// the tick at which it ends.
struct tick_cursor {
    const record_list* records = nullptr;
    std::size_t at = 0;    // the current record; records->size() once the voice has ended
    std::uint64_t end = 0; // the tick at which the current record ends
    record current{};      // records[at], while the voice has not ended

    [[nodiscard]] bool ended() const { return records == nullptr || at == records->size(); }
    // Skips the records that last no time, from `at` on, and times the one it stops at.
    void settle();
    void advance() {
        ++at;
        settle();
    }
};

// The highest sounding note of the tone voices, tick by tick; a run of one voice's record is
// one piece, and silence between is a rest.
class melody_source {
  public:
    melody_source(const sound_model& model, const stream_options& options);
    bool next(piece& out);

  private:
    // No voice is heard: the piece is a rest.
    static constexpr std::size_t REST = TONE_VOICES;
    struct run {
        std::size_t voice = REST;
        std::size_t at = 0; // the record of that voice; 0 for a rest
        std::uint16_t divisor = 0;
        std::uint64_t ticks = 0;
    };
    piece make(const run& r);

    std::array<tick_cursor, TONE_VOICES> cursors_{};
    const std::array<std::uint8_t, DIVISOR_COUNT>* pitch_;
    unit_clock clock_;
    std::uint64_t now_ = 0;
    run current_;
};

// Voice 4 played as tones: each noise record at its shift rate's pitch, a record of shift rate
// 3 cut where a record of tone voice 3 starts inside it.
class noise_source {
  public:
    noise_source(const sound_model& model, const stream_options& options);
    bool next(piece& out);

  private:
    const record_list* noise_;
    const std::array<std::uint8_t, DIVISOR_COUNT>* pitch_;
    tick_cursor voice_3_; // the next record of voice 3 to start
    std::uint64_t voice_3_start_ = 0;
    std::uint16_t divisor_3_ = 0; // of the last record of voice 3 that started
    unit_clock clock_;
    std::size_t at_ = 0; // the next record of voice 4
    record current_{};
    std::uint64_t left_ = 0; // ticks left of current_
    std::uint64_t now_ = 0;
};

using any_source = std::variant<default_source, in_tune_source, melody_source, noise_source>;

} // namespace detail

// The note stream of a resource, read in pieces. With no option it is the first voice's
// default mapping, note for note what convert_resource writes. It views `model`, which must
// outlive it; a copy reads on from the same place.
class note_stream {
  public:
    note_stream(const sound_model& model, const stream_options& options);

    [[nodiscard]] stream_source source() const { return source_; }

    // Puts the next notes into `out`, as many as it holds or as are left; 0 at the end.
    std::size_t read(std::span<stream_note> out);

  private:
    detail::any_source notes_;
    stream_source source_;
    detail::piece pending_{}; // what is left of the piece being split
};

// The whole stream in memory, for small resources and tests.
std::vector<stream_note> make_stream(const sound_model& model, const stream_options& options);

// Writes the records of `notes` into the first COCO_NOTE_SIZE * notes.size() bytes of `out`.
void encode_notes(std::span<const stream_note> notes, std::span<std::uint8_t> out);

// The stream's bytes: its notes, then END_MARKER.
std::vector<std::uint8_t> encode_stream(std::span<const stream_note> notes);

} // namespace voxpak::sound
