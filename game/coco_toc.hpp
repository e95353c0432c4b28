// The Coco interpreter's toc file, which says on which disk each VOL file is: a count byte c,
// c big-endian 16-bit offsets counted from the byte after the count, and at each offset an
// entry: the disk number, the side, then the VOL numbers on that disk, the last with bit 7
// set. VOL n (1 to c) is looked up through entry n - 1; VOL 0 and VOLs past c stay on the
// disk last asked for, disk 1 at the start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace voxpak::game {

// One disk of a game, as an entry of the toc gives it.
struct toc_disk {
    unsigned disk = 1;          // numbered from 1
    unsigned side = 1;          // 1 or 2
    std::vector<unsigned> vols; // every VOL file on it, VOL 0 among them
    bool operator==(const toc_disk&) const = default;
};

// The toc's entries end their VOL lists with bit 7, so a VOL number is below 128; the count
// is a byte.
inline constexpr unsigned TOC_VOL_LIMIT = 0x80;
inline constexpr std::size_t TOC_ENTRY_LIMIT = 0xFF;

// The toc of a game on `disks`, disk 1 first, each with a disk number and a side below 256 and
// at least one VOL below TOC_VOL_LIMIT. One disk gives one entry, where every VOL past 1 stays on
// it; several give an entry for each VOL from 1 to the highest listed, through the first disk that
// lists it (disk 1 for a VOL none lists), and the entries of one disk share their bytes.
std::vector<std::uint8_t> build_coco_toc(std::span<const toc_disk> disks);

// A toc as the interpreter reads it: entries[n - 1] is the disk of VOL n.
struct coco_toc {
    std::vector<toc_disk> entries;
    std::string problem; // why the interpreter could not read it, empty when it can
};

// Reads a toc: the count, its offsets, and entries of a disk, a side and at least one VOL,
// whole inside the file.
coco_toc parse_coco_toc(std::span<const std::uint8_t> toc);

// The entry the interpreter uses for `vol` when `current` is the entry of the disk last asked
// for: entries[vol - 1] for VOL 1 to the count, else `current`.
std::size_t toc_entry_of(const coco_toc& toc, unsigned vol, std::size_t current);

} // namespace voxpak::game
