#include "figures.hpp"

#include "../convert/note.hpp"

#include <algorithm>
#include <cmath>

namespace voxpak::report {

namespace {

using sound::record;
using sound::stream_note;

constexpr double CENTS_PER_OCTAVE = 1200.0;
// A note further than this from its record's pitch is counted as off.
constexpr double CENTS_OFF = 50.0;

// The frequency of the original that a stream note plays, or 0 where it has none.
double original_hz(const stream_note& n) {
    if (n.divisor > 0) {
        return static_cast<double>(TONE_CLOCK) / n.divisor;
    }
    if (n.noise_divider > 0) {
        return static_cast<double>(TONE_CLOCK) / (n.noise_divider * sound::NOISE_PERIOD_SHIFTS);
    }
    return 0;
}

// Whether a record of voice `v` is heard: it lasts and is not silenced, and in a tone voice
// it has a divisor.
bool heard(std::size_t v, const record& r) {
    return r.ticks > 0 && r.attenuation < SILENT_ATTENUATION &&
           (v == sound::NOISE_VOICE || r.divisor > 0);
}

bool resource_sounds(const sound::sound_model& model) {
    for (std::size_t v = 0; v < sound::VOICE_COUNT; ++v) {
        const auto& records = model.voices[v].records;
        if (std::any_of(records.begin(), records.end(),
                        [v](const record& r) { return heard(v, r); })) {
            return true;
        }
    }
    return false;
}

// How long the voices of `source` play: the longest of them.
std::uint64_t original_ticks(const sound::sound_model& model, sound::stream_source source) {
    switch (source) {
    case sound::stream_source::noise_voice:
        return sound::voice_ticks(model.voices[sound::NOISE_VOICE]);
    case sound::stream_source::tone_voices: {
        std::uint64_t longest = 0;
        for (std::size_t v = 0; v < sound::TONE_VOICES; ++v) {
            longest = std::max(longest, sound::voice_ticks(model.voices[v]));
        }
        return longest;
    }
    case sound::stream_source::first_voice:
        break;
    }
    return sound::voice_ticks(model.voices[0]);
}

} // namespace

void stream_figures::add(std::span<const stream_note> notes) {
    this->notes += notes.size();
    for (const stream_note& n : notes) {
        clock.add(n.note);
    }
    for (std::size_t i = 0; i < notes.size();) {
        // A long note comes as many records of one sound: each run is measured once.
        const stream_note& n = notes[i];
        std::size_t end = i + 1;
        while (end < notes.size() && notes[end].note.index == n.note.index &&
               notes[end].note.volume == n.note.volume && notes[end].divisor == n.divisor &&
               notes[end].noise_divider == n.noise_divider) {
            ++end;
        }
        const auto count = static_cast<int>(end - i);
        i = end;
        heard = heard || !coco::is_rest(n.note.volume);
        const double hz = original_hz(n);
        if (n.note.volume == VOLUME_ON && hz > 0) {
            const double cents =
                std::abs(CENTS_PER_OCTAVE * std::log2(hz / coco::frequency(n.note.index)));
            sounding += count;
            off += cents > CENTS_OFF ? count : 0;
            worst = std::max(worst, cents);
        }
    }
}

stream_figures measure_stream(sound::note_stream notes, coco::interpreter which) {
    constexpr std::size_t PIECE = 256;
    std::array<stream_note, PIECE> chunk{};
    stream_figures figures(which);
    while (const std::size_t got = notes.read(chunk)) {
        figures.add(std::span(chunk).first(got));
    }
    return figures;
}

conversion_figures conversion_of(const stream_figures& f, bool keep_clock) {
    return {.notes = f.notes,
            .sounding = f.sounding,
            .off = f.off,
            .worst = f.worst,
            .seconds = f.clock.seconds(),
            .clock = coco::marker_word(f.clock, keep_clock),
            .heard = f.heard};
}

figures figures_of(const sound::sound_model& model, const stream_figures& stream,
                   sound::stream_source source, bool keep_clock) {
    figures f;
    f.source = source;
    for (std::size_t v = 0; v < sound::VOICE_COUNT; ++v) {
        f.records[v] = model.voices[v].records.size();
    }
    f.original_ticks = original_ticks(model, source);
    f.stream = conversion_of(stream, keep_clock);
    f.resource_sounds = resource_sounds(model);
    f.doubt = sound::doubt_of(model);
    return f;
}

} // namespace voxpak::report
