#include "sound_job.hpp"

#include "../coco/clock.hpp"
#include "../convert/voice.hpp"
#include "../files/file_io.hpp"
#include "../game/coco_game.hpp"
#include "../report/figures.hpp"
#include "../report/text.hpp"
#include "../sound/clocked_stream.hpp"
#include "../sound/stream.hpp"
#include "console.hpp"
#include "doubt_warning.hpp"
#include "page_entry.hpp"
#include "sound_outputs.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <string_view>

namespace voxpak {

namespace {

const std::string TOO_LARGE =
    "the resource is larger than 16 MiB, more than -w, -i, -t, -m, -n and -p read";

// A size with its thousands apart, as a person reads it: 204,787.
std::string grouped(std::size_t value) {
    std::string digits = std::to_string(value);
    constexpr std::size_t GROUP = 3;
    for (std::size_t at = digits.size(); at > GROUP; at -= GROUP) {
        digits.insert(at - GROUP, 1, ',');
    }
    return digits;
}

sound::stream_options stream_options_of(const options& opts) {
    return {.interpreter = opts.interpreter,
            .in_tune = opts.in_tune,
            .melody = opts.melody,
            .noise = opts.noise,
            .keep_clock = opts.keep_clock};
}

// A note stream is encoded and written this many notes at a time.
constexpr std::size_t STREAM_CHUNK_NOTES = std::size_t{16} * 1024;

struct stream_buffers {
    std::vector<sound::stream_note> notes = std::vector<sound::stream_note>(STREAM_CHUNK_NOTES);
    std::vector<std::uint8_t> bytes =
        std::vector<std::uint8_t>(STREAM_CHUNK_NOTES * COCO_NOTE_SIZE + END_MARKER.size());
};

// Writes a note stream as `output`, printing `converting` once the file is open: the pieces
// that `next` gives until it gives an empty one. Every stream held in memory is written here.
outcome write_note_stream(const std::string& output, const std::string& converting,
                          const file_guard& guard,
                          const std::function<std::span<const std::uint8_t>()>& next) {
    output_file out;
    if (auto error = out.open(output, guard)) {
        return error;
    }
    std::fputs(converting.c_str(), stdout);
    for (auto piece = next(); !piece.empty(); piece = next()) {
        if (auto error = out.write(piece)) {
            return error;
        }
    }
    return out.close();
}

// A whole stream in memory as one piece.
outcome write_note_stream(const std::string& output, const std::string& converting,
                          const file_guard& guard, std::span<const std::uint8_t> stream) {
    bool given = false;
    return write_note_stream(output, converting, guard, [&given, stream] {
        const bool first = !given;
        given = true;
        return first ? stream : std::span<const std::uint8_t>();
    });
}

// The stream of the model's notes, encoded piece by piece, its end marker last, gathering the
// report's figures on the way. With -k the marker's word is the stream's playing time.
outcome write_model_stream(sound::note_stream notes, const std::string& output,
                           const std::string& converting, const options& opts,
                           const file_guard& guard, stream_buffers& buffers,
                           report::stream_figures& figures) {
    bool ended = false;
    return write_note_stream(output, converting, guard, [&]() -> std::span<const std::uint8_t> {
        if (ended) {
            return {};
        }
        const std::size_t got = notes.read(buffers.notes);
        const auto chunk = std::span(buffers.notes).first(got);
        figures.add(chunk);
        sound::encode_notes(chunk, buffers.bytes);
        std::size_t size = got * COCO_NOTE_SIZE;
        if (got < buffers.notes.size()) {
            const auto marker = coco::end_marker_of(figures.clock, opts.keep_clock);
            std::copy(marker.begin(), marker.end(),
                      buffers.bytes.begin() + static_cast<std::ptrdiff_t>(size));
            size += marker.size();
            ended = true;
        }
        return std::span(buffers.bytes).first(size);
    });
}

// The first voice's default conversion of a resource in memory: a game's resource.
outcome write_default_stream(std::span<const std::uint8_t> resource, const std::string& output,
                             const std::string& converting, const options& opts,
                             const file_guard& guard) {
    std::vector<std::uint8_t> stream = convert_resource(resource, opts.interpreter);
    if (opts.keep_clock) {
        coco::keep_clock(stream, opts.interpreter);
    }
    return write_note_stream(output, converting, guard, stream);
}

} // namespace

void sound_log::skip(const std::string& line) {
    print_warning(line);
    skipped_ = true;
    if (page_ != nullptr) {
        page_->add_skipped(line);
    }
}

void sound_log::pass_over(const std::string& line) {
    std::printf("%s\n", line.c_str());
    if (page_ != nullptr) {
        page_->add_skipped(line);
    }
}

void sound_log::show_as(std::string written, std::string shown) {
    written_dir_ = std::move(written);
    shown_dir_ = std::move(shown);
}

std::string sound_log::shown(const std::string& path) const {
    if (written_dir_.empty() || path.compare(0, written_dir_.size(), written_dir_) != 0) {
        return path;
    }
    return shown_dir_ + path.substr(written_dir_.size());
}

void sound_log::next_sound(std::string name, std::string file) {
    if (page_ == nullptr) {
        return; // nothing of it is shown
    }
    next_ = {};
    next_.name = std::move(name);
    next_.file = std::move(file);
}

void sound_log::converted(page_entry entry) {
    if (page_ == nullptr) {
        return;
    }
    entry.name = std::move(next_.name);
    entry.file = std::move(next_.file);
    page_->add(entry);
    next_ = {};
}

bool needs_model(const options& opts) {
    return writes_beside_stream(opts) || opts.report || opts.in_tune || opts.melody || opts.noise;
}

outcome read_resource(const std::string& path, file_guard& guard,
                      std::vector<std::uint8_t>& bytes) {
    unique_descriptor in;
    std::uint64_t size = 0;
    if (auto error = open_input(path, in, guard, size)) {
        return error;
    }
    // Room for the whole file and the byte past it, where the read finds the end: grown piece
    // by piece, the bytes would be copied and held twice on the way. A pipe's size is unknown.
    if (size != UNKNOWN_SIZE) {
        bytes.reserve(
            static_cast<std::size_t>(std::min<std::uint64_t>(size, MODEL_INPUT_LIMIT) + 1));
    }
    // One byte past the limit tells a resource of the limit from a larger one.
    if (const int error = read_up_to(in.get(), MODEL_INPUT_LIMIT + 1, bytes)) {
        return failure{READ_FAILED, error_text(error)};
    }
    if (bytes.size() > MODEL_INPUT_LIMIT) {
        return failure{READ_FAILED, TOO_LARGE};
    }
    return std::nullopt;
}

namespace {

// The report of a stream written as `output` and what the options write beside it, and the
// log's note of the conversion.
outcome write_extras(const written_stream& stream, const options& opts, const file_guard& guard,
                     sound_log& log, beside_buffers& buffers) {
    const sound::stream_options stream_opts = stream_options_of(opts);
    const report::figures measured =
        report::figures_of(*stream.model, *stream.figures, stream.notes->source(), opts.keep_clock);
    std::string report;
    if (opts.report || log.keeps_page()) {
        report = report::report_text(measured);
    }
    if (opts.report) {
        std::fputs(report.c_str(), stdout);
    }
    page_entry entry;
    if (auto error = write_beside_stream(stream, opts, guard, log, buffers, entry)) {
        return error;
    }
    if (log.keeps_page()) {
        entry.report = std::move(report);
        entry.stream_preview = opts.previews;
        entry.original_preview = opts.previews;
        // A game's page plays the original beside its conversions even without -w.
        add_conversions(entry, *stream.model, *stream.figures, measured, stream_opts,
                        !opts.previews && log.keeps_game_page());
        log.converted(std::move(entry));
    }
    return std::nullopt;
}

} // namespace

outcome convert_in_memory(std::span<const std::uint8_t> resource, const std::string& name,
                          const std::string& output, const std::string& converting,
                          const options& opts, const file_guard& guard, sound_log& log) {
    const sound::sound_model model = sound::decode_sound(resource);
    if (!needs_model(opts)) {
        outcome error = write_default_stream(resource, output, converting, opts, guard);
        if (!error) {
            warn_doubt(name, sound::doubt_of(model));
        }
        return error;
    }
    const sound::note_stream notes(model, stream_options_of(opts));
    // Everything is allocated before the first output is opened.
    stream_buffers stream_buffer;
    beside_buffers buffers(opts);
    report::stream_figures figures(opts.interpreter);
    if (auto error =
            write_model_stream(notes, output, converting, opts, guard, stream_buffer, figures)) {
        return error;
    }
    warn_doubt(name, sound::doubt_of(model));
    return write_extras({&model, &notes, &figures, output}, opts, guard, log, buffers);
}

outcome convert_for_coco_game(std::span<const std::uint8_t> resource, const std::string& name,
                              const std::string& look_output, const std::string& converting,
                              const options& opts, const file_guard& guard, sound_log& log,
                              std::vector<std::uint8_t>& stream) {
    const sound::sound_model model = sound::decode_sound(resource);
    const sound::note_stream notes(model, stream_options_of(opts));
    const std::size_t size =
        sound::clocked_stream(notes, opts.interpreter, game::COCO_RESOURCE_LIMIT, stream);
    if (size > game::COCO_RESOURCE_LIMIT) {
        // As a sound the game cannot load is skipped: an empty stream plays nothing.
        stream.assign(SILENT_STREAM.begin(), SILENT_STREAM.end());
        log.skip("Skipping " + name + ": its note stream would be " + grouped(size) +
                 " bytes, more than the " + grouped(game::COCO_RESOURCE_LIMIT) +
                 " a resource holds");
        return std::nullopt;
    }
    if (!opts.report && !writes_beside_stream(opts)) {
        std::fputs(converting.c_str(), stdout);
        warn_doubt(name, sound::doubt_of(model));
        return std::nullopt;
    }
    beside_buffers buffers(opts);
    const report::stream_figures figures = report::measure_stream(notes, opts.interpreter);
    if (writes_beside_stream(opts)) {
        // The stream itself beside its previews, which the page links to.
        if (auto error = write_note_stream(look_output, converting, guard, stream)) {
            return error;
        }
    } else {
        std::fputs(converting.c_str(), stdout);
    }
    warn_doubt(name, sound::doubt_of(model));
    // Every stream of the game ends in the word of its playing time, which the report gives.
    options clocked = opts;
    clocked.keep_clock = true;
    return write_extras({&model, &notes, &figures, look_output}, clocked, guard, log, buffers);
}

outcome write_page(const std::string& output_dir, page_spool& page, const file_guard& guard,
                   const sound_log& log) {
    const std::string path = join_path(output_dir, PAGE_NAME);
    output_file out;
    if (auto error = out.open(path, guard)) {
        return error;
    }
    outcome failed;
    // The file's own failure comes with its message; any other number is the parts'.
    constexpr int OUTPUT_FAILED = -1;
    const int error = page.write([&out, &failed](std::span<const std::uint8_t> bytes) {
        failed = out.write(bytes);
        return failed ? OUTPUT_FAILED : 0;
    });
    if (failed) {
        return failed;
    }
    if (error != 0) {
        return failure{WRITE_FAILED, error_text(error)};
    }
    if (auto close_error = out.close()) {
        return close_error;
    }
    std::printf("Writing %s\n", log.shown(path).c_str());
    return std::nullopt;
}

std::string join_path(const std::string& dir, const std::string& name) {
    return dir + PATH_SEPARATOR + name;
}

} // namespace voxpak
