#include "../convert/sound_file.hpp"
#include "../files/native.hpp"
#include "modes.hpp"
#include "sound_job.hpp"

#include <filesystem>

namespace voxpak {

run_end run(std::span<const char* const> args) {
    prepare_process();
    print_banner();
    if (args.size() == 1) {
        return print_usage();
    }
    const scan_result scan = scan_options(args.empty() ? args : args.subspan(1));
    if (scan.invalid) {
        return usage_error("Invalid option: " + *scan.invalid);
    }
    const options& opts = scan.opts;
    if (opts.batch_mode && opts.game_mode) {
        return usage_error("Options -b and -g exclude each other");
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
    const std::string output = args.size() >= 2 ? args[1] : input + ".cc3";
    file_guard guard;
    sound_log log;
    if (auto error = convert_file(input, output, opts, guard, log)) {
        return {STATUS_FAILED, error};
    }
    print_done();
    return {log.skipped() ? STATUS_FAILED : STATUS_OK, std::nullopt};
}

outcome convert_file(const std::string& input, const std::string& output, const options& opts,
                     file_guard& guard, sound_log& log) {
    if (!needs_model(opts)) {
        return convert_sound(input, output, opts.v3_mode, guard);
    }
    std::vector<std::uint8_t> resource;
    if (auto error = read_resource(input, guard, resource)) {
        return error;
    }
    return convert_in_memory(resource, output, "Converting " + input + " -> " + output + "\n", opts,
                             guard, log);
}

std::string join_path(const std::string& dir, const std::string& name) {
    return dir + PATH_SEPARATOR + name;
}

void make_output_directory(const std::string& dir) {
    std::error_code ec;
    std::filesystem::create_directory(to_path(dir), ec);
}

} // namespace voxpak
