// -a: the plan that -c reads from its output directory, which the page of a game run helps
// the porter write, and the options it gives each sound.
#pragma once

#include "../files/failure.hpp"
#include "../game/packed_game.hpp"
#include "../game/plan.hpp"
#include "options.hpp"

#include <string>

namespace voxpak {

// The plan's name in the output directory.
inline constexpr const char* PLAN_NAME = "plan.txt";

// Reads `output_dir`/plan.txt and checks that the game has every sound it names: a problem
// is the run's error, named by the plan's line, before anything is written.
outcome read_plan(const std::string& output_dir, const game::packed_game& packed,
                  game::sound_plan& plan);

// The options `sound` is converted with: as its line of the plan says, else the command's.
options planned_options(const options& opts, const game::sound_plan& plan, unsigned sound);

} // namespace voxpak
