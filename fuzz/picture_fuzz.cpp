// Feeds any bytes to the resource model and draws its piano roll with two kinds of note
// stream, one for each interpreter, checking that the SVG's tags nest, that exactly the
// sounding records and the stream's notes of volume on carry data-voice, each stream note
// split into records drawn once with the place of its first record, its index and all of its
// time as that interpreter's player plays it (its cycles, and the nearest ticks to its start
// and end), and that the text and its pieces stay within their bounds.
//
// The seeds in fuzz/corpus/picture, as hex bytes (a header of four 16-bit little-endian voice
// offsets, then 5-byte records: ticks, divisor high bits, register and divisor low bits,
// attenuation; FF FF ends a voice):
//   tones: 08 00 19 00 20 00 27 00
//          0C 00 0F 8E 90  06 00 00 80 9F  18 00 32 85 93  FF FF   (voice 1: 254, a rest, 805)
//          1E 00 0A 84 91  FF FF                                   (voice 2: 164)
//          3C 00 1F 8C 92  FF FF                                   (voice 3: 508)
//          14 00 00 E4 90  14 00 00 E3 95  FF FF   (voice 4: white rate 0, periodic rate 3)
//   edges: 08 00 00 10 00 10 00 10   (voices 2-4 past the end)
//          00 00 0F 8E 90  05 00 0F 8E 9F  07 00 00 80 90  04 00 00 E4 90  FE FF 01 81 90  FF FF
//          (0 ticks, attenuation 15, divisor 0, a noise register record, 65534 ticks)
//   noise: 08 00 08 00 08 00 0A 00  FF FF
//          0A 00 00 E0 90  0A 00 00 E5 92  0A 00 00 E6 9F  00 00 00 E7 90  0A 00 00 87 90  FF FF
//          (periodic rate 0, white rate 1, silent, 0 ticks, a tone register record: white rate 3)
//   empty: 08 00 08 00 08 00 08 00  FF FF
#include "coco/player.hpp"
#include "picture/svg.hpp"
#include "sound/stream.hpp"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

using voxpak::sound::sound_model;
using voxpak::sound::stream_note;
using voxpak::sound::stream_options;

void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

// A stream note as the picture must draw it: the records from `index` on that the stream
// wrote for one note (of one index, volume and source divisor, each but the last of
// MAX_RECORD_COUNT), of volume on, timed in the player's cycles from the stream's start.
struct stream_rect {
    std::uint64_t index = 0;
    std::uint64_t start_cycles = 0;
    std::uint64_t cycles = 0;
    std::uint64_t start = 0; // ticks
    std::uint64_t ticks = 0;
    std::uint8_t note = 0;
    bool operator==(const stream_rect&) const = default;
};

// The tick of 1/60 s nearest to `cycles` of the player at CPU_HZ_TIMES_2 / 2 Hz, by long
// division (never a tie: CPU_HZ_TIMES_2 is odd).
std::uint64_t nearest_tick(std::uint64_t cycles) {
    constexpr std::uint64_t TICKS_PER_2_SECONDS = 120;
    const std::uint64_t whole = cycles / voxpak::coco::CPU_HZ_TIMES_2;
    const std::uint64_t rest = cycles % voxpak::coco::CPU_HZ_TIMES_2;
    const std::uint64_t doubled = 2 * rest * TICKS_PER_2_SECONDS / voxpak::coco::CPU_HZ_TIMES_2;
    return whole * TICKS_PER_2_SECONDS + (doubled + 1) / 2;
}

std::vector<stream_rect> stream_rects(const sound_model& model, const stream_options& options) {
    const auto player = options.interpreter;
    std::vector<stream_rect> rects;
    voxpak::sound::note_stream notes(model, options);
    std::array<stream_note, 64> chunk{};
    std::uint64_t index = 0;
    std::uint64_t cycles = 0;
    stream_note last{};
    bool goes_on = false; // the last record was of volume on and MAX_RECORD_COUNT long
    while (const std::size_t got = notes.read(chunk)) {
        for (const stream_note& n : std::span(chunk).first(got)) {
            const std::uint64_t record = voxpak::coco::record_cycles(n.note, player);
            if (n.note.volume == voxpak::VOLUME_ON) {
                if (goes_on && n.note.index == last.note.index && n.divisor == last.divisor) {
                    rects.back().cycles += record;
                } else {
                    rects.push_back({.index = index,
                                     .start_cycles = cycles,
                                     .cycles = record,
                                     .note = n.note.index});
                }
            }
            goes_on = n.note.volume == voxpak::VOLUME_ON &&
                      n.note.duration == voxpak::coco::MAX_RECORD_COUNT;
            last = n;
            cycles += record;
            ++index;
        }
    }
    for (stream_rect& r : rects) {
        r.start = nearest_tick(r.start_cycles);
        r.ticks = nearest_tick(r.start_cycles + r.cycles) - r.start;
    }
    return rects;
}

// The voices' notes the picture must draw: their sounding records.
std::size_t voice_notes(const sound_model& model) {
    std::size_t count = 0;
    for (std::size_t v = 0; v < voxpak::sound::VOICE_COUNT; ++v) {
        for (const voxpak::sound::record r : model.voices[v].records) {
            const bool heard = r.ticks > 0 && r.attenuation < voxpak::SILENT_ATTENUATION;
            const bool tone = !r.noise && r.divisor > 0;
            count += heard && (v == voxpak::sound::NOISE_VOICE || tone) ? 1 : 0;
        }
    }
    return count;
}

// The number after ` name="` in `tag`.
std::uint64_t attribute(std::string_view tag, std::string_view name) {
    const std::size_t at = tag.find(name);
    check(at != std::string_view::npos);
    std::uint64_t value = 0;
    for (std::size_t i = at + name.size(); i < tag.size() && tag[i] != '"'; ++i) {
        check(tag[i] >= '0' && tag[i] <= '9');
        constexpr std::uint64_t DECIMAL = 10;
        value = value * DECIMAL + static_cast<std::uint64_t>(tag[i] - '0');
    }
    return value;
}

// The stream's rects as the picture gives them.
std::vector<stream_rect> drawn_stream_rects(std::string_view text) {
    std::vector<stream_rect> rects;
    constexpr std::string_view MARK = "<rect data-voice=\"stream\"";
    for (std::size_t at = text.find(MARK); at != std::string_view::npos;
         at = text.find(MARK, at + 1)) {
        const std::string_view tag = text.substr(at, text.find('>', at) - at);
        rects.push_back({.index = attribute(tag, " data-index=\""),
                         .start_cycles = attribute(tag, " data-start-cycles=\""),
                         .cycles = attribute(tag, " data-cycles=\""),
                         .start = attribute(tag, " data-start=\""),
                         .ticks = attribute(tag, " data-ticks=\""),
                         .note = static_cast<std::uint8_t>(attribute(tag, " data-note=\""))});
    }
    return rects;
}

// The tags nest, one root holds everything, no '<' stands in a tag; returns the count of
// data-voice attributes, each checked to be on a rect.
std::size_t check_tags(std::string_view text) {
    std::vector<std::string_view> open;
    std::size_t roots = 0;
    std::size_t voices = 0;
    for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at)) {
        const std::size_t end = text.find('>', at);
        check(end != std::string_view::npos);
        const std::string_view tag = text.substr(at + 1, end - at - 1);
        check(tag.find('<') == std::string_view::npos);
        at = end + 1;
        if (tag.starts_with('?')) {
            check(tag.ends_with('?') && open.empty() && roots == 0);
            continue;
        }
        if (tag.starts_with('/')) {
            check(!open.empty() && open.back() == tag.substr(1));
            open.pop_back();
            continue;
        }
        const std::string_view name = tag.substr(0, tag.find_first_of(" /"));
        check(!name.empty());
        roots += open.empty() ? 1 : 0;
        for (std::size_t v = tag.find(" data-voice=\""); v != std::string_view::npos;
             v = tag.find(" data-voice=\"", v + 1)) {
            check(name == "rect");
            ++voices;
        }
        if (!tag.ends_with('/')) {
            open.push_back(name);
        }
    }
    check(open.empty() && roots == 1);
    return voices;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const sound_model model = voxpak::sound::decode_sound(std::span(data, size));
    const std::array<stream_options, 3> cases = {
        stream_options{},
        stream_options{.interpreter = voxpak::interpreter::v2_023, .in_tune = true},
        stream_options{.interpreter = voxpak::interpreter::v2_072,
                       .in_tune = true,
                       .melody = true,
                       .noise = true},
    };
    for (const stream_options& options : cases) {
        std::string text;
        const bool written = voxpak::picture::write_svg(
            model, voxpak::sound::note_stream(model, options), options.interpreter,
            [&](std::string_view piece) {
                check(!piece.empty() &&
                      piece.size() <= voxpak::picture::PIECE_BYTES + voxpak::picture::NOTE_BYTES);
                text += piece;
                return true;
            });
        check(written);
        const std::vector<stream_rect> rects = stream_rects(model, options);
        const std::size_t notes = voice_notes(model) + rects.size();
        check(check_tags(text) == notes);
        check(drawn_stream_rects(text) == rects);
        check(text.size() <= voxpak::picture::FIXED_BYTES + voxpak::picture::NOTE_BYTES * notes);
        check(text.starts_with("<?xml") &&
              text.find("<svg xmlns=\"http://www.w3.org/2000/svg\"") != std::string::npos);
    }
    return 0;
}
