// A game laid out on a set of OS-9 floppies of one kind: which VOL file each resource goes
// into, and which disk holds which VOL file, counted in the sectors that OS-9 allocates.
#pragma once

#include "coco_game.hpp"
#include "os9_disk.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace voxpak::game {

enum class floppy_kind : std::uint8_t { tracks_35, tracks_40, tracks_80 };

struct floppy_geometry {
    unsigned tracks;
    unsigned sides;
    // What a newly formatted disk leaves for files: its sectors less the identification
    // sector, the allocation map and the root directory (its descriptor and 8 sectors).
    std::size_t file_space;
};

// 18 sectors of 256 bytes a track: 630 sectors less 11; 1,440 less 11; 2,880 less 12, the map
// taking two sectors there.
inline constexpr std::array<floppy_geometry, 3> FLOPPY_GEOMETRIES = {{
    {.tracks = 35, .sides = 1, .file_space = 158'464},
    {.tracks = 40, .sides = 2, .file_space = 365'824},
    {.tracks = 80, .sides = 2, .file_space = 734'208},
}};

constexpr const floppy_geometry& geometry_of(floppy_kind kind) {
    return FLOPPY_GEOMETRIES[static_cast<std::size_t>(kind)];
}

// OS-9 gives every file a descriptor sector and its bytes in whole sectors.
constexpr std::size_t os9_file_space(std::size_t size) {
    return OS9_SECTOR_SIZE * static_cast<std::size_t>(os9_file_sectors(size));
}

// Kept free on disk 1 for the interpreter's boot files: OS9Boot and its commands, the
// interpreter's main module alone being 25,458 bytes.
inline constexpr std::size_t BOOT_FILES_RESERVE = std::size_t{64} * 1024;

// A toc names at most 15 disks of two VOL files each: 1 + 15 x (2 + 2 + 2) bytes, one sector.
inline constexpr std::size_t TOC_SIZE_BOUND = 91;
static_assert(TOC_SIZE_BOUND <= OS9_SECTOR_SIZE);

// No VOL file fills a disk's first MiB, so every entry reaches its resource, and VOL 15's
// offsets stay below 0xFFFFF, which its entries would take for absent ones.
static_assert(std::all_of(FLOPPY_GEOMETRIES.begin(), FLOPPY_GEOMETRIES.end(),
                          [](const floppy_geometry& g) {
                              return g.file_space < COCO_OFFSET_LIMIT - 1;
                          }));

// Any resource fits on a disk after the first beside the files that every disk holds, since
// these leave it at least the reserve and the toc of disk 1.
static_assert(BOOT_FILES_RESERVE + os9_file_space(TOC_SIZE_BOUND) >=
              os9_file_space(COCO_RESOURCE_LIMIT + COCO_V2_072_HEADER_SIZE));

// The sizes of the files besides the VOL files: disk 1 alone holds the four directories,
// words.tok and the toc (counted as TOC_SIZE_BOUND), every disk holds object and an empty
// vol.0. A file the game does not have is left out.
struct floppy_files {
    std::vector<std::size_t> first_disk;
    std::vector<std::size_t> every_disk;
};

// One disk of the set: disk n holds vol.n when it holds a resource, and `used` counts every
// file's sectors, its descriptor included.
struct floppy_disk {
    bool has_vol = false;
    std::size_t used = 0;
};

// The resources given their VOL numbers and their order in them, or why the game cannot fit.
struct floppy_layout {
    std::vector<coco_resource> placed; // the resources in the order given, their VOL numbers
                                       // and source offsets those of the disks
    std::vector<floppy_disk> disks;    // disk n at n - 1
    std::size_t space = 0;             // what each disk has for files
    std::string problem;               // empty when the game fits
    std::string problem_file;          // the disk folder or file that cannot hold it
};

// Packs the resources, in the order of writing, into vol.1 on disk 1, vol.2 on disk 2, ...:
// the next disk starts where the next resource (its header included, resources of one place
// together) would not fit beside the fixed files, and on disk 1 the boot files' reserve.
// vol.0 stays empty, since each disk must hold it. A game whose fixed files leave no room on
// disk 1, with a resource longer than its header's lengths, or that needs more VOL numbers than
// the interpreter of `form` has (1-14 for v2.023, 1-15 for v2.072) is a problem.
floppy_layout lay_out_floppies(std::span<const coco_resource> resources, const floppy_files& files,
                               floppy_kind kind, coco_header form);

// "35 tracks", as the lines of a run name a kind.
std::string_view floppy_kind_name(floppy_kind kind);

// The folder of disk n: "disk1", "disk2", ...
std::string floppy_disk_name(std::size_t number);

} // namespace voxpak::game
