#include "../coco/player.hpp"
#include "../files/file_io.hpp"
#include "../files/native.hpp"
#include "../files/places.hpp"
#include "../files/staged_directory.hpp"
#include "../game/coco_files.hpp"
#include "../game/coco_game.hpp"
#include "../game/coco_object.hpp"
#include "../game/floppy_set.hpp"
#include "../game/packed_game.hpp"
#include "coco_plan.hpp"
#include "disk_images.hpp"
#include "modes.hpp"
#include "page_spool.hpp"
#include "sound_job.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace voxpak {

namespace {

namespace fs = std::filesystem;

// The files that the interpreter opens besides its directories and VOL files, copied as they
// are. They are small: a longer one is no file of a game.
constexpr std::array<std::string_view, 2> COPIED_FILES = {"words.tok", "object"};
constexpr std::size_t COPIED_FILE_LIMIT = MODEL_INPUT_LIMIT;

// Where -w and -p put what they write, apart from the game's files.
constexpr const char* LOOK_DIRECTORY = "look";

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

// The game's logics, pictures and views as they are stored; a bad one is skipped.
void add_stored_resources(game::packed_game& packed, sound_log& log,
                          std::vector<game::coco_resource>& resources) {
    for (const auto kind :
         {game::resource_kind::logic, game::resource_kind::picture, game::resource_kind::view}) {
        for (const game::dir_entry& entry : packed.table(kind).entries) {
            const game::stored_resource found = packed.read_stored(entry);
            if (!found.problem.empty()) {
                log.skip("Skipping " + std::string(game::kind_name(kind)) + " " +
                         std::to_string(entry.sound) + ": " + found.problem);
                continue;
            }
            resources.push_back({.kind = kind,
                                 .number = entry.sound,
                                 .vol = entry.vol,
                                 .source_offset = entry.offset,
                                 .picture_compression = found.picture_compression,
                                 .length = found.length,
                                 .stored = found.stored});
        }
    }
}

// The game's words.tok as it is and its object file as the interpreter reads it, found in any
// case; one the game does not have is skipped.
outcome read_other_files(const game::packed_game& packed, sound_log& log,
                         std::optional<std::vector<std::uint8_t>>& words,
                         std::optional<std::vector<std::uint8_t>>& object) {
    const std::array<std::optional<std::vector<std::uint8_t>>*, 2> read = {&words, &object};
    for (std::size_t i = 0; i < COPIED_FILES.size(); ++i) {
        const std::string_view name = COPIED_FILES[i];
        const auto path = packed.find_file(name);
        if (!path) {
            log.skip("Skipping " + std::string(name) + ": the game has no such file");
            continue;
        }
        std::vector<std::uint8_t> bytes;
        if (auto error = game::read_file(*path, COPIED_FILE_LIMIT + 1, bytes)) {
            return error;
        }
        if (bytes.size() > COPIED_FILE_LIMIT) {
            return failure{"Error reading " + *path, "the file is larger than 16 MiB"};
        }
        *read[i] = std::move(bytes);
    }
    if (object) {
        game::coco_object coco = game::coco_object_file(*object);
        if (coco.form == game::object_form::neither) {
            log.skip("Skipping the encryption of object: it is no object file, decrypted or as "
                     "it is; copied unchanged");
        }
        object = std::move(coco.bytes);
    }
    return std::nullopt;
}

// The VOL numbers that the game's resources keep: those of the stored ones, and of every
// sound whose VOL file the game has.
std::array<bool, game::VOL_FILES> vols_in_use(const game::packed_game& packed,
                                              const std::vector<game::coco_resource>& stored) {
    std::array<bool, game::VOL_FILES> used{};
    for (const game::coco_resource& r : stored) {
        used[r.vol] = true;
    }
    for (const game::dir_entry& entry : packed.table(game::resource_kind::sound).entries) {
        used[entry.vol] = used[entry.vol] || packed.has_vol(entry.vol);
    }
    return used;
}

} // namespace

run_end coco_game_mode(const options& opts) {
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
    if (auto error = packed.open(game_dir, game::game_tables::all)) {
        return {STATUS_FAILED, error};
    }
    if (packed.version_3() && opts.interpreter != interpreter::v2_072) {
        return {STATUS_FAILED,
                failure{"Error reading " + packed.directory_path(), VERSION_3_NEEDS_V3}};
    }
    if (auto refused = refuse_inside_game(game_dir, output_dir)) {
        return {STATUS_FAILED, refused};
    }
    game::sound_plan plan;
    if (opts.plan) {
        if (auto error = read_plan(output_dir, packed, plan)) {
            return {STATUS_FAILED, error};
        }
    }
    file_guard guard;
    guard.refuse_special_outputs();
    for (const std::string& path : packed.input_files()) {
        guard.add_input(path);
    }
    for (const std::string_view name : COPIED_FILES) {
        if (const auto path = packed.find_file(name)) {
            guard.add_input(*path);
        }
    }
    // The whole game is written beside the output and takes its place at the end: a run that
    // fails, or a signal, leaves an earlier game as it was.
    staged_directory staged;
    if (auto error = staged.open(output_dir)) {
        return {STATUS_FAILED, error};
    }
    const std::string& write_dir = staged.path();
    guard.add_new_directory(write_dir);
    const bool looks = opts.previews || opts.pictures;
    const std::string look_dir = join_path(write_dir, LOOK_DIRECTORY);
    const int look_error = looks ? make_output_directory(look_dir, guard) : 0;

    page_spool page(game_dir, true, heading_of_run(opts));
    if (opts.pictures) {
        page.open(look_dir);
    }
    sound_log log = opts.pictures ? sound_log(page) : sound_log();
    log.show_as(write_dir, output_dir);
    std::vector<game::coco_resource> resources;
    add_stored_resources(packed, log, resources);
    const game::coco_header form = opts.interpreter == interpreter::v2_072
                                       ? game::coco_header::v2_072
                                       : game::coco_header::v2_023;
    // Where the v2.023 interpreter's sounds of VOL 15 go.
    const unsigned moved_vol = game::free_coco_vol(vols_in_use(packed, resources));
    const auto silent = coco::end_marker(0);
    const auto& sounds = packed.table(game::resource_kind::sound).entries;
    std::vector<std::vector<std::uint8_t>> streams; // what the sounds' entries view
    streams.reserve(sounds.size());
    for (const game::dir_entry& entry : sounds) {
        game::coco_resource r{.kind = game::resource_kind::sound,
                              .number = entry.sound,
                              .vol = entry.vol,
                              .source_offset = entry.offset,
                              .picture_compression = false,
                              .length = 0,
                              .stored = {}};
        const game::sound found = packed.read(entry);
        const std::string number = std::to_string(entry.sound);
        if (!found.problem.empty()) {
            log.skip("Skipping sound " + number + ": " + found.problem);
            if (!packed.has_vol(entry.vol)) {
                continue; // absent in the game, absent in the port: no VOL file for it alone
            }
            // A sound the game cannot load would end it: an empty stream plays nothing.
            r.stored = silent;
        } else {
            const std::string look_output = join_path(look_dir, "sound." + number);
            log.next_sound(number, "sound." + number);
            std::string converting = "Converting sound ";
            converting.append(number).append(" of ").append(found.vol_path).append(" -> ");
            const bool moves = form == game::coco_header::v2_023 &&
                               entry.vol == game::COCO_LAST_VOL && moved_vol < game::VOL_FILES;
            // On floppies a sound's VOL file is known once every sound is converted.
            converting
                .append(opts.floppy ? output_dir
                                    : join_path(output_dir,
                                                game::coco_vol_name(moves ? moved_vol : entry.vol)))
                .append("\n");
            outcome error =
                looks ? guard.check_outputs(sound_outputs(look_output, opts)) : std::nullopt;
            if (!error) {
                error = convert_for_coco_game(found.bytes, "sound " + number, look_output,
                                              converting, planned_options(opts, plan, entry.sound),
                                              guard, log, streams.emplace_back());
            }
            if (error) {
                return {STATUS_FAILED, with_directory_reason(std::move(error), look_error)};
            }
            r.stored = streams.back();
        }
        r.length = static_cast<std::uint16_t>(std::min(r.stored.size(), game::COCO_RESOURCE_LIMIT));
        resources.push_back(r);
    }

    std::array<std::size_t, game::RESOURCE_KINDS> sizes{};
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        sizes[k] = packed.table(static_cast<game::resource_kind>(k)).size;
    }
    std::vector<game::game_file> files;
    std::optional<std::vector<std::uint8_t>> words;
    std::optional<std::vector<std::uint8_t>> object;
    if (opts.floppy) {
        // The floppies' count takes words.tok's and object's sizes.
        if (auto error = read_other_files(packed, log, words, object)) {
            return {STATUS_FAILED, error};
        }
        game::floppy_set set = game::floppy_set_of(resources, sizes, std::move(words),
                                                   std::move(object), *opts.floppy, form);
        if (!set.problem.empty()) {
            return {
                STATUS_FAILED,
                failure{"Error writing " + output_path(output_dir, set.problem_file), set.problem}};
        }
        files = std::move(set.files);
    } else {
        game::coco_game laid = game::lay_out_coco_game(resources, sizes, form);
        if (!laid.problem.empty()) {
            return {
                STATUS_FAILED,
                failure{"Error writing " + join_path(output_dir, laid.problem_file), laid.problem}};
        }
        if (auto error = read_other_files(packed, log, words, object)) {
            return {STATUS_FAILED, error};
        }
        files = game::one_disk_files(std::move(laid), std::move(words), std::move(object), form);
    }
    std::vector<disk_image> images;
    if (opts.disk_images) {
        std::optional<game::os9_geometry> kind;
        if (opts.floppy) {
            const game::floppy_geometry& g = game::geometry_of(*opts.floppy);
            kind = game::os9_geometry{g.tracks, g.sides};
        }
        if (auto error = lay_out_disk_images(files, output_dir, kind, images)) {
            return {STATUS_FAILED, error};
        }
    }
    if (auto error = write_game_files(write_dir, output_dir, files, guard)) {
        return {STATUS_FAILED, error};
    }
    if (auto error = write_disk_images(images, write_dir, output_dir, std::time(nullptr), guard)) {
        return {STATUS_FAILED, error};
    }
    if (opts.pictures) {
        if (auto error = write_page(look_dir, page, guard, log)) {
            return {STATUS_FAILED, error};
        }
    }
    if (auto error = staged.commit(game::is_coco_output_name)) {
        return {STATUS_FAILED, error};
    }
    print_done();
    return {log.skipped() ? STATUS_FAILED : STATUS_OK, std::nullopt};
}

} // namespace voxpak
