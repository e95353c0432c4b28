#include "native.hpp"

#include "signal_cleanup.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <random>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace voxpak {

namespace fs = std::filesystem;

namespace {

// Code point boundaries of UTF-8 and UTF-16, from the Unicode Standard's encoding forms.
constexpr char32_t ONE_BYTE_END = 0x80;
constexpr char32_t TWO_BYTE_END = 0x800;
constexpr char32_t THREE_BYTE_END = 0x10000; // also the first code point of a surrogate pair
constexpr char32_t HIGH_SURROGATE_FIRST = 0xD800;
constexpr char32_t LOW_SURROGATE_FIRST = 0xDC00;
constexpr char32_t SURROGATE_END = 0xE000;
constexpr char32_t REPLACEMENT = 0xFFFD;
constexpr int SURROGATE_BITS = 10; // each surrogate carries 10 bits of the code point
constexpr char32_t SURROGATE_PAYLOAD = 0x3FF;

// A UTF-8 byte after the first: 10xxxxxx, 6 bits of the code point.
constexpr int CONTINUATION_BITS = 6;
constexpr std::uint8_t CONTINUATION_TAG = 0x80;
constexpr std::uint8_t CONTINUATION_PAYLOAD = 0x3F;
constexpr std::uint8_t CONTINUATION_LAST = 0xBF;

// The first byte of a 2-, 3- and 4-byte sequence: 110xxxxx, 1110xxxx, 11110xxx.
constexpr std::uint8_t TWO_BYTE_TAG = 0xC0;
constexpr std::uint8_t THREE_BYTE_TAG = 0xE0;
constexpr std::uint8_t FOUR_BYTE_TAG = 0xF0;

struct lead_byte {
    std::uint8_t first;      // the range of first bytes
    std::uint8_t last;       //
    std::uint8_t length;     // bytes in the sequence
    std::uint8_t second_min; // the range the second byte must be in, which excludes
    std::uint8_t second_max; // overlong forms and code points past U+10FFFF
    std::uint8_t lead_bits;  // mask of the code point's bits in the first byte
};

// Unicode's table of well-formed UTF-8 byte sequences, with one change: ED A0..BF, the
// surrogates, is allowed, since to_utf8 writes an unpaired one that way.
constexpr std::array<lead_byte, 6> LEAD_BYTES = {{
    {0xC2, 0xDF, 2, 0x80, 0xBF, 0x1F},
    {0xE0, 0xE0, 3, 0xA0, 0xBF, 0x0F},
    {0xE1, 0xEF, 3, 0x80, 0xBF, 0x0F},
    {0xF0, 0xF0, 4, 0x90, 0xBF, 0x07},
    {0xF1, 0xF3, 4, 0x80, 0xBF, 0x07},
    {0xF4, 0xF4, 4, 0x80, 0x8F, 0x07},
}};

bool is_high_surrogate(char32_t unit) {
    return unit >= HIGH_SURROGATE_FIRST && unit < LOW_SURROGATE_FIRST;
}
bool is_low_surrogate(char32_t unit) {
    return unit >= LOW_SURROGATE_FIRST && unit < SURROGATE_END;
}

void append_utf8(char32_t code_point, std::string& out) {
    const auto byte = [&out](unsigned value) { out.push_back(static_cast<char>(value)); };
    const auto continuation = [&](int shift) {
        byte(CONTINUATION_TAG | ((code_point >> shift) & CONTINUATION_PAYLOAD));
    };
    if (code_point < ONE_BYTE_END) {
        byte(code_point);
    } else if (code_point < TWO_BYTE_END) {
        byte(TWO_BYTE_TAG | (code_point >> CONTINUATION_BITS));
        continuation(0);
    } else if (code_point < THREE_BYTE_END) {
        byte(THREE_BYTE_TAG | (code_point >> (2 * CONTINUATION_BITS)));
        continuation(CONTINUATION_BITS);
        continuation(0);
    } else {
        byte(FOUR_BYTE_TAG | (code_point >> (3 * CONTINUATION_BITS)));
        continuation(2 * CONTINUATION_BITS);
        continuation(CONTINUATION_BITS);
        continuation(0);
    }
}

// The code point of the sequence at the start of `text`, and its length in bytes; a
// length of 0 when no whole, well-formed sequence begins there.
struct decoded {
    char32_t code_point = REPLACEMENT;
    std::size_t length = 0;
};

decoded decode_sequence(std::string_view text) {
    const auto at = [&text](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    if (at(0) < ONE_BYTE_END) {
        return {at(0), 1};
    }
    const auto* lead = std::find_if(LEAD_BYTES.begin(), LEAD_BYTES.end(), [&](const lead_byte& l) {
        return at(0) >= l.first && at(0) <= l.last;
    });
    if (lead == LEAD_BYTES.end() || text.size() < lead->length || at(1) < lead->second_min ||
        at(1) > lead->second_max) {
        return {};
    }
    char32_t code_point = at(0) & lead->lead_bits;
    for (std::size_t i = 1; i < lead->length; ++i) {
        if (at(i) < CONTINUATION_TAG || at(i) > CONTINUATION_LAST) {
            return {};
        }
        code_point = (code_point << CONTINUATION_BITS) | (at(i) & CONTINUATION_PAYLOAD);
    }
    return {code_point, lead->length};
}

} // namespace

std::string to_utf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t code_point = utf16[i];
        if (is_high_surrogate(code_point) && i + 1 < utf16.size() &&
            is_low_surrogate(utf16[i + 1])) {
            code_point = THREE_BYTE_END + (((code_point - HIGH_SURROGATE_FIRST) << SURROGATE_BITS) |
                                           (utf16[i + 1] - LOW_SURROGATE_FIRST));
            ++i;
        }
        append_utf8(code_point, out);
    }
    return out;
}

std::u16string to_utf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    while (!utf8.empty()) {
        const decoded d = decode_sequence(utf8);
        if (d.code_point < THREE_BYTE_END) {
            out.push_back(static_cast<char16_t>(d.code_point));
        } else {
            const char32_t offset = d.code_point - THREE_BYTE_END;
            out.push_back(static_cast<char16_t>(HIGH_SURROGATE_FIRST + (offset >> SURROGATE_BITS)));
            out.push_back(
                static_cast<char16_t>(LOW_SURROGATE_FIRST + (offset & SURROGATE_PAYLOAD)));
        }
        utf8.remove_prefix(std::max<std::size_t>(d.length, 1));
    }
    return out;
}

std::string directory_of(const std::string& utf8) {
#ifdef _WIN32
    return path_text(to_path(utf8).parent_path());
#else
    const std::size_t last = utf8.rfind('/');
    if (last == std::string::npos) {
        return {};
    }
    return last == 0 ? std::string("/") : utf8.substr(0, last);
#endif
}

std::string in_directory(const std::string& dir, const std::string& name) {
#ifdef _WIN32
    return path_text(to_path(dir) / to_path(name));
#else
    if (dir.empty()) {
        return name;
    }
    return dir.back() == '/' ? dir + name : dir + '/' + name;
#endif
}

#ifdef _WIN32
listing_end list_directory(const std::string& utf8,
                           const std::function<void(std::string_view)>& each) {
    std::error_code ec;
    fs::directory_iterator it(utf8.empty() ? fs::path(".") : to_path(utf8), ec);
    if (ec) {
        return {};
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        each(path_text(it->path().filename()));
    }
    return {.opened = true, .error = ec ? ec.value() : 0};
}
#else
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
#endif

std::string temporary_name() {
    // A name is tried again when it is taken, so a fast generator seeded once will do.
    static std::uint64_t next = [] {
        std::random_device device;
        return (std::uint64_t{device()} << 32) ^ device();
    }();
    next = next * 6364136223846793005ULL + 1442695040888963407ULL;
    std::array<char, 32> name{};
    std::snprintf(name.data(), name.size(), ".voxpak-%016llx",
                  static_cast<unsigned long long>(next));
    return name.data();
}

#ifdef _WIN32

// wchar_t is a UTF-16 code unit on Windows.
fs::path to_path(const std::string& utf8) {
    const std::u16string utf16 = to_utf16(utf8);
    return {std::wstring(utf16.begin(), utf16.end())};
}

std::string path_text(const fs::path& path) {
    const std::wstring& wide = path.native();
    return to_utf8(std::u16string(wide.begin(), wide.end()));
}

std::FILE* open_file(const std::string& utf8, const char* mode) {
    const std::wstring wide_mode(mode, mode + std::char_traits<char>::length(mode));
    return _wfopen(to_path(utf8).c_str(), wide_mode.c_str());
}

int open_for_writing(const std::string& utf8) {
    return _wopen(to_path(utf8).c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY,
                  _S_IREAD | _S_IWRITE);
}

int open_for_reading(const std::string& utf8) {
    return _wopen(to_path(utf8).c_str(), _O_RDONLY | _O_BINARY);
}

long long read_some(int fd, std::uint8_t* into, std::size_t size) {
    // The runtime reads at most INT_MAX bytes a call; blocks are far smaller.
    return _read(fd, into, static_cast<unsigned>(std::min<std::size_t>(size, 1U << 30)));
}

int open_directory(const std::string& /*utf8*/) {
    errno = ENOSYS;
    return -1;
}

// Windows' own limit is far beyond its runtime's, which takes every path that is opened.
bool too_long_beside(const std::string& /*utf8*/) {
    return false;
}

std::string leaf_of(const std::string& utf8) {
    return path_text(to_path(utf8).filename());
}

int remove_name(int /*at*/, const std::string& name) {
    std::error_code ec;
    fs::remove(to_path(name), ec);
    return ec ? EIO : 0;
}

// Windows replaces a file whoever owns it, when its directory may be written.
bool rename_refused(const std::string& /*utf8*/) {
    return false;
}

int create_new_file(int /*at*/, const std::string& utf8) {
    HANDLE handle = CreateFileW(to_path(utf8).c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        errno = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? EEXIST
                : error == ERROR_PATH_NOT_FOUND                             ? ENOENT
                                                                            : EACCES;
        return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd == -1) {
        CloseHandle(handle);
        DeleteFileW(to_path(utf8).c_str());
        errno = EMFILE;
    }
    return fd;
}

int create_unnamed_file(int /*at*/, const std::string& /*dir*/) {
    errno = ENOSYS;
    return -1;
}

int name_unnamed_file(int /*fd*/, int /*at*/, const std::string& /*name*/) {
    return ENOSYS;
}

int write_all(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const int written = _write(fd, bytes.data(), static_cast<unsigned>(bytes.size()));
        if (written <= 0) {
            return written < 0 ? errno : EIO;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return 0;
}

int close_file(int fd) {
    return _close(fd) == 0 ? 0 : errno;
}

int replace_file(int /*at*/, const std::string& from, const std::string& to) {
    if (MoveFileExW(to_path(from).c_str(), to_path(to).c_str(), MOVEFILE_REPLACE_EXISTING)) {
        return 0;
    }
    return GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
}

// Windows' only permission is the read-only attribute, and a read-only file is not replaced.
void copy_permissions(const std::string& /*from*/, int /*to*/) {}

int write_access(const std::string& utf8) {
    return _waccess(to_path(utf8).c_str(), 2) == 0 ? 0 : errno;
}

#else

// Linux names are bytes; they pass through untouched, whatever their encoding.
fs::path to_path(const std::string& utf8) {
    return {utf8};
}

std::string path_text(const fs::path& path) {
    return path.string();
}

std::FILE* open_file(const std::string& utf8, const char* mode) {
    return std::fopen(utf8.c_str(), mode);
}

// New files get the permissions that fopen gives them, less the umask.
constexpr mode_t NEW_FILE_MODE = 0666;

int open_for_writing(const std::string& utf8) {
    return open(utf8.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, NEW_FILE_MODE);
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

int write_access(const std::string& utf8) {
    return access(utf8.c_str(), W_OK) == 0 ? 0 : errno;
}

#endif

} // namespace voxpak
