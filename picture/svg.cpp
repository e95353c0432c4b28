#include "svg.hpp"

#include "../coco/player.hpp"
#include "svg_parts.hpp"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace voxpak::picture {

namespace {

// The layout, the piece writer and the parts drawn before the notes, shared with
// svg_layout.cpp.
using namespace detail;

using sound::record;
using sound::stream_note;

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
    return sound::noise_shift_hz(rate) / sound::NOISE_PERIOD_SHIFTS;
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
// which it splits into records of MAX_RECORD_COUNT and then the rest. A record continues the run
// before it when that run's last record is MAX_RECORD_COUNT long and the record has the same index,
// volume and source divisor. Two notes of one divisor back to back, the first a whole number
// of MAX_RECORD_COUNT long, thus also make one run: the player plays them as one pitch without a
// gap. A run is timed as the Coco plays it, in the player's cycles, its records' fetches included.
struct stream_run {
    std::uint64_t first = 0;  // the place of its first record in the stream
    std::uint64_t last = 0;   // and of its last
    std::uint64_t start = 0;  // cycles from the stream's start
    std::uint64_t cycles = 0; // of all its records
    stream_note note{};       // its last record
    bool held = false;        // it holds a record

    [[nodiscard]] bool continued_by(const stream_note& n) const {
        return held && note.note.duration == coco::MAX_RECORD_COUNT &&
               n.note.index == note.note.index && n.note.volume == note.note.volume &&
               n.divisor == note.divisor;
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

} // namespace

bool write_svg(const sound::sound_model& model, const sound::note_stream& notes,
               coco::interpreter which, svg_buffer& buffer, const text_sink& out) {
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
        voice_3_divisor divisor_3(model.voices[sound::VOICE_3].records);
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

time_axis time_axis_of(std::uint64_t ticks, std::uint64_t cycles) {
    const layout l(extent{.ticks = ticks, .cycles = cycles});
    return {.left_px = l.x(0), .px_per_second = l.px_per_second};
}

bool write_svg(const sound::sound_model& model, const sound::note_stream& notes,
               coco::interpreter which, const text_sink& out) {
    svg_buffer buffer;
    return write_svg(model, notes, which, buffer, out);
}

} // namespace voxpak::picture
