#include "text.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace voxpak::report {

namespace {

// Room for the longest line: under 130 characters of text and at most five numbers, none
// longer than 25 characters (an int, or seconds below 2^64 ticks).
constexpr std::size_t LINE_CAPACITY = 256;

template <typename... Args>
void append_line(std::string& text, const char* format, Args... args) {
    std::array<char, LINE_CAPACITY> line{};
    const int length = std::snprintf(line.data(), line.size(), format, args...);
    if (length > 0) {
        text.append(line.data(), std::min(static_cast<std::size_t>(length), line.size() - 1));
    }
}

// The ending of a counted word: "1 note", "2 notes".
const char* plural(long long n) {
    return n == 1 ? "" : "s";
}

// "1 note", "7 notes".
std::string notes_text(std::size_t n) {
    return std::to_string(n) + " note" + plural(static_cast<long long>(n));
}

// What the report calls voice `v`.
std::string voice_name(std::size_t v) {
    return v == sound::NOISE_VOICE ? "voice 4 (noise)" : "voice " + std::to_string(v + 1);
}

// Whether a stream from `source` converts voice `v`.
bool converts(sound::stream_source source, std::size_t v) {
    switch (source) {
    case sound::stream_source::noise_voice:
        return v == sound::NOISE_VOICE;
    case sound::stream_source::tone_voices:
        return v < sound::TONE_VOICES;
    case sound::stream_source::first_voice:
        break;
    }
    return v == 0;
}

std::string converted_name(sound::stream_source source) {
    return source == sound::stream_source::tone_voices   ? "voices 1-3"
           : source == sound::stream_source::noise_voice ? voice_name(sound::NOISE_VOICE)
                                                         : voice_name(0);
}

std::string left_out_text(const figures& f) {
    std::string text;
    for (std::size_t v = 0; v < sound::VOICE_COUNT; ++v) {
        if (!converts(f.source, v)) {
            text += (text.empty() ? "" : ", ") + voice_name(v) + " " + notes_text(f.records[v]);
        }
    }
    return text;
}

std::size_t original_notes(const figures& f) {
    std::size_t notes = 0;
    for (std::size_t v = 0; v < sound::VOICE_COUNT; ++v) {
        notes += converts(f.source, v) ? f.records[v] : 0;
    }
    return notes;
}

// How far the player's pitches are from their records'; a stream made from the noise voice
// says what was played.
void append_pitch(std::string& text, const figures& f) {
    const char* lead =
        f.source == sound::stream_source::noise_voice ? "noise played as tones; " : "";
    const conversion_figures& s = f.stream;
    if (s.sounding == 0) {
        append_line(text, "  pitch: %sno sounding note\n", lead);
        return;
    }
    const long long worst = std::llround(s.worst);
    append_line(text,
                "  pitch: %s%d of %d sounding note%s more than 50 cents off, the worst %lld "
                "cent%s\n",
                lead, s.off, s.sounding, plural(s.sounding), worst, plural(worst));
}

} // namespace

columns columns_of(const figures& f) {
    columns c{.converted = converted_name(f.source), .left_out = left_out_text(f), .warnings = {}};
    // A stream of the noise voice is made because the others would be silent.
    if (f.source != sound::stream_source::noise_voice && !f.stream.heard && f.resource_sounds) {
        c.warnings.emplace_back("the note stream is silent, but the resource is not");
    }
    if (f.doubt.any()) {
        c.warnings.push_back("the sound " + doubt_text(f.doubt) + ", probably not a sound");
    }
    return c;
}

std::string report_text(const figures& f) {
    const columns c = columns_of(f);
    const conversion_figures& s = f.stream;
    std::string text;
    append_line(text, "  %s: %s, %.2f s -> %s, %.2f s\n", c.converted.c_str(),
                notes_text(original_notes(f)).c_str(),
                static_cast<double>(f.original_ticks) / sound::TICKS_PER_SECOND,
                notes_text(s.notes).c_str(), s.seconds);
    text += "  not converted: " + c.left_out + "\n";
    append_pitch(text, f);
    // The interpreter masks its interrupts while the stream plays, so the game stands still
    // for the stream's whole time; then the end marker's word is added to its clock.
    append_line(text, "  on the Coco: the game stops %.2f s; the clock gains %u s\n", s.seconds,
                s.clock);
    for (const std::string& warning : c.warnings) {
        text += "  warning: " + warning + "\n";
    }
    return text;
}

namespace {

constexpr std::uint64_t SECONDS_PER_MINUTE = 60;
constexpr std::uint64_t SECONDS_PER_HOUR = 60 * SECONDS_PER_MINUTE;
constexpr std::uint64_t TWO_DIGITS = 10;

// n below 100 as two digits.
std::string two_digits(std::uint64_t n) {
    return {static_cast<char>('0' + n / TWO_DIGITS), static_cast<char>('0' + n % TWO_DIGITS)};
}

} // namespace

std::string clock_text(std::uint64_t seconds) {
    const std::uint64_t hours = seconds / SECONDS_PER_HOUR;
    const std::uint64_t minutes = seconds % SECONDS_PER_HOUR / SECONDS_PER_MINUTE;
    std::string text;
    if (hours != 0) {
        text.append(std::to_string(hours)).append(":").append(two_digits(minutes));
    } else {
        text.append(std::to_string(minutes));
    }
    return text.append(":").append(two_digits(seconds % SECONDS_PER_MINUTE));
}

std::string doubt_text(const sound::doubt& d) {
    std::string text;
    if (d.too_long) {
        text = (d.partial ? "lasts at least " : "lasts ") +
               clock_text(d.ticks / sound::TICKS_PER_SECOND);
    }
    if (d.offsets_misfit) {
        text += (text.empty() ? "" : " and ") + std::string("has voice offsets that do not fit it");
    }
    return text;
}

} // namespace voxpak::report
