// A game's sounds as its packed files hold them, whichever version of AGI made the game.
#pragma once

#include "game_data.hpp"
#include "game_files.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace voxpak::game {

// A sound of the game, or why it cannot be had.
struct sound {
    std::string vol_path;                // the VOL file it is in, as a UTF-8 path
    std::span<const std::uint8_t> bytes; // the resource: valid until the next read
    std::string problem;                 // empty when the resource was found
};

// A logic, picture or view of the game as its VOL file stores it, or why it cannot be had.
struct stored_resource {
    std::string vol_path;
    bool picture_compression = false;     // version 3 only
    std::uint16_t length = 0;             // once expanded; the stored size unless compressed
    std::span<const std::uint8_t> stored; // valid while the game is open
    std::string problem;                  // empty when the resource was found
};

// Which of a game's directories open() reads.
enum class game_tables : std::uint8_t { sounds, all };

class packed_game {
  public:
    // Lists `dir` and reads the game's sound directory: SNDDIR for a version 2 game, else
    // the combined directory file of a version 3 game (KQ4DIR beside one of KQ4VOL.0 to
    // KQ4VOL.15). With game_tables::all, also a version 2 game's LOGDIR, PICDIR and VIEWDIR,
    // or the other three tables of a version 3 directory file.
    outcome open(const std::string& dir, game_tables which = game_tables::sounds);

    [[nodiscard]] bool version_3() const { return version_3_; }
    // The directory file of a version 3 game, or a version 2 game's SNDDIR.
    [[nodiscard]] const std::string& directory_path() const { return dir_path_; }

    // The table of `kind`, after opening with game_tables::all (sounds() for the sounds).
    [[nodiscard]] const directory_table& table(resource_kind kind) const {
        return tables_[static_cast<std::size_t>(kind)];
    }

    // Reads an entry of table(kind) as it is stored, unexpanded.
    stored_resource read_stored(const dir_entry& entry);

    // The path of the game's file `name`, found in any case.
    [[nodiscard]] std::optional<std::string> find_file(std::string_view name) const {
        return listing_.find(name);
    }

    // The game's present sounds, in order of their numbers.
    const std::vector<dir_entry>& sounds() const { return entries_; }

    // Reads one of sounds(). Each VOL file is read once, at the first of its sounds, and
    // only as far as an entry can reach.
    sound read(const dir_entry& entry);

    // Whether the game has the VOL file of that number.
    [[nodiscard]] bool has_vol(unsigned number) const {
        return listing_.find_name(vol_name(number)).has_value();
    }

    // Every file a run reads or may read: the directory file, and each file named like
    // one of the game's VOL files (VOL.0 to VOL.15, or KQ4VOL.0 to KQ4VOL.15) in any case.
    std::vector<std::string> input_files() const;

  private:
    struct vol_file {
        std::string path;
        std::string name; // as the directory lists it, for the problems
        std::vector<std::uint8_t> bytes;
        std::string problem; // why the file cannot be read, empty when it was
    };

    const vol_file& vol(unsigned number);
    // The VOL file's name as it is looked up; the problems give it as it is listed.
    std::string vol_name(unsigned number) const;

    game_listing listing_;
    std::string dir_path_;
    bool version_3_ = false;
    std::string vol_prefix_; // a version 3 game's KQ4 of KQ4VOL.n, as the listing has it
    std::vector<dir_entry> entries_;
    std::array<directory_table, RESOURCE_KINDS> tables_;
    std::vector<std::string> other_dirs_; // a version 2 game's LOGDIR, PICDIR, VIEWDIR read
    std::map<unsigned, vol_file> vols_;
    std::vector<std::uint8_t> expanded_; // the last version 3 resource read
};

} // namespace voxpak::game
