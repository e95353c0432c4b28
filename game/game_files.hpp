// The file side of reading a game: finding its files in either case and reading them.
#pragma once

#include "../files/failure.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace voxpak::game {

// A version 3 game's combined directory file and how its VOL files are named.
struct v3_names {
    std::string dir_name;   // as listed, e.g. KQ4DIR
    std::string vol_prefix; // as listed, e.g. KQ4; empty for the unprefixed VOL.n
};

// The names of a game directory's entries, read once. A game's files come in either
// case (SNDDIR or snddir, VOL.0 or vol.0), so they are looked up ignoring ASCII case.
class game_listing {
  public:
    // Lists `dir`, the current directory when it is empty. A directory that cannot be
    // listed, or whose listing fails midway, is a failure, and then nothing is listed.
    outcome list(const std::string& dir);

    // The path of the file named `name` in any case: the byte-wise first such name when
    // there are several, as on a case-sensitive file system.
    std::optional<std::string> find(std::string_view name) const;

    // The name of that file as the directory lists it.
    std::optional<std::string> find_name(std::string_view name) const;

    // The paths of every file named `name` in any case, in byte-wise order.
    std::vector<std::string> find_all(std::string_view name) const;

    // A version 3 game's directory file: a name ending in DIR, other than a version 2
    // game's LOGDIR, PICDIR, VIEWDIR and SNDDIR, beside at least one <prefix>VOL.n (n from 0
    // to 15) or else beside an unprefixed VOL.n, as a few Macintosh releases name them. The
    // byte-wise first one.
    std::optional<v3_names> find_v3_directory() const;

    // The path of the file named `name` as it is given: a listed name's, or for an error
    // report that of a file of the game that is not there.
    std::string path_of(std::string_view name) const;

  private:
    std::string dir_;
    std::vector<std::string> names_; // sorted byte-wise
};

// Reads at most `limit` bytes of the file at `path` into `bytes`. Anything but a regular
// file (or a link to one) is refused unopened, since opening a FIFO would wait for a writer.
outcome read_file(const std::string& path, std::size_t limit, std::vector<std::uint8_t>& bytes);

} // namespace voxpak::game
