// The option scan of the command line.
#pragma once

#include "../convert/note.hpp"
#include "../game/floppy_layout.hpp"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace voxpak {

struct options {
    bool batch_mode = false; // -b, -B: convert a directory's sound.* files
    // -v3, -V3: durations for the v2.072 interpreter, else v2.023's
    voxpak::interpreter interpreter = voxpak::interpreter::v2_023;
    bool game_mode = false;   // -g, -G: convert a game's packed sounds
    bool previews = false;    // -w, -W: a WAV preview of both sides beside each note stream
    bool report = false;      // -i, -I: a report of what each conversion keeps and loses
    bool in_tune = false;     // -t, -T: nearest semitones and full durations
    bool melody = false;      // -m, -M: the highest note of the three tone voices
    bool pictures = false;    // -p, -P: an SVG piano roll beside each note stream
    bool noise = false;       // -n, -N: a stream that would be silent plays the noise voice
    bool keep_clock = false;  // -k, -K: the end marker's word is the stream's playing time
    bool coco_game = false;   // -c, -C: write the whole game for the Coco, its sounds converted
    bool disk_images = false; // -d, -D: with -c, an OS-9 disk image of each disk of the game
    bool plan = false;        // -a, -A: -c converts each sound as output-path/plan.txt says
    // -f35, -f40, -f80 (-F35, ...): with -c, a set of floppies of that kind, one folder a disk
    std::optional<game::floppy_kind> floppy;
    std::optional<game::floppy_kind> other_floppy; // a second kind given, which excludes the first
    std::vector<std::string> positional;
    // The command as it was given, each word quoted where a shell would need it: for the page.
    std::string command_line;
};

// "-f35", "-f40" or "-f80", as the lines of a run name the option.
std::string floppy_option_name(game::floppy_kind kind);

struct scan_result {
    options opts;
    std::optional<std::string>
        invalid; // the first argument that looked like an option and was none
};

// Scans the arguments that follow the program name. Options end at the first argument
// that does not begin with '-'; every argument from there on is positional.
scan_result scan_options(std::span<const char* const> args);

} // namespace voxpak
