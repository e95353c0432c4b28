// A test-only LZW encoder, the counterpart of game/lzw.hpp, to make compressed resources.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace voxpak::test {

struct sized_code {
    std::uint16_t code;
    unsigned width; // bits
};

// Packs codes least significant bit first, each in its own width; zero bits fill the last
// byte. The tests that pin down the widths give them here, one by one.
std::vector<std::uint8_t> pack_bits(std::span<const sized_code> codes);

// Packs codes in the widths a decoder reads them with, from the count of entries they make.
std::vector<std::uint8_t> pack_codes(std::span<const std::uint16_t> codes);

// What the encoder does once the table holds all 2048 codes.
enum class when_full {
    restart, // sends a 256 and starts a new table
    go_on,   // goes on with the full table, making no entry
};

// The codes of `data`: a 256 first, a 257 last, the longest known string each time.
std::vector<std::uint16_t> lzw_codes(std::span<const std::uint8_t> data, when_full full);

// The packed codes of `data`.
std::vector<std::uint8_t> lzw_compress(std::span<const std::uint8_t> data,
                                       when_full full = when_full::restart);

} // namespace voxpak::test
