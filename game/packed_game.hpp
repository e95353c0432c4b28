// A game's sounds as its packed files hold them, whichever version of AGI made the game.
#pragma once

#include "game_data.hpp"
#include "game_files.hpp"

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace voxpak::game {

// A sound of the game, or why it cannot be had.
struct sound {
    std::string vol_path;                // the VOL file it is in, as a UTF-8 path
    std::span<const std::uint8_t> bytes; // the resource: valid until the next read
    std::string problem;                 // empty when the resource was found
};

class packed_game {
  public:
    // Lists `dir` and reads the game's sound directory: SNDDIR for a version 2 game, else
    // the combined directory file of a version 3 game (KQ4DIR beside one of KQ4VOL.0 to
    // KQ4VOL.15).
    outcome open(const std::string& dir);

    // The game's present sounds, in order of their numbers.
    const std::vector<dir_entry>& sounds() const { return entries_; }

    // Reads one of sounds(). Each VOL file is read once, at the first of its sounds, and
    // only as far as an entry can reach.
    sound read(const dir_entry& entry);

    // Every file a run reads or may read: the directory file, and each file named like
    // one of the game's VOL files (VOL.0 to VOL.15, or KQ4VOL.0 to KQ4VOL.15) in any case.
    std::vector<std::string> input_files() const;

  private:
    struct vol_file {
        std::string path;
        std::vector<std::uint8_t> bytes;
        std::string problem; // why the file cannot be read, empty when it was
    };

    const vol_file& vol(unsigned number);
    // The VOL file's name as it is looked up, and as the problems give it.
    std::string vol_name(unsigned number) const;

    game_listing listing_;
    std::string dir_path_;
    bool version_3_ = false;
    std::string vol_prefix_; // a version 3 game's KQ4 of KQ4VOL.n, as the listing has it
    std::vector<dir_entry> entries_;
    std::map<unsigned, vol_file> vols_;
    std::vector<std::uint8_t> expanded_; // the last version 3 resource read
};

} // namespace voxpak::game
