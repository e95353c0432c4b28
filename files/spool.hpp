// Text that a run puts aside on disk as it goes and reads back once at its end, so that what
// it keeps grows on disk and not in memory: the parts of the page of a batch or game run.
#pragma once

#include "disk_owner.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace voxpak {

// A file without a name, for reading and writing, in a directory, that no way out of the run
// leaves behind (create_scratch_file in native.hpp says how). Its first failure is kept: later
// text is dropped, and read_back gives the failure.
class spool_file : disk_owner {
  public:
    ~spool_file();

    // Makes the file in the directory `dir`, which is not empty. It holds the temporary name
    // in the signal cleanup for a moment, so no output may be being written then.
    void open(const std::string& dir);
    // Puts `text` after what is already there.
    void append(std::string_view text);
    // Gives `each` everything appended, in order and in pieces, each until it gives a non-zero
    // error number, which is then the result. Gives the error number of the file's first
    // failure, or 0.
    int read_back(const std::function<int(std::span<const std::uint8_t>)>& each);
    // The error number of the first failure, or 0.
    [[nodiscard]] int error() const { return error_; }

  private:
    void flush();
    void fail(int error_number);

    int fd_ = -1;
    int error_ = 0;
    std::string pending_;     // appended text not yet written
    std::uint64_t total_ = 0; // bytes written to the file
};

} // namespace voxpak
