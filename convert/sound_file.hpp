// The default conversion of a resource file: its first voice streamed into a note stream file.
#pragma once

#include "../files/file_io.hpp"
#include "note.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace voxpak {

// A resource is read in blocks of this size. The first one reaches every voice offset.
inline constexpr std::size_t BLOCK = std::size_t{128} * 1024;
static_assert(BLOCK > 0xFFFF, "the first block must reach every voice offset");

// Notes are written in whole units of this size at offsets that are multiples of it, so that
// the system never has to merge a write into a page that an earlier one began; the last
// write of a stream takes the rest.
inline constexpr std::size_t WRITE_UNIT = std::size_t{64} * 1024;

// The buffers of convert_sound, allocated once for a whole run, by the first conversion
// before it opens its output: a batch of small files then neither allocates nor touches new
// memory for each one.
class sound_buffers {
  public:
    // Allocates the buffers, unless that was done already.
    void allocate();
    std::uint8_t* block() const { return block_.get(); }
    std::uint8_t* notes() const { return notes_.get(); }

  private:
    std::unique_ptr<std::uint8_t[]> block_;
    std::unique_ptr<std::uint8_t[]> notes_;
};

class stream_end;

// Sees the first block of a resource as it is read, and whether it is the whole resource: it is
// when the resource is at most BLOCK bytes long, as every resource that a game can hold is.
using head_viewer = std::function<void(std::span<const std::uint8_t>, bool whole)>;

// Converts the first voice of the resource file `input_path` into the note stream file
// `output_path`, printing the "Converting" line once both files are open. The input is
// added to `guard`, which must hold every other file the run reads. `end`, when given, sees
// the records and gives the end marker; `head`, when given, the resource's first block.
outcome convert_sound(const std::string& input_path, const std::string& output_path,
                      interpreter which, file_guard& guard, sound_buffers& buffers,
                      stream_end* end = nullptr, const head_viewer& head = {});

} // namespace voxpak
