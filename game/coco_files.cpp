/*
 * Turns a laid-out game into the list of named files to write, moving each directory table and VOL
 * file out of `laid`, which is spent afterwards. The toc comes last because it lists the VOL
 * numbers gathered while the VOL files are added.
 */
#include "coco_files.hpp"

#include "coco_toc.hpp"

#include <array>
#include <utility>

namespace voxpak::game {

std::vector<game_file> one_disk_files(coco_game&& laid,
                                      std::optional<std::vector<std::uint8_t>> words,
                                      std::optional<std::vector<std::uint8_t>> object,
                                      coco_header form) {
    std::vector<game_file> files;
    for (std::size_t k = 0; k < RESOURCE_KINDS; ++k) {
        files.push_back({std::string(COCO_DIRECTORY_NAMES[k]), std::move(laid.directories[k]), {}});
    }
    // The loader opens vol.0 on every disk.
    laid.vol_used[0] = true;
    toc_disk disk{.disk = 1, .side = 1, .vols = {}};
    // Numbers go up, so with VOL 3 and VOL 0 in use the files are vol.0 and then vol.3, and the
    // toc entry lists {0, 3}.
    for (unsigned v = 0; v < VOL_FILES; ++v) {
        if (laid.vol_used[v]) {
            files.push_back({coco_vol_name(v), std::move(laid.vols[v]), {}});
            disk.vols.push_back(v);
        }
    }
    if (words) {
        files.push_back({"words.tok", std::move(*words), {}});
    }
    if (object) {
        files.push_back({"object", std::move(*object), {}});
    }
    const std::array<toc_disk, 1> disks = {std::move(disk)};
    files.push_back(
        {"toc", build_coco_toc(disks),
         std::string(" (one disk, for the ") + interpreter_name(form) + " interpreter)"});
    return files;
}

} // namespace voxpak::game
