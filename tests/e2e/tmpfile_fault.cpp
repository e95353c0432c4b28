// Preloaded into the binary under test: no file is made without a name, as on a file system
// that has no O_TMPFILE, which says so with EOPNOTSUPP. Every other open goes through.
#include <cerrno>
#include <cstdarg>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>

namespace {

using open_fn = int (*)(const char*, int, ...);
using openat_fn = int (*)(int, const char*, int, ...);

bool unnamed(int flags) {
    return (flags & O_TMPFILE) == O_TMPFILE;
}

} // namespace

// The parameters have the C library's own names, as its declarations have.
extern "C" int open(const char* __file, int __oflag, ...) {        // NOLINT
    va_list args;                                                  // NOLINT(cppcoreguidelines-*)
    va_start(args, __oflag);                                       // NOLINT(cppcoreguidelines-*)
    const auto mode = static_cast<mode_t>(va_arg(args, unsigned)); // NOLINT(cppcoreguidelines-*)
    va_end(args);                                                  // NOLINT(cppcoreguidelines-*)
    if (unnamed(__oflag)) {
        errno = EOPNOTSUPP;
        return -1;
    }
    const auto real = reinterpret_cast<open_fn>(dlsym(RTLD_NEXT, "open"));
    return real(__file, __oflag, mode);
}

extern "C" int openat(int __fd, const char* __file, int __oflag, ...) { // NOLINT
    va_list args;                                                  // NOLINT(cppcoreguidelines-*)
    va_start(args, __oflag);                                       // NOLINT(cppcoreguidelines-*)
    const auto mode = static_cast<mode_t>(va_arg(args, unsigned)); // NOLINT(cppcoreguidelines-*)
    va_end(args);                                                  // NOLINT(cppcoreguidelines-*)
    if (unnamed(__oflag)) {
        errno = EOPNOTSUPP;
        return -1;
    }
    const auto real = reinterpret_cast<openat_fn>(dlsym(RTLD_NEXT, "openat"));
    return real(__fd, __file, __oflag, mode);
}
