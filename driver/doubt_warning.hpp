// The warning for a resource that is probably not a sound, on the standard error stream; the
// report says it too (report/text.hpp).
#pragma once

#include "../report/text.hpp"
#include "../sound/doubt.hpp"

#include <string>

namespace voxpak {

// Prints "Warning: <name> <doubt_text>, probably not a sound" when `d` holds a doubt.
void warn_doubt(const std::string& name, const sound::doubt& d);

} // namespace voxpak
