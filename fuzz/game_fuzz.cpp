// Reads any bytes as a sound directory and as the VOL file that its entries point into,
// and checks that every resource found lies inside the VOL file's bytes.
#include "game/game_data.hpp"

#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    for (const auto& entry : voxpak::game::parse_sound_directory(bytes)) {
        const auto found = voxpak::game::find_resource(bytes, entry);
        const bool inside =
            found.bytes.empty() ||
            (found.bytes.data() >= data && found.bytes.data() + found.bytes.size() <= data + size);
        if (!inside || (!found.problem.empty() && !found.bytes.empty())) {
            std::abort();
        }
    }
    return 0;
}
