// An OS-9 disk image of the Coco: an RBF file system in a JVC image. The image is its sectors
// in the order of their logical numbers (LSNs), which run track by track, both sides of a
// track before the next one, as a JVC image holds them. A JVC image without a header has one
// side, so a two-sided image starts with the two header bytes that say 18 sectors a track and
// two sides. In LSN order: the identification sector, the allocation map, the root
// directory's file descriptor and its entries, then each file's descriptor followed by its
// bytes in one contiguous segment, and the free sectors. Every structure is laid out from LSN 0
// on, so the sectors in use are a prefix.
#pragma once

#include "../files/failure.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace voxpak::game {

inline constexpr std::size_t OS9_SECTOR_SIZE = 256;
inline constexpr unsigned OS9_SECTORS_PER_TRACK = 18;
// A track number is one byte of a sector's address on the Coco's controller.
inline constexpr unsigned OS9_TRACK_LIMIT = 255;
inline constexpr unsigned OS9_SIDE_LIMIT = 2;
// A directory entry holds a name of up to 29 characters.
inline constexpr std::size_t OS9_NAME_LIMIT = 29;
inline constexpr std::size_t OS9_VOLUME_NAME_LIMIT = 32;

struct os9_geometry {
    unsigned tracks = 0;
    unsigned sides = 0;
    bool operator==(const os9_geometry&) const = default;
    std::uint32_t sectors() const { return std::uint32_t{tracks} * sides * OS9_SECTORS_PER_TRACK; }
};

// The Coco's floppy kinds, smallest first: 35 tracks on one side, 40 and 80 on two.
inline constexpr std::array<os9_geometry, 3> OS9_FLOPPIES = {
    os9_geometry{35, 1}, os9_geometry{40, 2}, os9_geometry{80, 2}};

// A time as OS-9 keeps it, to the minute; the year from 1900 to 2155, as one byte counts it.
struct os9_date {
    unsigned year = 1900;
    unsigned month = 1;
    unsigned day = 1;
    unsigned hour = 0;
    unsigned minute = 0;
};

// A file of the root directory, its bytes outliving the image's writing.
struct os9_file {
    os9_file() = default;
    os9_file(std::string file_name, std::span<const std::uint8_t> bytes);
    os9_file(std::string file_name, std::vector<std::span<const std::uint8_t>> file_pieces);

    std::string name;
    std::vector<std::span<const std::uint8_t>> pieces; // its bytes, one piece after another

    std::uint64_t size() const;
};

// The sectors a file of `size` bytes takes: its descriptor and its whole sectors of data.
constexpr std::uint64_t os9_file_sectors(std::uint64_t size) {
    return 1 + (size + OS9_SECTOR_SIZE - 1) / OS9_SECTOR_SIZE;
}

// The sectors that an image of `geometry` leaves to the descriptors and the data of
// `file_count` files, once its own structures have theirs. A new image's root directory has
// eight sectors of entries, the room of 62 files; more files make it longer.
std::uint32_t os9_room(os9_geometry geometry, std::size_t file_count);

// The smallest geometry whose room holds files of `sizes` and then `reserve` sectors more: a
// floppy kind, else two sides of the fewest tracks up to OS9_TRACK_LIMIT. None when even
// that is too small.
std::optional<os9_geometry> smallest_os9_geometry(std::span<const std::uint64_t> sizes,
                                                  std::uint32_t reserve);

// Where a file goes, in LSNs.
struct os9_place {
    std::uint32_t descriptor = 0;
    std::uint32_t data = 0;    // the segment's first sector; 0 for an empty file
    std::uint32_t sectors = 0; // the segment's length
};

struct os9_layout {
    os9_geometry geometry{};
    std::uint32_t total = 0;       // sectors of the image
    std::uint32_t map_bytes = 0;   // one bit a sector
    std::uint32_t map_sectors = 0; // from LSN 1
    std::uint32_t root = 0;        // the root directory's descriptor
    std::uint32_t directory_sectors = 0;
    std::uint32_t used = 0;        // sectors in use, from LSN 0 on
    std::vector<os9_place> places; // by file
    std::string problem;           // empty when the files fit
};

// The bytes of the image of `layout`, its header included.
std::uint64_t os9_image_size(const os9_layout& layout);

// Lays out an image of `geometry` holding `files` in its root directory in their order. A
// name that OS-9 does not take (1 to 29 ASCII letters, digits, '.', '_' or '$', a letter
// first), two names that differ only in case, which OS-9 takes for one, and files that the
// disk has no room for are problems.
os9_layout lay_out_os9_disk(os9_geometry geometry, std::span<const os9_file> files);

// Takes the image's bytes in order, a piece at a time.
using os9_sink = std::function<outcome(std::span<const std::uint8_t>)>;

// What an image says of itself besides its files: the date of every structure, the disk's
// number by which OS-9 tells one disk in a drive from the next, and the volume's name (1 to
// OS9_VOLUME_NAME_LIMIT printable ASCII characters).
struct os9_volume {
    os9_date date{};
    std::uint16_t disk_id = 0;
    std::string name;
};

// Writes the image of `layout` (without a problem) and `files` to `sink`, in pieces of a
// bounded size, and stops at the first failure that the sink gives. Every file is readable
// and writable by its owner and by everyone else.
outcome write_os9_disk(const os9_layout& layout, std::span<const os9_file> files,
                       const os9_volume& volume, const os9_sink& sink);

} // namespace voxpak::game
