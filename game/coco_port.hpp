// The game that -c writes for the Coco, put together from a packed game: its logics, pictures
// and views as they are stored, its sounds' streams, the VOL file that takes what the v2.023
// interpreter cannot reach in VOL 15, the sizes of its tables, and its files on one disk or on a
// set of floppies. The sounds are converted by the caller, which prints what they write.
#pragma once

#include "../files/failure.hpp"
#include "coco_files.hpp"
#include "coco_game.hpp"
#include "floppy_layout.hpp"
#include "packed_game.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace voxpak::game {

// The files that the interpreter opens besides its directories and VOL files, copied as they
// are. They are small: a longer one is no file of a game.
inline constexpr std::array<std::string_view, 2> COPIED_FILES = {"words.tok", "object"};
inline constexpr std::size_t COPIED_FILE_LIMIT = std::size_t{16} * 1024 * 1024;

// Takes a "Skipping ..." line of something the port goes on without.
using skip_sink = std::function<void(const std::string& line)>;

// Converts a sound read whole into its stream, in `stream`; `entry` is its entry in the game
// and `vol` the VOL number the port keeps it in.
using sound_converter = std::function<outcome(const dir_entry& entry, const sound& found,
                                              unsigned vol, std::vector<std::uint8_t>& stream)>;

struct coco_port {
    coco_header form = coco_header::v2_023;
    std::vector<coco_resource> resources;
    std::vector<std::vector<std::uint8_t>> streams; // what the sounds' resources view
    // Where the v2.023 interpreter's sounds of VOL 15 go: free_coco_vol() of the VOLs in use.
    unsigned moved_vol = VOL_FILES;
};

// The port's logics, pictures and views as they are stored; a bad one is skipped.
coco_port stored_port(packed_game& packed, coco_header form, const skip_sink& skip);

// The VOL number the port keeps a sound of `vol` in.
unsigned port_vol(const coco_port& port, unsigned vol);

// Adds every sound of the game, each converted by `convert`. A sound that cannot be read is
// skipped, and is `silent` (a stream that plays nothing, which must outlive the port) where
// its VOL file is there. The first failure of a conversion ends it.
outcome add_sounds(packed_game& packed, const sound_converter& convert,
                   std::span<const std::uint8_t> silent, const skip_sink& skip, coco_port& port);

// The port's files, or why they cannot be laid out.
struct port_files {
    std::vector<game_file> files;
    std::string problem;      // empty when the game fits
    std::string problem_file; // the file or disk folder that cannot hold it, '/' between
};

// Lays the port out on one disk, or with `floppy` on a set of that kind, with the game's
// words.tok and object (as the interpreter reads it) read from the game; one it does not have
// is skipped. A file that cannot be read is the failure.
outcome lay_out_port(const packed_game& packed, const coco_port& port,
                     std::optional<floppy_kind> floppy, const skip_sink& skip, port_files& laid);

} // namespace voxpak::game
