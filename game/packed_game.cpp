#include "packed_game.hpp"

#include <cctype>
#include <cerrno>

namespace voxpak::game {

namespace {

constexpr std::string_view V2_DIRECTORY = "SNDDIR";

} // namespace

outcome packed_game::open(const std::string& dir) {
    *this = packed_game();
    if (auto error = listing_.list(dir)) {
        return error;
    }
    std::vector<std::uint8_t> dir_bytes;
    if (const auto v2 = listing_.find(V2_DIRECTORY)) {
        dir_path_ = *v2;
        if (auto error = read_file(dir_path_, DIRECTORY_REACH, dir_bytes)) {
            return error;
        }
        entries_ = parse_sound_directory(dir_bytes);
        return std::nullopt;
    }
    const auto v3 = listing_.find_v3_directory();
    if (!v3) {
        return failure{"Error opening " + listing_.path_of(V2_DIRECTORY), error_text(ENOENT)};
    }
    version_3_ = true;
    vol_prefix_ = v3->vol_prefix;
    dir_path_ = listing_.path_of(v3->dir_name);
    if (auto error = read_file(dir_path_, V3_DIRECTORY_REACH, dir_bytes)) {
        return error;
    }
    v3_directory parsed = parse_v3_directory(dir_bytes);
    if (!parsed.problem.empty()) {
        return failure{"Error reading " + dir_path_, parsed.problem};
    }
    entries_ = std::move(parsed.entries);
    return std::nullopt;
}

sound packed_game::read(const dir_entry& entry) {
    const vol_file& v = vol(entry.vol);
    if (!v.problem.empty()) {
        return {v.path, {}, v.problem};
    }
    if (!version_3_) {
        const resource_lookup found = find_resource(v.bytes, entry);
        return {v.path, found.bytes, found.problem};
    }
    v3_resource found = find_v3_resource(v.bytes, entry, vol_name(entry.vol));
    expanded_ = std::move(found.bytes);
    return {v.path, expanded_, std::move(found.problem)};
}

std::vector<std::string> packed_game::input_files() const {
    std::vector<std::string> files;
    if (dir_path_.empty()) {
        return files;
    }
    files.push_back(dir_path_);
    for (unsigned n = 0; n < VOL_FILES; ++n) {
        for (std::string& path : listing_.find_all(vol_name(n))) {
            files.push_back(std::move(path));
        }
    }
    return files;
}

const packed_game::vol_file& packed_game::vol(unsigned number) {
    auto [it, added] = vols_.try_emplace(number);
    vol_file& v = it->second;
    if (added) {
        const std::string name = vol_name(number);
        const auto path = listing_.find(name);
        v.path = path ? *path : listing_.path_of(name);
        if (!path) {
            v.problem = "Error opening " + v.path + ": " + error_text(ENOENT);
        } else if (auto error = read_file(v.path, version_3_ ? V3_VOL_REACH : VOL_REACH, v.bytes)) {
            v.problem = error->message + ": " + error->reason;
        }
    }
    return v;
}

std::string packed_game::vol_name(unsigned number) const {
    std::string name = vol_prefix_;
    for (char& c : name) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return name + "VOL." + std::to_string(number);
}

} // namespace voxpak::game
