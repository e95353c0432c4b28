/*
 * Turns the porter's plan into options for single sounds. read_plan checks the size, the parse and
 * then the game's own sound list, and stops at the first problem, so planned_options only has to
 * look a sound up.
 */
#include "coco_plan.hpp"

#include "../game/game_files.hpp"
#include "sound_job.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace voxpak {

outcome read_plan(const std::string& output_dir, const game::packed_game& packed,
                  game::sound_plan& plan) {
    const std::string path = join_path(output_dir, PLAN_NAME);
    std::vector<std::uint8_t> bytes;
    // One byte past the limit is asked for, so that a plan of exactly PLAN_LIMIT bytes passes and
    // a longer one shows by its size.
    if (auto error = game::read_file(path, game::PLAN_LIMIT + 1, bytes)) {
        return error;
    }
    const std::string message = "Error reading " + path;
    if (bytes.size() > game::PLAN_LIMIT) {
        return failure{message, "the plan is larger than 64 KiB"};
    }
    plan = game::parse_plan({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    if (!plan.problem.empty()) {
        return failure{message, plan.problem};
    }
    const auto& sounds = packed.table(game::resource_kind::sound).entries;
    for (const game::planned_sound& s : plan.sounds) {
        const bool has = std::any_of(sounds.begin(), sounds.end(), [&s](const game::dir_entry& e) {
            return e.number == s.sound;
        });
        if (!has) {
            return failure{message, "line " + std::to_string(s.line) + ": the game has no sound " +
                                        std::to_string(s.sound)};
        }
    }
    return std::nullopt;
}

options planned_options(const options& opts, const game::sound_plan& plan, unsigned sound) {
    // Works on a copy, so one sound's line does not carry over to the next. A line replaces all
    // three settings, also those the command gave.
    options planned = opts;
    if (const auto line = plan.find(sound)) {
        planned.in_tune = line->in_tune;
        planned.melody = line->melody;
        planned.noise = line->noise;
    }
    return planned;
}

} // namespace voxpak
