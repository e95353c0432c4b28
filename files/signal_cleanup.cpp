#include "signal_cleanup.hpp"

#include "native.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace voxpak {

namespace {

static_assert(std::atomic<bool>::is_always_lock_free, "the handler reads the flag lock-free");

// The handler reads the path only while `held` is set, and the path changes only while it
// is clear. A POSIX handler runs on the thread it interrupts, so the buffer may grow, outside
// the handler; Windows runs its handler on a thread of its own, so there the buffer is made
// once, as long as a Windows path can be.
std::atomic<bool> held{false};
int held_at = HERE; // NOLINT: read by the handler; the directory the path is relative to
int held_fd = -1;   // NOLINT: read by the handler; the file written in place, or -1
#ifdef _WIN32
constexpr std::size_t WINDOWS_PATH_LIMIT = 32768;
std::array<wchar_t, WINDOWS_PATH_LIMIT> held_buffer{}; // NOLINT: read by the console handler
wchar_t* held_path() {
    return held_buffer.data();
}
bool make_room(std::size_t size) {
    return size <= held_buffer.size();
}
#else
std::unique_ptr<char[]> held_storage; // NOLINT: read by the signal handler
std::size_t held_capacity = 0;
char* held_path() {
    return held_storage.get();
}
bool make_room(std::size_t size) {
    if (held_capacity < size) {
        held_storage = std::make_unique<char[]>(size);
        held_capacity = size;
    }
    return true;
}
#endif

#ifdef _WIN32
BOOL WINAPI on_console_event(DWORD event) {
    if ((event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) &&
        held.load()) {
        // The file was opened to allow this; it goes once its handle closes with the process.
        DeleteFileW(held_path());
    }
    return FALSE; // the default handler ends the process as the event would have
}
#else
constexpr int ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

// Whether the file written in place is still the one that its path names.
bool still_named() {
    struct stat open_file {};
    struct stat named {};
    return fstat(held_fd, &open_file) == 0 &&
           fstatat(held_at, held_path(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(named.st_mode) && named.st_dev == open_file.st_dev &&
           named.st_ino == open_file.st_ino;
}

extern "C" void on_ending_signal(int signal_number) {
    if (held.load() && (held_fd < 0 || still_named())) {
        // A file written in place in a directory that keeps its names is emptied instead.
        if (unlinkat(held_at, held_path(), 0) != 0 && held_fd >= 0) {
            const int emptied = ftruncate(held_fd, 0);
            static_cast<void>(emptied);
        }
    }
    // SA_RESETHAND has put the default action back: the signal, raised again, ends the
    // process as it would have without this handler once the handler returns.
    raise(signal_number);
}
#endif

} // namespace

void install_signal_cleanup() {
#ifdef _WIN32
    SetConsoleCtrlHandler(on_console_event, TRUE);
#else
    struct sigaction action {};
    action.sa_handler = on_ending_signal;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int s : ENDING_SIGNALS) {
        sigaddset(&action.sa_mask, s);
    }
    for (const int s : ENDING_SIGNALS) {
        struct sigaction old {};
        if (sigaction(s, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) {
            sigaction(s, &action, nullptr);
        }
    }
#endif
}

namespace {

void hold(const std::string& path, int at, int fd) {
    held.store(false);
    held_at = at;
    held_fd = fd;
#ifdef _WIN32
    const std::wstring native = to_path(path).native();
#else
    const std::string& native = path;
#endif
    if (!make_room(native.size() + 1)) {
        return; // a path longer than Windows takes is no file to remove
    }
    std::copy(native.begin(), native.end(), held_path());
    held_path()[native.size()] = 0;
    held.store(true);
}

} // namespace

void hold_temporary(const std::string& path, int at) {
    hold(path, at, -1);
}

void hold_in_place(const std::string& path, int fd) {
    hold(path, HERE, fd);
}

void release_temporary() {
    held.store(false);
}

} // namespace voxpak
