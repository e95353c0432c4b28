// The parts of the SVG writer that its files share: the pitch and layout constants, the
// writer of the text in pieces, and where everything goes. Only picture/ includes it.
#pragma once

#include "../coco/player.hpp"
#include "svg.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace voxpak::picture::detail {

// Pitches are counted in semitones from A4 = 440 Hz; C4 is 9 below it.
inline constexpr double A4_HZ = 440.0;
inline constexpr int SEMITONES_PER_OCTAVE = 12;
inline constexpr int C4_FROM_A4 = -9;
inline constexpr int A4_OCTAVE = 4;
inline constexpr double CENTS_PER_SEMITONE = 100.0;
inline constexpr double HALF_SEMITONE = 0.5;
inline constexpr std::array<std::string_view, SEMITONES_PER_OCTAVE> NOTE_NAMES = {
    "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// The layout, in pixels. Time runs left to right over a plot between MIN_PLOT_PX and
// MAX_PLOT_PX wide, PREFERRED_PX_PER_SECOND when that fits: a blip of a few ticks is drawn
// as wide as the bound allows, a long tune is squeezed into it.
inline constexpr double LEFT_PX = 140;
inline constexpr double RIGHT_PX = 30;
inline constexpr double LEGEND_PX = 34;
inline constexpr double PREFERRED_PX_PER_SECOND = 120;
inline constexpr double MIN_PLOT_PX = 720;
inline constexpr double MAX_PLOT_PX = 2400;
// The pitch area: at most MAX_SEMITONE_PX a semitone, and no taller than MAX_PITCH_PX.
inline constexpr double MAX_SEMITONE_PX = 10;
inline constexpr double MAX_PITCH_PX = 640;
// The noise band below it: a row per shift rate.
inline constexpr double BAND_GAP_PX = 16;
inline constexpr double NOISE_ROW_PX = 14;
// The time axis under everything.
inline constexpr double AXIS_PX = 40;
inline constexpr double MIN_LABEL_GAP_PX = 70;
inline constexpr double TICK_MARK_PX = 4;
inline constexpr double TEXT_DROP_PX = 4; // from a line to the baseline of its label
inline constexpr double TEXT_LIFT_PX = 2; // from the bottom of a box to the baseline of its label
inline constexpr double LABEL_GAP_PX = 6; // from a label to what it names
// A note lasting less than a pixel is still drawn this wide.
inline constexpr double MIN_NOTE_PX = 1;
// Fainter for more attenuation, yet never invisible.
inline constexpr double MIN_OPACITY = 0.25;
// A picture that holds no pitch spans at least the octave above C4.
inline constexpr int DEFAULT_LOW = C4_FROM_A4;

// The stream's note records are read this many at a time.
inline constexpr std::size_t CHUNK_NOTES = 256;

inline double semitones_of(double hz) {
    return SEMITONES_PER_OCTAVE * std::log2(hz / A4_HZ);
}

inline double tone_hz(std::uint16_t divisor) {
    return static_cast<double>(TONE_CLOCK) / divisor;
}

inline double seconds_of_ticks(std::uint64_t ticks) {
    return static_cast<double>(ticks) / sound::TICKS_PER_SECOND;
}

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

// The C at or below a pitch, and the one at or above it, in semitones from A4.
inline int c_at_or_below(double semitones) {
    return C4_FROM_A4 +
           SEMITONES_PER_OCTAVE *
               static_cast<int>(std::floor((semitones - C4_FROM_A4) / SEMITONES_PER_OCTAVE));
}
inline int c_at_or_above(double semitones) {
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
        axis_top = noise_top + NOISE_ROW_PX * sound::NOISE_RATES;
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

// The first pass, and the parts of the picture drawn before its notes (svg_layout.cpp).
extent measure(const sound::sound_model& model, sound::note_stream notes, coco::interpreter which);
void write_head(piece_writer& w, const layout& l, sound::stream_source source);
void write_pitch_axis(piece_writer& w, const layout& l);
void write_time_axis(piece_writer& w, const layout& l);

} // namespace voxpak::picture::detail
