// What the game folder's readers and its writer share: the 3-byte directory entry's fields, the
// VOL byte of a 7-byte header, little-endian lengths, and results that carry only a
// problem.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace voxpak::game::detail {

// A directory entry, most significant byte first: the VOL number in its top 4 bits, then a
// 20-bit offset; all 24 bits set for an absent resource.
inline constexpr unsigned ENTRY_VOL_SHIFT = 20;
inline constexpr std::uint32_t ENTRY_OFFSET_MASK = (std::uint32_t{1} << ENTRY_VOL_SHIFT) - 1;
inline constexpr std::uint32_t ABSENT_ENTRY = 0xFFFFFF;

// The VOL byte of a 7-byte header: the VOL number in bits 0-3, picture compression in bit 7.
inline constexpr std::uint8_t HEADER_VOL_MASK = 0x0F;
inline constexpr std::uint8_t PICTURE_COMPRESSION = 0x80;

inline std::size_t le16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return bytes[at] | (std::size_t{bytes[at + 1]} << 8);
}

// A result that gives only why it failed.
template <typename T>
T problem_of(const std::string& why) {
    T result;
    result.problem = why;
    return result;
}

} // namespace voxpak::game::detail
