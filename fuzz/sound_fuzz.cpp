// Feeds any bytes to the resource model and its note streams, and checks the streams'
// format, their time against the resource's, the default stream against convert_resource,
// the melody against a tick-by-tick walk of the three tone voices, and the noise voice's
// stream of -n against the rule that chooses it; and the records' register writes and the
// start of the original's preview: its channels within their levels, its output within 16
// bits without touching their limits, and the same samples in any chunks.
#include "convert/voice.hpp"
#include "driver/report.hpp"
#include "preview/agi.hpp"
#include "sound/registers.hpp"
#include "sound/stream.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

namespace {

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

// A sounding tone note carries its divisor; the noise voice's notes have none.
void check_format(const std::vector<stream_note>& notes, bool tones = true) {
    for (const stream_note& n : notes) {
        check(n.note.index <= voxpak::sound::IN_TUNE_LAST_INDEX);
        check(n.note.volume == voxpak::VOLUME_OFF || n.note.volume == voxpak::VOLUME_ON);
        check(n.note.zero == 0);
        check(n.note.duration >= 1 && n.note.duration <= voxpak::sound::MAX_UNITS);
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
    return in_tune ? voxpak::sound::in_tune_index_by_divisor : voxpak::note_index_by_divisor;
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

// The first voice in tune, tick by tick: each record its own note, a noise record a rest.
std::vector<tick> walk_first_voice(const sound_model& model) {
    std::vector<tick> out;
    const auto& records = model.voices[0].records;
    for (const std::size_t i : expand(model.voices[0])) {
        const voxpak::sound::record r = records[i];
        const bool on = !r.noise && r.divisor > 0 && r.attenuation < voxpak::SILENT_ATTENUATION;
        const std::uint16_t divisor = r.noise ? 0 : r.divisor;
        out.push_back(
            {0,
             i,
             {pitch_table(true)[divisor], on ? voxpak::VOLUME_ON : voxpak::VOLUME_OFF, divisor}});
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
    for (const stream_note& n : notes) {
        out.push_back({of(n), n.note.duration});
    }
    return out;
}

// The notes of a walk: a run of ticks from one source is one note; v2.023 gives it what the
// rounded running total of ticks gained, and the first sounding one at least 1; a note of 0
// units is left out, and every note is split at 255 units.
std::vector<timed> expected_notes(const std::vector<tick>& ticks, bool v3) {
    std::vector<timed> out;
    std::uint64_t total_ticks = 0;
    std::uint64_t total_units = 0;
    bool sounded = false;
    for (std::size_t first = 0; first < ticks.size();) {
        std::size_t last = first;
        while (last < ticks.size() && ticks[last].same_source(ticks[first])) {
            ++last;
        }
        const std::uint64_t length = last - first;
        std::uint64_t units = length;
        const bool sounding = ticks[first].sound.volume == voxpak::VOLUME_ON;
        if (!v3) {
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

void check_report(const sound_model& model, const stream_options& options) {
    const voxpak::sound::note_stream notes(model, options);
    const std::string text =
        voxpak::report_text(model, voxpak::figures_of(notes), notes.source(), options);
    check(!text.empty() && text.back() == '\n');
    std::size_t lines = 0;
    for (std::size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
        check(text.compare(at, 2, "  ") == 0);
        ++lines;
    }
    check(lines == 3 || lines == 4);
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
    const stream_options v2_options{.v3_mode = false, .in_tune = in_tune, .melody = melody};
    const stream_options v3_options{.v3_mode = true, .in_tune = in_tune, .melody = melody};
    const auto v2 = voxpak::sound::make_stream(model, v2_options);
    const auto v3 = voxpak::sound::make_stream(model, v3_options);
    check_format(v2);
    check_format(v3);
    check_report(model, v2_options);
    check_report(model, v3_options);

    const std::uint64_t ticks =
        melody ? longest_tone_voice(model) : voxpak::sound::voice_ticks(model.voices[0]);
    check(total_units(v3) == ticks);
    check_v2_total(total_units(v2), ticks);

    if (ticks <= WALK_TICKS) {
        const auto walk = melody ? walk_melody(model, in_tune) : walk_first_voice(model);
        check(timed_of(v2) == expected_notes(walk, false));
        check(timed_of(v3) == expected_notes(walk, true));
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
    check_format(notes, false);
    const std::uint64_t ticks =
        voxpak::sound::voice_ticks(model.voices[voxpak::sound::NOISE_VOICE]);
    if (options.v3_mode) {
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

void check_preview(const sound_model& model) {
    const auto chip = preview_start(model, false, 1000);
    for (const std::int16_t x : chip) {
        check(std::abs(int{x}) <= 4 * voxpak::preview::CHIP_FULL_LEVEL);
    }
    const auto heard = preview_start(model, true, 1000);
    for (const std::int16_t x : heard) {
        check(x > INT16_MIN && x < INT16_MAX);
    }
    const auto again = preview_start(model, true, 4096);
    const auto both = static_cast<std::ptrdiff_t>(std::min(heard.size(), again.size()));
    check(std::equal(heard.begin(), heard.begin() + both, again.begin()));
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> resource(data, size);
    const sound_model model = voxpak::sound::decode_sound(resource);
    for (const bool v3 : {false, true}) {
        const auto notes = voxpak::sound::make_stream(model, {.v3_mode = v3});
        check(voxpak::sound::encode_stream(notes) == voxpak::convert_resource(resource, v3));
        check_report(model, {.v3_mode = v3});
        check_noise(model, {.v3_mode = v3});
        check_noise(model, {.v3_mode = v3, .in_tune = true});
        check_noise(model, {.v3_mode = v3, .melody = true});
    }
    check_options(model, true, false);
    check_options(model, false, true);
    check_options(model, true, true);
    check_registers(model);
    check_preview(model);
    return 0;
}
