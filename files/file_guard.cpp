#include "file_guard.hpp"

#include "native.hpp"

#include <algorithm>
#include <filesystem>
#include <iterator>

namespace voxpak {

namespace {

namespace fs = std::filesystem;

const std::string SAME_FILE = "input and output are the same file";
const std::string CONSOLE_FILE = "it is the file that the console is written to";
const std::string WRITTEN_FILE = "it is a file that this run has already written";

} // namespace

void file_set::add(const file_key& key, const std::string& path,
                   std::optional<std::uint32_t> generation) {
    if (contains(key, path)) {
        return;
    }
    files_.emplace(key,
                   kept_file{static_cast<std::uint32_t>(paths_.size()), generation.value_or(0)});
    if (confirms_ || !KEY_IS_IDENTITY) {
        keep_path(path);
    }
}

void file_set::reserve(std::size_t count) {
    files_.reserve(count);
}

namespace {

constexpr std::size_t WHOLE_PATH = 0xFFFF;
// Directories kept at most, each looked through when a path is kept: more, and the paths of
// the later ones are kept whole.
constexpr std::size_t KEPT_DIRECTORIES = 64;
constexpr unsigned BYTE_BITS = 8;
constexpr unsigned BYTE_MASK = 0xFF;

} // namespace

void file_set::keep_path(const std::string& path) {
    const std::string dir = directory_of(path);
    auto found = std::find(dirs_.rbegin(), dirs_.rend(), dir);
    std::size_t index = WHOLE_PATH;
    if (found != dirs_.rend()) {
        index = static_cast<std::size_t>(std::distance(found, dirs_.rend())) - 1;
    } else if (dirs_.size() < KEPT_DIRECTORIES) {
        dirs_.push_back(dir);
        index = dirs_.size() - 1;
    }
    std::string_view rest = path;
    if (index != WHOLE_PATH && path.compare(0, dir.size(), dir) == 0) {
        rest.remove_prefix(dir.size());
    } else {
        index = WHOLE_PATH;
    }
    paths_.push_back(static_cast<char>(index & BYTE_MASK));
    paths_.push_back(static_cast<char>(index >> BYTE_BITS));
    paths_.insert(paths_.end(), rest.begin(), rest.end());
    paths_.push_back('\0');
}

std::string file_set::path_of(const kept_file& kept) const {
    const std::size_t index =
        static_cast<std::uint8_t>(paths_[kept.path_at]) |
        (std::size_t{static_cast<std::uint8_t>(paths_[kept.path_at + 1])} << BYTE_BITS);
    std::string path = index == WHOLE_PATH ? std::string() : dirs_[index];
    for (std::size_t at = kept.path_at + 2; paths_[at] != '\0'; ++at) {
        path.push_back(paths_[at]);
    }
    return path;
}

bool file_set::matches(const kept_file& kept, const file_key& key, const std::string& path) const {
    if constexpr (!KEY_IS_IDENTITY) {
        return same_file(path_of(kept), path);
    }
    if (!confirms_) {
        return true;
    }
    // A file system that numbers generations may give a file 0 too: it is then known by its
    // path alone, as where none are given.
    if (kept.generation != 0) {
        if (const auto generation = generation_at(path)) {
            return *generation == kept.generation;
        }
    }
    return key_of(path_of(kept)) == key;
}

bool file_set::contains(const file_key& key, const std::string& path) const {
    const auto [first, last] = files_.equal_range(key);
    return std::any_of(first, last,
                       [&](const auto& file) { return matches(file.second, key, path); });
}

file_guard::file_guard() {
    for (const int fd : {fileno(stdout), fileno(stderr)}) {
        if (const auto key = identity_of(fd)) {
            console_.push_back(*key);
        }
    }
}

void file_guard::add_input(const std::string& path) {
    if (const auto key = key_of(path)) {
        inputs_.add(*key, path);
    }
}

void file_guard::add_input(const file_key& key, const std::string& path) {
    inputs_.add(key, path);
}

void file_guard::expect_written(std::size_t count) const {
    written_.reserve(count);
}

void file_guard::add_written(const file_key& key, const std::string& path,
                             std::optional<std::uint32_t> generation) const {
    written_.add(key, path, generation);
}

void file_guard::add_new_directory(const std::string& dir) {
    new_directories_.push_back(dir);
}

bool file_guard::in_new_directory(const std::string& path) const {
    return !new_directories_.empty() && std::find(new_directories_.begin(), new_directories_.end(),
                                                  directory_of(path)) != new_directories_.end();
}

outcome file_guard::check_output(const std::string& path) const {
    const auto key = key_of(path);
    if (!key) {
        return std::nullopt; // a new file is none of the run's
    }
    return check_output(path, *key);
}

outcome file_guard::check_output(const std::string& path, const file_key& key) const {
    if (inputs_.contains(key, path)) {
        return failure{OPEN_OUTPUT_FAILED, SAME_FILE};
    }
    if (std::find(console_.begin(), console_.end(), key) != console_.end()) {
        return failure{OPEN_OUTPUT_FAILED, CONSOLE_FILE};
    }
    if (written_.contains(key, path)) {
        return failure{OPEN_OUTPUT_FAILED, WRITTEN_FILE};
    }
    return std::nullopt;
}

namespace {

// What tells apart the files that outputs not there yet would create: the directory that
// they would be made in, by its key where the key is an identity (so that two spellings of
// one directory, through a link, are one), and the name there.
std::string new_file_identity(const std::string& path) {
    const std::string target = final_target(path);
    if (const auto dir = directory_identity(directory_of(target))) {
        return *dir + '/' + leaf_of(target);
    }
    std::error_code ec;
    return path_text(fs::absolute(to_path(target), ec).lexically_normal());
}

} // namespace

outcome file_guard::check_outputs(std::span<const std::string> paths) const {
    file_set earlier;
    std::vector<std::string> earlier_new; // where the earlier outputs that are not there go
    for (const std::string& path : paths) {
        const auto key = key_of(path);
        if (key) {
            if (auto refused = check_output(path, *key)) {
                return refused;
            }
            if (earlier.contains(*key, path)) {
                return failure{OPEN_OUTPUT_FAILED, WRITTEN_FILE};
            }
            earlier.add(*key, path);
            continue;
        }
        // Two links that lead to one file that is not there yet.
        std::string target = new_file_identity(path);
        if (std::find(earlier_new.begin(), earlier_new.end(), target) != earlier_new.end()) {
            return failure{OPEN_OUTPUT_FAILED, WRITTEN_FILE};
        }
        earlier_new.push_back(std::move(target));
    }
    return std::nullopt;
}

} // namespace voxpak
