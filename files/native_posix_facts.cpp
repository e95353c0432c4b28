// The POSIX side of native.hpp's looks at files: stat, and the generation that Linux keeps.
#ifndef _WIN32

#include "native.hpp"

#include <bit>
#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/fs.h>
#endif

namespace voxpak {

namespace {

// An inode number is unique only within its file system, so the device goes with it. Member order
// matters here: the braces fill `device` first, then `inode`.
file_key key_of_stat(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

file_type type_of_stat(const struct stat& st) {
    if (S_ISREG(st.st_mode)) {
        return file_type::regular;
    }
    return S_ISDIR(st.st_mode) ? file_type::directory : file_type::other;
}

// `st_size` counts as a size for a regular file only. A directory, FIFO or device gets
// UNKNOWN_SIZE, so that no one takes its figure for a length of content.
file_facts facts_of_stat(const struct stat& st) {
    const file_type type = type_of_stat(st);
    return {type, key_of_stat(st),
            type == file_type::regular ? static_cast<std::uint64_t>(st.st_size) : UNKNOWN_SIZE};
}

} // namespace

std::size_t file_key_hash::operator()(const file_key& key) const noexcept {
    // Inode numbers run in sequence: a multiplication spreads them over the high bits.
    constexpr std::uint64_t SPREAD = 0x9E3779B97F4A7C15ULL;
    constexpr int HALF = 32;
    // The rotation keeps small device and inode numbers from cancelling out: device 5 and inode 5
    // would give 0 by a plain xor, but give 0x500000005 this way. The shift then keeps the upper
    // half of the product, where the low bits have been mixed in.
    return static_cast<std::size_t>(((key.inode ^ std::rotl(key.device, HALF)) * SPREAD) >> HALF);
}

file_facts facts_of(const std::string& utf8) {
    struct stat st {};
    if (stat(utf8.c_str(), &st) != 0) {
        return {};
    }
    return facts_of_stat(st);
}

std::string special_kind(const std::string& utf8) {
    struct stat st {};
    if (stat(utf8.c_str(), &st) == 0) {
        if (S_ISFIFO(st.st_mode)) {
            return "a FIFO";
        }
        if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
            return "a device";
        }
        if (S_ISSOCK(st.st_mode)) {
            return "a socket";
        }
    }
    return "a special file";
}

std::optional<file_key> key_of(const std::string& utf8) {
    struct stat st {};
    if (stat(utf8.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return key_of_stat(st);
}

// Asks the descriptor and not a path, so a rename or replacement since the opening changes
// nothing. A pipe or a terminal gives none.
std::optional<file_key> identity_of(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    return key_of_stat(st);
}

std::optional<file_facts> facts_of_descriptor(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        return std::nullopt;
    }
    return facts_of_stat(st);
}

file_facts facts_through_links(const std::string& utf8, std::string& target) {
    target = utf8;
    struct stat st {};
    // Reads errno when called, so it must run directly after the call that failed. A missing file
    // leaves `error` at 0 with type none; ELOOP or ENOTDIR is passed on.
    const auto failed = [] {
        file_facts none;
        none.error = errno == ENOENT ? 0 : errno;
        return none;
    };
    if (lstat(utf8.c_str(), &st) != 0) {
        return failed();
    }
    if (!S_ISLNK(st.st_mode)) {
        return facts_of_stat(st);
    }
    // Set before the look below, so that a link leading to no file still yields the path that
    // writing would create.
    target = final_target(utf8);
    // The system's own look through the links: a loop fails as opening would fail.
    if (stat(utf8.c_str(), &st) != 0) {
        return failed();
    }
    return facts_of_stat(st);
}

std::optional<std::uint32_t> generation_of(int fd) {
#ifdef FS_IOC_GETVERSION
    long generation = 0; // the file systems store 32 bits of it
    if (ioctl(fd, FS_IOC_GETVERSION, &generation) == 0) {
        return static_cast<std::uint32_t>(generation);
    }
#else
    (void)fd;
#endif
    return std::nullopt;
}

std::optional<std::uint32_t> generation_at(const std::string& utf8) {
    // Without O_NONBLOCK, opening a FIFO would wait for a writer.
    const int fd = open(utf8.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    const auto generation = generation_of(fd);
    close(fd);
    return generation;
}

std::optional<std::string> directory_identity(const std::string& dir) {
    const auto key = key_of(dir.empty() ? "." : dir);
    if (!key) {
        return std::nullopt;
    }
    // The colon keeps pairs apart: 1 and 23 give "1:23", 12 and 3 give "12:3", where both would be
    // "123" without it.
    return std::to_string(key->device) + ':' + std::to_string(key->inode);
}

bool is_mount_point(const std::string& dir, const std::string& parent) {
    const auto key = key_of(dir);
    const auto parent_key = key_of(parent.empty() ? "." : parent);
    // A failed look at either directory gives false.
    return key && parent_key && key->device != parent_key->device;
}

} // namespace voxpak

#endif
