// What the page shows of a sound beyond its report: the figures of the stream written, the
// conversions side by side with their streams, the original's compact playing, where the
// picture puts a time; and the page's heading of the run.
#pragma once

#include "../report/figures.hpp"
#include "../sound/model.hpp"
#include "../sound/stream.hpp"
#include "options.hpp"
#include "page.hpp"

namespace voxpak {

// What the page's heading says of the run.
run_heading heading_of_run(const options& opts);

// Adds to `entry` the figures of the stream written (of `model`, measured as `stream`, its
// report's as `figures`), the conversions the page puts side by side, and where the picture
// puts a time; with `compact_original` also the original's playing, compact, for a page
// without agi.wav.
void add_conversions(page_entry& entry, const sound::sound_model& model,
                     const report::stream_figures& stream, const report::figures& figures,
                     const sound::stream_options& options, bool compact_original);

} // namespace voxpak
