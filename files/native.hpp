// Paths as the program holds them, UTF-8 text, and as the platform's file calls take them.
// On Windows a narrow path would go through the ANSI code page and lose every character
// outside it, so files are opened and listed through the wide-character calls there.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace voxpak {

// The platform path of a UTF-8 path.
std::filesystem::path to_path(const std::string& utf8);

// The UTF-8 text of a platform path, as console lines print it.
std::string path_text(const std::filesystem::path& path);

// std::fopen for a UTF-8 path; `mode` is "rb" or "wb".
std::FILE* open_file(const std::string& utf8, const char* mode);

// Creates the file `utf8` for binary writing, only if no file of that name is there (errno
// EEXIST then). On Windows it may be deleted while it is open, as the signal cleanup needs.
std::FILE* create_new_file(const std::string& utf8);

// Gives the file `to` the permission bits (and, where it may, the owner) of the file `from`.
void copy_permissions(const std::string& from, std::FILE* to);

// Gives a file's new name `to`, replacing the file of that name if there is one. Gives the
// error number of a failure, or 0.
int replace_file(const std::string& from, const std::string& to);

// Whether the existing file `utf8` could be opened for writing: the error number why not,
// or 0.
int write_access(const std::string& utf8);

// UTF-16 text, a Windows argument or name, as UTF-8. Windows names may hold a surrogate
// without its partner; it is kept as the 3-byte sequence of its own value, so that
// to_utf16 gives the name back unit for unit.
std::string to_utf8(std::u16string_view utf16);

// UTF-8 text as UTF-16, the reverse of to_utf8. Each byte that does not begin a whole
// sequence becomes one U+FFFD.
std::u16string to_utf16(std::string_view utf8);

} // namespace voxpak
