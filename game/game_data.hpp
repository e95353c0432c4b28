// The packed resources of a version 2 AGI game: the sound directory SNDDIR and the VOL.n
// files it points into, read from bytes in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace voxpak::game {

inline constexpr std::size_t DIR_ENTRY_SIZE = 3;
inline constexpr std::size_t RESOURCE_HEADER_SIZE = 5;
// Every resource header starts with these two bytes.
inline constexpr std::uint8_t SIGNATURE_FIRST = 0x12;
inline constexpr std::uint8_t SIGNATURE_SECOND = 0x34;

// The furthest byte of a VOL file that an entry can reach: a 20-bit offset, the header
// and a 16-bit length. Reading a VOL file this far is reading all of it that matters.
inline constexpr std::size_t VOL_REACH = 0xFFFFF + RESOURCE_HEADER_SIZE + 0xFFFF;

// A sound's number is a byte, so the directory's first 256 entries are all a game can use.
inline constexpr std::size_t DIRECTORY_REACH = 256 * DIR_ENTRY_SIZE;

// One present sound of the directory.
struct dir_entry {
    unsigned sound;       // the entry's index in SNDDIR
    unsigned vol;         // 4 bits: byte 0 bits 4-7, the VOL file's number
    std::uint32_t offset; // 20 bits: byte 0 bits 0-3, then bytes 1 and 2, most significant first
};

// The present entries of a sound directory, in order of their numbers. An entry of
// FF FF FF is a sound the game does not have; a trailing piece of an entry is ignored.
std::vector<dir_entry> parse_sound_directory(std::span<const std::uint8_t> dir);

// A resource found in its VOL file, or why it cannot be.
struct resource_lookup {
    std::span<const std::uint8_t> bytes; // the resource, the same bytes as a sound.xxx file
    std::string problem;                 // empty when the resource was found
};

// Finds an entry's resource in the bytes of VOL file `entry.vol` (its first VOL_REACH
// bytes are enough). The header must be there whole, carry the signature and this VOL
// file's number, and announce a length that the file holds.
resource_lookup find_resource(std::span<const std::uint8_t> vol, const dir_entry& entry);

} // namespace voxpak::game
