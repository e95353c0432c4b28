// Reads any bytes as a sound directory of either version and as the VOL file that its
// entries point into. Every resource found lies inside the VOL file's bytes (version 2) or
// has the length its header announces (version 3), and a problem comes with no bytes. All
// four tables of a version 3 directory hold its sound table, and their stored resources lie
// inside the file. A problem names the VOL file as it is named on disk, never otherwise.
#include "game/game_data.hpp"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

namespace {

// The VOL file's names on disk that the problems must give, and no other spelling.
const std::string V2_NAME = "vol.0";
const std::string V3_NAME = "kq4vol.0";

void check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace voxpak::game;
    const std::span<const std::uint8_t> bytes(data, size);
    for (const auto& entry : parse_directory_entries(bytes)) {
        const auto found = find_resource(bytes, entry, V2_NAME);
        check(found.problem.empty() || (found.problem.find(V2_NAME) != std::string::npos &&
                                        found.problem.find("VOL.") == std::string::npos));
        check(found.bytes.empty() || (found.bytes.data() >= data &&
                                      found.bytes.data() + found.bytes.size() <= data + size));
        check(found.problem.empty() || found.bytes.empty());
    }
    const v3_directory dir = parse_v3_directory(bytes);
    check(dir.problem.empty() || dir.entries.empty());
    check(dir.entries.size() <= DIRECTORY_REACH / DIR_ENTRY_SIZE);
    for (const auto& entry : dir.entries) {
        const v3_resource found = find_v3_resource(bytes, entry, V3_NAME);
        check(found.problem.empty() || (found.problem.find(V3_NAME) != std::string::npos &&
                                        found.problem.find("VOL.") == std::string::npos));
        if (found.problem.empty()) {
            // The expanded length is the header's 16-bit field at offset 3.
            const std::size_t at = entry.offset + 3;
            check(at + 1 < size &&
                  found.bytes.size() == std::size_t{data[at]} + (std::size_t{data[at + 1]} << 8));
        } else {
            check(found.bytes.empty());
        }
    }
    const v3_tables tables = parse_v3_tables(bytes);
    check(dir.problem.empty() || !tables.problem.empty());
    for (const directory_table& table : tables.tables) {
        check(table.size <= DIRECTORY_REACH / DIR_ENTRY_SIZE && table.entries.size() <= table.size);
        check(tables.problem.empty() || (table.size == 0 && table.entries.empty()));
        for (const auto& entry : table.entries) {
            const v3_stored found = find_v3_stored(bytes, entry, V3_NAME);
            check(found.problem.empty() ||
                  (found.stored.empty() && found.length == 0 && !found.picture_compression));
            check(found.stored.empty() ||
                  (found.stored.data() >= data &&
                   found.stored.data() + found.stored.size() <= data + size));
        }
    }
    if (tables.problem.empty()) {
        const auto& sounds = tables.tables[static_cast<std::size_t>(resource_kind::sound)].entries;
        check(dir.problem.empty() && sounds.size() == dir.entries.size());
    }
    return 0;
}
