#include "places.hpp"

#include "native.hpp"

#include <filesystem>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace voxpak {

namespace {

// No path has more levels than this; a walk up that has not reached the root by then stops.
constexpr int LEVEL_LIMIT = 4096;

} // namespace

#ifndef _WIN32

namespace {

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string without_trailing_separators(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path.empty() ? std::string(".") : path;
}

} // namespace

place place_of(const std::string& path, const std::string& dir) {
    struct stat outer {};
    if (stat(dir.empty() ? "." : dir.c_str(), &outer) != 0 || !S_ISDIR(outer.st_mode)) {
        return place::apart;
    }
    std::string at = without_trailing_separators(path);
    bool existed = true;
    struct stat st {};
    // The nearest ancestor that is there, by the path's own text: "a/.." above a missing "a"
    // is then the current directory, as it would be once "a" is made.
    while (stat(at.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        existed = false;
        const std::string up = directory_of(at);
        if (up == at) {
            return place::apart;
        }
        at = up.empty() ? std::string(".") : up;
    }
    // Opened by path only: a directory that may be searched but not read is walked through all
    // the same.
    int fd = open_directory(at);
    for (int level = 0; fd >= 0 && level < LEVEL_LIMIT; ++level) {
        if (fstat(fd, &st) != 0) {
            break;
        }
        if (same_file(st, outer)) {
            close(fd);
            return level == 0 && existed ? place::same : place::inside;
        }
        const int up = openat(fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        struct stat up_st {};
        const bool root = up < 0 || fstat(up, &up_st) != 0 || same_file(up_st, st);
        close(fd);
        fd = up;
        if (root) {
            break;
        }
    }
    if (fd >= 0) {
        close(fd);
    }
    return place::apart;
}

#else

namespace fs = std::filesystem;

place place_of(const std::string& path, const std::string& dir) {
    std::error_code ec;
    const fs::path outer = fs::canonical(to_path(dir.empty() ? "." : dir), ec);
    if (ec || !fs::is_directory(outer, ec)) {
        return place::apart;
    }
    // Made absolute first: a path of which nothing is there stays relative otherwise.
    fs::path at = fs::absolute(to_path(path.empty() ? "." : path), ec);
    if (!ec) {
        at = fs::weakly_canonical(at, ec);
    }
    if (ec) {
        return place::apart;
    }
    if (!at.has_filename()) {
        at = at.parent_path();
    }
    const bool existed = fs::is_directory(at, ec);
    for (int level = 0; level < LEVEL_LIMIT; ++level) {
        std::error_code eq;
        if (fs::is_directory(at, eq) && fs::equivalent(at, outer, eq) && !eq) {
            return level == 0 && existed ? place::same : place::inside;
        }
        const fs::path up = at.parent_path();
        if (up == at || up.empty()) {
            break;
        }
        at = up;
    }
    return place::apart;
}

#endif

} // namespace voxpak
