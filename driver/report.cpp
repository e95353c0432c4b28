#include "report.hpp"

#include "../convert/voice.hpp"
#include "doubt.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace voxpak {

namespace {

using sound::record;
using sound::sound_model;
using sound::stream_note;

// Room for the longest line: under 130 characters of text and at most five numbers, none
// longer than 25 characters (an int, or seconds below 2^64 ticks).
constexpr std::size_t LINE_CAPACITY = 256;

constexpr double CENTS_PER_OCTAVE = 1200.0;
// A note further than this from its record's pitch is counted as off.
constexpr double CENTS_OFF = 50.0;

template <typename... Args>
void append_line(std::string& text, const char* format, Args... args) {
    std::array<char, LINE_CAPACITY> line{};
    const int length = std::snprintf(line.data(), line.size(), format, args...);
    if (length > 0) {
        text.append(line.data(), std::min(static_cast<std::size_t>(length), line.size() - 1));
    }
}

double tick_seconds(std::uint64_t ticks) {
    return static_cast<double>(ticks) / sound::TICKS_PER_SECOND;
}

int count(std::size_t n) {
    return static_cast<int>(n);
}

// Whether a record of voice `v` is heard: it lasts and is not silenced, and in a tone voice
// it has a divisor.
bool heard(std::size_t v, const record& r) {
    return r.ticks > 0 && r.attenuation < SILENT_ATTENUATION &&
           (v == sound::NOISE_VOICE || r.divisor > 0);
}

bool resource_sounds(const sound_model& model) {
    for (std::size_t v = 0; v < sound::VOICE_COUNT; ++v) {
        const auto& records = model.voices[v].records;
        if (std::any_of(records.begin(), records.end(),
                        [v](const record& r) { return heard(v, r); })) {
            return true;
        }
    }
    return false;
}

// The ending of a counted word: "1 note", "2 notes".
const char* plural(long long n) {
    return n == 1 ? "" : "s";
}

// How far the player's pitches are from their records'; `lead` names what was played, for
// a stream made from the noise voice.
void append_pitch(std::string& text, const stream_figures& figures, const char* lead) {
    if (figures.sounding == 0) {
        append_line(text, "  pitch: %sno sounding note\n", lead);
        return;
    }
    const long long worst = std::llround(figures.worst);
    append_line(text,
                "  pitch: %s%d of %d sounding note%s more than 50 cents off, the worst %lld "
                "cent%s\n",
                lead, figures.off, figures.sounding, plural(figures.sounding), worst,
                plural(worst));
}

// The word after the end mark that the stream's end marker carries.
unsigned clock_gain(const stream_figures& figures, const sound::stream_options& options) {
    return options.keep_clock ? coco::clock_word(figures.cycles(options.interpreter))
                              : (unsigned{END_MARKER[1]} << 8) | END_MARKER[2];
}

// The interpreter masks its interrupts while the stream plays, so the game stands still for
// the stream's whole time; then the end marker's word is added to its clock.
void append_coco(std::string& text, double seconds, const stream_figures& figures,
                 const sound::stream_options& options) {
    append_line(text, "  on the Coco: the game stops %.2f s; the clock gains %u s\n", seconds,
                clock_gain(figures, options));
}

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

void append_doubt(std::string& text, const sound_model& model) {
    if (const sound::doubt d = sound::doubt_of(model); d.any()) {
        text += "  warning: the sound " + doubt_text(d) + ", probably not a sound\n";
    }
}

} // namespace

void stream_figures::add(std::span<const stream_note> notes) {
    this->notes += notes.size();
    for (const stream_note& n : notes) {
        units_by_index[coco::table_index(n.note.index)] += coco::record_units(n.note);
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

std::uint64_t stream_figures::cycles(coco::interpreter which) const {
    std::uint64_t cycles = notes * coco::RECORD_CYCLES;
    for (std::size_t i = 0; i < units_by_index.size(); ++i) {
        cycles += units_by_index[i] * coco::unit_cycles(static_cast<std::uint8_t>(i), which);
    }
    return cycles;
}

stream_figures figures_of(sound::note_stream notes) {
    constexpr std::size_t PIECE = 256;
    std::array<stream_note, PIECE> chunk{};
    stream_figures figures;
    while (const std::size_t got = notes.read(chunk)) {
        figures.add(std::span(chunk).first(got));
    }
    return figures;
}

std::string report_text(const sound_model& model, const stream_figures& figures,
                        sound::stream_source source, const sound::stream_options& options) {
    std::string text;
    const auto& voices = model.voices;
    const double out_seconds = coco::seconds_of(figures.cycles(options.interpreter));
    if (source == sound::stream_source::noise_voice) {
        const auto& noise = voices[sound::NOISE_VOICE];
        append_line(text, "  voice 4 (noise): %d note%s, %.2f s -> %d note%s, %.2f s\n",
                    count(noise.records.size()), plural(count(noise.records.size())),
                    tick_seconds(sound::voice_ticks(noise)), count(figures.notes),
                    plural(count(figures.notes)), out_seconds);
        append_line(text,
                    "  not converted: voice 1 %d note%s, voice 2 %d note%s, voice 3 %d note%s\n",
                    count(voices[0].records.size()), plural(count(voices[0].records.size())),
                    count(voices[1].records.size()), plural(count(voices[1].records.size())),
                    count(voices[2].records.size()), plural(count(voices[2].records.size())));
        append_pitch(text, figures, "noise played as tones; ");
        append_coco(text, out_seconds, figures, options);
        append_doubt(text, model);
        return text;
    }
    if (source == sound::stream_source::tone_voices) {
        std::size_t records = 0;
        std::uint64_t longest = 0;
        for (std::size_t v = 0; v < sound::TONE_VOICES; ++v) {
            records += voices[v].records.size();
            longest = std::max(longest, sound::voice_ticks(voices[v]));
        }
        append_line(text, "  voices 1-3: %d note%s, %.2f s -> %d note%s, %.2f s\n", count(records),
                    plural(count(records)), tick_seconds(longest), count(figures.notes),
                    plural(count(figures.notes)), out_seconds);
        const int noise = count(voices[sound::NOISE_VOICE].records.size());
        append_line(text, "  not converted: voice 4 (noise) %d note%s\n", noise, plural(noise));
    } else {
        const int first = count(voices[0].records.size());
        append_line(text, "  voice 1: %d note%s, %.2f s -> %d note%s, %.2f s\n", first,
                    plural(first), tick_seconds(sound::voice_ticks(voices[0])),
                    count(figures.notes), plural(count(figures.notes)), out_seconds);
        const int second = count(voices[1].records.size());
        const int third = count(voices[2].records.size());
        const int noise = count(voices[sound::NOISE_VOICE].records.size());
        append_line(text,
                    "  not converted: voice 2 %d note%s, voice 3 %d note%s, voice 4 (noise) %d "
                    "note%s\n",
                    second, plural(second), third, plural(third), noise, plural(noise));
    }
    append_pitch(text, figures, "");
    append_coco(text, out_seconds, figures, options);
    if (!figures.heard && resource_sounds(model)) {
        text += "  warning: the note stream is silent, but the resource is not\n";
    }
    append_doubt(text, model);
    return text;
}

} // namespace voxpak
