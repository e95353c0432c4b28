// One resource's conversion with everything the options add to it: the note stream made
// from the whole resource (-t, -m), the report (-i) and the two previews (-w).
#pragma once

#include "../files/failure.hpp"
#include "../files/file_guard.hpp"
#include "options.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace voxpak {

// Whether the options ask for more than the first voice's default conversion, which streams
// a file of any size; everything else needs the resource in memory.
bool needs_model(const options& opts);

// A resource file read whole for such a conversion is at most this long. No resource of a
// game comes near it: a VOL file gives a resource a 16-bit length.
inline constexpr std::size_t MODEL_INPUT_LIMIT = std::size_t{16} * 1024 * 1024;

// Reads the resource file `path` whole for convert_in_memory, and adds it to `guard`.
outcome read_resource(const std::string& path, file_guard& guard, std::vector<std::uint8_t>& bytes);

// What a run goes on after but must show: the outputs it skipped, each with its reason.
class sound_log {
  public:
    // Prints `line` on the standard error stream and marks the run as failed.
    void skip(const std::string& line);
    [[nodiscard]] bool skipped() const { return skipped_; }

  private:
    bool skipped_ = false;
};

// Converts `resource` into the note stream file `output`, printing `converting` once the file
// is open; then, as the options say, the report and the previews beside it. A preview that
// cannot be written fails the run like the note stream; one too long for a WAV file is
// skipped and noted in `log`.
outcome convert_in_memory(std::span<const std::uint8_t> resource, const std::string& output,
                          const std::string& converting, const options& opts,
                          const file_guard& guard, sound_log& log);

} // namespace voxpak
