#include "sound_outputs.hpp"

#include "../files/file_io.hpp"
#include "../files/name_case.hpp"
#include "../preview/agi.hpp"
#include "../preview/coco_render.hpp"
#include "../preview/render.hpp"
#include "console.hpp"
#include "doubt_warning.hpp"
#include "sound_job.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace voxpak {

namespace {

// What a writer beside a stream reads, and the page's note of the sound it adds to.
struct beside_job {
    const written_stream& stream;
    const options& opts;
    const file_guard& guard;
    const sound_log& log;
    beside_buffers& buffers;
    page_entry& entry;
};

// Text as the bytes an output file takes.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A preview of a sound too long for one is cut, and the run says so.
template <typename Renderer>
outcome write_preview(const std::string& path, Renderer& renderer, const beside_job& job,
                      double* rms = nullptr) {
    double squares = 0;
    if (const preview::ending& end = renderer.end(); end.cut) {
        print_warning("Cutting preview " + job.log.shown(path) + " at " +
                      report::clock_text(preview::CUT_SAMPLES / preview::SAMPLE_RATE) + " of " +
                      report::clock_text(end.sound / preview::SAMPLE_RATE));
    }
    output_file out;
    if (auto error = out.open(path, job.guard)) {
        return error;
    }
    if (auto error = out.write(preview::wav_header(renderer.length()))) {
        return error;
    }
    preview_buffers& buffers = *job.buffers.previews;
    for (;;) {
        const std::size_t count = renderer.render(buffers.samples);
        if (count == 0) {
            break;
        }
        const auto samples = std::span(buffers.samples).first(count);
        const auto bytes = std::span(buffers.bytes).first(count * preview::SAMPLE_BYTES);
        preview::encode_samples(samples, bytes);
        if (rms != nullptr) {
            for (const std::int16_t sample : samples) {
                squares += static_cast<double>(sample) * sample;
            }
        }
        if (auto error = out.write(bytes)) {
            return error;
        }
    }
    if (auto error = out.close()) {
        return error;
    }
    if (rms != nullptr && renderer.length() > 0) {
        *rms = std::sqrt(squares / static_cast<double>(renderer.length()));
    }
    std::printf("  Writing %s\n", job.log.shown(path).c_str());
    return std::nullopt;
}

// The stream as the Coco plays it.
outcome write_coco_preview(const beside_job& job, const std::string& path) {
    preview::coco_renderer renderer(
        [stream = *job.stream.notes](std::span<sound::stream_note> out) mutable {
            return stream.read(out);
        },
        job.stream.figures->clock.cycles(), job.opts.interpreter);
    return write_preview(path, renderer, job);
}

// The original as the tone chip plays it; its loudness goes to the page.
outcome write_agi_preview(const beside_job& job, const std::string& path) {
    preview::agi_renderer renderer(*job.stream.model);
    return write_preview(path, renderer, job, &job.entry.original_rms);
}

// The piano roll of the sound and its stream, written piece by piece.
outcome write_picture(const beside_job& job, const std::string& path) {
    output_file out;
    if (auto error = out.open(path, job.guard)) {
        return error;
    }
    outcome failed;
    const bool whole =
        picture::write_svg(*job.stream.model, *job.stream.notes, job.opts.interpreter,
                           *job.buffers.picture, [&out, &failed](std::string_view text) {
                               failed = out.write(bytes_of(text));
                               return !failed;
                           });
    if (!whole) {
        return failed;
    }
    if (auto error = out.close()) {
        return error;
    }
    std::printf("  Writing %s\n", job.log.shown(path).c_str());
    return std::nullopt;
}

// An output beside a note stream: its name's suffix, the option that asks for it, its writer,
// and the line a batch skips an earlier run's such file with.
struct beside_output {
    std::string_view suffix;
    bool options::*asked_by;
    outcome (*write)(const beside_job&, const std::string& path);
    std::string_view skip_line;
};

// In the order they are written.
constexpr std::array<beside_output, 3> BESIDE_STREAM = {{
    {COCO_PREVIEW, &options::previews, write_coco_preview, "Skipping preview "},
    {AGI_PREVIEW, &options::previews, write_agi_preview, "Skipping preview "},
    {PICTURE, &options::pictures, write_picture, "Skipping picture "},
}};

} // namespace

bool writes_beside_stream(const options& opts) {
    return std::any_of(BESIDE_STREAM.begin(), BESIDE_STREAM.end(),
                       [&opts](const beside_output& beside) { return opts.*beside.asked_by; });
}

std::vector<std::string> sound_outputs(const std::string& output, const options& opts) {
    std::vector<std::string> outputs = {output};
    for (const beside_output& beside : BESIDE_STREAM) {
        if (opts.*beside.asked_by) {
            outputs.push_back(output + std::string(beside.suffix));
        }
    }
    return outputs;
}

outcome check_sound_outputs(const std::string& output, const options& opts,
                            const file_guard& guard) {
    if (!writes_beside_stream(opts)) {
        return std::nullopt; // the note stream alone, which its opening checks
    }
    return guard.check_outputs(sound_outputs(output, opts));
}

std::optional<std::string_view> earlier_output_line(std::string_view name, const options& opts) {
    for (const beside_output& beside : BESIDE_STREAM) {
        if (opts.*beside.asked_by && ends_with_ignoring_case(name, beside.suffix)) {
            return beside.skip_line;
        }
    }
    return std::nullopt;
}

beside_buffers::beside_buffers(const options& opts) {
    if (opts.previews) {
        previews = std::make_unique<preview_buffers>();
    }
    if (opts.pictures) {
        picture = std::make_unique<picture::svg_buffer>();
    }
}

outcome write_beside_stream(const written_stream& stream, const options& opts,
                            const file_guard& guard, const sound_log& log, beside_buffers& buffers,
                            page_entry& entry) {
    const beside_job job{stream, opts, guard, log, buffers, entry};
    for (const beside_output& beside : BESIDE_STREAM) {
        if (!(opts.*beside.asked_by)) {
            continue;
        }
        if (auto error = beside.write(job, stream.output + std::string(beside.suffix))) {
            return error;
        }
    }
    return std::nullopt;
}

} // namespace voxpak
