// The POSIX side of native.hpp: the C library's descriptors and *at calls.
#ifndef _WIN32

#include "native.hpp"
#include "signal_cleanup.hpp"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace voxpak {

namespace fs = std::filesystem;

// The C library's own calls: std::filesystem builds a path object for every entry.
listing_end list_directory(const std::string& utf8,
                           const std::function<void(std::string_view)>& each) {
    DIR* const dir = opendir(utf8.empty() ? "." : utf8.c_str());
    if (dir == nullptr) {
        return {};
    }
    listing_end end{.opened = true};
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(dir);
        if (entry == nullptr) {
            end.error = errno;
            break;
        }
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            each(name);
        }
    }
    closedir(dir);
    return end;
}

// Linux names are bytes; they pass through untouched, whatever their encoding.
fs::path to_path(const std::string& utf8) {
    return {utf8};
}

std::string path_text(const fs::path& path) {
    return path.string();
}

bool is_separator(char c) {
    return c == '/';
}

std::string directory_of(const std::string& utf8) {
    const std::size_t last = utf8.rfind('/');
    if (last == std::string::npos) {
        return {};
    }
    return last == 0 ? std::string("/") : utf8.substr(0, last);
}

std::string in_directory(const std::string& dir, const std::string& name) {
    if (dir.empty()) {
        return name;
    }
    return dir.back() == '/' ? dir + name : dir + '/' + name;
}

std::FILE* open_file(const std::string& utf8, const char* mode) {
    return std::fopen(utf8.c_str(), mode);
}

// New files get the permissions that fopen gives them, less the umask.
constexpr mode_t NEW_FILE_MODE = 0666;

int open_for_writing(const std::string& utf8) {
    // Without waiting: a FIFO that no program reads fails with ENXIO at once.
    const int fd =
        open(utf8.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, NEW_FILE_MODE);
    if (fd >= 0) {
        const int flags = fcntl(fd, F_GETFL);
        if (flags >= 0) {
            fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        }
    }
    return fd;
}

static_assert(AT_FDCWD == HERE, "HERE is the current directory of the *at calls");

int open_directory(const std::string& utf8) {
    return open(utf8.empty() ? "." : utf8.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// A temporary name is at most this much longer than the output's own name.
constexpr std::size_t TEMPORARY_NAME_ROOM = 32;

bool too_long_beside(const std::string& utf8) {
    return utf8.size() + TEMPORARY_NAME_ROOM >= PATH_MAX;
}

std::string leaf_of(const std::string& utf8) {
    const std::size_t last = utf8.rfind('/');
    return last == std::string::npos ? utf8 : utf8.substr(last + 1);
}

int create_new_file(int at, const std::string& name) {
    return openat(at, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, NEW_FILE_MODE);
}

int remove_name(int at, const std::string& name) {
    return unlinkat(at, name.c_str(), 0) == 0 ? 0 : errno;
}

bool rename_refused(const std::string& utf8) {
    struct stat dir {};
    struct stat file {};
    const std::string parent = directory_of(utf8);
    if (stat(parent.empty() ? "." : parent.c_str(), &dir) != 0 || (dir.st_mode & S_ISVTX) == 0 ||
        stat(utf8.c_str(), &file) != 0) {
        return false;
    }
    // Root may rename any file, as may the owner of the file or of the directory.
    const uid_t user = geteuid();
    return user != 0 && file.st_uid != user && dir.st_uid != user;
}

int open_for_reading(const std::string& utf8) {
    return open(utf8.c_str(), O_RDONLY | O_CLOEXEC);
}

long long read_some(int fd, std::uint8_t* into, std::size_t size) {
    for (;;) {
        const ssize_t count = ::read(fd, into, size);
        if (count >= 0 || errno != EINTR) {
            return count;
        }
    }
}

int write_all(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return written < 0 ? errno : EIO;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return 0;
}

int close_file(int fd) {
    return ::close(fd) == 0 ? 0 : errno;
}

#ifdef O_TMPFILE
namespace {

// How this process gives an unnamed file a name: through its descriptor, which needs the
// capability to reach any file, or through /proc, which needs /proc. Found once, as neither
// changes while the process runs.
enum class naming { unknown, by_descriptor, by_proc, impossible };
naming naming_way = naming::unknown;

int link_unnamed(int fd, int at, const std::string& name, naming way) {
    if (way == naming::by_descriptor) {
        return linkat(fd, "", at, name.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
    }
    std::array<char, 32> proc{};
    std::snprintf(proc.data(), proc.size(), "/proc/self/fd/%d", fd);
    return linkat(AT_FDCWD, proc.data(), at, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

// The directory `dir` relative to `at`, as the *at calls take it.
const char* directory_name(int at, const std::string& dir) {
    return at != HERE || dir.empty() ? "." : dir.c_str();
}

// The way that works, tried on an unnamed file of its own in `dir`, named and removed again.
// A file system that makes no unnamed file leaves the question open for the next.
naming find_naming_way(int at, const std::string& dir) {
    const int fd = openat(at, directory_name(at, dir), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
        return naming::unknown;
    }
    naming found = naming::impossible;
    const std::string probe = at == HERE ? in_directory(dir, temporary_name()) : temporary_name();
    hold_temporary(probe, at);
    for (const naming way : {naming::by_descriptor, naming::by_proc}) {
        if (link_unnamed(fd, at, probe, way) == 0) {
            unlinkat(at, probe.c_str(), 0);
            found = way;
            break;
        }
    }
    release_temporary();
    close(fd);
    return found;
}

} // namespace

int create_unnamed_file(int at, const std::string& dir) {
    if (naming_way == naming::unknown) {
        naming_way = find_naming_way(at, dir);
    }
    if (naming_way == naming::unknown || naming_way == naming::impossible) {
        errno = ENOSYS;
        return -1;
    }
    return openat(at, directory_name(at, dir), O_TMPFILE | O_WRONLY | O_CLOEXEC, NEW_FILE_MODE);
}

int name_unnamed_file(int fd, int at, const std::string& name) {
    return link_unnamed(fd, at, name, naming_way);
}
#else
int create_unnamed_file(int /*at*/, const std::string& /*dir*/) {
    errno = ENOSYS;
    return -1;
}

int name_unnamed_file(int /*fd*/, int /*at*/, const std::string& /*name*/) {
    return ENOSYS;
}
#endif

int create_scratch_file(const std::string& dir) {
    constexpr mode_t SCRATCH_MODE = 0600; // no one else reads what the run puts aside
#ifdef O_TMPFILE
    const int unnamed = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, SCRATCH_MODE);
    // A file system that makes no unnamed file says so with one of these.
    if (unnamed >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) {
        return unnamed;
    }
#endif
    int fd = -1;
    const temporary_made made = make_temporary(dir, [&fd](const std::string& path) {
        // Held before it exists, so that no signal can come between and leave it behind.
        hold_temporary(path);
        fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, SCRATCH_MODE);
        const int error = fd >= 0 ? 0 : errno;
        if (fd >= 0) {
            unlink(path.c_str());
        }
        release_temporary();
        return error;
    });
    errno = made.error;
    return made.error == 0 ? fd : -1;
}

int rewind_file(int fd) {
    return lseek(fd, 0, SEEK_SET) == 0 ? 0 : errno;
}

int replace_file(int at, const std::string& from, const std::string& to) {
    return renameat(at, from.c_str(), at, to.c_str()) == 0 ? 0 : errno;
}

void copy_permissions(const std::string& from, int to) {
    struct stat st {};
    if (stat(from.c_str(), &st) != 0) {
        return;
    }
    // Only root may give a file away: anyone else stays its owner, and the bits are kept.
    const int owner_kept = fchown(to, st.st_uid, st.st_gid);
    static_cast<void>(owner_kept);
    fchmod(to, st.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO | S_ISUID | S_ISGID | S_ISVTX));
}

int make_directory(const std::string& utf8) {
    constexpr mode_t NEW_DIRECTORY_MODE = 0777; // less the umask, as mkdir(1) makes it
    return mkdir(utf8.c_str(), NEW_DIRECTORY_MODE) == 0 ? 0 : errno;
}

#ifdef __linux__
namespace {

// A tree deeper than this is no output of the program's; what lies below stays.
constexpr int TREE_DEPTH = 16;

bool is_dot_name(const char* name) {
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// Removes what the directory open as `fd` holds. Removing entries while they are read may
// hide others from the reading, so it reads again until a pass removes nothing.
void empty_directory(int fd, int depth) {
    constexpr std::size_t ENTRIES_BYTES = 2048;
    alignas(struct dirent64) std::array<char, ENTRIES_BYTES> entries{};
    for (bool removed = true; removed;) {
        removed = false;
        lseek(fd, 0, SEEK_SET);
        for (;;) {
            const ssize_t got = getdents64(fd, entries.data(), entries.size());
            if (got <= 0) {
                break;
            }
            for (ssize_t at = 0; at < got;) {
                const auto* entry = reinterpret_cast<const struct dirent64*>(entries.data() + at);
                at += entry->d_reclen;
                const char* name = entry->d_name;
                if (is_dot_name(name)) {
                    continue;
                }
                if (unlinkat(fd, name, 0) == 0) {
                    removed = true;
                } else if (errno == EISDIR && depth < TREE_DEPTH) {
                    const int inner =
                        openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                    if (inner >= 0) {
                        empty_directory(inner, depth + 1);
                        close(inner);
                        removed = unlinkat(fd, name, AT_REMOVEDIR) == 0 || removed;
                    }
                }
            }
        }
    }
}

} // namespace

bool remove_tree_at(int at, const char* name) {
    const int fd = openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return unlinkat(at, name, 0) == 0 || errno == ENOENT;
    }
    empty_directory(fd, 0);
    close(fd);
    return unlinkat(at, name, AT_REMOVEDIR) == 0;
}
#else
bool remove_tree_at(int at, const char* name) {
    return unlinkat(at, name, AT_REMOVEDIR) == 0;
}
#endif

bool remove_tree(const std::string& utf8) {
    return remove_tree_at(HERE, utf8.c_str());
}

int exchange_directories(const std::string& a, const std::string& b) {
#ifdef RENAME_EXCHANGE
    return renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0 ? 0 : errno;
#else
    (void)a;
    (void)b;
    return ENOSYS;
#endif
}

int rename_entry(const std::string& from, const std::string& to) {
    return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int write_access(const std::string& utf8) {
    return access(utf8.c_str(), W_OK) == 0 ? 0 : errno;
}

} // namespace voxpak

#endif
