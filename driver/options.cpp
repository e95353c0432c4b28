#include "options.hpp"

#include <string_view>

namespace voxpak {

scan_result scan_options(std::span<const char* const> args) {
    scan_result result;
    std::size_t i = 0;
    for (; i < args.size() && args[i][0] == '-'; ++i) {
        const std::string_view arg = args[i];
        if (arg == "-b" || arg == "-B") {
            result.opts.batch_mode = true;
        } else if (arg == "-v3" || arg == "-V3") {
            result.opts.v3_mode = true;
        } else if (arg == "-g" || arg == "-G") {
            result.opts.game_mode = true;
        } else if (arg == "-w" || arg == "-W") {
            result.opts.previews = true;
        } else if (arg == "-i" || arg == "-I") {
            result.opts.report = true;
        } else if (arg == "-t" || arg == "-T") {
            result.opts.in_tune = true;
        } else if (arg == "-m" || arg == "-M") {
            result.opts.melody = true;
        } else if (arg == "-n" || arg == "-N") {
            result.opts.noise = true;
        } else if (arg == "-p" || arg == "-P") {
            result.opts.pictures = true;
        } else if (arg == "-k" || arg == "-K") {
            result.opts.keep_clock = true;
        } else if (arg == "-c" || arg == "-C") {
            result.opts.coco_game = true;
        } else if (arg == "-d" || arg == "-D") {
            result.opts.disk_images = true;
        } else {
            result.invalid = std::string(arg);
            return result;
        }
    }
    result.opts.positional.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
    return result;
}

} // namespace voxpak
