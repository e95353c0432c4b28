// Where one directory lies with respect to another, known by the identity of the directories
// on disk, not by the text of their paths: ".", "$PWD", "sub/..", a link to the directory
// and a name not made yet inside it all lead to the same answer.
#pragma once

#include <cstdint>
#include <string>

namespace voxpak {

enum class place : std::uint8_t {
    apart,  // neither is the other, and `path` is not inside `dir`
    same,   // `path` is `dir`
    inside, // `path`, or the nearest directory above it that is there, lies inside `dir`
};

// No path has more levels than this; a walk up that has not reached the root by then stops.
inline constexpr int LEVEL_LIMIT = 4096;

// Where `path` lies with respect to the existing directory `dir`. A `path` that is not there
// (a directory to be made) lies where its nearest existing ancestor lies: inside `dir` when
// that is `dir`. Links are followed; a `dir` that cannot be looked at is apart from all.
place place_of(const std::string& path, const std::string& dir);

} // namespace voxpak
