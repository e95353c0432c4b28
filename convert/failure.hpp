// What ends a run early: reported once, by the entry point, as "message: reason".
#pragma once

#include <optional>
#include <string>

namespace voxpak {

struct failure {
    std::string message; // what was being done, e.g. "Error opening input file"
    std::string reason;  // why it failed, usually the runtime's text for the error number
};

// The result of a step that either succeeds or ends the run.
using outcome = std::optional<failure>;

// The runtime's own text for an error number, as the standard error report shows it.
std::string error_text(int error_number);

} // namespace voxpak
