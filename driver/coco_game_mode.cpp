#include "../files/file_io.hpp"
#include "../files/places.hpp"
#include "../files/staged_directory.hpp"
#include "../game/coco_files.hpp"
#include "../game/coco_game.hpp"
#include "../game/coco_port.hpp"
#include "../game/packed_game.hpp"
#include "coco_plan.hpp"
#include "disk_images.hpp"
#include "modes.hpp"
#include "run_context.hpp"
#include "sound_job.hpp"

#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace voxpak {

namespace {

const std::string VERSION_3_NEEDS_V3 =
    "a version 3 game's resources are compressed, which only the v2.072 interpreter reads: "
    "give -v3";

// A game directory written into itself, or into a directory inside it, would take its own
// output for the game's files on the next run, and a VOL file's name for its own. An output
// that holds the game, or the current directory, would take them along as it is replaced.
// Directories are told apart by what they are on disk, whatever the spelling.
outcome refuse_inside_game(const std::string& game_dir, const std::string& output_dir) {
    const auto refused = [&output_dir](std::string reason) {
        return failure{"Error opening output directory " + output_dir, std::move(reason)};
    };
    switch (place_of(output_dir, game_dir)) {
    case place::same:
        return refused("it is the game directory");
    case place::inside:
        return refused("it is inside the game directory " + game_dir);
    case place::apart:
        break;
    }
    if (place_of(game_dir, output_dir) != place::apart) {
        return refused("it holds the game directory " + game_dir);
    }
    if (place_of(".", output_dir) != place::apart) {
        return refused("it is or holds the current directory, which the new game replaces: "
                       "run voxpak from outside it");
    }
    return std::nullopt;
}

// A path inside the output directory, its folders ('/' between them) joined as the system
// joins them.
std::string output_path(const std::string& output_dir, std::string_view relative) {
    std::string path = output_dir;
    for (std::size_t slash = relative.find('/'); slash != std::string_view::npos;
         slash = relative.find('/')) {
        path = join_path(path, std::string(relative.substr(0, slash)));
        relative.remove_prefix(slash + 1);
    }
    return join_path(path, std::string(relative));
}

// Writes the game's files, every check done, into `write_dir`, the directory that takes the
// place of `output_dir` once the game is whole: each is whole or not there, and named in its
// line and its failure where it will be. The folders they go into (a floppy set's disks) are
// made as they come.
outcome write_game_files(const std::string& write_dir, const std::string& output_dir,
                         const std::vector<game::game_file>& files, file_guard& guard) {
    std::string folder;
    for (const game::game_file& file : files) {
        const std::string shown = output_path(output_dir, file.path);
        const std::size_t slash = file.path.rfind('/');
        int folder_error = 0;
        if (slash != std::string::npos && file.path.substr(0, slash) != folder) {
            folder = file.path.substr(0, slash);
            folder_error = make_output_directory(output_path(write_dir, folder), guard);
        }
        output_file out;
        outcome error =
            with_directory_reason(out.open(output_path(write_dir, file.path), guard), folder_error);
        for (std::size_t i = 0; !error && i < file.bytes.piece_count(); ++i) {
            error = out.write(file.bytes.piece(i));
        }
        if (!error) {
            error = out.close();
        }
        if (error) {
            error->message += " " + shown;
            return error;
        }
        std::printf("Writing %s%s\n", shown.c_str(), file.note.c_str());
    }
    return std::nullopt;
}

// The port's header form, the one that the interpreter reads.
game::coco_header header_for(interpreter which) {
    return which == interpreter::v2_072 ? game::coco_header::v2_072 : game::coco_header::v2_023;
}

// What the port goes on without is skipped in the run's log.
game::skip_sink skip_into(run_context& run) {
    return [&run](const std::string& line) { run.log.skip(line); };
}

// Opens the game and reads the plan of -a, every check of them done before anything is
// written.
outcome open_game(const options& opts, game::packed_game& packed, game::sound_plan& plan) {
    const std::string& game_dir = opts.positional[0];
    const std::string& output_dir = opts.positional[1];
    if (auto error = packed.open(game_dir, game::game_tables::all)) {
        return error;
    }
    if (packed.version_3() && opts.interpreter != interpreter::v2_072) {
        return failure{"Error reading " + packed.directory_path(), VERSION_3_NEEDS_V3};
    }
    if (auto refused = refuse_inside_game(game_dir, output_dir)) {
        return refused;
    }
    if (opts.plan) {
        return read_plan(output_dir, packed, plan);
    }
    return std::nullopt;
}

// Where a port is written: `write_dir` takes the place of `output_dir` once the game is whole;
// what -w and -p write goes to `look_dir` in it.
struct port_places {
    std::string output_dir;
    std::string write_dir;
    std::string look_dir;
    int look_error = 0; // of making look_dir
};

// Converts every sound of the game into the port, each with its plan's options.
outcome convert_sounds(game::packed_game& packed, const game::sound_plan& plan,
                       const port_places& places, run_context& run, game::coco_port& port) {
    const options& opts = run.opts;
    const auto convert = [&](const game::dir_entry& entry, const game::sound& found, unsigned vol,
                             std::vector<std::uint8_t>& stream) {
        const std::string number = std::to_string(entry.number);
        const std::string look_output = join_path(places.look_dir, "sound." + number);
        run.log.next_sound(number, "sound." + number);
        // On floppies a sound's VOL file is known once every sound is converted.
        const std::string target = opts.floppy
                                       ? places.output_dir
                                       : join_path(places.output_dir, game::coco_vol_name(vol));
        outcome error = check_sound_outputs(look_output, opts, run.guard);
        if (!error) {
            error = convert_for_coco_game(found.bytes, "sound " + number, look_output,
                                          converting_sound_line(number, found.vol_path, target),
                                          planned_options(opts, plan, entry.number), run.guard,
                                          run.log, stream);
        }
        return with_directory_reason(std::move(error), places.look_error);
    };
    return game::add_sounds(packed, convert, SILENT_STREAM, skip_into(run), port);
}

// The port's files, and with -d its disk images, laid out.
outcome lay_out(const game::packed_game& packed, const game::coco_port& port,
                const std::string& output_dir, run_context& run,
                std::vector<game::game_file>& files, std::vector<disk_image>& images) {
    game::port_files laid;
    if (auto error = game::lay_out_port(packed, port, run.opts.floppy, skip_into(run), laid)) {
        return error;
    }
    if (!laid.problem.empty()) {
        return failure{"Error writing " + output_path(output_dir, laid.problem_file), laid.problem};
    }
    files = std::move(laid.files);
    if (!run.opts.disk_images) {
        return std::nullopt;
    }
    std::optional<game::os9_geometry> kind;
    if (run.opts.floppy) {
        const game::floppy_geometry& g = game::geometry_of(*run.opts.floppy);
        kind = game::os9_geometry{g.tracks, g.sides};
    }
    return lay_out_disk_images(files, output_dir, kind, images);
}

// Builds the port from the game and writes it, whole, into places.write_dir.
outcome write_port(game::packed_game& packed, const game::sound_plan& plan,
                   const port_places& places, run_context& run) {
    game::coco_port port =
        game::stored_port(packed, header_for(run.opts.interpreter), skip_into(run));
    if (auto error = convert_sounds(packed, plan, places, run, port)) {
        return error;
    }
    std::vector<game::game_file> files;
    std::vector<disk_image> images;
    if (auto error = lay_out(packed, port, places.output_dir, run, files, images)) {
        return error;
    }
    if (auto error = write_game_files(places.write_dir, places.output_dir, files, run.guard)) {
        return error;
    }
    if (auto error = write_disk_images(images, places.write_dir, places.output_dir,
                                       std::time(nullptr), run.guard)) {
        return error;
    }
    return run.write_page();
}

} // namespace

run_end coco_game_mode(const options& opts) {
    if (auto refused = refuse_game_arguments(opts)) {
        return *refused;
    }
    game::packed_game packed;
    game::sound_plan plan;
    if (auto error = open_game(opts, packed, plan)) {
        return {STATUS_FAILED, error};
    }
    run_context run(opts);
    run.guard_game(packed);
    for (const std::string_view name : game::COPIED_FILES) {
        if (const auto path = packed.find_file(name)) {
            run.guard.add_input(*path);
        }
    }
    // The whole game is written beside the output and takes its place at the end: a run that
    // fails, or a signal, leaves an earlier game as it was.
    port_places places;
    places.output_dir = opts.positional[1];
    staged_directory staged;
    if (auto error = staged.open(places.output_dir)) {
        return {STATUS_FAILED, error};
    }
    places.write_dir = staged.path();
    run.guard.add_new_directory(places.write_dir);
    places.look_dir = join_path(places.write_dir, std::string(game::LOOK_DIRECTORY));
    if (writes_beside_stream(opts)) {
        places.look_error = make_output_directory(places.look_dir, run.guard);
    }
    run.keep_page(opts.positional[0], true, places.look_dir);
    run.log.show_as(places.write_dir, places.output_dir);
    if (auto error = write_port(packed, plan, places, run)) {
        return {STATUS_FAILED, error};
    }
    if (auto error = staged.commit(game::is_coco_output_name)) {
        return {STATUS_FAILED, error};
    }
    return run.done();
}

} // namespace voxpak
