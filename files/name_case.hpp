// File names compared as the systems whose games voxpak reads compare them: in any case, letter
// by letter in ASCII, as a Windows search for "sound.*" or a DOS game's "VOL.0" finds them.
#pragma once

#include <algorithm>
#include <cctype>
#include <string_view>

namespace voxpak {

// Whether `a` and `b` are the same letters, in any case.
inline bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::toupper(static_cast<unsigned char>(x)) ==
               std::toupper(static_cast<unsigned char>(y));
    });
}

inline bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           equal_ignoring_case(text.substr(0, prefix.size()), prefix);
}

inline bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           equal_ignoring_case(text.substr(text.size() - suffix.size()), suffix);
}

} // namespace voxpak
