// The file side of a conversion: reading a resource file, writing a note stream file.
#pragma once

#include "failure.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>

namespace voxpak {

// The first block of a resource is read and written on the calling thread. Most files fit
// in it, and its buffers stay below the size at which the C library maps memory for each
// allocation, so that a batch of small files reuses the same heap memory.
inline constexpr std::size_t FIRST_BLOCK = std::size_t{96} * 1024;
static_assert(FIRST_BLOCK > 0xFFFF, "the first block must reach every voice offset");
// A voice that runs on past its first block goes on in larger blocks, each written on a
// second thread while the next is converted; larger blocks take fewer system calls and
// hand-overs between the threads.
inline constexpr std::size_t LONG_BLOCK = std::size_t{256} * 1024;

struct file_closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
// A C stream that is closed when it goes out of scope, its result unchecked: where that
// result matters, output_file::close checks it.
using unique_file = std::unique_ptr<std::FILE, file_closer>;

// A note stream being written. A failed write or close removes what was written of it,
// unless it is no regular file (a device or a pipe is left alone).
class output_file {
  public:
    // Opens `path` for binary writing, truncating it. Refuses a path that names `source`,
    // the file the stream is made from, since opening it would empty it before it is read.
    outcome open(const std::string& source, const std::string& path);
    outcome write(std::span<const std::uint8_t> bytes);
    // Flushes and closes the file; the stream is complete only when this succeeds.
    outcome close();
    // Closes and removes the file after a failure elsewhere.
    void discard();

  private:
    outcome fail(int error_number);

    std::string path_;
    unique_file file_;
};

// Converts the first voice of the resource file `input_path` into the note stream file
// `output_path`, printing the "Converting" line once both files are open.
outcome convert_sound(const std::string& input_path, const std::string& output_path, bool v3_mode);

} // namespace voxpak
