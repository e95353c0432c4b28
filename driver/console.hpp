// What the driver prints besides the conversion's own lines, and how a run ends.
#pragma once

#include "../files/failure.hpp"

#include <string>

namespace voxpak {

// How a run ends: its exit status, and the failure to report when it ends early.
struct run_end {
    int status = 0;
    outcome error;
};

inline constexpr int STATUS_OK = 0;
inline constexpr int STATUS_FAILED = 1;

// Makes the process safe to write files from: no closed standard stream can be taken by a
// file, a broken console or a file size limit fails a write instead of ending the run, and a
// signal that ends the run takes the temporary file of the output being written with it.
void prepare_process();

void print_banner();

// Prints the usage text. Asking for it is no failure of the process.
run_end print_usage();

// Prints an argument error, a blank line and the usage text.
run_end usage_error(const std::string& message);

// "Done!" and a blank line, the last line of every mode that runs to its end.
void print_done();

// Prints a problem that the run goes on after, on the standard error stream.
void print_warning(const std::string& text);

// The one place where a run ends: reports its failure, if any, and gives its status. A run
// that would end well fails when its console lines could not all be written.
int finish(const run_end& end);

} // namespace voxpak
