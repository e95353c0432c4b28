#include "../game/packed_game.hpp"
#include "modes.hpp"
#include "sound_job.hpp"

#include <string>

namespace voxpak {

run_end game_mode(const options& opts) {
    const auto& args = opts.positional;
    if (args.size() < 2) {
        return usage_error("Not enough parameters");
    }
    const std::string& game_dir = args[0];
    const std::string& output_dir = args[1];
    if (game_dir.empty()) {
        return usage_error("Empty game directory");
    }
    if (output_dir.empty()) {
        return usage_error("Empty output directory");
    }
    game::packed_game packed;
    if (auto error = packed.open(game_dir)) {
        return {STATUS_FAILED, error};
    }
    // No output may be a file of the game, whichever sound would have read it.
    file_guard guard;
    guard.refuse_special_outputs();
    for (const std::string& path : packed.input_files()) {
        guard.add_input(path);
    }

    const int directory_error = make_output_directory(output_dir, guard);
    page_spool page(game_dir, true, heading_of_run(opts));
    if (opts.pictures) {
        page.open(output_dir);
    }
    sound_log log = opts.pictures ? sound_log(page) : sound_log();
    for (const game::dir_entry& entry : packed.sounds()) {
        const game::sound found = packed.read(entry);
        const std::string number = std::to_string(entry.number);
        if (!found.problem.empty()) {
            log.skip("Skipping sound " + number + ": " + found.problem);
            continue;
        }
        const std::string output = join_path(output_dir, "sound." + number);
        log.next_sound(number, "sound." + number);
        std::string converting = "Converting sound ";
        converting.append(number).append(" of ").append(found.vol_path);
        converting.append(" -> ").append(output).append("\n");
        outcome error = check_sound_outputs(output, opts, guard);
        if (!error) {
            error = convert_in_memory(found.bytes, "sound " + number, output, converting, opts,
                                      guard, log);
        }
        if (error) {
            return {STATUS_FAILED, with_directory_reason(std::move(error), directory_error)};
        }
    }
    if (opts.pictures) {
        if (auto error = write_page(output_dir, page, guard, log)) {
            return {STATUS_FAILED, error};
        }
    }
    print_done();
    return {log.skipped() ? STATUS_FAILED : STATUS_OK, std::nullopt};
}

} // namespace voxpak
