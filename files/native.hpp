// Paths as the program holds them, UTF-8 text, and as the platform's file calls take them.
// On Windows a narrow path would go through the ANSI code page and lose every character
// outside it, so files are opened and listed through the wide-character calls there.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace voxpak {

// What tells two names of one file apart from two files, as the platform gives it.
struct file_key {
#ifdef _WIN32
    // No identity: the size and the last write time only narrow the candidates, which
    // std::filesystem::equivalent then decides.
    std::uint64_t size = 0;
    std::uint64_t write_time = 0;
#else
    // The file's device and its number there, which identify it.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
#endif
    auto operator<=>(const file_key&) const = default;
};

// Whether the keys of two files that are the same file are all it takes to tell.
#ifdef _WIN32
inline constexpr bool KEY_IS_IDENTITY = false;
#else
inline constexpr bool KEY_IS_IDENTITY = true;
#endif

// Spreads keys over the buckets of a hashed container, as inode numbers run in sequence.
// Cheap and noexcept, so that the standard library's container keeps no copy of the hash
// beside each key.
struct file_key_hash {
    std::size_t operator()(const file_key& key) const noexcept;
};

enum class file_type {
    none, // not there, or it cannot be looked at
    regular,
    directory,
    other, // a FIFO, a device, a socket
};

// The size of a file that is no regular file, or whose size is not known.
inline constexpr std::uint64_t UNKNOWN_SIZE = UINT64_MAX;

// What one look at a file tells: its type, its key and, for a regular file, its size.
struct file_facts {
    file_type type = file_type::none;
    std::optional<file_key> key;
    std::uint64_t size = UNKNOWN_SIZE;
    int error = 0; // from facts_through_links: why the look failed, when not for lack of a file
};

// The facts of the file at `utf8`, following links.
file_facts facts_of(const std::string& utf8);

// What the special file at `utf8` is, following links, as a refusal names it: "a FIFO",
// "a device", "a socket" or "a special file".
std::string special_kind(const std::string& utf8);

// The key of the file at `utf8`, following links; none when it cannot be looked at.
std::optional<file_key> key_of(const std::string& utf8);

// The identity of the regular file open as the descriptor `fd`, where the platform gives one
// (not on Windows).
std::optional<file_key> identity_of(int fd);

// The number that the file system gave the file open as `fd` when it made it, where it gives
// one (Linux, on most local file systems): a file made later under the same device and
// number, once this one is gone, has another.
std::optional<std::uint32_t> generation_of(int fd);

// The same for the file at `utf8`, where it can be opened to ask.
std::optional<std::uint32_t> generation_at(const std::string& utf8);

// The facts of the file open as the descriptor `fd`, where the platform gives them (not on
// Windows).
std::optional<file_facts> facts_of_descriptor(int fd);

// The facts of the file at `utf8`, and in `target` its path: `utf8` itself, or where the
// links lead when `utf8` is a link. One look suffices when it is none. A look that fails for
// another reason than a missing file (a part of the path that is no directory, a name too
// long, a loop of links) gives the error that opening `utf8` would meet.
file_facts facts_through_links(const std::string& utf8, std::string& target);

// Where `utf8` leads once every link on the way is followed, whether or not a file is there:
// the file that opening it for writing would create or write.
std::string final_target(const std::string& utf8);

// Whether the existing files `a` and `b` are one file, by std::filesystem::equivalent.
bool same_file(const std::string& a, const std::string& b);

// A text that tells the directory `dir` apart from every other, where the platform gives it
// an identity: two spellings of one directory, through a link, give one text. None on
// Windows, or when `dir` cannot be looked at.
std::optional<std::string> directory_identity(const std::string& dir);

// Whether the directory `dir` lies on another file system than its parent directory `parent`:
// a mount point, which no rename can cross. Never on Windows, whose keys tell no file system.
bool is_mount_point(const std::string& dir, const std::string& parent);

// The platform path of a UTF-8 path.
std::filesystem::path to_path(const std::string& utf8);

// The UTF-8 text of a platform path, as console lines print it.
std::string path_text(const std::filesystem::path& path);

// std::fopen for a UTF-8 path; `mode` is "rb" or "wb".
std::FILE* open_file(const std::string& utf8, const char* mode);

// Output files are written through the C runtime's descriptors, -1 for none; each call that
// fails sets errno.

// Opens `utf8` for binary writing, created or emptied, as std::fopen's "wb" does, but never
// waits: a FIFO that no program reads fails with ENXIO.
int open_for_writing(const std::string& utf8);

// The calls below that make, name and remove an output's files take their names relative to
// a directory: HERE for the current one, which takes any path, or the descriptor that
// open_directory gave, which takes names in that directory.
inline constexpr int HERE = -100; // AT_FDCWD's value on Linux

// A descriptor of the directory `utf8` (the current one when empty), that names of any path
// length can be made in; -1 with errno set when it cannot be reached (never on Windows).
int open_directory(const std::string& utf8);

// Whether a temporary name beside `utf8` would make a path longer than the system takes, so
// that its directory must be reached by a descriptor.
bool too_long_beside(const std::string& utf8);

// The last part of `utf8`, after its directory: "" for "" and for a path that ends in a
// separator.
std::string leaf_of(const std::string& utf8);

// Creates the file `name` for binary writing, only if no file of that name is there (errno
// EEXIST then). On Windows it may be deleted while it is open, as the signal cleanup needs.
int create_new_file(int at, const std::string& name);

// Removes the file `name`. Gives the error number of a failure, or 0.
int remove_name(int at, const std::string& name);

// Whether giving a new file the name of the existing file `utf8` would be refused, as a
// sticky directory (/tmp) refuses it to all but the owners of the file and of the directory.
bool rename_refused(const std::string& utf8);

// Opens `utf8` for binary reading.
int open_for_reading(const std::string& utf8);

// Reads up to `size` bytes into `into`: the count read, 0 at the end of the file, -1 on a
// failure.
long long read_some(int fd, std::uint8_t* into, std::size_t size);

// Writes all of `bytes`. Gives the error number of a failure, or 0.
int write_all(int fd, std::span<const std::uint8_t> bytes);

// Closes `fd`. Gives the error number of a failure, or 0.
int close_file(int fd);

// Whether `c` separates the parts of a path: a slash, and on Windows a backslash too.
bool is_separator(char c);

// The directory part of `utf8`, without its last separator: "" for a bare name, which is in
// the current directory, and "/" for a name at the root.
std::string directory_of(const std::string& utf8);

// `name` in the directory `dir` that directory_of gave.
std::string in_directory(const std::string& dir, const std::string& name);

// What listing a directory found: whether it could be opened, and the error number of a
// listing that failed midway, or 0.
struct listing_end {
    bool opened = false;
    int error = 0;
};

// Gives `each` the name of every entry of the directory `utf8` (the current one when empty),
// but "." and "..", in the order the system lists them. When it cannot be opened, errno says
// why.
listing_end list_directory(const std::string& utf8,
                           const std::function<void(std::string_view)>& each);

// A hidden name for a temporary file: one that no batch takes for a resource (sound.*), and
// that no other run picks at the same time.
std::string temporary_name();

// What make_temporary made: the path it took, or the error number why it made none.
struct temporary_made {
    std::string path; // empty when none was made
    int error = 0;
};

// Makes a file or a directory under a new temporary name in `dir` (relative to the directory
// of the calls, see HERE): `make` is given the path and gives the error number of a failure,
// or 0. A name that is taken (EEXIST) is tried again with another, a few times at most.
temporary_made make_temporary(const std::string& dir,
                              const std::function<int(const std::string&)>& make);

// A file for reading and writing in the directory `dir` (not empty) that no name leads to
// and that no way out of the run leaves behind: on Linux it never has a name (O_TMPFILE), or,
// on a file system that makes no such file, its temporary name is removed as soon as it is
// made (the signal cleanup holds the name meanwhile); on Windows the system deletes it when
// its handle closes, also with the process. -1 with errno set when none can be made.
int create_scratch_file(const std::string& dir);

// Puts the file open as `fd` back at its start. Gives the error number of a failure, or 0.
int rewind_file(int fd);

// A new file for binary writing in the directory `dir` (the current one when empty) that has
// no name until name_unnamed_file gives it one: it is never seen half written, and it goes
// with the process whatever ends it. -1 where the system makes no such file or cannot name
// one later (only Linux does, and not on every file system).
// `dir` is relative to `at`.
int create_unnamed_file(int at, const std::string& dir);

// Gives the file that create_unnamed_file made the name `name`, where no file has that name.
// Gives the error number of a failure (EEXIST when a file has that name), or 0.
int name_unnamed_file(int fd, int at, const std::string& name);

// Gives the file `to` the permission bits (and, where it may, the owner) of the file `from`.
void copy_permissions(const std::string& from, int to);

// Gives a file's new name `to`, replacing the file of that name if there is one. Gives the
// error number of a failure, or 0.
int replace_file(int at, const std::string& from, const std::string& to);

// Makes the directory `utf8`, which must not be there yet. Gives the error number of a
// failure (EEXIST when something has that name), or 0.
int make_directory(const std::string& utf8);

// Removes the directory `utf8` with everything in it, its links and not what they lead to.
// Whether it is gone.
bool remove_tree(const std::string& utf8);

#ifndef _WIN32
// remove_tree for the directory `name` relative to `at`, by calls that a signal handler may
// make (on Linux; elsewhere it removes an empty directory only).
bool remove_tree_at(int at, const char* name);
#endif

// Swaps the names of the directories `a` and `b` in one step, where the system can (Linux,
// on most file systems). Gives the error number of a failure (ENOSYS, EINVAL where it
// cannot), or 0.
int exchange_directories(const std::string& a, const std::string& b);

// Gives the file or directory `from` the name `to`, where nothing has that name, or an empty
// directory. Gives the error number of a failure, or 0.
int rename_entry(const std::string& from, const std::string& to);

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
