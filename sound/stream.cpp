#include "stream.hpp"

#include "../convert/voice.hpp"

#include <algorithm>
#include <limits>

namespace voxpak::sound {

namespace {

// Half a v2.023 unit: a running total rounds up from 3 ticks past a whole unit.
constexpr std::uint64_t HALF_UNIT_TICKS = V2_TICKS_PER_UNIT / 2;

// Turns full durations into units. v2.072 keeps the ticks. v2.023 rounds the running total of
// ticks, and each note gets what the rounded total gained since the last one, but at least 1:
// a long run of notes then keeps its tempo, where rounding note by note would drift.
class unit_clock {
  public:
    explicit unit_clock(bool v3_mode) : v3_mode_(v3_mode) {}

    std::uint64_t units(std::uint64_t ticks) {
        if (v3_mode_) {
            return ticks;
        }
        ticks_ += ticks;
        const std::uint64_t due = (ticks_ + HALF_UNIT_TICKS) / V2_TICKS_PER_UNIT;
        const std::uint64_t units = due > units_ ? due - units_ : 1;
        units_ += units;
        return units;
    }

  private:
    bool v3_mode_;
    std::uint64_t ticks_ = 0; // of every note so far
    std::uint64_t units_ = 0; // written for them
};

// Writes a note of any length: as many records of MAX_UNITS as it holds, then the rest.
void append_note(std::vector<stream_note>& out, std::uint8_t index, std::uint8_t volume,
                 std::uint16_t divisor, std::uint64_t units) {
    while (units > 0) {
        const auto part = static_cast<std::uint8_t>(std::min<std::uint64_t>(units, MAX_UNITS));
        out.push_back({.note = {.index = index, .volume = volume, .zero = 0, .duration = part},
                       .divisor = divisor});
        units -= part;
    }
}

// The first voice as convert_resource maps it: noise records dropped, map_note for the rest.
std::vector<stream_note> default_stream(const voice& first, bool v3_mode) {
    std::vector<stream_note> out;
    out.reserve(first.records.size());
    for (const record& r : first.records) {
        if (r.noise) {
            continue;
        }
        const agi_note note{.duration = r.ticks,
                            .divisor = r.divisor,
                            .reg_select = 0,
                            .attenuation = r.attenuation};
        out.push_back({.note = map_note(note, v3_mode), .divisor = r.divisor});
    }
    return out;
}

// The first voice in tune: every record that lasts is written, a noise record as a rest so
// that the notes after it keep their time.
std::vector<stream_note> in_tune_stream(const voice& first, bool v3_mode) {
    std::vector<stream_note> out;
    out.reserve(first.records.size());
    unit_clock clock(v3_mode);
    for (const record& r : first.records) {
        if (r.ticks == 0) {
            continue;
        }
        const std::uint64_t units = clock.units(r.ticks);
        if (r.noise) {
            append_note(out, 0, VOLUME_OFF, 0, units);
            continue;
        }
        const bool silent = r.divisor == 0 || r.attenuation == SILENT_ATTENUATION;
        append_note(out, in_tune_index_by_divisor[r.divisor], silent ? VOLUME_OFF : VOLUME_ON,
                    r.divisor, units);
    }
    return out;
}

// A tone voice's place in the sweep over record boundaries.
struct voice_cursor {
    std::span<const record> records;
    std::size_t at = 0;    // the current record; records.size() once the voice has ended
    std::uint64_t end = 0; // the tick at which the current record ends

    [[nodiscard]] bool ended() const { return at == records.size(); }
    [[nodiscard]] const record& current() const { return records[at]; }

    // Skips the records that last no time, from `at` on, and times the one it stops at.
    void settle() {
        while (at < records.size() && records[at].ticks == 0) {
            ++at;
        }
        if (!ended()) {
            end += records[at].ticks;
        }
    }
    void advance() {
        ++at;
        settle();
    }
};

// No voice is heard: the piece is a rest.
constexpr std::size_t REST = TONE_VOICES;

// A stretch of the timeline with one choice: a voice's record, or a rest.
struct piece {
    std::size_t voice; // REST for a rest
    std::size_t at;    // the record of that voice; 0 for a rest
    std::uint64_t ticks;
};

std::vector<stream_note> melody_stream(const sound_model& model, const stream_options& options) {
    std::array<voice_cursor, TONE_VOICES> cursors{};
    for (std::size_t v = 0; v < TONE_VOICES; ++v) {
        cursors[v].records = model.voices[v].records;
        cursors[v].settle();
    }
    const auto& pitch = options.in_tune ? in_tune_index_by_divisor : note_index_by_divisor;
    std::vector<stream_note> out;
    unit_clock clock(options.v3_mode);
    const auto write = [&](const piece& p) {
        const std::uint64_t units = clock.units(p.ticks);
        if (p.voice == REST) {
            append_note(out, 0, VOLUME_OFF, 0, units);
            return;
        }
        const std::uint16_t divisor = model.voices[p.voice].records[p.at].divisor;
        append_note(out, pitch[divisor], VOLUME_ON, divisor, units);
    };

    // Between two record boundaries the choice holds, so each step covers the ticks up to the
    // next boundary of any voice.
    std::uint64_t now = 0;
    piece current{.voice = REST, .at = 0, .ticks = 0};
    for (;;) {
        std::size_t chosen = REST;
        std::uint64_t next = std::numeric_limits<std::uint64_t>::max();
        for (std::size_t v = 0; v < TONE_VOICES; ++v) {
            const voice_cursor& c = cursors[v];
            if (c.ended()) {
                continue;
            }
            next = std::min(next, c.end);
            // Strictly smaller: on equal divisors the lower voice keeps the choice.
            if (sounds_as_tone(c.current()) &&
                (chosen == REST || c.current().divisor < cursors[chosen].current().divisor)) {
                chosen = v;
            }
        }
        if (next == std::numeric_limits<std::uint64_t>::max()) {
            break;
        }
        const std::size_t at = chosen == REST ? 0 : cursors[chosen].at;
        if (chosen != current.voice || at != current.at) {
            if (current.ticks > 0) {
                write(current);
            }
            current = {.voice = chosen, .at = at, .ticks = 0};
        }
        current.ticks += next - now;
        now = next;
        for (voice_cursor& c : cursors) {
            if (!c.ended() && c.end == next) {
                c.advance();
            }
        }
    }
    if (current.ticks > 0) {
        write(current);
    }
    return out;
}

} // namespace

std::vector<stream_note> make_stream(const sound_model& model, const stream_options& options) {
    if (options.melody) {
        return melody_stream(model, options);
    }
    const voice& first = model.voices[0];
    return options.in_tune ? in_tune_stream(first, options.v3_mode)
                           : default_stream(first, options.v3_mode);
}

std::vector<std::uint8_t> encode_stream(std::span<const stream_note> notes) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(notes.size() * COCO_NOTE_SIZE + END_MARKER.size());
    for (const stream_note& n : notes) {
        const auto record = encode_coco_note(n.note);
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    bytes.insert(bytes.end(), END_MARKER.begin(), END_MARKER.end());
    return bytes;
}

} // namespace voxpak::sound
