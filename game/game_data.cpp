#include "game_data.hpp"

#include <cstdio>

namespace voxpak::game {

namespace {

constexpr std::uint32_t ABSENT_ENTRY = 0xFFFFFF;

std::string hex_offset(std::uint32_t offset) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%05X", static_cast<unsigned>(offset));
    return text;
}

std::string vol_name(unsigned vol) {
    return "VOL." + std::to_string(vol);
}

} // namespace

std::vector<dir_entry> parse_sound_directory(std::span<const std::uint8_t> dir) {
    std::vector<dir_entry> entries;
    for (std::size_t i = 0; i + DIR_ENTRY_SIZE <= dir.size(); i += DIR_ENTRY_SIZE) {
        const std::uint32_t packed =
            (std::uint32_t{dir[i]} << 16) | (std::uint32_t{dir[i + 1]} << 8) | dir[i + 2];
        if (packed != ABSENT_ENTRY) {
            entries.push_back({static_cast<unsigned>(i / DIR_ENTRY_SIZE),
                               static_cast<unsigned>(packed >> 20), packed & 0xFFFFF});
        }
    }
    return entries;
}

resource_lookup find_resource(std::span<const std::uint8_t> vol, const dir_entry& entry) {
    const std::string where =
        " at offset " + hex_offset(entry.offset) + " of " + vol_name(entry.vol);
    if (entry.offset >= vol.size()) {
        return {{},
                "offset " + hex_offset(entry.offset) + " is past the end of " +
                    vol_name(entry.vol) + " (" + std::to_string(vol.size()) + " bytes)"};
    }
    const auto header = vol.subspan(entry.offset);
    if (header.size() < RESOURCE_HEADER_SIZE) {
        return {{}, "the resource header" + where + " is cut short by the end of the file"};
    }
    if (header[0] != SIGNATURE_FIRST || header[1] != SIGNATURE_SECOND) {
        return {{}, "no resource header (12 34)" + where};
    }
    if (header[2] != entry.vol) {
        return {{}, "the resource header" + where + " names " + vol_name(header[2])};
    }
    const std::size_t length = header[3] | (header[4] << 8);
    const auto body = header.subspan(RESOURCE_HEADER_SIZE);
    if (length > body.size()) {
        return {{},
                "the resource of " + std::to_string(length) + " bytes" + where +
                    " runs past the end of the file"};
    }
    return {body.first(length), {}};
}

} // namespace voxpak::game
