/*
 * Converts the sounds that a packed game lists, in the order it lists them, each into an output of
 * its own. The arguments are checked and the game is opened before the output directory is made,
 * so a bad command or an unreadable game ends the run before that. A sound that cannot be read is
 * logged and passed over, while an error from checking or converting ends the run. The page is
 * written after the last sound.
 */
#include "../game/packed_game.hpp"
#include "modes.hpp"
#include "run_context.hpp"
#include "sound_job.hpp"
#include "sound_outputs.hpp"

#include <string>

namespace voxpak {

namespace {

// Converts one sound of the game into `output_dir`, or skips it when it cannot be read.
outcome convert_game_sound(game::packed_game& packed, const game::dir_entry& entry,
                           const std::string& output_dir, run_context& run) {
    const game::sound found = packed.read(entry);
    const std::string number = std::to_string(entry.number);
    if (!found.problem.empty()) {
        run.log.skip(game::skipping_line(game::resource_kind::sound, entry, found.problem));
        // An empty outcome means no error, so the loop in game_mode goes on with the next sound.
        return std::nullopt;
    }
    const std::string output = join_path(output_dir, "sound." + number);
    run.log.next_sound(number, "sound." + number);
    // Done before the conversion starts; an error here ends the whole run, unlike a sound that
    // cannot be read.
    if (auto error = check_sound_outputs(output, run.opts, run.guard)) {
        return error;
    }
    return convert_in_memory(found.bytes, "sound " + number, output,
                             converting_sound_line(number, found.vol_path, output), run.opts,
                             run.guard, run.log);
}

} // namespace

std::optional<run_end> refuse_game_arguments(const options& opts) {
    const auto& args = opts.positional;
    if (args.size() < 2) {
        return usage_error("Not enough parameters");
    }
    if (args[0].empty()) {
        return usage_error("Empty game directory");
    }
    if (args[1].empty()) {
        return usage_error("Empty output directory");
    }
    return std::nullopt;
}

std::string converting_sound_line(const std::string& number, const std::string& vol_path,
                                  const std::string& target) {
    return "Converting sound " + number + " of " + vol_path + " -> " + target + "\n";
}

run_end game_mode(const options& opts) {
    if (auto refused = refuse_game_arguments(opts)) {
        return *refused;
    }
    const std::string& game_dir = opts.positional[0];
    const std::string& output_dir = opts.positional[1];
    game::packed_game packed;
    if (auto error = packed.open(game_dir)) {
        return {STATUS_FAILED, error};
    }
    run_context run(opts);
    // Comes before the directory is made and the first output is checked, since both use the same
    // guard.
    run.guard_game(packed);
    // A failure does not end the run here; the number is kept to explain a later error of a sound.
    const int directory_error = make_output_directory(output_dir, run.guard);
    run.keep_page(game_dir, true, output_dir);
    for (const game::dir_entry& entry : packed.sounds()) {
        if (auto error = convert_game_sound(packed, entry, output_dir, run)) {
            return {STATUS_FAILED, with_directory_reason(std::move(error), directory_error)};
        }
    }
    if (auto error = run.write_page()) {
        return {STATUS_FAILED, error};
    }
    return run.done();
}

} // namespace voxpak
