// Which files an output must never be: the files the run reads, the regular files that the
// console is written to, and the files the run has written. Opening one of the first two for
// writing would empty it; writing one of the last again would lose what the run wrote there.
#pragma once

#include "failure.hpp"
#include "native.hpp"

#include <cstdint>
#include <cstdio>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace voxpak {

// Files by their keys, in a hashed container, so that a batch's thousands of files cost about
// 50 bytes each (and, in a set that confirms them, their path), and adding or finding one takes
// a look or two.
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
    // What the set keeps of a file besides its key.
    struct kept_file {
        std::uint32_t path_at;    // where its path starts in paths_, ended by a 0 byte
        std::uint32_t generation; // 0 when the file system gave none
    };

    // Whether the file kept under `key` is the file at `path`: on Windows, whose key is no
    // identity, by std::filesystem::equivalent.
    bool matches(const kept_file& kept, const file_key& key, const std::string& path) const;
    // Keeps `path` for matches(): the index of its directory among dirs_, two bytes low
    // first (WHOLE_PATH when it is kept whole), then the rest of it, ended by a 0 byte.
    void keep_path(const std::string& path);
    // The path a file was added with.
    std::string path_of(const kept_file& kept) const;

    // One key may be kept for two files: one gone, whose number a new file took.
    std::unordered_multimap<file_key, kept_file, file_key_hash> files_;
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
