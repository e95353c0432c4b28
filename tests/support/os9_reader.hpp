// A reader of the tests' own for OS-9 disk images: it lists and reads the root directory's
// files, and checks what a mounting system takes on trust. Every sector in use belongs to one
// structure alone, the allocation map marks exactly those, and the identification sector's
// fields agree with the image's size and its JVC header.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace voxpak::test {

struct os9_read_file {
    std::string name;
    std::vector<std::uint8_t> bytes;
    std::uint8_t attributes = 0;
    std::array<std::uint8_t, 5> written{}; // year - 1900, month, day, hour, minute
    std::array<std::uint8_t, 3> made{};    // year - 1900, month, day
    std::size_t segments = 0;
};

struct os9_image {
    std::string problem;              // empty when the image holds together
    std::vector<std::uint8_t> header; // of the JVC image
    unsigned sides = 1;               // as the header gives them
    std::uint32_t total = 0;
    std::uint32_t map_bytes = 0;
    std::uint32_t root = 0;
    std::uint16_t disk_id = 0;
    std::uint8_t format = 0;
    std::uint8_t disk_attributes = 0;
    std::array<std::uint8_t, 5> date{};
    std::string volume_name;
    std::uint8_t root_attributes = 0;
    std::uint32_t root_size = 0;
    std::vector<os9_read_file> files; // in the directory's order
    std::uint32_t free_sectors = 0;   // as the map counts them
};

os9_image read_os9_image(std::span<const std::uint8_t> file);

} // namespace voxpak::test
