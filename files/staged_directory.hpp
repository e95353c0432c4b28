// An output that is a whole directory, put in place in one step: everything is written into a
// new directory beside the output, in the same parent, which then takes the output's place.
// Until that step, an earlier directory of that name stays as it was, byte for byte; a
// failure or a signal (see signal_cleanup.hpp) removes the new directory with all it holds.
#pragma once

#include "disk_owner.hpp"
#include "failure.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace voxpak {

// How the new directory takes the earlier one's place.
enum class swap_way : std::uint8_t {
    exchange, // the system swaps the two names at once where it can, else as `aside`
    aside,    // the earlier is renamed aside, the new one in, and the earlier put back on failure
};

class staged_directory : disk_owner {
  public:
    // Removes the new directory unless it has been put in place.
    ~staged_directory();

    // Makes the new directory beside `output`, or beside the directory that `output` leads to
    // when it is a link (the link stays). An `output` there must be a directory and not a
    // mount point, for a directory cannot be renamed across file systems.
    outcome open(const std::string& output);

    // Where to write: the new directory.
    [[nodiscard]] const std::string& path() const { return staging_; }

    // Puts the new directory in place of `output`. Each entry of the earlier directory that
    // `is_own` does not claim, and that the new one does not hold, is carried over into it
    // first: no file of the user's is lost with the earlier directory, which is then
    // removed. On a failure the earlier directory is put back as it was.
    outcome commit(const std::function<bool(std::string_view)>& is_own,
                   swap_way way = swap_way::exchange);

  private:
    // Moves the carried entries back into the earlier directory, after a failure.
    void carry_back() const;

    std::string shown_;   // the output as given, as the errors name it
    std::string target_;  // where it goes: the output, or where its links lead
    std::string staging_; // the new directory, empty when there is none
    bool replaces_ = false;
    std::vector<std::string> carried_; // the names moved from the earlier directory
};

} // namespace voxpak
