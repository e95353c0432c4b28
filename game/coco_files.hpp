// The files of a Coco game as they are written: each one's path inside the output directory
// and its bytes, made whole before the first is written.
#pragma once

#include "coco_game.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace voxpak::game {

struct game_file {
    std::string path; // relative to the output directory, '/' between folders
    file_bytes bytes;
    std::string note; // what the file's "Writing" line says after its path, if anything
};

// The files of a game on one disk, in the order they are written: the four directories, each
// vol.N of the game and vol.0 (empty when no resource is in it), words.tok and object when
// there are such files, and last the toc, one entry of disk 1, side 1, listing all those VOL
// files, whose line names the layout and the interpreter.
std::vector<game_file> one_disk_files(coco_game&& laid,
                                      std::optional<std::vector<std::uint8_t>> words,
                                      std::optional<std::vector<std::uint8_t>> object,
                                      coco_header form);

} // namespace voxpak::game
