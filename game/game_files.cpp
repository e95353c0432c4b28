#include "game_files.hpp"

#include "../files/file_io.hpp"
#include "../files/name_case.hpp"
#include "../files/native.hpp"
#include "bytes.hpp"
#include "game_data.hpp"

#include <algorithm>
#include <array>
#include <cerrno>

namespace voxpak::game {

namespace {

constexpr std::string_view DIR_SUFFIX = "DIR";
constexpr std::string_view VOL_SUFFIX = "VOL.";
// The directory files of a version 2 game, which a version 3 game combines into one.
constexpr std::array<std::string_view, 4> V2_DIRECTORIES = {"LOGDIR", "PICDIR", "VIEWDIR",
                                                            "SNDDIR"};

} // namespace

outcome game_listing::list(const std::string& dir) {
    dir_ = dir;
    names_.clear();
    const listing_end listed =
        list_directory(dir, [this](std::string_view name) { names_.emplace_back(name); });
    if (!listed.opened || listed.error != 0) {
        const int error = listed.opened ? listed.error : errno;
        names_.clear();
        return failure{"Error reading game directory " + (dir.empty() ? "." : dir),
                       error_text(error)};
    }
    std::sort(names_.begin(), names_.end());
    return std::nullopt;
}

std::optional<std::string> game_listing::find(std::string_view name) const {
    const auto listed = find_name(name);
    if (!listed) {
        return std::nullopt;
    }
    return in_directory(dir_, *listed);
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
            paths.push_back(in_directory(dir_, n));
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
    return in_directory(dir_, std::string(name));
}

outcome read_file(const std::string& path, std::size_t limit, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    const file_facts facts = facts_of(path);
    // A file that cannot be looked at leaves the report to the opening, with its own error.
    if (facts.type != file_type::none && facts.type != file_type::regular) {
        return failure{"Error opening " + path, "not a regular file"};
    }
    unique_descriptor file;
    file.reset(open_for_reading(path));
    if (file.get() == -1) {
        return failure{"Error opening " + path, error_text(errno)};
    }
    // Room for the whole file at once: grown piece by piece, a VOL file would be copied on
    // the way.
    if (facts.size != UNKNOWN_SIZE) {
        bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(facts.size, limit)));
    }
    if (const int error = read_up_to(file.get(), limit, bytes)) {
        return failure{"Error reading " + path, error_text(error)};
    }
    return std::nullopt;
}

} // namespace voxpak::game
