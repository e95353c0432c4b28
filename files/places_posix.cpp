// The POSIX side of places.hpp: directories known by device and number, walked up by "..".
#ifndef _WIN32

#include "native.hpp"
#include "places.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace voxpak {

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

} // namespace voxpak

#endif
