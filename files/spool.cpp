#include "spool.hpp"

#include "native.hpp"
#include "signal_cleanup.hpp"

#include <algorithm>
#include <cerrno>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace voxpak {

namespace {

// Text is written in pieces of at least this many bytes, and read back in pieces of as many.
constexpr std::size_t SPOOL_BLOCK = std::size_t{64} * 1024;

// A temporary name is 64 random bits: one that is taken is tried again, a few times at most.
constexpr int SPOOL_ATTEMPTS = 8;

#ifdef _WIN32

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

// The system deletes the file when its last handle closes, however the process ends.
int make_spool(const std::string& dir) {
    int error = EEXIST;
    for (int attempt = 0; attempt < SPOOL_ATTEMPTS && error == EEXIST; ++attempt) {
        const std::string path = in_directory(dir, temporary_name());
        HANDLE handle = CreateFileW(
            to_path(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
            FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            error = windows_error(GetLastError());
            continue;
        }
        const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
        if (fd == -1) {
            CloseHandle(handle);
            errno = EMFILE;
        }
        return fd;
    }
    errno = error;
    return -1;
}

int rewind_file(int fd) {
    return _lseeki64(fd, 0, SEEK_SET) == 0 ? 0 : errno;
}

#else

constexpr mode_t SPOOL_MODE = 0600; // no one else reads what the run puts aside

int make_spool(const std::string& dir) {
#ifdef O_TMPFILE
    const int unnamed = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, SPOOL_MODE);
    // A file system that makes no unnamed file says so with one of these.
    if (unnamed >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) {
        return unnamed;
    }
#endif
    int error = EEXIST;
    for (int attempt = 0; attempt < SPOOL_ATTEMPTS && error == EEXIST; ++attempt) {
        const std::string path = in_directory(dir, temporary_name());
        // Held before it exists, so that no signal can come between and leave it behind.
        hold_temporary(path);
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, SPOOL_MODE);
        error = fd >= 0 ? 0 : errno;
        if (fd >= 0) {
            unlink(path.c_str());
        }
        release_temporary();
        if (fd >= 0) {
            return fd;
        }
    }
    errno = error;
    return -1;
}

int rewind_file(int fd) {
    return lseek(fd, 0, SEEK_SET) == 0 ? 0 : errno;
}

#endif

} // namespace

spool_file::~spool_file() {
    if (fd_ >= 0) {
        close_file(fd_);
    }
}

void spool_file::open(const std::string& dir) {
    fd_ = make_spool(dir);
    if (fd_ < 0) {
        fail(errno);
    }
}

void spool_file::fail(int error_number) {
    if (error_ == 0) {
        error_ = error_number;
    }
    std::string().swap(pending_);
}

void spool_file::flush() {
    if (error_ != 0 || pending_.empty()) {
        return;
    }
    const auto* data = reinterpret_cast<const std::uint8_t*>(pending_.data());
    if (const int error = write_all(fd_, {data, pending_.size()})) {
        fail(error);
        return;
    }
    total_ += pending_.size();
    pending_.clear();
}

void spool_file::append(std::string_view text) {
    if (error_ != 0) {
        return;
    }
    pending_ += text;
    if (pending_.size() >= SPOOL_BLOCK) {
        flush();
    }
}

int spool_file::read_back(const std::function<int(std::span<const std::uint8_t>)>& each) {
    flush();
    if (error_ != 0) {
        return error_;
    }
    if (total_ == 0) {
        return 0;
    }
    if (const int error = rewind_file(fd_)) {
        fail(error);
        return error_;
    }
    std::vector<std::uint8_t> block(SPOOL_BLOCK);
    std::uint64_t left = total_;
    while (left > 0) {
        const long long got = read_some(fd_, block.data(), block.size());
        if (got <= 0) {
            // A file that ends before what was written is no whole copy of it.
            fail(got < 0 ? errno : EIO);
            return error_;
        }
        const auto count = static_cast<std::size_t>(
            std::min<std::uint64_t>(static_cast<std::uint64_t>(got), left));
        if (const int error = each(std::span(block).first(count))) {
            return error;
        }
        left -= count;
    }
    return 0;
}

} // namespace voxpak
