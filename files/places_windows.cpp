// The Windows side of places.hpp: directories compared by std::filesystem::equivalent.
#ifdef _WIN32

#include "native.hpp"
#include "places.hpp"

#include <filesystem>

namespace voxpak {

namespace fs = std::filesystem;

place place_of(const std::string& path, const std::string& dir) {
    std::error_code ec;
    const fs::path outer = fs::canonical(to_path(dir.empty() ? "." : dir), ec);
    if (ec || !fs::is_directory(outer, ec)) {
        return place::apart;
    }
    // Made absolute first: a path of which nothing is there stays relative otherwise.
    fs::path at = fs::absolute(to_path(path.empty() ? "." : path), ec);
    if (!ec) {
        at = fs::weakly_canonical(at, ec);
    }
    if (ec) {
        return place::apart;
    }
    if (!at.has_filename()) {
        at = at.parent_path();
    }
    const bool existed = fs::is_directory(at, ec);
    for (int level = 0; level < LEVEL_LIMIT; ++level) {
        std::error_code eq;
        if (fs::is_directory(at, eq) && fs::equivalent(at, outer, eq) && !eq) {
            return level == 0 && existed ? place::same : place::inside;
        }
        const fs::path up = at.parent_path();
        if (up == at || up.empty()) {
            break;
        }
        at = up;
    }
    return place::apart;
}

} // namespace voxpak

#endif
