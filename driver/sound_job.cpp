#include "sound_job.hpp"

#include "../convert/voice.hpp"
#include "../files/file_io.hpp"
#include "../preview/render.hpp"
#include "../preview/wav.hpp"
#include "../sound/stream.hpp"
#include "report.hpp"

#include <cstdio>
#include <memory>

namespace voxpak {

namespace {

const std::string TOO_LARGE =
    "the resource is larger than 16 MiB, more than -w, -i, -t and -m read";

// A preview is written in pieces of this many samples.
constexpr std::size_t CHUNK_SAMPLES = std::size_t{64} * 1024;

// The buffers of writing a preview, allocated before any output of a conversion is opened.
struct preview_buffers {
    std::vector<std::int16_t> samples = std::vector<std::int16_t>(CHUNK_SAMPLES);
    std::vector<std::uint8_t> bytes =
        std::vector<std::uint8_t>(CHUNK_SAMPLES * preview::SAMPLE_BYTES);
};

template <typename Renderer>
outcome write_preview(const std::string& path, Renderer& renderer, const file_guard& guard,
                      preview_buffers& buffers) {
    if (!preview::fits_wav(renderer.length())) {
        return failure{WRITE_FAILED, std::string(preview::WAV_TOO_LONG)};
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
    return {.v3_mode = opts.v3_mode, .in_tune = opts.in_tune, .melody = opts.melody};
}

} // namespace

bool needs_model(const options& opts) {
    return opts.previews || opts.report || opts.in_tune || opts.melody;
}

outcome read_resource(const std::string& path, file_guard& guard,
                      std::vector<std::uint8_t>& bytes) {
    unique_file in;
    if (auto error = open_input(path, in)) {
        return error;
    }
    guard.add_input(path);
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
                          const file_guard& guard) {
    std::vector<std::uint8_t> stream;
    sound::sound_model model;
    std::vector<sound::stream_note> notes;
    std::unique_ptr<preview_buffers> buffers;
    if (needs_model(opts)) {
        model = sound::decode_sound(resource);
        notes = sound::make_stream(model, stream_options_of(opts));
        stream = sound::encode_stream(notes);
        if (opts.previews) {
            buffers = std::make_unique<preview_buffers>();
        }
    } else {
        stream = convert_resource(resource, opts.v3_mode);
    }

    output_file out;
    if (auto error = out.open(output, guard)) {
        return error;
    }
    std::fputs(converting.c_str(), stdout);
    if (auto error = out.write(stream)) {
        return error;
    }
    if (auto error = out.close()) {
        return error;
    }
    if (opts.report) {
        std::fputs(report_text(model, notes, stream_options_of(opts)).c_str(), stdout);
    }
    if (opts.previews) {
        std::vector<coco_note> coco(notes.size());
        for (std::size_t i = 0; i < notes.size(); ++i) {
            coco[i] = notes[i].note;
        }
        preview::coco_renderer coco_preview(coco, opts.v3_mode);
        if (auto error = write_preview(output + ".coco.wav", coco_preview, guard, *buffers)) {
            return error;
        }
        preview::agi_renderer agi_preview(model);
        if (auto error = write_preview(output + ".agi.wav", agi_preview, guard, *buffers)) {
            return error;
        }
    }
    return std::nullopt;
}

} // namespace voxpak
