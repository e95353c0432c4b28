/*
 * Opens a game's directory file or files and hands out its resources from the VOL files. open()
 * settles the version by which directory file the listing has, and that choice then decides how
 * VOL files are named, how far they are read and how entries are looked up in them. VOL files are
 * loaded on first use and kept in vols_, so read() and read_stored() share one copy. open() must
 * therefore succeed before either is called. Its own errors come back as a failure, while a
 * resource's trouble travels as text in the result's problem.
 */
#include "packed_game.hpp"

#include <array>
#include <cctype>
#include <cerrno>

namespace voxpak::game {

namespace {

// A resource that cannot be had, and why.
stored_resource unread(std::string why, std::string vol_path) {
    stored_resource result;
    result.vol_path = std::move(vol_path);
    result.problem = std::move(why);
    return result;
}

constexpr std::string_view V2_DIRECTORY = "SNDDIR";
// A version 2 game's other directory files, in the order of resource_kind.
constexpr std::array<std::string_view, 3> V2_OTHER_DIRECTORIES = {"LOGDIR", "PICDIR", "VIEWDIR"};

} // namespace

// The reset drops the VOL files kept from an earlier game, which ends the life of the bytes handed
// out from them. dir_path_ is set before its file is read, so it names the file even when that
// read fails.
outcome packed_game::open(const std::string& dir, game_tables which) {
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
        // SNDDIR is parsed into both forms here because the loop below reuses dir_bytes.
        tables_[static_cast<std::size_t>(resource_kind::sound)] = parse_directory_table(dir_bytes);
        entries_ = parse_directory_entries(dir_bytes);
        if (which == game_tables::all) {
            // k indexes the names and tables_ alike: k = 1 reads PICDIR into tables_[1].
            for (std::size_t k = 0; k < V2_OTHER_DIRECTORIES.size(); ++k) {
                const auto found = listing_.find(V2_OTHER_DIRECTORIES[k]);
                const std::string path = found ? *found : listing_.path_of(V2_OTHER_DIRECTORIES[k]);
                if (!found) {
                    return failure{"Error opening " + path, error_text(ENOENT)};
                }
                if (auto error = read_file(path, DIRECTORY_REACH, dir_bytes)) {
                    return error;
                }
                tables_[k] = parse_directory_table(dir_bytes);
                other_dirs_.push_back(path);
            }
        }
        return std::nullopt;
    }
    // Reached only without a SNDDIR, so a directory holding both kinds of game opens as version 2.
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
    if (which == game_tables::all) {
        // The same bytes are parsed again for the four tables; with game_tables::sounds, tables_
        // stays empty for version 3.
        v3_tables tables = parse_v3_tables(dir_bytes);
        if (!tables.problem.empty()) {
            return failure{"Error reading " + dir_path_, tables.problem};
        }
        tables_ = std::move(tables.tables);
    }
    return std::nullopt;
}

sound packed_game::read(const dir_entry& entry) {
    const vol_file& v = vol(entry.vol);
    if (!v.problem.empty()) {
        return {v.path, {}, v.problem};
    }
    if (!version_3_) {
        const resource_lookup found = find_resource(v.bytes, entry, v.name);
        return {v.path, found.bytes, found.problem};
    }
    v3_resource found = find_v3_resource(v.bytes, entry, v.name);
    // The expanded bytes need an owner that outlives this call. Replacing expanded_ here is what
    // ends the previous version 3 sound's bytes.
    expanded_ = std::move(found.bytes);
    return {v.path, expanded_, std::move(found.problem)};
}

stored_resource packed_game::read_stored(const dir_entry& entry) {
    const vol_file& v = vol(entry.vol);
    if (!v.problem.empty()) {
        return unread(v.problem, v.path);
    }
    if (!version_3_) {
        const resource_lookup found = find_resource(v.bytes, entry, v.name);
        // Version 2 has no compression, so the length is simply the stored size.
        return {v.path, false, static_cast<std::uint16_t>(found.bytes.size()), found.bytes,
                found.problem};
    }
    const v3_stored found = find_v3_stored(v.bytes, entry, v.name);
    return {v.path, found.picture_compression, found.length, found.stored, found.problem};
}

std::vector<std::string> packed_game::input_files() const {
    std::vector<std::string> files;
    if (dir_path_.empty()) {
        return files;
    }
    files.push_back(dir_path_);
    files.insert(files.end(), other_dirs_.begin(), other_dirs_.end());
    // Files are listed whether or not an entry refers to them, and names differing only in case
    // each get their own line.
    for (unsigned n = 0; n < VOL_FILES; ++n) {
        for (std::string& path : listing_.find_all(vol_name(n))) {
            files.push_back(std::move(path));
        }
    }
    return files;
}

// A failed read is kept like a successful one, so later entries of that VOL get the same problem
// without another attempt. Adding to a std::map moves none of its elements, so references to VOL
// files loaded earlier stay good.
const packed_game::vol_file& packed_game::vol(unsigned number) {
    auto [it, added] = vols_.try_emplace(number);
    vol_file& v = it->second;
    if (added) {
        const std::string name = vol_name(number);
        const auto listed = listing_.find_name(name);
        v.name = listed.value_or(name);
        v.path = listing_.path_of(v.name);
        if (!listed) {
            v.problem = "Error opening " + v.path + ": " + error_text(ENOENT);
        } else if (auto error = read_file(v.path, version_3_ ? V3_VOL_REACH : VOL_REACH, v.bytes)) {
            v.problem = error->message + ": " + error->reason;
        }
    }
    return v;
}

// Only the prefix needs raising: "kq4" and 3 give "KQ4VOL.3", an empty prefix gives "VOL.3".
std::string packed_game::vol_name(unsigned number) const {
    std::string name = vol_prefix_;
    for (char& c : name) {
        // toupper takes a value of unsigned char; a negative char would be undefined behaviour.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return name + "VOL." + std::to_string(number);
}

} // namespace voxpak::game
