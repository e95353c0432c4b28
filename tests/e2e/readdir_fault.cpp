// Preloaded into the binary under test: every directory listing fails with EIO once
// VOXPAK_READDIR_ENTRIES entries have been read, as a failing disk or network share would.
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <dlfcn.h>

namespace {

using readdir_fn = dirent* (*)(DIR*);

long entries_left() {
    const char* value = std::getenv("VOXPAK_READDIR_ENTRIES");
    return value != nullptr ? std::atol(value) : -1;
}

// The process's count of entries still to give, over all its listings.
long left = entries_left(); // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

} // namespace

// The parameter has the C library's own name, as its declaration has.
extern "C" dirent* readdir(DIR* __dirp) { // NOLINT(bugprone-reserved-identifier)
    if (left == 0) {
        errno = EIO;
        return nullptr;
    }
    --left;
    const auto real = reinterpret_cast<readdir_fn>(dlsym(RTLD_NEXT, "readdir"));
    return real(__dirp);
}
