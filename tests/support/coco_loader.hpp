// A reader of a Coco game that goes the way the interpreter's loader goes: the toc of disk 1,
// the four directories and words.tok there, each resource through the toc's entry for its VOL
// on that entry's disk, with the header of the interpreter that loads it, and object decrypted
// whole. Bodies stored compressed are given as stored.
#pragma once

#include "game/coco_game.hpp"
#include "game/coco_toc.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace voxpak::test {

using bytes = std::vector<std::uint8_t>;

// A resource as the loader finds it.
struct loaded_resource {
    unsigned disk = 1;
    unsigned vol = 0;
    bool picture = false;   // v2.072's picture compression
    std::size_t length = 0; // the header's length
    bytes stored;
    bool operator==(const loaded_resource&) const = default;
};

inline void PrintTo(const loaded_resource& r, std::ostream* os) {
    *os << "disk " << r.disk << " vol " << r.vol << (r.picture ? " picture" : "") << " length "
        << r.length << ", " << r.stored.size() << " bytes";
}

// An entry of a table: what it loads, or nothing for an absent one.
using loaded_table = std::vector<std::optional<loaded_resource>>;

struct coco_load {
    game::coco_toc toc;
    std::array<loaded_table, game::RESOURCE_KINDS> tables; // by resource_kind
    bytes words;
    bytes object; // decrypted
    // Every way the loader would stop, or the game would break, in the order found: empty for a
    // game that loads.
    std::vector<std::string> problems;
};

// Loads the game on `disks` (the folder of disk 1 first) for the interpreter of `form`.
coco_load load_coco_game(const std::vector<std::filesystem::path>& disks, game::coco_header form);

// Whether `object` (decrypted) is an object file: its names offset inside it, and each item's
// name inside it and ended by a 0.
bool valid_object(const bytes& object);

} // namespace voxpak::test
