// What ends a run early: reported once, by the entry point, as "message: reason".
#pragma once

#include <optional>
#include <string>

namespace voxpak {

struct failure {
    std::string message; // what was being done, e.g. "Error opening input file"
    std::string reason;  // why it failed, usually the runtime's text for the error number
};

// The messages of the failures of a conversion's own files.
inline const std::string OPEN_INPUT_FAILED = "Error opening input file";
inline const std::string OPEN_OUTPUT_FAILED = "Error opening output file";
inline const std::string READ_FAILED = "Error reading input file";
inline const std::string WRITE_FAILED = "Error writing output file";

// The result of a step that either succeeds or ends the run.
using outcome = std::optional<failure>;

// The runtime's own text for an error number, as the standard error report shows it.
std::string error_text(int error_number);

} // namespace voxpak
