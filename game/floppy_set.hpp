// The files of a game on a set of floppies, each in its disk's folder.
#pragma once

#include "coco_files.hpp"
#include "floppy_layout.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace voxpak::game {

// The sizes of the fixed files of a game whose tables have `table_sizes` entries (more where a
// resource needs them), with the words.tok and object that it has.
floppy_files floppy_fixed_files(std::span<const coco_resource> resources,
                                const std::array<std::size_t, RESOURCE_KINDS>& table_sizes,
                                const std::optional<std::vector<std::uint8_t>>& words,
                                const std::optional<std::vector<std::uint8_t>>& object);

// The files of a game laid out as `layout` places it, in the order they are written: disk 1's
// four directories, then on each disk in turn vol.0 (empty), its own vol.N, words.tok on disk 1
// and object when the game has them; last disk 1's toc, with an entry for each VOL through the
// disk that holds it, whose line names the set and the interpreter.
std::vector<game_file> floppy_set_files(coco_game&& laid, const floppy_layout& layout,
                                        std::optional<std::vector<std::uint8_t>> words,
                                        std::optional<std::vector<std::uint8_t>> object,
                                        floppy_kind kind, coco_header form);

// The files of a game on a set of floppies of `kind`, or why it cannot be laid out there.
struct floppy_set {
    std::vector<game_file> files;
    std::string problem;      // empty when the game fits
    std::string problem_file; // the disk folder or file that cannot hold it, '/' between
};

// Packs the resources onto the floppies (lay_out_floppies), lays them out in their new VOL
// files and makes the files of every disk.
floppy_set floppy_set_of(std::span<const coco_resource> resources,
                         const std::array<std::size_t, RESOURCE_KINDS>& table_sizes,
                         std::optional<std::vector<std::uint8_t>> words,
                         std::optional<std::vector<std::uint8_t>> object, floppy_kind kind,
                         coco_header form);

} // namespace voxpak::game
