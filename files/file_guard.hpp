// Which files an output must never be: the files the run reads, the regular files that the
// console is written to, and the files the run has written. Opening one of the first two for
// writing would empty it; writing one of the last again would lose what the run wrote there.
#pragma once

#include "failure.hpp"

#include <compare>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace voxpak {

// What tells two names of one file apart from two files. Where the platform gives a file's
// device and number, they identify it; elsewhere size and modification time only narrow the
// candidates, which std::filesystem::equivalent then decides.
struct file_key {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    auto operator<=>(const file_key&) const = default;
};

// Whether the keys of two files that are the same file are all it takes to tell.
#ifdef _WIN32
inline constexpr bool KEY_IS_IDENTITY = false;
#else
inline constexpr bool KEY_IS_IDENTITY = true;
#endif

enum class file_type {
    none, // not there, or it cannot be looked at
    regular,
    directory,
    other, // a FIFO, a device, a socket
};

// The size of a file that is no regular file, or whose size is not known.
inline constexpr std::uint64_t UNKNOWN_SIZE = UINT64_MAX;

// What one look at a file tells: its type, its key and, for a regular file, its size.
struct file_facts {
    file_type type = file_type::none;
    std::optional<file_key> key;
    std::uint64_t size = UNKNOWN_SIZE;
    int error = 0; // from facts_through_links: why the look failed, when not for lack of a file
};

// The facts of the file at `path`, following links.
file_facts facts_of(const std::string& path);

// What the special file at `path` is, following links, as a refusal names it: "a FIFO",
// "a device", "a socket" or "a special file".
std::string special_kind(const std::string& path);

// The key of the file at `path`, following links; none when it cannot be looked at.
std::optional<file_key> key_of(const std::string& path);

// The identity of the regular file open as the descriptor `fd`, where the platform gives one
// (not on Windows).
std::optional<file_key> identity_of(int fd);

// The number that the file system gave the file open as `fd` when it made it, where it gives
// one (Linux, on most local file systems): a file made later under the same device and
// number, once this one is gone, has another.
std::optional<std::uint32_t> generation_of(int fd);

// The facts of the file open as the descriptor `fd`, where the platform gives them (not on
// Windows).
std::optional<file_facts> facts_of_descriptor(int fd);

// The facts of the file at `path`, and in `target` its path: `path` itself, or where the
// links lead when `path` is a link. One look suffices when it is none. A look that fails for
// another reason than a missing file (a part of the path that is no directory, a name too
// long, a loop of links) gives the error that opening `path` would meet.
file_facts facts_through_links(const std::string& path, std::string& target);

// Where `path` leads once every link on the way is followed, whether or not a file is there:
// the file that opening it for writing would create or write.
std::string final_target(const std::string& path);

// Files by their keys: the entries in the order added, and an open-addressing table of
// their positions, so that a batch's thousands of files cost about 32 bytes each (and, in a
// set that confirms them, their path), and adding or finding one takes a probe or two.
class file_set {
  public:
    file_set() = default;
    // A set whose files count only while the path each was added with still leads to it: a
    // file that is gone may leave its number to a new file, another program's.
    struct confirmed {};
    explicit file_set(confirmed /*unused*/) : confirms_(true) {}

    void add(const file_key& key, const std::string& path,
             std::optional<std::uint32_t> generation = std::nullopt);
    bool contains(const file_key& key, const std::string& path) const;
    // Makes room for `count` files at once, so that the set never grows by copying itself.
    void reserve(std::size_t count);

  private:
    struct entry {
        file_key key;
        std::uint32_t path_at;    // where its path starts in paths_, ended by a 0 byte
        std::uint32_t generation; // 0 when the file system gave none
    };

    // Whether the entry whose key is `key` is the file at `path`: on Windows, whose key is no
    // identity, by std::filesystem::equivalent.
    bool matches(const entry& e, const file_key& key, const std::string& path) const;
    // The first slot to probe for `key` in a table of `slots` slots, a power of two.
    static std::size_t first_slot(const file_key& key, std::size_t slots);
    // Puts the entry at `index` into the first free slot of its probe sequence.
    void place(std::size_t index);
    void rehash(std::size_t slots);

    std::vector<entry> entries_;
    std::vector<std::uint32_t> slots_; // an entry's position + 1, or EMPTY
    // Keeps `path` for matches(): the index of its directory among dirs_, two bytes low
    // first (WHOLE_PATH when it is kept whole), then the rest of it, ended by a 0 byte.
    void keep_path(const std::string& path);
    // The path an entry was added with.
    std::string path_of(const entry& e) const;

    // The paths that matches() needs, one after the other, in blocks that are never copied
    // as they grow. A batch's outputs share a directory or two, which is kept once: each of
    // its thousands of paths costs its own name.
    std::deque<char> paths_;
    std::vector<std::string> dirs_;
    bool confirms_ = false;
};

class file_guard {
  public:
    // Takes note of the console's files: standard output and standard error, when they are
    // regular files (a pipe, a terminal or a device is no file to protect).
    file_guard();

    // A file the run reads or will read. A path that does not exist is no file to protect.
    void add_input(const std::string& path);
    // The same for a file whose key is known already.
    void add_input(const file_key& key, const std::string& path);

    // A file that the run has just written completely, at `path`. Written files are taken
    // note of through a guard that the writers hold as const: checks only ever see more.
    void add_written(const file_key& key, const std::string& path,
                     std::optional<std::uint32_t> generation) const;
    // Makes room for the `count` files that the run is about to write.
    void expect_written(std::size_t count) const;

    // Why `path` must not be opened for writing, or nothing when it may be.
    outcome check_output(const std::string& path) const;
    // The same for a path whose file has the key `key`.
    outcome check_output(const std::string& path, const file_key& key) const;

    // A directory that this run has made, or found empty before it wrote anything there. It
    // held no file then, so a file in it is one that the run has written or one that another
    // program made meanwhile.
    void add_new_directory(const std::string& dir);
    // Whether `path` names a file right inside a directory given to add_new_directory.
    bool in_new_directory(const std::string& path) const;

    // Outputs whose names the run makes up (in a batch, a game's directory) that are no
    // regular file are refused: a FIFO, a device, a socket, also through a link. An output
    // named by the user may be a device (/dev/stdout) or a FIFO that a program reads.
    void refuse_special_outputs() { refuses_special_ = true; }
    [[nodiscard]] bool refuses_special_outputs() const { return refuses_special_; }

    // Checks all the outputs of one conversion before the first is opened: each as
    // check_output does, and each against the ones before it in `paths`, which would have
    // been written by then.
    outcome check_outputs(std::span<const std::string> paths) const;

  private:
    file_set inputs_;
    std::vector<file_key> console_;
    mutable file_set written_{file_set::confirmed{}};
    std::vector<std::string> new_directories_;
    bool refuses_special_ = false;
};

} // namespace voxpak
