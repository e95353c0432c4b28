// Which files an output must never be: the files the run reads, and the regular files that
// the console is written to. Opening any of them for writing would empty it first.
#pragma once

#include "failure.hpp"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace voxpak {

// What tells two names of one file apart from two files. Where the platform gives a file's
// device and number, they identify it; elsewhere size and modification time only narrow the
// candidates, which std::filesystem::equivalent then decides.
struct file_key {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    bool operator==(const file_key&) const = default;
};

struct file_key_hash {
    std::size_t operator()(const file_key& k) const noexcept {
        return static_cast<std::size_t>(k.a * 0x9E3779B97F4A7C15ULL ^ k.b);
    }
};

// The key of the file at `path`, following links; none when it cannot be looked at.
std::optional<file_key> key_of(const std::string& path);

// The identity of an open file, where the platform gives one (not on Windows).
std::optional<file_key> identity_of(std::FILE* file);

class file_guard {
  public:
    // Takes note of the console's files: standard output and standard error, when they are
    // regular files (a pipe, a terminal or a device is no file to protect).
    file_guard();

    // A file the run reads or will read. A path that does not exist is no file to protect.
    void add_input(const std::string& path);

    // Why `path` must not be opened for writing, or nothing when it may be.
    outcome check_output(const std::string& path) const;

  private:
    bool is_input(const std::string& path, const file_key& key) const;

    std::unordered_multimap<file_key, std::string, file_key_hash> inputs_;
    std::vector<file_key> console_;
};

} // namespace voxpak
