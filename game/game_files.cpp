#include "game_files.hpp"

#include "../convert/sound_file.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace voxpak::game {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view DIR_SUFFIX = "DIR";
constexpr std::string_view FIRST_VOL_SUFFIX = "VOL.0";
// The directory files of a version 2 game, which a version 3 game combines into one.
constexpr std::array<std::string_view, 4> V2_DIRECTORIES = {"LOGDIR", "PICDIR", "VIEWDIR",
                                                            "SNDDIR"};

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           equal_ignoring_case(text.substr(text.size() - suffix.size()), suffix);
}

std::string in_dir(const std::string& dir, std::string_view name) {
    return dir.empty() ? std::string(name) : (fs::path(dir) / fs::path(name)).string();
}

} // namespace

game_listing::game_listing(const std::string& dir) : dir_(dir) {
    std::error_code ec;
    fs::directory_iterator it(dir.empty() ? fs::path(".") : fs::path(dir), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        names_.push_back(it->path().filename().string());
    }
    std::sort(names_.begin(), names_.end());
}

std::optional<std::string> game_listing::find(std::string_view name) const {
    const auto it = std::find_if(names_.begin(), names_.end(), [name](const std::string& n) {
        return equal_ignoring_case(n, name);
    });
    if (it == names_.end()) {
        return std::nullopt;
    }
    return in_dir(dir_, *it);
}

std::optional<std::string> game_listing::find_v3_directory() const {
    for (const std::string& name : names_) {
        const bool v2_directory =
            std::any_of(V2_DIRECTORIES.begin(), V2_DIRECTORIES.end(),
                        [&name](std::string_view v2) { return equal_ignoring_case(name, v2); });
        if (v2_directory || name.size() <= DIR_SUFFIX.size() ||
            !ends_with_ignoring_case(name, DIR_SUFFIX)) {
            continue;
        }
        const std::string prefix = name.substr(0, name.size() - DIR_SUFFIX.size());
        if (find(prefix + std::string(FIRST_VOL_SUFFIX))) {
            return name;
        }
    }
    return std::nullopt;
}

std::string game_listing::path_of(std::string_view name) const {
    return in_dir(dir_, name);
}

outcome read_file(const std::string& path, std::size_t limit, std::vector<std::uint8_t>& bytes) {
    const unique_file file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        return failure{"Error opening " + path, error_text(errno)};
    }
    constexpr std::size_t chunk = std::size_t{64} * 1024;
    bytes.clear();
    while (bytes.size() < limit) {
        const std::size_t old_size = bytes.size();
        bytes.resize(std::min(limit, old_size + chunk));
        errno = 0;
        const std::size_t got =
            std::fread(bytes.data() + old_size, 1, bytes.size() - old_size, file.get());
        bytes.resize(old_size + got);
        if (std::ferror(file.get()) != 0) {
            return failure{"Error reading " + path, error_text(errno != 0 ? errno : EIO)};
        }
        if (std::feof(file.get()) != 0) {
            break;
        }
    }
    return std::nullopt;
}

} // namespace voxpak::game
