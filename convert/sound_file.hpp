// The default conversion of a resource file: its first voice streamed into a note stream file.
#pragma once

#include "../files/file_io.hpp"

#include <cstddef>
#include <string>

namespace voxpak {

// A resource is read in blocks of this size. The first one reaches every voice offset, and
// both buffers stay below the size at which the C library maps memory for each allocation,
// so that a batch of small files reuses the same heap memory.
inline constexpr std::size_t BLOCK = std::size_t{96} * 1024;
static_assert(BLOCK > 0xFFFF, "the first block must reach every voice offset");

// Converts the first voice of the resource file `input_path` into the note stream file
// `output_path`, printing the "Converting" line once both files are open. The input is
// added to `guard`, which must hold every other file the run reads.
outcome convert_sound(const std::string& input_path, const std::string& output_path, bool v3_mode,
                      file_guard& guard);

} // namespace voxpak
