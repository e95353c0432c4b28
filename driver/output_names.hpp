// The names of what a run writes beside its note streams: the suffixes of what -w and -p add to a
// stream's name, and the page of a run. sound_outputs.cpp lists the suffixes with their writers;
// the page links to the files by them.
#pragma once

#include <string_view>

namespace voxpak {

// The page of a run, in the output directory.
inline constexpr const char* PAGE_NAME = "index.html";

inline constexpr std::string_view COCO_PREVIEW = ".coco.wav";
inline constexpr std::string_view AGI_PREVIEW = ".agi.wav";
inline constexpr std::string_view PICTURE = ".svg";

} // namespace voxpak
