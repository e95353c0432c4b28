#include "signal_cleanup.hpp"

#include "native.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <filesystem>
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

// The handler reads a path only while its flag is set, and the path changes only while it
// is clear. A POSIX handler runs on the thread it interrupts, so the buffer may grow, outside
// the handler; Windows runs its handler on a thread of its own, so there the buffer is made
// once, as long as a Windows path can be.
#ifdef _WIN32
constexpr std::size_t WINDOWS_PATH_LIMIT = 32768;
using native_char = wchar_t;
#else
using native_char = char;
#endif

class held_name {
  public:
    std::atomic<bool> held{false};
#ifdef _WIN32
    native_char* path() {
        return buffer_.data();
    }
    bool make_room(std::size_t size) const {
        return size <= buffer_.size();
    }

  private:
    std::array<wchar_t, WINDOWS_PATH_LIMIT> buffer_{};
#else
    native_char* path() {
        return storage_.get();
    }
    bool make_room(std::size_t size) {
        if (capacity_ < size) {
            storage_ = std::make_unique<char[]>(size);
            capacity_ = size;
        }
        return true;
    }

  private:
    std::unique_ptr<char[]> storage_;
    std::size_t capacity_ = 0;
#endif
};

held_name held_file; // NOLINT: read by the handler
held_name held_dir;  // NOLINT: read by the handler
int held_at = HERE;  // NOLINT: read by the handler; the directory the file's path is relative to
int held_fd = -1;    // NOLINT: read by the handler; the file written in place, or -1

#ifdef _WIN32
std::atomic<bool> deferring{false};

BOOL WINAPI on_console_event(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
        constexpr DWORD WAIT_MS = 1;
        while (deferring.load()) {
            Sleep(WAIT_MS); // the renames in hand end first
        }
        if (held_file.held.load()) {
            // The file was opened to allow this; it goes once its handle closes with the process.
            DeleteFileW(held_file.path());
        }
        if (held_dir.held.load()) {
            std::error_code ec;
            std::filesystem::remove_all(held_dir.path(), ec);
        }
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
           fstatat(held_at, held_file.path(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(named.st_mode) && named.st_dev == open_file.st_dev &&
           named.st_ino == open_file.st_ino;
}

extern "C" void on_ending_signal(int signal_number) {
    if (held_file.held.load() && (held_fd < 0 || still_named())) {
        // A file written in place in a directory that keeps its names is emptied instead.
        if (unlinkat(held_at, held_file.path(), 0) != 0 && held_fd >= 0) {
            const int emptied = ftruncate(held_fd, 0);
            static_cast<void>(emptied);
        }
    }
    if (held_dir.held.load()) {
        remove_tree_at(HERE, held_dir.path());
    }
    // SA_RESETHAND has put the default action back: the signal, raised again, ends the
    // process as it would have without this handler once the handler returns.
    raise(signal_number);
}

sigset_t ending_set() {
    sigset_t set;
    sigemptyset(&set);
    for (const int s : ENDING_SIGNALS) {
        sigaddset(&set, s);
    }
    return set;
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
    action.sa_mask = ending_set();
    for (const int s : ENDING_SIGNALS) {
        struct sigaction old {};
        if (sigaction(s, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) {
            sigaction(s, &action, nullptr);
        }
    }
#endif
}

namespace {

void hold_name(held_name& name, const std::string& path) {
#ifdef _WIN32
    const std::wstring native = to_path(path).native();
#else
    const std::string& native = path;
#endif
    if (!name.make_room(native.size() + 1)) {
        return; // a path longer than Windows takes is no file to remove
    }
    std::copy(native.begin(), native.end(), name.path());
    name.path()[native.size()] = 0;
    name.held.store(true);
}

void hold(const std::string& path, int at, int fd) {
    held_file.held.store(false);
    held_at = at;
    held_fd = fd;
    hold_name(held_file, path);
}

} // namespace

void hold_temporary(const std::string& path, int at) {
    hold(path, at, -1);
}

void hold_in_place(const std::string& path, int fd) {
    hold(path, HERE, fd);
}

void release_temporary() {
    held_file.held.store(false);
}

void hold_tree(const std::string& path) {
    held_dir.held.store(false);
    hold_name(held_dir, path);
}

void release_tree() {
    held_dir.held.store(false);
}

#ifdef _WIN32
deferred_signals::deferred_signals() {
    deferring.store(true);
}
deferred_signals::~deferred_signals() {
    deferring.store(false);
}
#else
deferred_signals::deferred_signals() {
    const sigset_t set = ending_set();
    sigset_t before;
    sigemptyset(&before);
    sigprocmask(SIG_BLOCK, &set, &before);
    for (std::size_t i = 0; i < std::size(ENDING_SIGNALS); ++i) {
        if (sigismember(&before, ENDING_SIGNALS[i]) == 0) {
            released_ |= 1U << i;
        }
    }
}
deferred_signals::~deferred_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (std::size_t i = 0; i < std::size(ENDING_SIGNALS); ++i) {
        if ((released_ & (1U << i)) != 0) {
            sigaddset(&set, ENDING_SIGNALS[i]);
        }
    }
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}
#endif

} // namespace voxpak
