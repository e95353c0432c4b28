// Preloaded into the binary under test: every allocation of VOXPAK_ALLOC_LIMIT bytes or more
// fails, as it does when memory runs out. The limit is read at each call, since allocations
// come before this library's own initialisation.
#include <cstdlib>
#include <new>

namespace {

bool refused(std::size_t size) {
    const char* value = std::getenv("VOXPAK_ALLOC_LIMIT");
    return value != nullptr && size >= std::strtoull(value, nullptr, 10);
}

} // namespace

void* operator new(std::size_t size) {
    if (refused(size)) {
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept {
    std::free(p);
}

void operator delete(void* p, std::size_t /*size*/) noexcept {
    std::free(p);
}
