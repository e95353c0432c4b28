// What the page shows of a sound beyond its report: the figures of the stream written, the
// conversions side by side with their streams, the original's compact playing, where the
// picture puts a time; and the page's heading of the run.
#pragma once

#include "../sound/model.hpp"
#include "../sound/stream.hpp"
#include "options.hpp"
#include "page.hpp"
#include "report.hpp"

namespace voxpak {

// What the page's heading says of the run.
run_heading heading_of_run(const options& opts);

// The figures of a stream, as the page's table and desk give them.
conversion_figures conversion_of(const stream_figures& f, const sound::stream_options& o);

// Adds to `entry` the figures of the stream written (of `model`, with `figures`), the
// conversions the page puts side by side, and where the picture puts a time; with
// `compact_original` also the original's playing, compact, for a page without agi.wav.
void add_conversions(page_entry& entry, const sound::sound_model& model,
                     const stream_figures& figures, const sound::stream_options& options,
                     bool compact_original);

} // namespace voxpak
