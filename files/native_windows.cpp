// The Windows side of native.hpp: wide-character calls and the C runtime's descriptors.
#ifdef _WIN32

#include "native.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace voxpak {

namespace fs = std::filesystem;

namespace {

// The error number of a std::filesystem failure, as the C library's calls set errno: EIO for
// one that no error number names.
int error_number(const std::error_code& ec) {
    // A Windows code with a portable equivalent moves to the generic category, whose values are
    // errno numbers: ERROR_FILE_NOT_FOUND becomes ENOENT. A code without one stays in the system
    // category, where its value would mean something else as an errno, hence EIO.
    const std::error_condition condition = ec.default_error_condition();
    return condition.category() == std::generic_category() ? condition.value() : EIO;
}

} // namespace

listing_end list_directory(const std::string& utf8,
                           const std::function<void(std::string_view)>& each) {
    std::error_code ec;
    fs::directory_iterator it(utf8.empty() ? fs::path(".") : to_path(utf8), ec);
    if (ec) {
        errno = error_number(ec);
        return {};
    }
    // The iterator leaves out "." and ".." by itself. A failing increment turns it into the end
    // iterator, so the loop stops for a failure as it does for the last entry, and only `ec` tells
    // them apart afterwards.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        each(path_text(it->path().filename()));
    }
    return {.opened = true, .error = ec ? error_number(ec) : 0};
}

// wchar_t is a UTF-16 code unit on Windows.
fs::path to_path(const std::string& utf8) {
    // The units are copied one by one, without conversion, so a lone surrogate in a name reaches
    // the system unchanged.
    const std::u16string utf16 = to_utf16(utf8);
    return {std::wstring(utf16.begin(), utf16.end())};
}

std::string path_text(const fs::path& path) {
    const std::wstring& wide = path.native();
    return to_utf8(std::u16string(wide.begin(), wide.end()));
}

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

std::string directory_of(const std::string& utf8) {
    return path_text(to_path(utf8).parent_path());
}

std::string in_directory(const std::string& dir, const std::string& name) {
    // The path operator adds a separator only where one is needed: an empty `dir` gives the bare
    // name, and a root such as "C:\" gets no second one.
    return path_text(to_path(dir) / to_path(name));
}

std::FILE* open_file(const std::string& utf8, const char* mode) {
    const std::wstring wide_mode(mode, mode + std::char_traits<char>::length(mode));
    return _wfopen(to_path(utf8).c_str(), wide_mode.c_str());
}

int open_for_writing(const std::string& utf8) {
    // _O_BINARY stops the runtime from writing each line feed as a carriage return and a line
    // feed, which would shift every later offset.
    return _wopen(to_path(utf8).c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY,
                  _S_IREAD | _S_IWRITE);
}

int open_for_reading(const std::string& utf8) {
    return _wopen(to_path(utf8).c_str(), _O_RDONLY | _O_BINARY);
}

// The limit also guards the cast: a size of 4 GiB would become 0 as a 32-bit count, and the 0
// bytes read would look like the end of the file. A larger request simply gets a short read.
long long read_some(int fd, std::uint8_t* into, std::size_t size) {
    // The runtime reads at most INT_MAX bytes a call; blocks are far smaller.
    return _read(fd, into, static_cast<unsigned>(std::min<std::size_t>(size, 1U << 30)));
}

int open_directory(const std::string& /*utf8*/) {
    // The calls here that take `at` ignore it and use the name as a whole path, so no directory
    // descriptor is needed; too_long_beside never asks for one.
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
    // Removing a name that is not there sets no error code, so it gives 0.
    fs::remove(to_path(name), ec);
    return ec ? EIO : 0;
}

// Windows replaces a file whoever owns it, when its directory may be written.
bool rename_refused(const std::string& /*utf8*/) {
    return false;
}

int create_new_file(int /*at*/, const std::string& utf8) {
    // CREATE_NEW checks for the name and makes the file in one step, so two runs cannot both get
    // it. FILE_SHARE_DELETE is what lets the file be deleted while this handle is open.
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
    // On success the descriptor owns the handle, and closing the descriptor closes both. On
    // failure the handle is still ours: it is closed and the empty file just made is deleted, so
    // that nothing stays behind.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd == -1) {
        CloseHandle(handle);
        DeleteFileW(to_path(utf8).c_str());
        errno = EMFILE;
    }
    return fd;
}

namespace {

// EEXIST matters most here: it is the error on which make_temporary tries another name, while
// others end the attempt.
int windows_error(DWORD error) {
    switch (error) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_FILE_NOT_FOUND:
        return ENOENT;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_ACCESS_DENIED:
        return EACCES;
    default:
        return EIO;
    }
}

} // namespace

// The system deletes the file when its last handle closes, however the process ends.
int create_scratch_file(const std::string& dir) {
    int fd = -1;
    const temporary_made made = make_temporary(dir, [&fd](const std::string& path) {
        // Share mode 0 keeps everyone else from opening the file while the run uses it.
        HANDLE handle = CreateFileW(
            to_path(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
            FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            return windows_error(GetLastError());
        }
        fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
        if (fd == -1) {
            // Closing the handle deletes the file too, through FILE_FLAG_DELETE_ON_CLOSE, so no
            // separate removal is needed.
            CloseHandle(handle);
            return EMFILE;
        }
        return 0;
    });
    errno = made.error;
    return made.error == 0 ? fd : -1;
}

int rewind_file(int fd) {
    // The call returns the new position, so 0 is the only success and -1 the failure.
    return _lseeki64(fd, 0, SEEK_SET) == 0 ? 0 : errno;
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
        // One call may take only part: of 10 bytes with 4 written, the last 6 go round again. A
        // count of 0 would repeat forever, so it ends as EIO.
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
    // Without MOVEFILE_COPY_ALLOWED, a move to another volume fails and is not turned into a copy
    // that could be seen half done.
    if (MoveFileExW(to_path(from).c_str(), to_path(to).c_str(), MOVEFILE_REPLACE_EXISTING)) {
        return 0;
    }
    return GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
}

// Windows' only permission is the read-only attribute, and a read-only file is not replaced.
void copy_permissions(const std::string& /*from*/, int /*to*/) {}

int make_directory(const std::string& utf8) {
    std::error_code ec;
    if (fs::create_directory(to_path(utf8), ec)) {
        return 0;
    }
    // A directory that is already there makes create_directory return false without an error code,
    // which becomes EEXIST.
    return ec ? error_number(ec) : EEXIST;
}

bool remove_tree(const std::string& utf8) {
    std::error_code ec;
    fs::remove_all(to_path(utf8), ec);
    // A tree that was not there sets no error either, and counts as gone.
    return !ec;
}

int exchange_directories(const std::string& /*a*/, const std::string& /*b*/) {
    return ENOSYS;
}

int rename_entry(const std::string& from, const std::string& to) {
    if (MoveFileExW(to_path(from).c_str(), to_path(to).c_str(), 0)) {
        return 0;
    }
    const DWORD error = GetLastError();
    // A sharing violation means that some program holds the entry open, which is reported as
    // denied access.
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ? EACCES
           : error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS    ? EEXIST
           : error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND ? ENOENT
                                                                            : EIO;
}

int write_access(const std::string& utf8) {
    // Mode 2 asks about writing. The runtime answers from the read-only attribute and does not
    // consult access control lists, so a later opening may still be refused.
    return _waccess(to_path(utf8).c_str(), 2) == 0 ? 0 : errno;
}

} // namespace voxpak

#endif
