#include "../convert/sound_file.hpp"
#include "../convert/voice.hpp"
#include "../game/game_data.hpp"
#include "../game/game_files.hpp"
#include "modes.hpp"

#include <cerrno>
#include <cstdio>
#include <map>

namespace voxpak {

namespace {

// A game's VOL files, each read once when its first sound is wanted.
class vol_files {
  public:
    explicit vol_files(const game::game_listing& listing) : listing_(listing) {}

    struct vol {
        std::string path;
        std::vector<std::uint8_t> bytes;
        std::string problem; // why the file cannot be read, empty when it was
    };

    const vol& get(unsigned number) {
        auto [it, added] = vols_.try_emplace(number);
        if (added) {
            load(number, it->second);
        }
        return it->second;
    }

  private:
    void load(unsigned number, vol& v) const {
        const std::string name = "VOL." + std::to_string(number);
        const auto path = listing_.find(name);
        v.path = path ? *path : listing_.path_of(name);
        if (!path) {
            v.problem = "Error opening " + v.path + ": " + error_text(ENOENT);
        } else if (auto error = game::read_file(v.path, game::VOL_REACH, v.bytes)) {
            v.problem = error->message + ": " + error->reason;
        }
    }

    const game::game_listing& listing_;
    std::map<unsigned, vol> vols_;
};

// Writes one sound's note stream, printing its "Converting" line once the file is open.
outcome write_sound(const game::dir_entry& entry, const std::string& vol_path,
                    const std::string& path, std::span<const std::uint8_t> stream) {
    output_file out;
    if (auto error = out.open(vol_path, path)) {
        return error;
    }
    std::printf("Converting sound %u of %s -> %s\n", entry.sound, vol_path.c_str(), path.c_str());
    if (auto error = out.write(stream)) {
        return error;
    }
    return out.close();
}

} // namespace

run_end game_mode(const options& opts) {
    const auto& args = opts.positional;
    if (args.size() < 2) {
        return usage_error("Not enough parameters");
    }
    const std::string& game_dir = args[0];
    const std::string& output_dir = args[1];
    if (output_dir.empty()) {
        return usage_error("Empty output directory");
    }
    const game::game_listing listing(game_dir);
    const auto dir_path = listing.find("SNDDIR");
    if (!dir_path) {
        if (const auto v3 = listing.find_v3_directory()) {
            return {STATUS_FAILED,
                    failure{"Error reading game " + listing.path_of(*v3),
                            "version 3 games, with one combined directory file, are not "
                            "supported"}};
        }
        return {STATUS_FAILED,
                failure{"Error opening " + listing.path_of("SNDDIR"), error_text(ENOENT)}};
    }
    std::vector<std::uint8_t> dir_bytes;
    if (auto error = game::read_file(*dir_path, game::DIRECTORY_REACH, dir_bytes)) {
        return {STATUS_FAILED, error};
    }

    make_output_directory(output_dir);
    vol_files vols(listing);
    bool skipped = false;
    for (const game::dir_entry& entry : game::parse_sound_directory(dir_bytes)) {
        const std::string skipping = "Skipping sound " + std::to_string(entry.sound) + ": ";
        const auto& vol = vols.get(entry.vol);
        const game::resource_lookup found =
            vol.problem.empty() ? game::find_resource(vol.bytes, entry) : game::resource_lookup{};
        const std::string& problem = vol.problem.empty() ? found.problem : vol.problem;
        if (!problem.empty()) {
            print_warning(skipping + problem);
            skipped = true;
            continue;
        }
        const std::string output = join_path(output_dir, "sound." + std::to_string(entry.sound));
        const auto stream = convert_resource(found.bytes, opts.v3_mode);
        if (auto error = write_sound(entry, vol.path, output, stream)) {
            return {STATUS_FAILED, error};
        }
    }
    print_done();
    return {skipped ? STATUS_FAILED : STATUS_OK, std::nullopt};
}

} // namespace voxpak
