#include "file_guard.hpp"

#include "native.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace voxpak {

namespace {

namespace fs = std::filesystem;

const std::string SAME_FILE = "input and output are the same file";
const std::string CONSOLE_FILE = "it is the file that the console is written to";

#ifndef _WIN32
// The device and file number identify a file whatever name reaches it.
constexpr bool KEY_IS_IDENTITY = true;

file_key key_of_stat(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::optional<file_key> regular_file_key(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    return key_of_stat(st);
}
#else
// Windows' runtime gives no file numbers; size and time narrow the candidates.
constexpr bool KEY_IS_IDENTITY = false;

// Only the console's files are looked at this way, and the console cannot be named as a
// path on Windows.
std::optional<file_key> regular_file_key(int /*fd*/) {
    return std::nullopt;
}
#endif

} // namespace

std::optional<file_key> key_of(const std::string& path) {
#ifndef _WIN32
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return key_of_stat(st);
#else
    std::error_code ec;
    const fs::path p = to_path(path);
    const auto size = fs::file_size(p, ec);
    if (ec) {
        return std::nullopt;
    }
    const auto time = fs::last_write_time(p, ec);
    if (ec) {
        return std::nullopt;
    }
    return file_key{size, static_cast<std::uint64_t>(time.time_since_epoch().count())};
#endif
}

std::optional<file_key> identity_of(std::FILE* file) {
#ifndef _WIN32
    return regular_file_key(fileno(file));
#else
    (void)file;
    return std::nullopt;
#endif
}

file_guard::file_guard() {
    for (const int fd : {fileno(stdout), fileno(stderr)}) {
        if (const auto key = regular_file_key(fd)) {
            console_.push_back(*key);
        }
    }
}

void file_guard::add_input(const std::string& path) {
    if (const auto key = key_of(path)) {
        inputs_.emplace(*key, path);
    }
}

bool file_guard::is_input(const std::string& path, const file_key& key) const {
    const auto [first, last] = inputs_.equal_range(key);
    return std::any_of(first, last, [&path](const auto& input) {
        std::error_code ec;
        return KEY_IS_IDENTITY || (fs::equivalent(to_path(input.second), to_path(path), ec) && !ec);
    });
}

outcome file_guard::check_output(const std::string& path) const {
    const auto key = key_of(path);
    if (!key) {
        return std::nullopt; // a new file is none of the run's
    }
    if (is_input(path, *key)) {
        return failure{OPEN_OUTPUT_FAILED, SAME_FILE};
    }
    if (std::find(console_.begin(), console_.end(), *key) != console_.end()) {
        return failure{OPEN_OUTPUT_FAILED, CONSOLE_FILE};
    }
    return std::nullopt;
}

} // namespace voxpak
