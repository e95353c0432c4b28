#include "sound_job.hpp"

#include "../convert/voice.hpp"
#include "../files/file_io.hpp"
#include "../files/native.hpp"
#include "../preview/render.hpp"
#include "../preview/wav.hpp"
#include "../sound/stream.hpp"
#include "console.hpp"
#include "report.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace voxpak {

namespace {

const std::string TOO_LARGE =
    "the resource is larger than 16 MiB, more than -w, -i, -t, -m, -n and -p read";

// A preview is written in pieces of this many samples.
constexpr std::size_t CHUNK_SAMPLES = std::size_t{64} * 1024;

// The buffers of writing a preview, allocated before any output of a conversion is opened.
struct preview_buffers {
    std::vector<std::int16_t> samples = std::vector<std::int16_t>(CHUNK_SAMPLES);
    std::vector<std::uint8_t> bytes =
        std::vector<std::uint8_t>(CHUNK_SAMPLES * preview::SAMPLE_BYTES);
};

// A preview too long for a WAV file is skipped, and the run goes on to end with status 1.
template <typename Renderer>
outcome write_preview(const std::string& path, Renderer& renderer, const file_guard& guard,
                      preview_buffers& buffers, sound_log& log) {
    if (!preview::fits_wav(renderer.length())) {
        log.skip("Skipping preview " + path + ": " + std::string(preview::WAV_TOO_LONG));
        return std::nullopt;
    }
    output_file out;
    if (auto error = out.open(path, guard)) {
        return error;
    }
    if (auto error = out.write(preview::wav_header(renderer.length()))) {
        return error;
    }
    for (;;) {
        const std::size_t count = renderer.render(buffers.samples);
        if (count == 0) {
            break;
        }
        const auto bytes = std::span(buffers.bytes).first(count * preview::SAMPLE_BYTES);
        preview::encode_samples(std::span(buffers.samples).first(count), bytes);
        if (auto error = out.write(bytes)) {
            return error;
        }
    }
    if (auto error = out.close()) {
        return error;
    }
    std::printf("  Writing %s\n", path.c_str());
    return std::nullopt;
}

sound::stream_options stream_options_of(const options& opts) {
    return {.v3_mode = opts.v3_mode,
            .in_tune = opts.in_tune,
            .melody = opts.melody,
            .noise = opts.noise};
}

// A note stream is encoded and written this many notes at a time.
constexpr std::size_t STREAM_CHUNK_NOTES = std::size_t{16} * 1024;

struct stream_buffers {
    std::vector<sound::stream_note> notes = std::vector<sound::stream_note>(STREAM_CHUNK_NOTES);
    std::vector<std::uint8_t> bytes =
        std::vector<std::uint8_t>(STREAM_CHUNK_NOTES * COCO_NOTE_SIZE + END_MARKER.size());
};

// Writes the note stream, its end marker last, gathering the report's figures on the way.
outcome write_stream(sound::note_stream notes, const std::string& output,
                     const std::string& converting, const file_guard& guard,
                     stream_buffers& buffers, stream_figures& figures) {
    output_file out;
    if (auto error = out.open(output, guard)) {
        return error;
    }
    std::fputs(converting.c_str(), stdout);
    for (;;) {
        const std::size_t got = notes.read(buffers.notes);
        const auto chunk = std::span(buffers.notes).first(got);
        figures.add(chunk);
        sound::encode_notes(chunk, buffers.bytes);
        std::size_t size = got * COCO_NOTE_SIZE;
        if (got < buffers.notes.size()) {
            std::copy(END_MARKER.begin(), END_MARKER.end(),
                      buffers.bytes.begin() + static_cast<std::ptrdiff_t>(size));
            size += END_MARKER.size();
        }
        if (auto error = out.write(std::span(buffers.bytes).first(size))) {
            return error;
        }
        if (got < buffers.notes.size()) {
            return out.close();
        }
    }
}

// The first voice's default conversion of a resource in memory: a game's resource.
outcome write_default_stream(std::span<const std::uint8_t> resource, const std::string& output,
                             const std::string& converting, const options& opts,
                             const file_guard& guard) {
    const std::vector<std::uint8_t> stream = convert_resource(resource, opts.v3_mode);
    output_file out;
    if (auto error = out.open(output, guard)) {
        return error;
    }
    std::fputs(converting.c_str(), stdout);
    if (auto error = out.write(stream)) {
        return error;
    }
    return out.close();
}

} // namespace

void sound_log::skip(const std::string& line) {
    print_warning(line);
    skipped_ = true;
}

bool needs_model(const options& opts) {
    return opts.previews || opts.report || opts.in_tune || opts.melody || opts.noise ||
           opts.pictures;
}

outcome read_resource(const std::string& path, file_guard& guard,
                      std::vector<std::uint8_t>& bytes) {
    unique_file in;
    if (auto error = open_input(path, in)) {
        return error;
    }
    guard.add_input(path);
    // Room for the whole file and the byte past it, where the read finds the end: grown piece
    // by piece, the bytes would be copied and held twice on the way.
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(to_path(path), ec);
    bytes.reserve(
        ec ? 0 : static_cast<std::size_t>(std::min<std::uintmax_t>(size, MODEL_INPUT_LIMIT) + 1));
    // One byte past the limit tells a resource of the limit from a larger one.
    if (const int error = read_up_to(in.get(), MODEL_INPUT_LIMIT + 1, bytes)) {
        return failure{READ_FAILED, error_text(error)};
    }
    if (bytes.size() > MODEL_INPUT_LIMIT) {
        return failure{READ_FAILED, TOO_LARGE};
    }
    return std::nullopt;
}

outcome convert_in_memory(std::span<const std::uint8_t> resource, const std::string& output,
                          const std::string& converting, const options& opts,
                          const file_guard& guard, sound_log& log) {
    if (!needs_model(opts)) {
        return write_default_stream(resource, output, converting, opts, guard);
    }
    const sound::sound_model model = sound::decode_sound(resource);
    const sound::stream_options stream_opts = stream_options_of(opts);
    const sound::note_stream notes(model, stream_opts);
    // Everything is allocated before the first output is opened.
    stream_buffers stream_buffer;
    std::unique_ptr<preview_buffers> buffers;
    if (opts.previews) {
        buffers = std::make_unique<preview_buffers>();
    }

    stream_figures figures;
    if (auto error = write_stream(notes, output, converting, guard, stream_buffer, figures)) {
        return error;
    }
    if (opts.report) {
        std::fputs(report_text(model, figures, notes.source(), stream_opts).c_str(), stdout);
    }
    if (opts.previews) {
        preview::coco_renderer coco_preview(
            [stream = notes](std::span<sound::stream_note> out) mutable {
                return stream.read(out);
            },
            figures.units, opts.v3_mode);
        if (auto error = write_preview(output + ".coco.wav", coco_preview, guard, *buffers, log)) {
            return error;
        }
        preview::agi_renderer agi_preview(model);
        if (auto error = write_preview(output + ".agi.wav", agi_preview, guard, *buffers, log)) {
            return error;
        }
    }
    return std::nullopt;
}

} // namespace voxpak
