// The packed resources of an AGI game, read from bytes in memory: a version 2 game's sound
// directory SNDDIR and the VOL.n files it points into, or a version 3 game's combined
// directory file (KQ4DIR) and its VOL files (KQ4VOL.n), whose resources may be compressed.
#pragma once

#include <array>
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

// A VOL number has 4 bits: a game has at most VOL.0 to VOL.15.
inline constexpr unsigned VOL_FILES = 16;

// One present resource of a directory: the sound, logic, picture or view of that number.
struct dir_entry {
    unsigned number;      // its index in its table (SNDDIR, LOGDIR, ...)
    unsigned vol;         // 4 bits: byte 0 bits 4-7, the VOL file's number
    std::uint32_t offset; // 20 bits: byte 0 bits 0-3, then bytes 1 and 2, most significant first
};

// The present entries of a directory (SNDDIR, LOGDIR, ... or a table of a version 3 one), in
// order of their numbers. An entry of FF FF FF is a resource the game does not have; a
// trailing piece of an entry is ignored.
std::vector<dir_entry> parse_directory_entries(std::span<const std::uint8_t> dir);

// The kinds of resource a game's directories list, in the order of a version 3 directory
// file's table offsets.
enum class resource_kind : std::uint8_t { logic, picture, view, sound };
inline constexpr std::size_t RESOURCE_KINDS = 4;

// "logic", "picture", "view" or "sound", as the lines of a run name them.
const char* kind_name(resource_kind kind);

// The line that skips the resource of `entry`, of `kind`, which could not be read for
// `problem`: "Skipping sound 3: ...".
std::string skipping_line(resource_kind kind, const dir_entry& entry, const std::string& problem);

// A whole table of a directory: its present entries, and how many entries it has, the
// absent ones included (at most the first 256: a resource's number is a byte).
struct directory_table {
    std::vector<dir_entry> entries;
    std::size_t size = 0;
};

// The table of a version 2 directory file (LOGDIR, PICDIR, VIEWDIR or SNDDIR).
directory_table parse_directory_table(std::span<const std::uint8_t> dir);

// A resource found in its VOL file, or why it cannot be.
struct resource_lookup {
    std::span<const std::uint8_t> bytes; // the resource, the same bytes as a sound.xxx file
    std::string problem;                 // empty when the resource was found
};

// Finds an entry's resource in the bytes of VOL file `entry.vol` (its first VOL_REACH
// bytes are enough), which `vol_name` names in the problems as the file is named on disk
// (VOL.0, vol.0). The header must be there whole, carry the signature and this VOL file's
// number, and announce a length that the file holds.
resource_lookup find_resource(std::span<const std::uint8_t> vol, const dir_entry& entry,
                              const std::string& vol_name);

// A version 3 directory file opens with four 16-bit little-endian offsets into itself, of
// the logic, picture, view and sound tables; the tables' entries are SNDDIR's.
inline constexpr std::size_t V3_DIRECTORY_HEADER_SIZE = 8;
inline constexpr std::size_t V3_SOUND_TABLE_SLOT = 3;
// The sound table starts within the first 64 KiB, and only its first 256 entries count.
inline constexpr std::size_t V3_DIRECTORY_REACH = 0xFFFF + DIRECTORY_REACH;

// A version 3 resource header: 12 34, the VOL byte, the expanded length and the stored
// length (16 bits little-endian each).
inline constexpr std::size_t V3_RESOURCE_HEADER_SIZE = 7;
inline constexpr std::size_t V3_VOL_REACH = 0xFFFFF + V3_RESOURCE_HEADER_SIZE + 0xFFFF;

struct v3_directory {
    std::vector<dir_entry> entries; // the present sounds, in order of their numbers
    std::string problem;            // why the file is no directory, empty when it is one
};

// The sound table of a version 3 directory file (its first V3_DIRECTORY_REACH bytes are
// enough). The table runs to the nearest other table that starts after it, or else to the
// end of the file. A table that starts past the end of the file, or ends inside an entry,
// is a problem; one that starts at the end is empty.
v3_directory parse_v3_directory(std::span<const std::uint8_t> dir);

// All four tables of a version 3 directory file, by the same rules as its sound table.
struct v3_tables {
    std::array<directory_table, RESOURCE_KINDS> tables; // indexed by resource_kind
    std::string problem; // why one of them is no table, empty when all are
};
v3_tables parse_v3_tables(std::span<const std::uint8_t> dir);

// A resource of a version 3 VOL file: its own bytes, expanded when they were compressed.
struct v3_resource {
    std::vector<std::uint8_t> bytes;
    std::string problem; // empty when the resource was found
};

// Finds an entry's resource in the bytes of its VOL file (its first V3_VOL_REACH bytes are
// enough), which `vol_name` names in the problems. The header must be there whole, carry
// the signature and this VOL file's number and no picture compression, and announce stored
// bytes that the file holds; stored bytes shorter or longer than the resource are LZW data.
v3_resource find_v3_resource(std::span<const std::uint8_t> vol, const dir_entry& entry,
                             const std::string& vol_name);

// A version 3 resource as its VOL file stores it, unexpanded.
struct v3_stored {
    bool picture_compression = false; // bit 7 of the VOL byte
    std::uint16_t length = 0;         // of the resource once expanded
    std::span<const std::uint8_t> stored;
    std::string problem; // empty when the resource was found
};

// Finds an entry's stored bytes as find_v3_resource finds them, picture compression allowed.
// They are not expanded: expanding every logic and view only to check it would double the
// time of writing a whole game.
v3_stored find_v3_stored(std::span<const std::uint8_t> vol, const dir_entry& entry,
                         const std::string& vol_name);

} // namespace voxpak::game
