/*
 * Turns the command line into one run: the options are scanned, conflicting ones are refused, and
 * control passes to the mode they select. It also holds the single-file mode, the conversion of
 * one file, and the making of an output directory, whose error number can later explain why an
 * output did not open.
 */
#include "../coco/clock.hpp"
#include "../convert/sound_file.hpp"
#include "../files/native.hpp"
#include "doubt_warning.hpp"
#include "modes.hpp"
#include "run_context.hpp"
#include "sound_job.hpp"

#include <cerrno>
#include <filesystem>

namespace voxpak {

namespace fs = std::filesystem;

namespace {

// The words of the command, each that a shell would split or expand in single quotes.
std::string command_line_of(std::span<const char* const> args) {
    // A word made only of these characters is copied bare; an empty word must still be quoted, or
    // it would vanish from the line.
    constexpr std::string_view PLAIN = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                       "0123456789_./:=+-,%@";
    std::string line;
    for (const char* const word : args) {
        const std::string_view w = word;
        line += line.empty() ? "" : " ";
        if (!w.empty() && w.find_first_not_of(PLAIN) == std::string_view::npos) {
            line += w;
            continue;
        }
        line += '\'';
        for (const char c : w) {
            // A single quote cannot stand inside single quotes, so the quoting is closed, an
            // escaped quote added and the quoting opened again: it's becomes 'it'\''s'.
            line += c == '\'' ? std::string("'\\''") : std::string(1, c);
        }
        line += '\'';
    }
    return line;
}

} // namespace

run_end run(std::span<const char* const> args) {
    prepare_process();
    print_banner();
    if (args.size() == 1) {
        return print_usage();
    }
    // An empty span has no program name to drop, and subspan(1) on it would be undefined.
    const scan_result scan = scan_options(args.empty() ? args : args.subspan(1));
    if (scan.invalid) {
        return usage_error("Invalid option: " + *scan.invalid);
    }
    options opts = scan.opts;
    opts.command_line = command_line_of(args);
    if (opts.batch_mode && opts.game_mode) {
        return usage_error("Options -b and -g exclude each other");
    }
    // With -b and -g together already refused, this leaves at most one mode set, so the order of
    // the dispatch below does not matter.
    if (opts.coco_game && (opts.batch_mode || opts.game_mode)) {
        return usage_error(opts.batch_mode ? "Options -b and -c exclude each other"
                                           : "Options -g and -c exclude each other");
    }
    if (opts.plan && !opts.coco_game) {
        return usage_error("Option -a needs -c");
    }
    // Reading *opts.floppy here relies on floppy being set whenever other_floppy is.
    if (opts.other_floppy) {
        return usage_error("Options " + floppy_option_name(*opts.floppy) + " and " +
                           floppy_option_name(*opts.other_floppy) + " exclude each other");
    }
    if (opts.floppy && !opts.coco_game) {
        return usage_error("Option " + floppy_option_name(*opts.floppy) + " needs -c");
    }
    if (opts.disk_images && !opts.coco_game) {
        return usage_error("Option -d needs -c");
    }
    if (opts.coco_game) {
        return coco_game_mode(opts);
    }
    if (opts.batch_mode) {
        return directory_batch_mode(opts);
    }
    if (opts.game_mode) {
        return game_mode(opts);
    }
    return single_file_mode(opts);
}

run_end single_file_mode(const options& opts) {
    const auto& args = opts.positional;
    if (args.empty()) {
        return usage_error("Not enough parameters");
    }
    const std::string& input = args[0];
    // Without a second name the ending is added, not exchanged: a.snd gives a.snd.cc3.
    const std::string output = args.size() >= 2 ? args[1] : input + ".cc3";
    run_context run(opts);
    sound_buffers buffers;
    if (auto error = convert_file(input, output, opts, run.guard, buffers, run.log)) {
        return {STATUS_FAILED, error};
    }
    return run.done();
}

outcome convert_file(const std::string& input, const std::string& output, const options& opts,
                     file_guard& guard, sound_buffers& buffers, sound_log& log) {
    // Two paths: without need of a model the file is converted as a stream, otherwise the whole
    // resource is read into memory first, and its outputs are checked before any of them is
    // opened.
    if (!needs_model(opts)) {
        // -k times the records as they are written: the file is still streamed.
        coco::clock_keeper keeper(opts.interpreter);
        return convert_sound(
            input, output, opts.interpreter, guard, buffers, opts.keep_clock ? &keeper : nullptr,
            [&input](std::span<const std::uint8_t> head, bool whole) {
                // The head may be only the start of the resource, so the doubt is told when it is
                // judging a part.
                warn_doubt(input, sound::doubt_of(sound::decode_sound(head), !whole));
            });
    }
    std::vector<std::uint8_t> resource;
    if (auto error = read_resource(input, guard, resource)) {
        return error;
    }
    if (auto refused = check_sound_outputs(output, opts, guard)) {
        return refused;
    }
    return convert_in_memory(resource, input, output,
                             "Converting " + input + " -> " + output + "\n", opts, guard, log);
}

// Gives 0 when the directory is usable or when opening an output will tell the trouble better,
// otherwise an errno value for with_directory_reason().
int make_output_directory(const std::string& dir, file_guard& guard) {
    std::error_code ec;
    const fs::path path = to_path(dir);
    if (fs::create_directory(path, ec)) {
        guard.add_new_directory(dir);
        return 0;
    }
    // create_directory gives false without an error when the directory already exists.
    if (!ec) {
        // A directory already there that holds nothing is as good as one made now.
        std::error_code empty_ec;
        if (fs::is_empty(path, empty_ec) && !empty_ec) {
            guard.add_new_directory(dir);
        }
        return 0;
    }
    // Only a generic condition's value is an errno number; anything else becomes EIO.
    const int error = ec.default_error_condition().category() == std::generic_category()
                          ? ec.default_error_condition().value()
                          : EIO;
    if (error == EEXIST) {
        return 0; // a file that is no directory: opening an output in it tells why
    }
    std::error_code is_ec;
    // Creation can fail for another reason, such as a read-only file system, although the
    // directory is there; that is no failure.
    return fs::is_directory(path, is_ec) ? 0 : error;
}

// Only a failed opening takes the directory's reason, since a missing directory would otherwise
// show just as a file not found; other failures keep their own.
outcome with_directory_reason(outcome error, int directory_error) {
    if (error && directory_error != 0 && error->message == OPEN_OUTPUT_FAILED) {
        error->reason = error_text(directory_error);
    }
    return error;
}

} // namespace voxpak
