// The file layer under every conversion: reading input files, writing output files whole.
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

struct block_read {
    std::size_t count = 0; // bytes read
    bool final = false;    // the read met the end of the file or failed
    int error = 0;         // the error number of a failed read
};

// Reads up to `size` bytes of `in` into `into`.
block_read read_block(std::FILE* in, std::uint8_t* into, std::size_t size);

} // namespace voxpak
