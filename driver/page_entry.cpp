#include "page_entry.hpp"

#include "../coco/clock.hpp"
#include "../coco/player.hpp"
#include "../convert/voice.hpp"
#include "../picture/svg.hpp"
#include "../preview/agi.hpp"
#include "../preview/compact.hpp"
#include "../sound/clocked_stream.hpp"
#include "../sound/model.hpp"
#include "page_desk.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace voxpak {

run_heading heading_of_run(const options& opts) {
    std::string given;
    const auto add = [&given](bool on, const char* option) {
        if (on) {
            given += given.empty() ? "" : " ";
            given += option;
        }
    };
    add(opts.batch_mode, "-b");
    add(opts.game_mode, "-g");
    add(opts.coco_game, "-c");
    add(opts.disk_images, "-d");
    if (opts.floppy) {
        add(true, floppy_option_name(*opts.floppy).c_str());
    }
    add(opts.interpreter == interpreter::v2_072, "-v3");
    add(opts.plan, "-a");
    add(opts.in_tune, "-t");
    add(opts.melody, "-m");
    add(opts.noise, "-n");
    add(opts.keep_clock, "-k");
    add(opts.previews, "-w");
    add(opts.report, "-i");
    add(opts.pictures, "-p");
    return {.options = given,
            .interpreter = opts.interpreter == interpreter::v2_072 ? "v2.072" : "v2.023",
            .command_line = opts.command_line};
}

namespace {

// A stream longer than this is shown on the page by its figures, without its bytes to play:
// a page stays small however long a sound's conversions are.
constexpr std::size_t PAGE_STREAM_LIMIT = std::size_t{1024} * 1024;

// The conversions the page puts side by side: the default mapping, -t, -m -t and -n -t, and
// the run's own where it is none of them, each with its figures and its bytes.
std::vector<page_variant> variants_of(const sound::sound_model& model,
                                      const sound::stream_options& run, std::size_t& written) {
    struct choice {
        bool in_tune, melody, noise;
        const char* options;
    };
    constexpr std::array<choice, 4> CHOICES = {{{false, false, false, ""},
                                                {true, false, false, "-t"},
                                                {true, true, false, "-m -t"},
                                                {true, false, true, "-n -t"}}};
    std::vector<choice> choices(CHOICES.begin(), CHOICES.end());
    written = choices.size();
    for (std::size_t i = 0; i < choices.size(); ++i) {
        const choice& c = choices[i];
        if (c.in_tune == run.in_tune && c.melody == run.melody && c.noise == run.noise) {
            written = i;
        }
    }
    std::string own;
    if (written == choices.size()) {
        own = std::string(run.melody ? "-m " : "") + (run.noise ? "-n " : "") +
              (run.in_tune ? "-t " : "");
        own.pop_back(); // the default mapping is among the four: some option is on
        choices.push_back({run.in_tune, run.melody, run.noise, own.c_str()});
    }
    std::vector<page_variant> variants;
    for (const choice& c : choices) {
        sound::stream_options o = run;
        o.in_tune = c.in_tune;
        o.melody = c.melody;
        o.noise = c.noise;
        const sound::note_stream notes(model, o);
        const report::stream_figures f = report::measure_stream(notes, o.interpreter);
        page_variant v{
            .options = c.options, .figures = report::conversion_of(f, o.keep_clock), .stream = {}};
        if (sound::clocked_stream(notes, o.interpreter, PAGE_STREAM_LIMIT, v.stream) >
            PAGE_STREAM_LIMIT) {
            v.stream.clear();
        } else {
            const auto marker = coco::end_marker_of(f.clock, o.keep_clock);
            std::copy(marker.begin(), marker.end(), v.stream.end() - marker.size());
        }
        variants.push_back(std::move(v));
    }
    return variants;
}

// The original is rendered this many samples at a time.
constexpr std::size_t PIECE_SAMPLES = std::size_t{64} * 1024;

// The compact WAV file of the original's playing, base64, and its level: the original's
// playing for a page without agi.wav, in the page itself. Its preview is cut at 10 minutes
// (preview/ending.hpp), so the file holds at most about 6.6 MB of samples (a sound of a game
// plays seconds, not minutes).
void compact_original(const sound::sound_model& model, page_entry& entry) {
    preview::agi_renderer renderer(model);
    const auto count = static_cast<std::uint32_t>(
        (renderer.length() + preview::COMPACT_FACTOR - 1) / preview::COMPACT_FACTOR);
    const auto header = preview::compact_header(count);
    std::vector<std::uint8_t> file(header.begin(), header.end());
    file.reserve(header.size() + count);
    std::vector<std::int16_t> samples(PIECE_SAMPLES);
    preview::compact_encoder encoder;
    while (const std::size_t got = renderer.render(samples)) {
        encoder.add(std::span(samples).first(got), file);
    }
    encoder.finish(file);
    entry.original_data = base64(file);
    entry.original_rms = encoder.given_rms();
}

} // namespace

void add_conversions(page_entry& entry, const sound::sound_model& model,
                     const report::stream_figures& stream, const report::figures& figures,
                     const sound::stream_options& options, bool compact) {
    entry.figures = figures.stream;
    entry.columns = report::columns_of(figures);
    entry.variants = variants_of(model, options, entry.written);
    if (compact) {
        compact_original(model, entry);
    }
    const picture::time_axis axis =
        picture::time_axis_of(sound::longest_ticks(model), stream.clock.cycles());
    entry.roll_left_px = axis.left_px;
    entry.roll_px_per_second = axis.px_per_second;
}

} // namespace voxpak
