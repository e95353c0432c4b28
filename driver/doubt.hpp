// The warning for a resource that is probably not a sound, on the standard error stream and
// in the report.
#pragma once

#include "../sound/doubt.hpp"

#include <cstdint>
#include <string>

namespace voxpak {

// A length in whole seconds as a clock shows it: "m:ss", from an hour on "h:mm:ss".
std::string clock_text(std::uint64_t seconds);

// What makes `d` doubtful, after the resource's name: "lasts 56:56:50" ("lasts at least" for
// a partial model), "has voice offsets that do not fit it", or both.
std::string doubt_text(const sound::doubt& d);

// Prints "Warning: <name> <doubt_text>, probably not a sound" when `d` holds a doubt.
void warn_doubt(const std::string& name, const sound::doubt& d);

} // namespace voxpak
