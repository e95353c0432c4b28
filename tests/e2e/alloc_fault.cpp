// Preloaded into the binary under test: every allocation of VOXPAK_ALLOC_LIMIT bytes or more
// fails, as it does when memory runs out. It stands in for the C library's malloc, which
// operator new calls whether the C++ runtime is shared or linked into the binary. The limit
// is read at each call, since allocations come before this library's own initialisation.
#include <cerrno>
#include <cstddef>
#include <cstdlib>

// The C library's own allocator, under the name it also exports.
extern "C" void* __libc_malloc(std::size_t size); // NOLINT(bugprone-reserved-identifier)

namespace {

bool refused(std::size_t size) {
    const char* value = std::getenv("VOXPAK_ALLOC_LIMIT");
    return value != nullptr && size >= std::strtoull(value, nullptr, 10);
}

} // namespace

extern "C" void*
malloc(std::size_t size) { // NOLINT(readability-inconsistent-declaration-parameter-name)
    if (refused(size)) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_malloc(size);
}
