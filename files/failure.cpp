/*
 * Copies strerror's text into a string, since later calls may overwrite it.
 */
#include "failure.hpp"

#include <cstring>

namespace voxpak {

std::string error_text(int error_number) {
    return std::strerror(error_number);
}

} // namespace voxpak
