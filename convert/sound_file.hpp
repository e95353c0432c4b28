// The file side of a conversion: reading a resource file, writing a note stream file.
#pragma once

#include "failure.hpp"
#include "file_guard.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace voxpak {

// A resource is read in blocks of this size. The first one reaches every voice offset, and
// both buffers stay below the size at which the C library maps memory for each allocation,
// so that a batch of small files reuses the same heap memory.
inline constexpr std::size_t BLOCK = std::size_t{96} * 1024;
static_assert(BLOCK > 0xFFFF, "the first block must reach every voice offset");

struct file_closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
// A C stream that is closed when it goes out of scope, its result unchecked: where that
// result matters, output_file::close checks it.
using unique_file = std::unique_ptr<std::FILE, file_closer>;

// A file being written: a note stream or a preview. Unless close() succeeds, what was written
// is removed again, on every way out of its scope: the file itself (the target of a link,
// never the link), and only while its path still names it. A device or a pipe is left alone.
class output_file {
  public:
    output_file() = default;
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;
    ~output_file();

    // Opens `path` for binary writing, truncating it, unless `guard` refuses it.
    outcome open(const std::string& path, const file_guard& guard);
    outcome write(std::span<const std::uint8_t> bytes);
    // Flushes and closes the file; it is complete only when this succeeds.
    outcome close();
    // Closes and removes the file after a failure elsewhere.
    void discard();

  private:
    outcome fail(int error_number);

    std::string path_;
    std::string target_;              // the file that path_ named when it was opened
    std::optional<file_key> written_; // its identity, where the platform gives one
    unique_file file_;
};

// Reads `file` to its end, but at most `limit` bytes, into `bytes`. It goes in pieces, so that
// a small file costs no more than its size. Gives the error number of a failed read, or 0.
int read_up_to(std::FILE* file, std::size_t limit, std::vector<std::uint8_t>& bytes);

// Opens a resource file for reading. A directory is refused here, before anything is
// written, although some systems open one.
outcome open_input(const std::string& path, unique_file& file);

// Converts the first voice of the resource file `input_path` into the note stream file
// `output_path`, printing the "Converting" line once both files are open. The input is
// added to `guard`, which must hold every other file the run reads.
outcome convert_sound(const std::string& input_path, const std::string& output_path, bool v3_mode,
                      file_guard& guard);

} // namespace voxpak
