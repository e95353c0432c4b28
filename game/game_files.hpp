// The file side of reading a game: finding its files in either case and reading them.
#pragma once

#include "../convert/failure.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace voxpak::game {

// The names of a game directory's entries, read once. A game's files come in either
// case (SNDDIR or snddir, VOL.0 or vol.0), so they are looked up ignoring ASCII case.
class game_listing {
  public:
    // Lists `dir`, the current directory when it is empty. An unreadable directory lists
    // nothing, and then no file is found in it.
    explicit game_listing(const std::string& dir);

    // The path of the file named `name` in any case: the byte-wise first such name when
    // there are several, as on a case-sensitive file system.
    std::optional<std::string> find(std::string_view name) const;

    // The name of a version 3 game's combined directory file (KQ4DIR beside KQ4VOL.0).
    std::optional<std::string> find_v3_directory() const;

    // The path of a file of the game that is not there, for an error report.
    std::string path_of(std::string_view name) const;

  private:
    std::string dir_;
    std::vector<std::string> names_; // sorted byte-wise
};

// Reads at most `limit` bytes of the file at `path` into `bytes`.
outcome read_file(const std::string& path, std::size_t limit, std::vector<std::uint8_t>& bytes);

} // namespace voxpak::game
