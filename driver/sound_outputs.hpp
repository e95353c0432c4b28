// The files that the conversion of one sound writes: its note stream, named by the command or
// the mode, and beside it what -w and -p add, each named by the stream's name and a suffix.
// The list below is the one place that names them and their writers: the modes' checks, a
// batch's look at an earlier run's outputs and the conversion all take them from it.
#pragma once

#include "../files/failure.hpp"
#include "../files/file_guard.hpp"
#include "../picture/svg.hpp"
#include "../preview/wav.hpp"
#include "../report/figures.hpp"
#include "../sound/model.hpp"
#include "../sound/stream.hpp"
#include "options.hpp"
#include "output_names.hpp"
#include "page.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace voxpak {

class sound_log;

// Whether the options ask for any output beside the note stream.
bool writes_beside_stream(const options& opts);

// Every file that the conversion of one sound into `output` writes, the note stream first.
std::vector<std::string> sound_outputs(const std::string& output, const options& opts);

// Checks every file that the conversion of one sound into `output` writes, before the first
// is opened, when there are more than the note stream.
outcome check_sound_outputs(const std::string& output, const options& opts,
                            const file_guard& guard);

// The line a batch skips `name` with, an earlier run's output of what the options write
// beside a stream (which this run would write over as its own), or nothing.
std::optional<std::string_view> earlier_output_line(std::string_view name, const options& opts);

// A preview is written in pieces of this many samples.
inline constexpr std::size_t CHUNK_SAMPLES = std::size_t{64} * 1024;

// The buffers of writing a preview.
struct preview_buffers {
    std::vector<std::int16_t> samples = std::vector<std::int16_t>(CHUNK_SAMPLES);
    std::vector<std::uint8_t> bytes =
        std::vector<std::uint8_t>(CHUNK_SAMPLES * preview::SAMPLE_BYTES);
};

// What the outputs beside a stream need, allocated before any output of a conversion is
// opened, as the options ask for them.
struct beside_buffers {
    explicit beside_buffers(const options& opts);
    std::unique_ptr<preview_buffers> previews;
    std::unique_ptr<picture::svg_buffer> picture;
};

// A stream written as `output`: the sound it came from, what is left of its notes and their
// figures, and what the page of the run notes of it.
struct written_stream {
    const sound::sound_model* model;
    const sound::note_stream* notes;
    const report::stream_figures* figures;
    std::string output;
};

// Writes what the options ask for beside the stream, in the list's order, into `entry`'s
// note of them (the original's loudness among them).
outcome write_beside_stream(const written_stream& stream, const options& opts,
                            const file_guard& guard, const sound_log& log, beside_buffers& buffers,
                            page_entry& entry);

} // namespace voxpak
