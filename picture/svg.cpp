#include "svg.hpp"

#include "../coco/player.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>

namespace voxpak::picture {

namespace {

using sound::record;
using sound::stream_note;

// Pitches are counted in semitones from A4 = 440 Hz; C4 is 9 below it.
constexpr double A4_HZ = 440.0;
constexpr int SEMITONES_PER_OCTAVE = 12;
constexpr int C4_FROM_A4 = -9;
constexpr int A4_OCTAVE = 4;
constexpr double CENTS_PER_SEMITONE = 100.0;
constexpr double HALF_SEMITONE = 0.5;
constexpr std::array<std::string_view, SEMITONES_PER_OCTAVE> NOTE_NAMES = {
    "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// The layout, in pixels. Time runs left to right over a plot between MIN_PLOT_PX and
// MAX_PLOT_PX wide, PREFERRED_PX_PER_SECOND when that fits: a blip of a few ticks is drawn
// as wide as the bound allows, a long tune is squeezed into it.
constexpr double LEFT_PX = 140;
constexpr double RIGHT_PX = 30;
constexpr double LEGEND_PX = 34;
constexpr double PREFERRED_PX_PER_SECOND = 120;
constexpr double MIN_PLOT_PX = 720;
constexpr double MAX_PLOT_PX = 2400;
// The pitch area: at most MAX_SEMITONE_PX a semitone, and no taller than MAX_PITCH_PX.
constexpr double MAX_SEMITONE_PX = 10;
constexpr double MAX_PITCH_PX = 640;
// The noise band below it: a row per shift rate.
constexpr double BAND_GAP_PX = 16;
constexpr double NOISE_ROW_PX = 14;
constexpr std::size_t NOISE_RATES = 4;
// The time axis under everything.
constexpr double AXIS_PX = 40;
constexpr double MIN_LABEL_GAP_PX = 70;
constexpr double TICK_MARK_PX = 4;
constexpr double TEXT_DROP_PX = 4; // from a line to the baseline of its label
constexpr double TEXT_LIFT_PX = 2; // from the bottom of a box to the baseline of its label
constexpr double LABEL_GAP_PX = 6; // from a label to what it names
// A note lasting less than a pixel is still drawn this wide.
constexpr double MIN_NOTE_PX = 1;
// Fainter for more attenuation, yet never invisible.
constexpr double MIN_OPACITY = 0.25;
// A picture that holds no pitch spans at least the octave above C4.
constexpr int DEFAULT_LOW = C4_FROM_A4;

// The stream's note records are read this many at a time.
constexpr std::size_t CHUNK_NOTES = 256;

constexpr std::string_view STYLE =
    "text{fill:#333}.grid{stroke:#ddd;stroke-width:1}.axis{stroke:#666;stroke-width:1}"
    ".v1{fill:#1f77b4}.v2{fill:#2ca02c}.v3{fill:#ff7f0e}.v4{fill:#9467bd}"
    ".stream{fill:none;stroke:#d62728;stroke-width:1.5}";

double semitones_of(double hz) {
    return SEMITONES_PER_OCTAVE * std::log2(hz / A4_HZ);
}

double tone_hz(std::uint16_t divisor) {
    return static_cast<double>(TONE_CLOCK) / divisor;
}

double seconds_of_ticks(std::uint64_t ticks) {
    return static_cast<double>(ticks) / sound::TICKS_PER_SECOND;
}

// The tick of 1/60 s nearest to a time on the Coco, in the player's cycles: cycles * 60 /
// CPU_HZ + 1/2, two seconds (CPU_HZ_TIMES_2 cycles) at a time so that no product passes 64
// bits. It is never a tie: the clock's doubled rate is odd.
std::uint64_t nearest_tick(std::uint64_t cycles) {
    constexpr std::uint64_t TICKS_TIMES_2 = std::uint64_t{2} * sound::TICKS_PER_SECOND;
    const std::uint64_t whole = cycles / coco::CPU_HZ_TIMES_2;
    const std::uint64_t part = cycles % coco::CPU_HZ_TIMES_2;
    return whole * TICKS_TIMES_2 +
           (2 * TICKS_TIMES_2 * part + coco::CPU_HZ_TIMES_2) / (2 * coco::CPU_HZ_TIMES_2);
}

// Rates 0-2 shift at a fixed clock, rate 3 at TONE_CLOCK / the divisor of voice 3. Periodic
// noise sounds at the shift rate over the register's period, and -n plays white noise at that
// pitch too.
double noise_hz(std::uint8_t rate) {
    return sound::NOISE_SHIFT_HZ.at(rate) / sound::NOISE_PERIOD_SHIFTS;
}
double noise_hz_of_voice_3(std::uint16_t divisor) {
    return tone_hz(divisor) / sound::NOISE_PERIOD_SHIFTS;
}

// The divisor of voice 3 at a tick, as the noise voice's rate 3 follows it: that of the last
// record that started by then, a record of no ticks never playing. Asked for ticks that never
// go back, it walks voice 3 once.
class voice_3_divisor {
  public:
    explicit voice_3_divisor(const sound::record_list& records) : records_(records) {}
    std::uint16_t at(std::uint64_t tick) {
        while (next_ < records_.size() && start_ <= tick) {
            const record r = records_[next_++];
            if (r.ticks > 0) {
                divisor_ = r.divisor;
                start_ += r.ticks;
            }
        }
        return divisor_;
    }

  private:
    const sound::record_list& records_;
    std::size_t next_ = 0;
    std::uint64_t start_ = 0; // of records_[next_]
    std::uint16_t divisor_ = 0;
};

// The text a piece at a time, handed to the sink whenever a piece is full.
class piece_writer {
  public:
    piece_writer(std::string& text, const text_sink& out) : text_(text), out_(out) {
        text_.clear();
    }

    piece_writer& operator<<(std::string_view s) {
        text_ += s;
        return *this;
    }
    piece_writer& operator<<(char c) {
        text_ += c;
        return *this;
    }
    piece_writer& operator<<(std::uint64_t n) {
        std::array<char, std::numeric_limits<std::uint64_t>::digits10 + 2> digits{};
        const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), n);
        text_.append(digits.data(), result.ptr);
        return *this;
    }
    // A number with `decimals` digits after the point, whatever the locale.
    piece_writer& fixed(double value, int decimals) {
        constexpr std::size_t ROOM = 48;
        std::array<char, ROOM> digits{};
        const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value,
                                          std::chars_format::fixed, decimals);
        if (result.ec == std::errc{}) {
            text_.append(digits.data(), result.ptr);
        } else {
            text_ += '0';
        }
        return *this;
    }
    piece_writer& px(double value) {
        constexpr int PX_DECIMALS = 2;
        return fixed(value, PX_DECIMALS);
    }
    // Hands over what is held once it is a piece long.
    void flush_if_full() {
        if (text_.size() >= PIECE_BYTES) {
            flush();
        }
    }
    // Hands over the rest; false when the sink stopped, now or before.
    bool finish() {
        flush();
        return ok_;
    }
    [[nodiscard]] bool ok() const { return ok_; }

  private:
    void flush() {
        if (ok_ && !text_.empty()) {
            ok_ = out_(text_);
        }
        text_.clear();
    }
    std::string& text_;
    const text_sink& out_;
    bool ok_ = true;
};

// What the picture must make room for, found in a first pass.
struct extent {
    std::uint64_t ticks = 0;                              // of the longest voice
    std::uint64_t cycles = 0;                             // of the stream on the Coco
    double low = std::numeric_limits<double>::infinity(); // semitones from A4
    double high = -std::numeric_limits<double>::infinity();

    // The longer of the original and the stream.
    [[nodiscard]] double seconds() const {
        return std::max(seconds_of_ticks(ticks), coco::seconds_of(cycles));
    }
    void add_pitch(double hz) {
        const double s = semitones_of(hz);
        low = std::min(low, s);
        high = std::max(high, s);
    }
};

extent measure(const sound::sound_model& model, sound::note_stream notes, coco::interpreter which) {
    extent e;
    for (const auto& v : model.voices) {
        e.ticks = std::max(e.ticks, sound::voice_ticks(v));
    }
    for (std::size_t v = 0; v < sound::TONE_VOICES; ++v) {
        for (const record r : model.voices[v].records) {
            if (sound::sounds_as_tone(r)) {
                e.add_pitch(tone_hz(r.divisor));
            }
        }
    }
    std::array<stream_note, CHUNK_NOTES> chunk{};
    while (const std::size_t got = notes.read(chunk)) {
        for (const stream_note& n : std::span(chunk).first(got)) {
            e.cycles += coco::record_cycles(n.note, which);
            if (n.note.volume == VOLUME_ON) {
                e.add_pitch(coco::frequency(n.note.index));
            }
        }
    }
    return e;
}

// The C at or below a pitch, and the one at or above it, in semitones from A4.
int c_at_or_below(double semitones) {
    return C4_FROM_A4 +
           SEMITONES_PER_OCTAVE *
               static_cast<int>(std::floor((semitones - C4_FROM_A4) / SEMITONES_PER_OCTAVE));
}
int c_at_or_above(double semitones) {
    return C4_FROM_A4 + SEMITONES_PER_OCTAVE * static_cast<int>(std::ceil((semitones - C4_FROM_A4) /
                                                                          SEMITONES_PER_OCTAVE));
}

// Where everything goes.
struct layout {
    double seconds = 0; // the length of the time axis
    double px_per_second = 0;
    double plot_px = 0;
    int low = DEFAULT_LOW; // the C at the bottom of the pitch area, semitones from A4
    int high = DEFAULT_LOW + SEMITONES_PER_OCTAVE; // the C at its top
    double semitone_px = MAX_SEMITONE_PX;
    double pitch_top = LEGEND_PX;
    double pitch_px = 0;
    double noise_top = 0;
    double axis_top = 0;
    double width = 0;
    double height = 0;

    explicit layout(const extent& e) : seconds(std::max(e.seconds(), seconds_of_ticks(1))) {
        plot_px = std::clamp(seconds * PREFERRED_PX_PER_SECOND, MIN_PLOT_PX, MAX_PLOT_PX);
        px_per_second = plot_px / seconds;
        if (e.low <= e.high) {
            // A note up to half a semitone past a C keeps its middle in the area's margin,
            // instead of adding an octave.
            low = c_at_or_below(e.low + HALF_SEMITONE);
            high = std::max(c_at_or_above(e.high - HALF_SEMITONE), low + SEMITONES_PER_OCTAVE);
        }
        // Half a semitone more at either end, so that a note on the lowest or the highest C
        // is drawn whole.
        const double rows = high - low + 1;
        semitone_px = std::min(MAX_SEMITONE_PX, MAX_PITCH_PX / rows);
        pitch_px = semitone_px * rows;
        noise_top = pitch_top + pitch_px + BAND_GAP_PX;
        axis_top = noise_top + NOISE_ROW_PX * NOISE_RATES;
        width = std::ceil(LEFT_PX + plot_px + RIGHT_PX);
        height = std::ceil(axis_top + AXIS_PX);
    }

    [[nodiscard]] double x(double at_seconds) const { return LEFT_PX + at_seconds * px_per_second; }
    [[nodiscard]] double length(double for_seconds) const {
        return std::max(MIN_NOTE_PX, for_seconds * px_per_second);
    }
    // The top of a note of `hz` in the pitch area.
    [[nodiscard]] double pitch_y(double hz) const {
        // Its middle is on its pitch; the area's top is half a semitone above the top C.
        return pitch_top + (high - semitones_of(hz)) * semitone_px;
    }
    // The line of the C `c` semitones from A4.
    [[nodiscard]] double c_y(int c) const {
        return pitch_top + (high - c + HALF_SEMITONE) * semitone_px;
    }
    [[nodiscard]] double noise_y(std::uint8_t rate) const {
        return noise_top + NOISE_ROW_PX * rate;
    }
};

void write_seconds(piece_writer& w, double seconds) {
    constexpr int SECOND_DECIMALS = 2;
    w.fixed(seconds, SECOND_DECIMALS) << " s";
}

// "440.0 Hz, A4 +0 cents": the nearest equal-tempered note and how far the pitch is from it.
void write_pitch(piece_writer& w, double hz) {
    const double s = semitones_of(hz);
    const auto nearest = static_cast<int>(std::lround(s));
    const int from_c = nearest - C4_FROM_A4;
    const int octave =
        A4_OCTAVE +
        static_cast<int>(std::floor(static_cast<double>(from_c) / SEMITONES_PER_OCTAVE));
    const int name = from_c - SEMITONES_PER_OCTAVE * (octave - A4_OCTAVE);
    const auto cents = static_cast<int>(std::lround((s - nearest) * CENTS_PER_SEMITONE));
    constexpr int HZ_DECIMALS = 1;
    w.fixed(hz, HZ_DECIMALS) << " Hz, " << NOTE_NAMES.at(static_cast<std::size_t>(name));
    w << (octave < 0 ? "-" : "") << static_cast<std::uint64_t>(std::abs(octave));
    w << (cents < 0 ? " -" : " +") << static_cast<std::uint64_t>(std::abs(cents)) << " cents";
}

void write_when(piece_writer& w, double start, double length) {
    w << "; from ";
    write_seconds(w, start);
    w << " for ";
    write_seconds(w, length);
}
void write_when_ticks(piece_writer& w, std::uint64_t start, std::uint64_t ticks) {
    write_when(w, seconds_of_ticks(start), seconds_of_ticks(ticks));
}

void write_box(piece_writer& w, double x, double y, double width, double height) {
    w << "\" x=\"";
    w.px(x) << "\" y=\"";
    w.px(y) << "\" width=\"";
    w.px(width) << "\" height=\"";
    w.px(height) << '"';
}

void write_opacity(piece_writer& w, std::uint8_t attenuation) {
    if (attenuation == 0) {
        return;
    }
    constexpr int OPACITY_DECIMALS = 2;
    const double opacity = 1.0 - (1.0 - MIN_OPACITY) * attenuation / (SILENT_ATTENUATION - 1);
    w << " fill-opacity=\"";
    w.fixed(opacity, OPACITY_DECIMALS) << '"';
}

void write_tone(piece_writer& w, const layout& l, std::size_t v, std::uint64_t start,
                const record& r) {
    const double hz = tone_hz(r.divisor);
    const auto voice = static_cast<std::uint64_t>(v + 1);
    w << "<rect data-voice=\"" << voice << "\" data-start=\"" << start << "\" data-ticks=\""
      << std::uint64_t{r.ticks} << "\" data-divisor=\"" << std::uint64_t{r.divisor};
    write_box(w, l.x(seconds_of_ticks(start)), l.pitch_y(hz), l.length(seconds_of_ticks(r.ticks)),
              l.semitone_px);
    write_opacity(w, r.attenuation);
    w << "><title>voice " << voice << ": ";
    write_pitch(w, hz);
    write_when_ticks(w, start, r.ticks);
    w << "; attenuation " << std::uint64_t{r.attenuation} << "</title></rect>\n";
}

// `divisor_3` is that of voice 3 at the record's start, for rate 3.
void write_noise(piece_writer& w, const layout& l, std::uint64_t start, const record& r,
                 std::uint16_t divisor_3) {
    w << "<rect data-voice=\"4\" data-start=\"" << start << "\" data-ticks=\""
      << std::uint64_t{r.ticks} << "\" data-rate=\"" << std::uint64_t{r.shift_rate}
      << "\" data-white=\"" << (r.white ? "1" : "0");
    write_box(w, l.x(seconds_of_ticks(start)), l.noise_y(r.shift_rate),
              l.length(seconds_of_ticks(r.ticks)), NOISE_ROW_PX);
    if (!r.white) {
        w << " fill=\"url(#periodic)\"";
    }
    write_opacity(w, r.attenuation);
    w << "><title>voice 4: " << (r.white ? "white" : "periodic") << " noise, rate "
      << std::uint64_t{r.shift_rate};
    if (r.shift_rate == sound::SHIFT_RATE_OF_VOICE_3) {
        w << " (voice 3's divisor " << std::uint64_t{divisor_3} << ")";
        if (divisor_3 > 0) {
            w << ": ";
            write_pitch(w, noise_hz_of_voice_3(divisor_3));
        }
    } else {
        w << ": ";
        write_pitch(w, noise_hz(r.shift_rate));
    }
    write_when_ticks(w, start, r.ticks);
    w << "; attenuation " << std::uint64_t{r.attenuation} << "</title></rect>\n";
}

// Stream records drawn as one note: those that the stream wrote for one note of its source,
// which it splits into records of MAX_UNITS and then the rest. A record continues the run
// before it when that run's last record is MAX_UNITS long and the record has the same index,
// volume and source divisor. Two notes of one divisor back to back, the first a whole number
// of MAX_UNITS long, thus also make one run: the player plays them as one pitch without a gap.
// A run is timed as the Coco plays it, in the player's cycles, its records' fetches included.
struct stream_run {
    std::uint64_t first = 0;  // the place of its first record in the stream
    std::uint64_t last = 0;   // and of its last
    std::uint64_t start = 0;  // cycles from the stream's start
    std::uint64_t cycles = 0; // of all its records
    stream_note note{};       // its last record
    bool held = false;        // it holds a record

    [[nodiscard]] bool continued_by(const stream_note& n) const {
        return held && note.note.duration == sound::MAX_UNITS && n.note.index == note.note.index &&
               n.note.volume == note.note.volume && n.divisor == note.divisor;
    }
};

// The player's frequency and time. data-start and data-ticks are the nearest ticks to the
// run's start and end, so that rects back to back add up without drift; data-start-cycles
// and data-cycles are exact.
void write_stream_note(piece_writer& w, const layout& l, const stream_run& run) {
    const std::uint8_t index = run.note.note.index;
    const double hz = coco::frequency(index);
    const std::uint64_t start_tick = nearest_tick(run.start);
    const std::uint64_t end_tick = nearest_tick(run.start + run.cycles);
    w << "<rect data-voice=\"stream\" data-start=\"" << start_tick << "\" data-ticks=\""
      << end_tick - start_tick << "\" data-start-cycles=\"" << run.start << "\" data-cycles=\""
      << run.cycles << "\" data-index=\"" << run.first << "\" data-note=\"" << std::uint64_t{index};
    const double start = coco::seconds_of(run.start);
    const double length = coco::seconds_of(run.cycles);
    write_box(w, l.x(start), l.pitch_y(hz), l.length(length), l.semitone_px);
    w << "><title>stream note";
    if (run.last > run.first) {
        w << "s " << run.first << '-' << run.last;
    } else {
        w << ' ' << run.first;
    }
    w << ": index " << std::uint64_t{index} << " at ";
    write_pitch(w, hz);
    write_when(w, start, length);
    // The Coco's volume is on or off: on is the chip's loudest, attenuation 0.
    w << " on the Coco; volume " << std::uint64_t{run.note.note.volume}
      << ", attenuation 0</title></rect>\n";
}

void write_run_if_heard(piece_writer& w, const layout& l, const stream_run& run) {
    if (run.held && run.note.note.volume == VOLUME_ON) {
        write_stream_note(w, l, run);
        w.flush_if_full();
    }
}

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

void write_head(piece_writer& w, const layout& l, sound::stream_source source) {
    w << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"";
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
    for (int c = l.low; c <= l.high; c += SEMITONES_PER_OCTAVE) {
        const double y = l.c_y(c);
        write_line(w, LEFT_PX, y, right, y, "grid");
        write_text(w, LEFT_PX - LABEL_GAP_PX, y + TEXT_DROP_PX, "end");
        const int octave = A4_OCTAVE + (c - C4_FROM_A4) / SEMITONES_PER_OCTAVE;
        const double hz = A4_HZ * std::exp2(static_cast<double>(c) / SEMITONES_PER_OCTAVE);
        w << "C" << (octave < 0 ? "-" : "") << static_cast<std::uint64_t>(std::abs(octave)) << " (";
        w.fixed(hz, 0) << " Hz)</text>\n";
    }
    // The noise band's rows, each named with its shift rate.
    for (std::uint8_t rate = 0; rate < NOISE_RATES; ++rate) {
        const double y = l.noise_y(rate);
        write_line(w, LEFT_PX, y, right, y, "grid");
        write_text(w, LEFT_PX - LABEL_GAP_PX, y + NOISE_ROW_PX - TEXT_LIFT_PX, "end");
        w << "noise rate " << std::uint64_t{rate} << ": ";
        if (rate == sound::SHIFT_RATE_OF_VOICE_3) {
            w << "voice 3";
        } else {
            w.fixed(sound::NOISE_SHIFT_HZ.at(rate), 0) << " Hz";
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
        if (i == STEPS.size()) {
            i = 0;
            decade *= DECADE;
        }
        step = STEPS.at(i) * decade;
    }
    const int decimals = step < 0.1 ? 2 : step < 1 ? 1 : 0;
    const double seconds = l.seconds;
    const double bottom = l.axis_top;
    w << "<g>\n";
    write_line(w, LEFT_PX, bottom, LEFT_PX + l.plot_px, bottom, "axis");
    // Counted in steps, so that rounding never adds or drops a label.
    const auto labels = static_cast<std::uint64_t>(std::floor(seconds / step + 1e-9));
    for (std::uint64_t i = 0; i <= labels; ++i) {
        const double x = LEFT_PX + static_cast<double>(i) * step * px_per_second;
        write_line(w, x, l.pitch_top, x, bottom, "grid");
        write_line(w, x, bottom, x, bottom + TICK_MARK_PX, "axis");
        write_text(w, x, bottom + TICK_MARK_PX + LABEL_GAP_PX + TEXT_DROP_PX, "middle");
        w.fixed(static_cast<double>(i) * step, decimals) << "</text>\n";
        w.flush_if_full();
    }
    write_text(w, LEFT_PX + l.plot_px / 2, l.height - TEXT_DROP_PX, "middle");
    w << "time (seconds)</text>\n</g>\n";
}

} // namespace

bool write_svg(const sound::sound_model& model, const sound::note_stream& notes, bool v3_mode,
               svg_buffer& buffer, const text_sink& out) {
    const coco::interpreter which = coco::interpreter_for(v3_mode);
    const extent e = measure(model, notes, which);
    const layout l(e);
    piece_writer w(buffer.text, out);
    write_head(w, l, notes.source());
    write_pitch_axis(w, l);
    write_time_axis(w, l);

    // The voices, then the stream over them.
    constexpr std::array<std::string_view, sound::VOICE_COUNT> GROUPS = {
        "<g class=\"v1\">\n", "<g class=\"v2\">\n", "<g class=\"v3\">\n", "<g class=\"v4\">\n"};
    for (std::size_t v = 0; v < sound::VOICE_COUNT && w.ok(); ++v) {
        w << GROUPS.at(v);
        std::uint64_t start = 0;
        voice_3_divisor divisor_3(model.voices[sound::TONE_VOICES - 1].records);
        for (const record r : model.voices[v].records) {
            if (v == sound::NOISE_VOICE) {
                if (r.ticks > 0 && r.attenuation < SILENT_ATTENUATION) {
                    write_noise(w, l, start, r, divisor_3.at(start));
                }
            } else if (sound::sounds_as_tone(r)) {
                write_tone(w, l, v, start, r);
            }
            start += r.ticks;
            w.flush_if_full();
            if (!w.ok()) {
                break;
            }
        }
        w << "</g>\n";
    }

    w << "<g class=\"stream\">\n";
    sound::note_stream stream = notes;
    std::array<stream_note, CHUNK_NOTES> chunk{};
    std::uint64_t index = 0;
    stream_run run;
    while (w.ok()) {
        const std::size_t got = stream.read(chunk);
        if (got == 0) {
            break;
        }
        for (const stream_note& n : std::span(chunk).first(got)) {
            if (!run.continued_by(n)) {
                write_run_if_heard(w, l, run);
                run.first = index;
                run.start += run.cycles;
                run.cycles = 0;
            }
            run.last = index;
            run.cycles += coco::record_cycles(n.note, which);
            run.note = n;
            run.held = true;
            ++index;
        }
    }
    write_run_if_heard(w, l, run);
    w << "</g>\n</svg>\n";
    return w.finish();
}

bool write_svg(const sound::sound_model& model, const sound::note_stream& notes, bool v3_mode,
               const text_sink& out) {
    svg_buffer buffer;
    return write_svg(model, notes, v3_mode, buffer, out);
}

} // namespace voxpak::picture
