// Paths as the program holds them, UTF-8 text, and as the platform's file calls take them.
// On Windows a narrow path would go through the ANSI code page and lose every character
// outside it, so files are opened and listed through the wide-character calls there.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

namespace voxpak {

// The platform path of a UTF-8 path.
std::filesystem::path to_path(const std::string& utf8);

// The UTF-8 text of a platform path, as console lines print it.
std::string path_text(const std::filesystem::path& path);

// std::fopen for a UTF-8 path; `mode` is "rb" or "wb".
std::FILE* open_file(const std::string& utf8, const char* mode);

} // namespace voxpak
