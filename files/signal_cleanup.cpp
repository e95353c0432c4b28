#include "signal_cleanup.hpp"

#include "native.hpp"

#include <algorithm>
#include <atomic>
#include <memory>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <unistd.h>
#endif

namespace voxpak {

namespace {

#ifdef _WIN32
using path_char = wchar_t;
#else
using path_char = char;
#endif

static_assert(std::atomic<bool>::is_always_lock_free, "the handler reads the flag lock-free");

// The handler reads the path only while `held` is set, and the path changes only while it
// is clear; its buffer grows before it is filled, outside the handler.
std::atomic<bool> held{false};
std::unique_ptr<path_char[]> held_path; // NOLINT: read by the signal handler
std::size_t held_capacity = 0;

#ifdef _WIN32
BOOL WINAPI on_console_event(DWORD event) {
    if ((event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) &&
        held.load()) {
        // The file was opened to allow this; it goes once its handle closes with the process.
        DeleteFileW(held_path.get());
    }
    return FALSE; // the default handler ends the process as the event would have
}
#else
constexpr int ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void on_ending_signal(int signal_number) {
    if (held.load()) {
        unlink(held_path.get());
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

void hold_temporary(const std::string& path) {
    held.store(false);
#ifdef _WIN32
    const std::wstring native = to_path(path).native();
#else
    const std::string& native = path;
#endif
    if (held_capacity < native.size() + 1) {
        held_path = std::make_unique<path_char[]>(native.size() + 1);
        held_capacity = native.size() + 1;
    }
    std::copy(native.begin(), native.end(), held_path.get());
    held_path[native.size()] = 0;
    held.store(true);
}

void release_temporary() {
    held.store(false);
}

} // namespace voxpak
