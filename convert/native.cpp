/*
 * Converts between UTF-8 strings and platform paths and opens files by such names, with separate
 * definitions for Windows and for other systems.
 */
#include "native.hpp"

namespace voxpak {

namespace fs = std::filesystem;

#ifdef _WIN32

fs::path to_path(const std::string& utf8) {
    // The char8_t string makes the path constructor decode UTF-8, whatever the code page.
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string path_text(const fs::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

std::FILE* open_file(const std::string& utf8, const char* mode) {
    // Widening char by char is enough for ASCII modes.
    const std::wstring wide_mode(mode, mode + std::char_traits<char>::length(mode));
    return _wfopen(to_path(utf8).c_str(), wide_mode.c_str());
}

#else

// Linux names are bytes; they pass through untouched, whatever their encoding.
fs::path to_path(const std::string& utf8) {
    return fs::path(utf8);
}

std::string path_text(const fs::path& path) {
    return path.string();
}

std::FILE* open_file(const std::string& utf8, const char* mode) {
    return std::fopen(utf8.c_str(), mode);
}

#endif

} // namespace voxpak
