#include "game_files.hpp"

#include "../files/file_io.hpp"
#include "../files/native.hpp"
#include "bytes.hpp"
#include "game_data.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace voxpak::game {

namespace {

namespace fs = std::filesystem;

using detail::ends_with_ignoring_case;
using detail::equal_ignoring_case;

constexpr std::string_view DIR_SUFFIX = "DIR";
constexpr std::string_view VOL_SUFFIX = "VOL.";
// The directory files of a version 2 game, which a version 3 game combines into one.
constexpr std::array<std::string_view, 4> V2_DIRECTORIES = {"LOGDIR", "PICDIR", "VIEWDIR",
                                                            "SNDDIR"};

std::string in_dir(const std::string& dir, std::string_view name) {
    return dir.empty() ? std::string(name) : path_text(to_path(dir) / to_path(std::string(name)));
}

// The runtime's text for a file system error, as for the errors of the C library's calls.
std::string error_code_text(const std::error_code& ec) {
    const std::error_condition condition = ec.default_error_condition();
    return condition.category() == std::generic_category() ? error_text(condition.value())
                                                           : ec.message();
}

} // namespace

outcome game_listing::list(const std::string& dir) {
    dir_ = dir;
    names_.clear();
    std::error_code ec;
    fs::directory_iterator it(to_path(dir.empty() ? "." : dir), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        names_.push_back(path_text(it->path().filename()));
    }
    if (ec) {
        names_.clear();
        return failure{"Error reading game directory " + (dir.empty() ? "." : dir),
                       error_code_text(ec)};
    }
    std::sort(names_.begin(), names_.end());
    return std::nullopt;
}

std::optional<std::string> game_listing::find(std::string_view name) const {
    const auto listed = find_name(name);
    if (!listed) {
        return std::nullopt;
    }
    return in_dir(dir_, *listed);
}

std::optional<std::string> game_listing::find_name(std::string_view name) const {
    const auto it = std::find_if(names_.begin(), names_.end(), [name](const std::string& n) {
        return equal_ignoring_case(n, name);
    });
    if (it == names_.end()) {
        return std::nullopt;
    }
    return *it;
}

std::vector<std::string> game_listing::find_all(std::string_view name) const {
    std::vector<std::string> paths;
    for (const std::string& n : names_) {
        if (equal_ignoring_case(n, name)) {
            paths.push_back(in_dir(dir_, n));
        }
    }
    return paths;
}

std::optional<v3_names> game_listing::find_v3_directory() const {
    std::vector<std::string_view> candidates;
    for (const std::string& name : names_) {
        const bool v2_directory =
            std::any_of(V2_DIRECTORIES.begin(), V2_DIRECTORIES.end(),
                        [&name](std::string_view v2) { return equal_ignoring_case(name, v2); });
        if (!v2_directory && name.size() > DIR_SUFFIX.size() &&
            ends_with_ignoring_case(name, DIR_SUFFIX)) {
            candidates.push_back(name);
        }
    }
    // Any one of its VOL files makes a game: sounds in the others are reported missing.
    const auto has_vol_file = [this](std::string_view prefix) {
        for (unsigned n = 0; n < VOL_FILES; ++n) {
            if (find(std::string(prefix) + std::string(VOL_SUFFIX) + std::to_string(n))) {
                return true;
            }
        }
        return false;
    };
    // A directory file with its own VOL files comes before one that takes the unprefixed.
    for (const std::string_view name : candidates) {
        const std::string_view prefix = name.substr(0, name.size() - DIR_SUFFIX.size());
        if (has_vol_file(prefix)) {
            return v3_names{std::string(name), std::string(prefix)};
        }
    }
    if (!candidates.empty() && has_vol_file({})) {
        return v3_names{std::string(candidates.front()), {}};
    }
    return std::nullopt;
}

std::string game_listing::path_of(std::string_view name) const {
    return in_dir(dir_, name);
}

outcome read_file(const std::string& path, std::size_t limit, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    std::error_code ec;
    const fs::file_status status = fs::status(to_path(path), ec);
    // A status that cannot be had leaves the report to the opening, with its own error.
    if (!ec && !fs::is_regular_file(status)) {
        return failure{"Error opening " + path, "not a regular file"};
    }
    const unique_file file(open_file(path, "rb"));
    if (!file) {
        return failure{"Error opening " + path, error_text(errno)};
    }
    // Room for the whole file at once: grown piece by piece, a VOL file would be copied on
    // the way.
    if (!ec) {
        std::error_code size_ec;
        const std::uintmax_t size = fs::file_size(to_path(path), size_ec);
        if (!size_ec) {
            bytes.reserve(static_cast<std::size_t>(std::min<std::uintmax_t>(size, limit)));
        }
    }
    if (const int error = read_up_to(file.get(), limit, bytes)) {
        return failure{"Error reading " + path, error_text(error)};
    }
    return std::nullopt;
}

} // namespace voxpak::game
