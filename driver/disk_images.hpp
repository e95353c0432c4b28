// The OS-9 disk images of a game for the Coco (-d): one for each disk of its layout, holding
// that disk's files under the names the interpreter opens.
#pragma once

#include "../files/file_guard.hpp"
#include "../game/coco_files.hpp"
#include "../game/floppy_layout.hpp"
#include "../game/os9_disk.hpp"

#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace voxpak {

// The image of a game on one disk.
inline constexpr std::string_view ONE_DISK_IMAGE = "game.dsk";

// Kept free on disk 1 for the interpreter's boot files, in sectors.
inline constexpr std::uint32_t BOOT_RESERVE_SECTORS =
    game::BOOT_FILES_RESERVE / game::OS9_SECTOR_SIZE;

// A disk of the game and its image.
struct disk_image {
    std::string name;                  // "game.dsk", or "disk1.dsk", "disk2.dsk", ...
    std::vector<game::os9_file> files; // in the order they are listed
    game::os9_layout layout;
};

// The images of the game's files, laid out: one, ONE_DISK_IMAGE, of the smallest kind that
// holds them and the reserve, or with `floppy` one of that kind for each of the set's disk
// folders, "disk1/" giving "disk1.dsk". The first that cannot hold its files is a failure.
outcome lay_out_disk_images(const std::vector<game::game_file>& files,
                            const std::string& output_dir, std::optional<game::os9_geometry> floppy,
                            std::vector<disk_image>& images);

// A time of the run as OS-9 dates its disks and files: the local time.
game::os9_date os9_date_of(std::time_t when);

// Writes every image, each whole or not at all, into `write_dir`, the directory that takes
// the place of `output_dir` once the game is whole, and names each in its line and its
// failure where it will be. The disks are numbered from the time of the run on, so that
// OS-9 tells them apart.
outcome write_disk_images(std::span<const disk_image> images, const std::string& write_dir,
                          const std::string& output_dir, std::time_t when, const file_guard& guard);

} // namespace voxpak
