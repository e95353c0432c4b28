// The LZW compression of version 3 AGI games' resources.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace voxpak::game {

// Codes are read least significant bit first, 9 bits wide at first and at most 11.
inline constexpr unsigned LZW_MIN_WIDTH = 9;
inline constexpr unsigned LZW_MAX_WIDTH = 11;
// Codes 0-255 stand for their byte; these two are commands; entries are numbered on.
inline constexpr unsigned LZW_RESTART = 256; // empties the table, back to 9-bit codes
inline constexpr unsigned LZW_END = 257;
inline constexpr unsigned LZW_FIRST_ENTRY = 258;
// Every code an 11-bit code can name: the table never holds more.
inline constexpr std::size_t LZW_TABLE_SIZE = std::size_t{1} << LZW_MAX_WIDTH;

struct lzw_result {
    std::vector<std::uint8_t> bytes; // the resource, expanded_length bytes; empty on a problem
    std::string problem;             // why the data does not expand, empty when it does
};

// Expands LZW data into the resource of `expanded_length` bytes. Expansion stops once the
// resource is whole, so whatever follows is never read; data that ends or breaks before
// that is a problem. Memory is the table (LZW_TABLE_SIZE small entries) and the output.
lzw_result lzw_expand(std::span<const std::uint8_t> stored, std::uint16_t expanded_length);

} // namespace voxpak::game
