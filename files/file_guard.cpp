#include "file_guard.hpp"

#include "native.hpp"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <iterator>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/fs.h>
#endif
#endif

namespace voxpak {

namespace {

namespace fs = std::filesystem;

const std::string SAME_FILE = "input and output are the same file";
const std::string CONSOLE_FILE = "it is the file that the console is written to";
const std::string WRITTEN_FILE = "it is a file that this run has already written";

// Links are followed this many times at most, as the system itself gives up on a loop.
constexpr int MAX_LINKS = 40;

#ifndef _WIN32
file_key key_of_stat(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

file_type type_of_stat(const struct stat& st) {
    if (S_ISREG(st.st_mode)) {
        return file_type::regular;
    }
    return S_ISDIR(st.st_mode) ? file_type::directory : file_type::other;
}

file_facts facts_of_stat(const struct stat& st) {
    const file_type type = type_of_stat(st);
    return {type, key_of_stat(st),
            type == file_type::regular ? static_cast<std::uint64_t>(st.st_size) : UNKNOWN_SIZE};
}

std::optional<file_key> regular_file_key(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    return key_of_stat(st);
}
#else
// Only the console's files are looked at this way, and the console cannot be named as a
// path on Windows.
std::optional<file_key> regular_file_key(int /*fd*/) {
    return std::nullopt;
}
#endif

} // namespace

file_facts facts_of(const std::string& path) {
#ifndef _WIN32
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        return {};
    }
    return facts_of_stat(st);
#else
    std::error_code ec;
    const fs::file_status status = fs::status(to_path(path), ec);
    if (ec) {
        return {};
    }
    switch (status.type()) {
    case fs::file_type::regular: {
        const auto key = key_of(path);
        return {file_type::regular, key, key ? key->a : UNKNOWN_SIZE}; // the key's a is the size
    }
    case fs::file_type::directory:
        return {file_type::directory, key_of(path)};
    default:
        return {file_type::other, key_of(path)};
    }
#endif
}

std::string special_kind(const std::string& path) {
#ifndef _WIN32
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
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
#else
    (void)path;
#endif
    return "a special file";
}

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

std::optional<file_facts> facts_of_descriptor(int fd) {
#ifndef _WIN32
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        return std::nullopt;
    }
    return facts_of_stat(st);
#else
    (void)fd;
    return std::nullopt;
#endif
}

#ifndef _WIN32
file_facts facts_through_links(const std::string& path, std::string& target) {
    target = path;
    struct stat st {};
    const auto failed = [] {
        file_facts none;
        none.error = errno == ENOENT ? 0 : errno;
        return none;
    };
    if (lstat(path.c_str(), &st) != 0) {
        return failed();
    }
    if (!S_ISLNK(st.st_mode)) {
        return facts_of_stat(st);
    }
    target = final_target(path);
    // The system's own look through the links: a loop fails as opening would fail.
    if (stat(path.c_str(), &st) != 0) {
        return failed();
    }
    return facts_of_stat(st);
}
#else
file_facts facts_through_links(const std::string& path, std::string& target) {
    std::error_code ec;
    target = fs::is_symlink(fs::symlink_status(to_path(path), ec)) ? final_target(path) : path;
    return facts_of(target);
}
#endif

std::string final_target(const std::string& path) {
    fs::path at = to_path(path);
    for (int i = 0; i < MAX_LINKS; ++i) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(at, ec))) {
            break;
        }
        const fs::path to = fs::read_symlink(at, ec);
        if (ec) {
            break;
        }
        at = to.is_absolute() ? to : at.parent_path() / to;
    }
    return path_text(at);
}

std::optional<file_key> identity_of(int fd) {
    return regular_file_key(fd);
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

namespace {

#ifndef _WIN32
// The generation of the file at `path`, where it can be opened to ask.
std::optional<std::uint32_t> generation_at(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    const auto generation = generation_of(fd);
    close(fd);
    return generation;
}
#endif

} // namespace

namespace {

constexpr std::uint32_t EMPTY = 0;
// The table is kept at most three quarters full, so that a probe sequence stays short.
constexpr std::size_t LOAD_NUMERATOR = 3;
constexpr std::size_t LOAD_DENOMINATOR = 4;
constexpr std::size_t FIRST_SLOTS = 16;

// The smallest power of two that holds `count` entries within the load limit.
std::size_t slots_for(std::size_t count) {
    std::size_t slots = FIRST_SLOTS;
    while (slots * LOAD_NUMERATOR < count * LOAD_DENOMINATOR) {
        slots *= 2;
    }
    return slots;
}

} // namespace

std::size_t file_set::first_slot(const file_key& key, std::size_t slots) {
    // Inode numbers run in sequence: a multiplication spreads them over the high bits.
    constexpr std::uint64_t SPREAD = 0x9E3779B97F4A7C15ULL;
    const std::uint64_t hash = (key.b ^ std::rotl(key.a, 32)) * SPREAD;
    return static_cast<std::size_t>(hash >> 32) & (slots - 1);
}

void file_set::place(std::size_t index) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = first_slot(entries_[index].key, slots_.size());
    while (slots_[at] != EMPTY) {
        at = (at + 1) & mask;
    }
    slots_[at] = static_cast<std::uint32_t>(index + 1);
}

void file_set::rehash(std::size_t slots) {
    slots_.assign(slots, EMPTY);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        place(i);
    }
}

void file_set::add(const file_key& key, const std::string& path,
                   std::optional<std::uint32_t> generation) {
    if (contains(key, path)) {
        return;
    }
    entries_.push_back({key, static_cast<std::uint32_t>(paths_.size()), generation.value_or(0)});
    if (confirms_ || !KEY_IS_IDENTITY) {
        keep_path(path);
    }
    if (slots_.size() * LOAD_NUMERATOR < entries_.size() * LOAD_DENOMINATOR) {
        rehash(slots_for(entries_.size() * 2));
    } else {
        place(entries_.size() - 1);
    }
}

void file_set::reserve(std::size_t count) {
    entries_.reserve(count);
    if (slots_.size() < slots_for(count)) {
        rehash(slots_for(count));
    }
}

namespace {

constexpr std::size_t WHOLE_PATH = 0xFFFF;
// Directories kept at most, each looked through when a path is kept: more, and the paths of
// the later ones are kept whole.
constexpr std::size_t KEPT_DIRECTORIES = 64;
constexpr unsigned BYTE_BITS = 8;
constexpr unsigned BYTE_MASK = 0xFF;

} // namespace

void file_set::keep_path(const std::string& path) {
    const std::string dir = directory_of(path);
    auto found = std::find(dirs_.rbegin(), dirs_.rend(), dir);
    std::size_t index = WHOLE_PATH;
    if (found != dirs_.rend()) {
        index = static_cast<std::size_t>(std::distance(found, dirs_.rend())) - 1;
    } else if (dirs_.size() < KEPT_DIRECTORIES) {
        dirs_.push_back(dir);
        index = dirs_.size() - 1;
    }
    std::string_view rest = path;
    if (index != WHOLE_PATH && path.compare(0, dir.size(), dir) == 0) {
        rest.remove_prefix(dir.size());
    } else {
        index = WHOLE_PATH;
    }
    paths_.push_back(static_cast<char>(index & BYTE_MASK));
    paths_.push_back(static_cast<char>(index >> BYTE_BITS));
    paths_.insert(paths_.end(), rest.begin(), rest.end());
    paths_.push_back('\0');
}

std::string file_set::path_of(const entry& e) const {
    const std::size_t index =
        static_cast<std::uint8_t>(paths_[e.path_at]) |
        (std::size_t{static_cast<std::uint8_t>(paths_[e.path_at + 1])} << BYTE_BITS);
    std::string path = index == WHOLE_PATH ? std::string() : dirs_[index];
    for (std::size_t at = e.path_at + 2; paths_[at] != '\0'; ++at) {
        path.push_back(paths_[at]);
    }
    return path;
}

bool file_set::matches(const entry& e, const file_key& key, const std::string& path) const {
#ifdef _WIN32
    const std::string at = path_of(e);
    (void)key;
    std::error_code ec;
    return fs::equivalent(to_path(at), to_path(path), ec) && !ec;
#else
    if (!confirms_) {
        return true;
    }
    // A file system that numbers generations may give a file 0 too: it is then known by its
    // path alone, as where none are given.
    if (e.generation != 0) {
        if (const auto generation = generation_at(path)) {
            return *generation == e.generation;
        }
    }
    return key_of(path_of(e)) == key;
#endif
}

bool file_set::contains(const file_key& key, const std::string& path) const {
    if (slots_.empty()) {
        return false;
    }
    for (std::size_t at = first_slot(key, slots_.size()); slots_[at] != EMPTY;
         at = (at + 1) & (slots_.size() - 1)) {
        const entry& e = entries_[slots_[at] - 1];
        if (e.key == key && matches(e, key, path)) {
            return true;
        }
    }
    return false;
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
        inputs_.add(*key, path);
    }
}

void file_guard::add_input(const file_key& key, const std::string& path) {
    inputs_.add(key, path);
}

void file_guard::expect_written(std::size_t count) const {
    written_.reserve(count);
}

void file_guard::add_written(const file_key& key, const std::string& path,
                             std::optional<std::uint32_t> generation) const {
    written_.add(key, path, generation);
}

void file_guard::add_new_directory(const std::string& dir) {
    new_directories_.push_back(dir);
}

bool file_guard::in_new_directory(const std::string& path) const {
    return !new_directories_.empty() && std::find(new_directories_.begin(), new_directories_.end(),
                                                  directory_of(path)) != new_directories_.end();
}

outcome file_guard::check_output(const std::string& path) const {
    const auto key = key_of(path);
    if (!key) {
        return std::nullopt; // a new file is none of the run's
    }
    return check_output(path, *key);
}

outcome file_guard::check_output(const std::string& path, const file_key& key) const {
    if (inputs_.contains(key, path)) {
        return failure{OPEN_OUTPUT_FAILED, SAME_FILE};
    }
    if (std::find(console_.begin(), console_.end(), key) != console_.end()) {
        return failure{OPEN_OUTPUT_FAILED, CONSOLE_FILE};
    }
    if (written_.contains(key, path)) {
        return failure{OPEN_OUTPUT_FAILED, WRITTEN_FILE};
    }
    return std::nullopt;
}

namespace {

// What tells apart the files that outputs not there yet would create: the directory that
// they would be made in, by its key where the key is an identity (so that two spellings of
// one directory, through a link, are one), and the name there.
std::string new_file_identity(const std::string& path) {
    const std::string target = final_target(path);
    if constexpr (KEY_IS_IDENTITY) {
        const std::string dir = directory_of(target);
        if (const auto key = key_of(dir.empty() ? "." : dir)) {
            return std::to_string(key->a) + ':' + std::to_string(key->b) + '/' + leaf_of(target);
        }
    }
    std::error_code ec;
    return path_text(fs::absolute(to_path(target), ec).lexically_normal());
}

} // namespace

outcome file_guard::check_outputs(std::span<const std::string> paths) const {
    file_set earlier;
    std::vector<std::string> earlier_new; // where the earlier outputs that are not there go
    for (const std::string& path : paths) {
        const auto key = key_of(path);
        if (key) {
            if (auto refused = check_output(path, *key)) {
                return refused;
            }
            if (earlier.contains(*key, path)) {
                return failure{OPEN_OUTPUT_FAILED, WRITTEN_FILE};
            }
            earlier.add(*key, path);
            continue;
        }
        // Two links that lead to one file that is not there yet.
        std::string target = new_file_identity(path);
        if (std::find(earlier_new.begin(), earlier_new.end(), target) != earlier_new.end()) {
            return failure{OPEN_OUTPUT_FAILED, WRITTEN_FILE};
        }
        earlier_new.push_back(std::move(target));
    }
    return std::nullopt;
}

} // namespace voxpak
