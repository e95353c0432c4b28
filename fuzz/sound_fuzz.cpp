// Feeds any bytes to the resource model and its note streams, and checks the streams'
// format, their time against the resource's, the default stream against convert_resource,
// and the melody against a tick-by-tick walk of the three tone voices.
#include "convert/voice.hpp"
#include "driver/report.hpp"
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

void check_format(const std::vector<stream_note>& notes) {
    for (const stream_note& n : notes) {
        check(n.note.index <= voxpak::sound::IN_TUNE_LAST_INDEX);
        check(n.note.volume == voxpak::VOLUME_OFF || n.note.volume == voxpak::VOLUME_ON);
        check(n.note.zero == 0);
        check(n.note.duration >= 1 && n.note.duration <= voxpak::sound::MAX_UNITS);
        check(n.note.volume == voxpak::VOLUME_OFF || n.divisor > 0);
    }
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

// The stream with neighbouring notes of the same sound merged: the same for v2 and v3, as
// both write every piece or record, only at other lengths.
std::vector<sound_of> merged(const std::vector<stream_note>& notes) {
    std::vector<sound_of> out;
    for (const stream_note& n : notes) {
        if (out.empty() || !(out.back() == of(n))) {
            out.push_back(of(n));
        }
    }
    return out;
}

// v2.023's total for `ticks` ticks: every note at least 1 unit, and exactly the rounded
// ticks when no note could have been raised to 1 (all of them 6 ticks or longer).
void check_v2_total(std::uint64_t units, std::uint64_t ticks, std::uint64_t short_notes) {
    const std::uint64_t rounded = (ticks + 3) / voxpak::V2_TICKS_PER_UNIT;
    check(units >= rounded);
    check(units - rounded <= short_notes);
}

// A voice's records, one entry per tick.
std::vector<const voxpak::sound::record*> expand(const voxpak::sound::voice& v) {
    std::vector<const voxpak::sound::record*> out;
    for (const auto& r : v.records) {
        out.insert(out.end(), r.ticks, &r);
    }
    return out;
}

const auto& pitch_table(bool in_tune) {
    return in_tune ? voxpak::sound::in_tune_index_by_divisor : voxpak::note_index_by_divisor;
}

// What is heard at one tick, and the record it comes from (none for a rest of the melody).
struct tick {
    const voxpak::sound::record* source;
    sound_of sound;
};

// The first voice in tune, tick by tick: each record its own note, a noise record a rest.
std::vector<tick> walk_first_voice(const sound_model& model) {
    std::vector<tick> out;
    for (const auto* r : expand(model.voices[0])) {
        const bool on = !r->noise && r->divisor > 0 && r->attenuation < voxpak::SILENT_ATTENUATION;
        const std::uint16_t divisor = r->noise ? 0 : r->divisor;
        out.push_back(
            {r,
             {pitch_table(true)[divisor], on ? voxpak::VOLUME_ON : voxpak::VOLUME_OFF, divisor}});
    }
    return out;
}

// The melody, tick by tick: at each tick the sounding tone voice with the smallest divisor,
// the first of equal ones.
std::vector<tick> walk_melody(const sound_model& model, bool in_tune) {
    std::vector<std::vector<const voxpak::sound::record*>> voices;
    std::size_t longest = 0;
    for (std::size_t v = 0; v < voxpak::sound::TONE_VOICES; ++v) {
        voices.push_back(expand(model.voices[v]));
        longest = std::max(longest, voices.back().size());
    }
    std::vector<tick> out;
    for (std::size_t t = 0; t < longest; ++t) {
        tick best{nullptr, {0, voxpak::VOLUME_OFF, 0}};
        for (const auto& voice : voices) {
            if (t >= voice.size()) {
                continue;
            }
            const auto* r = voice[t];
            const bool heard =
                r->divisor > 0 && r->attenuation < voxpak::SILENT_ATTENUATION && !r->noise;
            if (heard && (best.source == nullptr || r->divisor < best.source->divisor)) {
                best = {r, {pitch_table(in_tune)[r->divisor], voxpak::VOLUME_ON, r->divisor}};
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
// rounded running total of ticks gained, at least 1; every note is split at 255 units.
std::vector<timed> expected_notes(const std::vector<tick>& ticks, bool v3) {
    std::vector<timed> out;
    std::uint64_t total_ticks = 0;
    std::uint64_t total_units = 0;
    for (std::size_t first = 0; first < ticks.size();) {
        std::size_t last = first;
        while (last < ticks.size() && ticks[last].source == ticks[first].source) {
            ++last;
        }
        const std::uint64_t length = last - first;
        std::uint64_t units = length;
        if (!v3) {
            total_ticks += length;
            const auto due = static_cast<std::int64_t>((total_ticks + 3) / 6);
            units = static_cast<std::uint64_t>(
                std::max<std::int64_t>(1, due - static_cast<std::int64_t>(total_units)));
            total_units += units;
        }
        for (; units > 255; units -= 255) {
            out.push_back({ticks[first].sound, 255});
        }
        out.push_back({ticks[first].sound, static_cast<unsigned>(units)});
        first = last;
    }
    return out;
}

void check_report(const sound_model& model, const std::vector<stream_note>& notes,
                  const stream_options& options) {
    const std::string text = voxpak::report_text(model, notes, options);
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
    check_report(model, v2, v2_options);
    check_report(model, v3, v3_options);
    check(merged(v2) == merged(v3));

    const std::uint64_t ticks =
        melody ? longest_tone_voice(model) : voxpak::sound::voice_ticks(model.voices[0]);
    check(total_units(v3) == ticks);
    std::uint64_t short_notes = 0;
    if (melody) {
        // A piece lasts at least as long as its last v3 note, so with no v3 note that short
        // no piece was raised; else each piece could have been, and there are fewer of them
        // than v2 notes.
        const bool any_short = std::any_of(v3.begin(), v3.end(), [](const stream_note& n) {
            return n.note.duration < voxpak::V2_TICKS_PER_UNIT;
        });
        short_notes = any_short ? v2.size() : 0;
    } else {
        for (const auto& r : model.voices[0].records) {
            short_notes += r.ticks > 0 && r.ticks < voxpak::V2_TICKS_PER_UNIT ? 1 : 0;
        }
    }
    check_v2_total(total_units(v2), ticks, short_notes);

    if (ticks <= WALK_TICKS) {
        const auto walk = melody ? walk_melody(model, in_tune) : walk_first_voice(model);
        check(timed_of(v2) == expected_notes(walk, false));
        check(timed_of(v3) == expected_notes(walk, true));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> resource(data, size);
    const sound_model model = voxpak::sound::decode_sound(resource);
    for (const bool v3 : {false, true}) {
        const auto notes = voxpak::sound::make_stream(model, {.v3_mode = v3});
        check(voxpak::sound::encode_stream(notes) == voxpak::convert_resource(resource, v3));
        check_report(model, notes, {.v3_mode = v3});
    }
    check_options(model, true, false);
    check_options(model, false, true);
    check_options(model, true, true);
    return 0;
}
