/*
 * Measures a sound in a first pass and then writes the SVG text that comes before its notes. The
 * extent that measure returns gives a layout its scales, and the write functions take every
 * position from that layout, so axes and notes agree. They append to a shared piece_writer, each
 * closing the groups it opens. write_head must come first, since it opens the svg element, which
 * stays open for what follows.
 */
#include "svg_parts.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace voxpak::picture::detail {

namespace {

using sound::record;
using sound::stream_note;

// The stream has an outline and no fill, so that a voice's note under it stays visible.
constexpr std::string_view STYLE =
    "text{fill:#333}.grid{stroke:#ddd;stroke-width:1}.axis{stroke:#666;stroke-width:1}"
    ".v1{fill:#1f77b4}.v2{fill:#2ca02c}.v3{fill:#ff7f0e}.v4{fill:#9467bd}"
    ".stream{fill:none;stroke:#d62728;stroke-width:1.5}";

} // namespace

// The noise voice adds no pitch, having a band of its own. If nothing sounds as a tone, low stays
// above high, and the layout then keeps its default octave.
extent measure(const sound::sound_model& model, sound::note_stream notes, coco::interpreter which) {
    extent e;
    e.ticks = sound::longest_ticks(model);
    for (std::size_t v = 0; v < sound::TONE_VOICES; ++v) {
        for (const record r : model.voices[v].records) {
            if (sound::sounds_as_tone(r)) {
                e.add_pitch(tone_hz(r.divisor));
            }
        }
    }
    // A read of 0 ends the loop. The last chunk may be partly filled, so only its first `got`
    // entries are this read's.
    std::array<stream_note, CHUNK_NOTES> chunk{};
    while (const std::size_t got = notes.read(chunk)) {
        for (const stream_note& n : std::span(chunk).first(got)) {
            // Every record adds its time, silent ones too, because rests lengthen the time axis;
            // only those at VOLUME_ON widen the pitch range.
            e.cycles += coco::record_cycles(n.note, which);
            if (n.note.volume == VOLUME_ON) {
                e.add_pitch(coco::frequency(n.note.index));
            }
        }
    }
    return e;
}

namespace {

std::string_view stream_label(sound::stream_source source) {
    switch (source) {
    case sound::stream_source::tone_voices:
        return "stream: melody of voices 1-3";
    case sound::stream_source::noise_voice:
        return "stream: voice 4 as tones";
    case sound::stream_source::first_voice:
        break;
    }
    return "stream: voice 1";
}

// Leaves the element open: the caller writes the label and the closing tag.
void write_text(piece_writer& w, double x, double y, std::string_view anchor) {
    w << "<text x=\"";
    w.px(x) << "\" y=\"";
    w.px(y) << "\" text-anchor=\"" << anchor << "\">";
}

void write_line(piece_writer& w, double x1, double y1, double x2, double y2, std::string_view cls) {
    w << "<line class=\"" << cls << "\" x1=\"";
    w.px(x1) << "\" y1=\"";
    w.px(y1) << "\" x2=\"";
    w.px(x2) << "\" y2=\"";
    w.px(y2) << "\"/>\n";
}

} // namespace

void write_head(piece_writer& w, const layout& l, sound::stream_source source) {
    w << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"";
    // The layout has rounded width and height up to whole pixels, so no decimals are lost. The
    // viewBox repeats them, which makes one unit one pixel.
    w.fixed(l.width, 0) << "\" height=\"";
    w.fixed(l.height, 0) << "\" viewBox=\"0 0 ";
    w.fixed(l.width, 0) << ' ';
    w.fixed(l.height, 0) << "\" font-family=\"sans-serif\" font-size=\"11\">\n"
                            "<style type=\"text/css\">"
                         << STYLE
                         << "</style>\n<defs><pattern id=\"periodic\" width=\"6\" height=\"6\" "
                            "patternUnits=\"userSpaceOnUse\" patternTransform=\"rotate(45)\">"
                            "<rect width=\"3\" height=\"6\" fill=\"#9467bd\"/></pattern></defs>\n"
                            "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n";

    // The legend: a swatch and a name for each voice, then the stream's outline.
    constexpr double SWATCH_PX = 12;
    constexpr double ENTRY_PX = 88;
    constexpr double LEGEND_TOP_PX = 8;
    // The periodic swatch has no class: a class's fill would hide its pattern.
    constexpr std::array<std::string_view, 5> FILLS = {
        "class=\"v1\"", "class=\"v2\"", "class=\"v3\"", "class=\"v4\"", "fill=\"url(#periodic)\""};
    constexpr std::array<std::string_view, 5> NAMES = {"voice 1", "voice 2", "voice 3",
                                                       "noise white", "noise periodic"};
    w << "<g>\n";
    double x = LEFT_PX;
    // x outlives the loop: the five entries start at 140, 228, 316, 404 and 492, and the stream's
    // outline follows at 580.
    for (std::size_t i = 0; i < FILLS.size(); ++i, x += ENTRY_PX) {
        w << "<rect " << FILLS.at(i) << " x=\"";
        w.px(x) << "\" y=\"";
        w.px(LEGEND_TOP_PX) << "\" width=\"" << static_cast<std::uint64_t>(SWATCH_PX)
                            << "\" height=\"" << static_cast<std::uint64_t>(SWATCH_PX) << '"';
        w << "/>";
        write_text(w, x + SWATCH_PX + TEXT_DROP_PX, LEGEND_TOP_PX + SWATCH_PX - TEXT_LIFT_PX,
                   "start");
        w << NAMES.at(i) << "</text>\n";
    }
    w << "<rect class=\"stream\" x=\"";
    w.px(x) << "\" y=\"";
    w.px(LEGEND_TOP_PX) << "\" width=\"" << static_cast<std::uint64_t>(SWATCH_PX) << "\" height=\""
                        << static_cast<std::uint64_t>(SWATCH_PX) << "\"/>";
    write_text(w, x + SWATCH_PX + TEXT_DROP_PX, LEGEND_TOP_PX + SWATCH_PX - TEXT_LIFT_PX, "start");
    w << stream_label(source) << "</text>\n</g>\n";
}

// The pitch axis: a line and a label at each C.
void write_pitch_axis(piece_writer& w, const layout& l) {
    w << "<g>\n";
    const double right = LEFT_PX + l.plot_px;
    // low and high are both Cs, whole octaves apart, so the steps of 12 end exactly on high.
    for (int c = l.low; c <= l.high; c += SEMITONES_PER_OCTAVE) {
        const double y = l.c_y(c);
        write_line(w, LEFT_PX, y, right, y, "grid");
        write_text(w, LEFT_PX - LABEL_GAP_PX, y + TEXT_DROP_PX, "end");
        // The difference is a multiple of 12, so the division is exact below C4 too: c = -21 gives
        // 4 - 12 / 12 = 3. For c = -9 the label reads C4 (262 Hz).
        const int octave = A4_OCTAVE + (c - C4_FROM_A4) / SEMITONES_PER_OCTAVE;
        const double hz = A4_HZ * std::exp2(static_cast<double>(c) / SEMITONES_PER_OCTAVE);
        // The writer's integer overload is unsigned, so the minus sign is written apart.
        w << "C" << (octave < 0 ? "-" : "") << static_cast<std::uint64_t>(std::abs(octave)) << " (";
        w.fixed(hz, 0) << " Hz)</text>\n";
    }
    // The noise band's rows, each named with its shift rate.
    for (std::uint8_t rate = 0; rate < sound::NOISE_RATES; ++rate) {
        const double y = l.noise_y(rate);
        write_line(w, LEFT_PX, y, right, y, "grid");
        write_text(w, LEFT_PX - LABEL_GAP_PX, y + NOISE_ROW_PX - TEXT_LIFT_PX, "end");
        w << "noise rate " << std::uint64_t{rate} << ": ";
        // This rate has no fixed frequency to print, as it follows voice 3.
        if (rate == sound::SHIFT_RATE_OF_VOICE_3) {
            w << "voice 3";
        } else {
            w.fixed(sound::noise_shift_hz(rate), 0) << " Hz";
        }
        w << "</text>\n";
    }
    w << "</g>\n";
}

// The time axis: a label every 1, 2 or 5 times a power of ten seconds, far enough apart.
void write_time_axis(piece_writer& w, const layout& l) {
    constexpr std::array<double, 3> STEPS = {1, 2, 5};
    constexpr double FIRST_STEP = 0.01;
    constexpr double DECADE = 10;
    const double px_per_second = l.px_per_second;
    double decade = FIRST_STEP;
    double step = decade;
    // The plot is never narrower than MIN_PLOT_PX, so px_per_second is above 0 and the steps
    // reach the gap.
    for (std::size_t i = 0; step * px_per_second < MIN_LABEL_GAP_PX; ++i) {
        // After 5 the next decade starts again at 1. At 120 pixels a second the step passes 0.5
        // (60 pixels, under the gap of 70) and stops at 1 (120 pixels).
        if (i == STEPS.size()) {
            i = 0;
            decade *= DECADE;
        }
        step = STEPS.at(i) * decade;
    }
    // Just enough digits to tell neighbouring labels apart: two for steps of 0.01 to 0.05, one for
    // 0.1 to 0.5, none from 1 up.
    const int decimals = step < 0.1 ? 2 : step < 1 ? 1 : 0;
    const double seconds = l.seconds;
    const double bottom = l.axis_top;
    w << "<g>\n";
    write_line(w, LEFT_PX, bottom, LEFT_PX + l.plot_px, bottom, "axis");
    // Counted in steps, so that rounding never adds or drops a label.
    const auto labels = static_cast<std::uint64_t>(std::floor(seconds / step + 1e-9));
    // Both ends count, as the first label is 0. A sound of 0.3 seconds gets a step of 0.05; the
    // quotient falls just short of 6 in floating point, and the 1e-9 added before the floor keeps
    // the label at 0.30.
    for (std::uint64_t i = 0; i <= labels; ++i) {
        const double x = LEFT_PX + static_cast<double>(i) * step * px_per_second;
        write_line(w, x, l.pitch_top, x, bottom, "grid");
        write_line(w, x, bottom, x, bottom + TICK_MARK_PX, "axis");
        write_text(w, x, bottom + TICK_MARK_PX + LABEL_GAP_PX + TEXT_DROP_PX, "middle");
        w.fixed(static_cast<double>(i) * step, decimals) << "</text>\n";
        // The other functions here only append, so text they left in the writer may go out at this
        // point too. Once the sink has refused a piece, the writer drops further text, so the loop
        // can run on.
        w.flush_if_full();
    }
    write_text(w, LEFT_PX + l.plot_px / 2, l.height - TEXT_DROP_PX, "middle");
    w << "time (seconds)</text>\n</g>\n";
}

} // namespace voxpak::picture::detail
