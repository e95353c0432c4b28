#include "../convert/sound_file.hpp"
#include "../convert/voice.hpp"
#include "../game/packed_game.hpp"
#include "modes.hpp"

#include <cstdio>

namespace voxpak {

namespace {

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
    game::packed_game packed;
    if (auto error = packed.open(game_dir)) {
        return {STATUS_FAILED, error};
    }

    make_output_directory(output_dir);
    bool skipped = false;
    for (const game::dir_entry& entry : packed.sounds()) {
        const game::sound found = packed.read(entry);
        if (!found.problem.empty()) {
            print_warning("Skipping sound " + std::to_string(entry.sound) + ": " + found.problem);
            skipped = true;
            continue;
        }
        const std::string output = join_path(output_dir, "sound." + std::to_string(entry.sound));
        const auto stream = convert_resource(found.bytes, opts.v3_mode);
        if (auto error = write_sound(entry, found.vol_path, output, stream)) {
            return {STATUS_FAILED, error};
        }
    }
    print_done();
    return {skipped ? STATUS_FAILED : STATUS_OK, std::nullopt};
}

} // namespace voxpak
