// The four modes of a run, each given the scanned options.
#pragma once

#include "../convert/sound_file.hpp"
#include "../files/file_guard.hpp"
#include "console.hpp"
#include "options.hpp"
#include "sound_job.hpp"
#include "sound_outputs.hpp"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace voxpak {

// Prints the banner, scans the options and runs the mode they choose. `args` is the whole
// argument vector, the program name first (a start-up may hand over none at all).
run_end run(std::span<const char* const> args);

// One input file into one note stream, by default named after the input with ".cc3" added.
run_end single_file_mode(const options& opts);

// Every sound.* file of a directory into an output directory under the same names.
run_end directory_batch_mode(const options& opts);

// Every sound of an AGI game's SNDDIR and VOL files into an output directory.
run_end game_mode(const options& opts);

// The usage error of -g's and -c's two arguments, the game directory and the output
// directory, if any.
std::optional<run_end> refuse_game_arguments(const options& opts);

// The line of converting sound `number` of a game, found in `vol_path`, into `target`.
std::string converting_sound_line(const std::string& number, const std::string& vol_path,
                                  const std::string& target);

// A whole AGI game into a game directory for the Coco's interpreter, every sound converted.
run_end coco_game_mode(const options& opts);

// Converts the resource file `input` into `output` as the options say: the first voice's
// default conversion streams the file with `buffers`, everything else reads it whole.
outcome convert_file(const std::string& input, const std::string& output, const options& opts,
                     file_guard& guard, sound_buffers& buffers, sound_log& log);

// Creates the last level of an output directory, and tells `guard` when it made it or found
// it empty. A failure is silent: it shows when the first output file cannot be opened. Gives the
// error number of the creation when the directory is not there afterwards, or 0.
int make_output_directory(const std::string& dir, file_guard& guard);

// The failure to open an output of a directory that could not be made tells why it could not.
outcome with_directory_reason(outcome error, int directory_error);

} // namespace voxpak
