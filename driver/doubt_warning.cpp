/*
 * Prints a one-line warning when the given doubt holds something, and prints nothing otherwise.
 */
#include "doubt_warning.hpp"

#include "console.hpp"

namespace voxpak {

void warn_doubt(const std::string& name, const sound::doubt& d) {
    if (d.any()) {
        print_warning("Warning: " + name + " " + report::doubt_text(d) + ", probably not a sound");
    }
}

} // namespace voxpak
