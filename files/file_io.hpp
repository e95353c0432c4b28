// The file layer under every conversion: reading input files, writing output files whole.
#pragma once

#include "disk_owner.hpp"
#include "failure.hpp"
#include "file_guard.hpp"
#include "native.hpp"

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

// A file being written: a note stream or a preview. A regular file is written whole or not at
// all: into a new temporary file beside it (beside a link's target, which it replaces, so the
// link stays), which takes the output's name only once it is complete. A new output is
// written, where the system can, into a file without any name until then. An earlier
// file of that name keeps its permission bits, and stays as it was until then; a failure or
// a signal removes the temporary file alone. A pipe, a terminal or a device is written in
// place, and so is a regular file when no file can be made beside it (a directory that is not
// writable, while the file is); unless close() succeeds, such a file is removed again on every
// way out of the scope (never a device or a pipe), and only while its path still names it.
// The guard is told of every file written whole, so that no later output of the run can
// write over it. In a directory that the run made, a name is free unless the run wrote it or
// another program made it meanwhile; naming the file finds both, so no look at the name comes
// first, and a name found taken then is checked as open checks it.
class output_file : disk_owner {
  public:
    ~output_file();

    // Opens `path` for binary writing, unless `guard` refuses it, or an existing file there
    // could not be opened for writing.
    outcome open(const std::string& path, const file_guard& guard);
    outcome write(std::span<const std::uint8_t> bytes);
    // Flushes and closes the file and puts it in place; it is complete only when this
    // succeeds.
    outcome close();
    // Closes and removes the file after a failure elsewhere.
    void discard();

  private:
    // How the output is being written (one of four ways: unnamed, temporary, in place, or
    // refused), and so what is left to undo.
    enum class writing : std::uint8_t {
        none,             // no file open
        unnamed,          // a file without a name, that close names
        unnamed_unlooked, // the same in a directory of the run's, whose name open did not look
                          // at: close looks once the name is found taken
        temporary,        // a file under the name temp_ beside the target, that close renames
        in_place,         // the output itself, through its own name
        refused,          // no file: refusal_ says why, reported by the first write
        named,            // the file has the output's name: nothing is left to undo
    };
    // The file written, as the guard takes note of it: its identity where there is one, and
    // the number its file system gave it.
    struct written_file {
        std::optional<file_key> identity;
        std::optional<std::uint32_t> generation;
    };

    outcome fail(int error_number);
    // Takes note of the output that open has begun to write, in the way `way`.
    void start(const std::string& path, const file_guard& guard, writing way);
    // Opens the descriptor of target_'s directory where its paths are too long to take a
    // temporary name beside them. Gives the error number of a failure, or 0.
    int reach_directory();
    // The directory of the names beside the target, and the target's own name, as the calls
    // on dir_ take them.
    std::string beside_dir() const;
    std::string target_name() const;
    int open_unnamed();
    int open_temporary(bool replaces);
    outcome check_taken_name() const;
    // Gives the unnamed file the target's name. Gives the error number of a failure (EEXIST
    // when the name is taken), or 0.
    int name_unnamed();
    // Names the unnamed file by a temporary name beside the target, as its name is taken.
    int name_as_temporary();
    // Removes the file written in place, while its path still names it.
    void remove_in_place() const;

    const file_guard* guard_ = nullptr;
    writing way_ = writing::none;
    std::string path_;   // as given
    std::string target_; // the file that path_ names, the target of a link
    std::string temp_;   // the temporary file beside it
    int dir_ = HERE;     // what temp_ and the target's name are relative to
    int fd_ = -1;        // the file being written
    int refusal_ = 0;    // why no file could be made
    written_file written_;
};

// Reads `file` to its end, but at most `limit` bytes, into `bytes`. It goes in pieces, so that
// a small file costs no more than its size. Gives the error number of a failed read, or 0.
int read_up_to(std::FILE* file, std::size_t limit, std::vector<std::uint8_t>& bytes);
int read_up_to(int in, std::size_t limit, std::vector<std::uint8_t>& bytes);

// A file descriptor that is closed when it goes out of scope.
class unique_descriptor : disk_owner {
  public:
    ~unique_descriptor() { reset(); }
    void reset(int fd = -1);
    int get() const { return fd_; }

  private:
    int fd_ = -1;
};

// Opens a resource file for reading as a descriptor, which is read without a stream's work
// around each call; refuses a directory (although some systems open one), adds the file to
// `guard`, and gives its size (UNKNOWN_SIZE for a pipe, a device, or a file that gives its
// size as 0). One look at the open file serves all three.
outcome open_input(const std::string& path, unique_descriptor& in, file_guard& guard,
                   std::uint64_t& size);

struct block_read {
    std::size_t count = 0; // bytes read
    bool final = false;    // the read met the end of the file or failed
    int error = 0;         // the error number of a failed read
};

// Reads up to `size` bytes of `in` into `into`.
block_read read_block(std::FILE* in, std::uint8_t* into, std::size_t size);
block_read read_block(int in, std::uint8_t* into, std::size_t size);

} // namespace voxpak
