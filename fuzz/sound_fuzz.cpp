// Feeds any bytes to the resource model and its note streams, and checks the streams'
// format, their time against the resource's (on the Coco's player for -t), the default stream
// against convert_resource, the melody against a tick-by-tick walk of the three tone voices,
// the in-tune counts against a search over every count, and the noise voice's stream of -n
// against the rule that chooses it; and the records' register writes and the start of the
// original's preview: its channels within their levels, its output within 16 bits without
// touching their limits, the same samples in any chunks, and its length, its tail silent; and
// which voice offsets fit.
#include "coco/clock.hpp"
#include "convert/voice.hpp"
#include "preview/agi.hpp"
#include "report/figures.hpp"
#include "report/text.hpp"
#include "sound/clocked_stream.hpp"
#include "sound/doubt.hpp"
#include "sound/registers.hpp"
#include "sound/stream.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

using voxpak::interpreter;
using voxpak::sound::sound_model;
using voxpak::sound::stream_note;
using voxpak::sound::stream_options;

// The tick-by-tick walks run for streams of at most this many ticks.
constexpr std::uint64_t WALK_TICKS = 1 << 12;

void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

std::uint64_t total_units(const std::vector<stream_note>& notes) {
    std::uint64_t sum = 0;
    for (const stream_note& n : notes) {
        sum += n.note.duration;
    }
    return sum;
}

// A sounding tone note carries its divisor; the noise voice's notes have none. -t writes
// indices up to the player's last, the other mappings up to 58.
void check_format(const std::vector<stream_note>& notes, bool in_tune, bool tones = true) {
    for (const stream_note& n : notes) {
        check(n.note.index <=
              (in_tune ? voxpak::coco::LAST_INDEX : voxpak::sound::IN_TUNE_LAST_INDEX));
        check(n.note.volume == voxpak::VOLUME_OFF || n.note.volume == voxpak::VOLUME_ON);
        check(n.note.zero == 0);
        check(n.note.duration >= 1 && n.note.duration <= voxpak::coco::MAX_RECORD_COUNT);
        check(n.note.volume == voxpak::VOLUME_OFF || (tones ? n.divisor > 0 : n.divisor == 0));
    }
}

bool any_on(const std::vector<stream_note>& notes) {
    return std::any_of(notes.begin(), notes.end(),
                       [](const stream_note& n) { return n.note.volume == voxpak::VOLUME_ON; });
}

// What a note plays, without its length.
struct sound_of {
    std::uint8_t index;
    std::uint8_t volume;
    std::uint16_t divisor;
    bool operator==(const sound_of&) const = default;
};

sound_of of(const stream_note& n) {
    return {n.note.index, n.note.volume, n.divisor};
}

// v2.023's total for `ticks` ticks: the rounded ticks, or one unit more where the first
// sounding piece was raised to a unit and the total never caught up.
void check_v2_total(std::uint64_t units, std::uint64_t ticks) {
    const std::uint64_t rounded = (ticks + 3) / voxpak::V2_TICKS_PER_UNIT;
    check(units == rounded || units == rounded + 1);
}

// A voice's records, one entry per tick: the index of the record playing.
std::vector<std::size_t> expand(const voxpak::sound::voice& v) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < v.records.size(); ++i) {
        out.insert(out.end(), v.records[i].ticks, i);
    }
    return out;
}

// No record: a rest of the melody.
constexpr std::size_t NO_RECORD = SIZE_MAX;

const auto& pitch_table(bool in_tune) {
    return in_tune ? voxpak::sound::coco_index_by_divisor : voxpak::note_index_by_divisor;
}

// What is heard at one tick, and the record it comes from (none for a rest of the melody).
struct tick {
    std::size_t voice;  // NO_RECORD for a rest
    std::size_t record; // NO_RECORD for a rest
    sound_of sound;
    [[nodiscard]] bool same_source(const tick& other) const {
        return voice == other.voice && record == other.record;
    }
};

// The end of the run of ticks from the source of ticks[first]: one note.
std::size_t run_end(const std::vector<tick>& ticks, std::size_t first) {
    std::size_t last = first;
    while (last < ticks.size() && ticks[last].same_source(ticks[first])) {
        ++last;
    }
    return last;
}

// The first voice in tune, tick by tick: each record its own note, a noise record a rest.
std::vector<tick> walk_first_voice(const sound_model& model) {
    std::vector<tick> out;
    const auto& records = model.voices[0].records;
    for (const std::size_t i : expand(model.voices[0])) {
        const voxpak::sound::record r = records[i];
        const bool on = !r.noise && r.divisor > 0 && r.attenuation < voxpak::SILENT_ATTENUATION;
        const std::uint16_t divisor = r.noise ? 0 : r.divisor;
        // Every rest plays at index 0.
        const std::uint8_t index = on ? pitch_table(true)[divisor] : 0;
        out.push_back({0, i, {index, on ? voxpak::VOLUME_ON : voxpak::VOLUME_OFF, divisor}});
    }
    return out;
}

// The melody, tick by tick: at each tick the sounding tone voice with the smallest divisor,
// the first of equal ones.
std::vector<tick> walk_melody(const sound_model& model, bool in_tune) {
    std::vector<std::vector<std::size_t>> voices;
    std::size_t longest = 0;
    for (std::size_t v = 0; v < voxpak::sound::TONE_VOICES; ++v) {
        voices.push_back(expand(model.voices[v]));
        longest = std::max(longest, voices.back().size());
    }
    std::vector<tick> out;
    for (std::size_t t = 0; t < longest; ++t) {
        tick best{NO_RECORD, NO_RECORD, {0, voxpak::VOLUME_OFF, 0}};
        for (std::size_t v = 0; v < voices.size(); ++v) {
            if (t >= voices[v].size()) {
                continue;
            }
            const voxpak::sound::record r = model.voices[v].records[voices[v][t]];
            const bool heard =
                r.divisor > 0 && r.attenuation < voxpak::SILENT_ATTENUATION && !r.noise;
            if (heard && (best.voice == NO_RECORD || r.divisor < best.sound.divisor)) {
                best = {v,
                        voices[v][t],
                        {pitch_table(in_tune)[r.divisor], voxpak::VOLUME_ON, r.divisor}};
            }
        }
        out.push_back(best);
    }
    return out;
}

// A note as the walk expects it.
struct timed {
    sound_of sound;
    unsigned units;
    bool operator==(const timed&) const = default;
};

std::vector<timed> timed_of(const std::vector<stream_note>& notes) {
    std::vector<timed> out;
    out.reserve(notes.size());
    for (const stream_note& n : notes) {
        out.push_back({of(n), n.note.duration});
    }
    return out;
}

// The notes of a walk: a run of ticks from one source is one note; v2.023 gives it what the
// rounded running total of ticks gained, and the first sounding one at least 1; a note of 0
// units is left out, and every note is split at 255 units.
std::vector<timed> expected_notes(const std::vector<tick>& ticks, interpreter which) {
    std::vector<timed> out;
    std::uint64_t total_ticks = 0;
    std::uint64_t total_units = 0;
    bool sounded = false;
    for (std::size_t first = 0; first < ticks.size();) {
        const std::size_t last = run_end(ticks, first);
        const std::uint64_t length = last - first;
        std::uint64_t units = length;
        const bool sounding = ticks[first].sound.volume == voxpak::VOLUME_ON;
        if (which == interpreter::v2_023) {
            total_ticks += length;
            const std::uint64_t due = (total_ticks + 3) / 6;
            units = due > total_units ? due - total_units : 0;
        }
        if (sounding && !sounded) {
            units = std::max<std::uint64_t>(units, 1);
            sounded = true;
        }
        total_units += units;
        if (units == 0) {
            first = last;
            continue;
        }
        for (; units > 255; units -= 255) {
            out.push_back({ticks[first].sound, 255});
        }
        out.push_back({ticks[first].sound, static_cast<unsigned>(units)});
        first = last;
    }
    return out;
}

// Cycles x CYCLE_PARTS: a tick is CPU_HZ_TIMES_2 of these, a cycle 2 x 60.
constexpr std::uint64_t CYCLE_PARTS = std::uint64_t{2} * voxpak::sound::TICKS_PER_SECOND;

// The cycles of `count` units in records of at most 255, the player's way.
std::uint64_t cost(std::uint64_t count, std::uint64_t unit) {
    std::uint64_t cycles = 0;
    for (std::uint64_t left = count; left > 0;) {
        const std::uint64_t record = std::min<std::uint64_t>(left, 255);
        cycles += record * unit + voxpak::coco::RECORD_CYCLES;
        left -= record;
    }
    return cycles;
}

// A distance of times in cycles x CYCLE_PARTS.
std::uint64_t distance(std::uint64_t a, std::uint64_t b) {
    return a > b ? a - b : b - a;
}

// The notes of a walk with -t: each run of ticks from one source gets the count, found by
// trying every one from 0 up, whose records bring the stream's time on the player nearest to
// the original's at the run's end, the smaller on a tie; the first sounding run at least 1.
// Each note then ends within half a unit and a record of the original, unless it was raised.
std::vector<timed> expected_coco_notes(const std::vector<tick>& ticks, interpreter which) {
    std::vector<timed> out;
    std::uint64_t played = 0; // x CYCLE_PARTS
    std::uint64_t elapsed = 0;
    bool sounded = false;
    for (std::size_t first = 0; first < ticks.size();) {
        const std::size_t last = run_end(ticks, first);
        elapsed += last - first;
        const std::uint64_t target = elapsed * voxpak::coco::CPU_HZ_TIMES_2;
        const std::uint64_t unit = voxpak::coco::unit_cycles(ticks[first].sound.index, which);
        std::uint64_t best = 0;
        for (std::uint64_t c = 1; played + cost(c - 1, unit) * CYCLE_PARTS < target; ++c) {
            if (distance(played + cost(c, unit) * CYCLE_PARTS, target) <
                distance(played + cost(best, unit) * CYCLE_PARTS, target)) {
                best = c;
            }
        }
        const bool sounding = ticks[first].sound.volume == voxpak::VOLUME_ON;
        const bool raised = sounding && !sounded && best == 0;
        sounded = sounded || sounding;
        best = raised ? 1 : best;
        played += cost(best, unit) * CYCLE_PARTS;
        check(raised || played > target ||
              2 * distance(played, target) <= (unit + voxpak::coco::RECORD_CYCLES) * CYCLE_PARTS);
        for (std::uint64_t units = best; units > 0;) {
            const std::uint64_t record = std::min<std::uint64_t>(units, 255);
            out.push_back({ticks[first].sound, static_cast<unsigned>(record)});
            units -= record;
        }
        first = last;
    }
    return out;
}

// A stream of -t, whatever its length, ends within one and a half units and records of the
// original: the last note's count is nearest, within half a unit and a record, unless the
// stream was ahead already; only the raised first note puts it further ahead, by a unit and a
// record at most past the half of one that it may have been ahead before.
void check_coco_time(const std::vector<stream_note>& notes, std::uint64_t ticks,
                     interpreter which) {
    voxpak::coco::play_clock clock(which);
    std::uint64_t longest = 0;
    for (const stream_note& n : notes) {
        clock.add(n.note);
    }
    for (std::uint8_t i = 0; i <= voxpak::coco::LAST_INDEX; ++i) {
        longest = std::max<std::uint64_t>(longest, voxpak::coco::unit_cycles(i, which));
    }
    check(2 * distance(clock.cycles() * CYCLE_PARTS, ticks * voxpak::coco::CPU_HZ_TIMES_2) <=
          3 * (longest + voxpak::coco::RECORD_CYCLES) * CYCLE_PARTS);
}

void check_report(const sound_model& model, const stream_options& options) {
    const voxpak::sound::note_stream notes(model, options);
    const auto measured = voxpak::report::measure_stream(notes, options.interpreter);
    const std::string text = voxpak::report::report_text(
        voxpak::report::figures_of(model, measured, notes.source(), options.keep_clock));
    check(!text.empty() && text.back() == '\n');
    std::size_t lines = 0;
    for (std::size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
        check(text.compare(at, 2, "  ") == 0);
        ++lines;
    }
    // Four lines, and a warning that the stream is silent, one that the resource is probably
    // not a sound, or both.
    const bool doubtful = voxpak::sound::doubt_of(model).any();
    check(lines >= 4 + (doubtful ? 1U : 0U) && lines <= 5 + (doubtful ? 1U : 0U));
    check((text.find(", probably not a sound\n") != std::string::npos) == doubtful);
    // One set of figures: the stream's time on the first line is the time the game stops.
    const std::size_t coco = text.find("  on the Coco: the game stops ");
    check(coco != std::string::npos);
    const std::size_t first_end = text.find('\n');
    const std::size_t arrow_time = text.rfind(", ", first_end);
    const std::size_t stop_time = coco + std::string_view("  on the Coco: the game stops ").size();
    check(arrow_time != std::string::npos &&
          text.substr(arrow_time + 2, first_end - arrow_time - 2) ==
              text.substr(stop_time, text.find(';', stop_time) - stop_time));
    // Numbers in words agree.
    for (const char* wrong : {" 1 notes", " 1 sounding notes", " 1 cents"}) {
        check(text.find(wrong) == std::string::npos);
    }
}

std::uint64_t longest_tone_voice(const sound_model& model) {
    std::uint64_t longest = 0;
    for (std::size_t v = 0; v < voxpak::sound::TONE_VOICES; ++v) {
        longest = std::max(longest, voxpak::sound::voice_ticks(model.voices[v]));
    }
    return longest;
}

// The streams of -t, -m and both, for v2 and v3.
void check_options(const sound_model& model, bool in_tune, bool melody) {
    const stream_options v2_options{
        .interpreter = interpreter::v2_023, .in_tune = in_tune, .melody = melody};
    const stream_options v3_options{
        .interpreter = interpreter::v2_072, .in_tune = in_tune, .melody = melody};
    const auto v2 = voxpak::sound::make_stream(model, v2_options);
    const auto v3 = voxpak::sound::make_stream(model, v3_options);
    check_format(v2, in_tune);
    check_format(v3, in_tune);
    check_report(model, v2_options);
    check_report(model, v3_options);

    const std::uint64_t ticks =
        melody ? longest_tone_voice(model) : voxpak::sound::voice_ticks(model.voices[0]);
    if (in_tune) {
        check_coco_time(v2, ticks, interpreter::v2_023);
        check_coco_time(v3, ticks, interpreter::v2_072);
    } else {
        check(total_units(v3) == ticks);
        check_v2_total(total_units(v2), ticks);
    }

    if (ticks <= WALK_TICKS) {
        const auto walk = melody ? walk_melody(model, in_tune) : walk_first_voice(model);
        check(timed_of(v2) == (in_tune ? expected_coco_notes(walk, interpreter::v2_023)
                                       : expected_notes(walk, interpreter::v2_023)));
        check(timed_of(v3) == (in_tune ? expected_coco_notes(walk, interpreter::v2_072)
                                       : expected_notes(walk, interpreter::v2_072)));
    }
}

// -n: the noise voice's stream replaces a silent one, and only then.
void check_noise(const sound_model& model, stream_options options) {
    const auto base = voxpak::sound::make_stream(model, options);
    options.noise = true;
    const voxpak::sound::note_stream stream(model, options);
    const auto notes = voxpak::sound::make_stream(model, options);
    check_report(model, options);
    if (stream.source() != voxpak::sound::stream_source::noise_voice) {
        check(timed_of(notes) == timed_of(base));
        return;
    }
    check(!any_on(base) && any_on(notes));
    check_format(notes, options.in_tune, false);
    const std::uint64_t ticks =
        voxpak::sound::voice_ticks(model.voices[voxpak::sound::NOISE_VOICE]);
    if (options.in_tune) {
        check_coco_time(notes, ticks, options.interpreter);
    } else if (options.interpreter == interpreter::v2_072) {
        check(total_units(notes) == ticks);
    } else {
        check_v2_total(total_units(notes), ticks);
    }
}

} // namespace

// Every record written to the registers, byte by byte as the chip takes them, keeps each
// register within its bits; a record latching its own voice's two registers names no other.
void check_registers(const sound_model& model) {
    voxpak::sound::chip_registers r;
    for (std::size_t v = 0; v < voxpak::sound::VOICE_COUNT; ++v) {
        const voxpak::sound::record_list& records = model.voices[v].records;
        for (std::size_t i = 0; i < records.size(); ++i) {
            const auto bytes = records.bytes(i);
            voxpak::sound::chip_registers by_byte = r;
            for (const std::size_t at : {3, 2, 4}) {
                voxpak::sound::write_chip(by_byte, bytes[at]);
            }
            voxpak::sound::write_record(r, bytes);
            check(r == by_byte);
            for (const std::uint16_t d : r.divisor) {
                check(d < voxpak::DIVISOR_COUNT);
            }
            for (const std::uint8_t a : r.attenuation) {
                check(a <= voxpak::SILENT_ATTENUATION);
            }
            check(r.noise_control <= voxpak::sound::NOISE_CONTROL_MASK);
            check(r.latched <= voxpak::sound::REGISTER_MASK);
            const bool own = (bytes[3] & 0x80) != 0 && (bytes[4] & 0x80) != 0 &&
                             ((bytes[3] >> 5U) & 3U) == v && ((bytes[4] >> 5U) & 3U) == v;
            check(!own || !voxpak::sound::writes_other_channel(bytes, v));
        }
    }
}

// The preview's first samples, in two chunkings.
constexpr std::size_t PREVIEW_SAMPLES = 1 << 13;

std::vector<std::int16_t> preview_start(const sound_model& model, bool coupling,
                                        std::size_t chunk) {
    voxpak::preview::agi_renderer r(model, coupling);
    std::vector<std::int16_t> out;
    std::vector<std::int16_t> buffer(chunk);
    while (out.size() < PREVIEW_SAMPLES) {
        const std::size_t n = r.render(buffer);
        if (n == 0) {
            break;
        }
        out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
    }
    check(out.size() <= r.length());
    check(out.size() >= std::min<std::uint64_t>(r.length(), PREVIEW_SAMPLES));
    return out;
}

// Each channel swings over at most twice its level: a tone about 0, periodic noise (its mean
// left out) from -1 to 28/15 of it.
constexpr int CHIP_LOW = -4 * voxpak::preview::CHIP_FULL_LEVEL;
constexpr int CHIP_HIGH =
    3 * voxpak::preview::CHIP_FULL_LEVEL + 28 * voxpak::preview::CHIP_FULL_LEVEL / 15;

// The whole preview of a sound of at most this long, whose tail must end in silence.
constexpr std::uint64_t WHOLE_PREVIEW_SAMPLES = 1 << 15;

void check_preview(const sound_model& model) {
    const auto chip = preview_start(model, false, 1000);
    for (const std::int16_t x : chip) {
        check(x >= CHIP_LOW && x <= CHIP_HIGH);
    }
    const auto heard = preview_start(model, true, 1000);
    for (const std::int16_t x : heard) {
        check(x > INT16_MIN && x < INT16_MAX);
    }
    const auto again = preview_start(model, true, 4096);
    const auto both = static_cast<std::ptrdiff_t>(std::min(heard.size(), again.size()));
    check(std::equal(heard.begin(), heard.begin() + both, again.begin()));
    // The preview is the sound and its tail, or the sound's first minutes; a short one ends in
    // its last 10 ms under -60 dBFS.
    voxpak::preview::agi_renderer whole(model);
    const voxpak::preview::ending& end = whole.end();
    check(end.sound == voxpak::sound::doubt_of(model).ticks * voxpak::preview::TICK_SAMPLES);
    check(end.cut == (end.sound > voxpak::preview::CUT_SAMPLES));
    check(whole.length() ==
          (end.cut ? voxpak::preview::CUT_SAMPLES : end.sound + voxpak::preview::TAIL_SAMPLES));
    if (whole.length() <= WHOLE_PREVIEW_SAMPLES) {
        std::vector<std::int16_t> out(static_cast<std::size_t>(whole.length()));
        check(whole.render(out) == out.size());
        constexpr std::size_t LAST_10_MS = voxpak::preview::SAMPLE_RATE / 100;
        for (std::size_t i = out.size() - LAST_10_MS; i < out.size(); ++i) {
            check(std::abs(int{out[i]}) <= 32);
        }
    }
}

// A voice's offset fits when it points inside the resource and, for a voice but the first,
// past the header or at 0, which says there is none.
void check_offsets(std::span<const std::uint8_t> resource, const sound_model& model) {
    bool fit = true;
    for (std::size_t v = 0; v < voxpak::sound::VOICE_COUNT && 2 * v + 2 <= resource.size(); ++v) {
        const std::size_t offset = resource[2 * v] | (resource[2 * v + 1] << 8);
        const bool inside = offset < resource.size();
        const bool voice = inside && (v == 0 || offset >= voxpak::sound::HEADER_SIZE);
        fit = fit && inside && (voice || offset == 0);
        check(voice || model.voices[v].records.empty());
    }
    check(model.offsets_fit == fit);
    const voxpak::sound::doubt d = voxpak::sound::doubt_of(model);
    check(d.offsets_misfit == !fit);
    check(d.too_long == (d.ticks > voxpak::sound::LONGEST_SOUND_TICKS));
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> resource(data, size);
    const sound_model model = voxpak::sound::decode_sound(resource);
    for (const interpreter which : {interpreter::v2_023, interpreter::v2_072}) {
        const auto notes = voxpak::sound::make_stream(model, {.interpreter = which});
        check(voxpak::sound::encode_stream(notes) == voxpak::convert_resource(resource, which));
        // -k changes the end marker's word alone, to the stream's time in whole seconds.
        std::vector<std::uint8_t> kept = voxpak::convert_resource(resource, which);
        const std::uint16_t word = voxpak::coco::keep_clock(kept, which);
        voxpak::coco::play_clock clock(which);
        for (const stream_note& n : notes) {
            clock.add(n.note);
        }
        check(word == clock.word());
        check(std::abs(clock.seconds() - word) <= 0.5 || word == voxpak::coco::MAX_CLOCK_WORD);
        check(std::equal(kept.begin(), kept.end() - 2,
                         voxpak::convert_resource(resource, which).begin()));
        check(kept[kept.size() - 2] == word >> 8 && kept.back() == (word & 0xFF));
        // A game's stream is -k's stream, or, past a limit, nothing kept but its whole size.
        const voxpak::sound::note_stream stream(model, {.interpreter = which});
        std::vector<std::uint8_t> clocked;
        const std::size_t whole = voxpak::sound::clocked_stream(stream, which, SIZE_MAX, clocked);
        check(clocked == kept && whole == kept.size());
        const std::size_t limit = size % (kept.size() + 2);
        check(voxpak::sound::clocked_stream(stream, which, limit, clocked) == whole);
        check(whole <= limit ? clocked == kept : clocked.empty());
        check_report(model, {.interpreter = which});
        check_noise(model, {.interpreter = which});
        check_noise(model, {.interpreter = which, .in_tune = true});
        check_noise(model, {.interpreter = which, .melody = true});
    }
    check_options(model, true, false);
    check_options(model, false, true);
    check_options(model, true, true);
    check_registers(model);
    check_preview(model);
    check_offsets(resource, model);
    return 0;
}
