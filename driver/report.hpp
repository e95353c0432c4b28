// The report of -i: what a note stream keeps of its resource, as text lines.
#pragma once

#include "../sound/stream.hpp"

#include <span>
#include <string>

namespace voxpak {

// The report's lines, each ending with "\n": the voices converted and their time against the
// stream's, the voices left out, how far the sounding notes are from their records' pitch,
// and a warning when the stream is silent though the resource is not.
std::string report_text(const sound::sound_model& model, std::span<const sound::stream_note> notes,
                        const sound::stream_options& options);

} // namespace voxpak
