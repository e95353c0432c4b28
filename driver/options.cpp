#include "options.hpp"

#include <cctype>
#include <string>
#include <string_view>

namespace voxpak {

namespace {

// -f or -F followed by a kind's tracks.
std::optional<game::floppy_kind> floppy_of(std::string_view arg) {
    if (arg.size() < 2 || std::tolower(static_cast<unsigned char>(arg[1])) != 'f') {
        return std::nullopt;
    }
    for (std::size_t k = 0; k < game::FLOPPY_GEOMETRIES.size(); ++k) {
        if (arg.substr(2) == std::to_string(game::FLOPPY_GEOMETRIES[k].tracks)) {
            return static_cast<game::floppy_kind>(k);
        }
    }
    return std::nullopt;
}

} // namespace

std::string floppy_option_name(game::floppy_kind kind) {
    return "-f" + std::to_string(game::geometry_of(kind).tracks);
}

scan_result scan_options(std::span<const char* const> args) {
    scan_result result;
    std::size_t i = 0;
    for (; i < args.size() && args[i][0] == '-'; ++i) {
        const std::string_view arg = args[i];
        if (arg == "-b" || arg == "-B") {
            result.opts.batch_mode = true;
        } else if (arg == "-v3" || arg == "-V3") {
            result.opts.interpreter = interpreter::v2_072;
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
        } else if (arg == "-a" || arg == "-A") {
            result.opts.plan = true;
        } else if (const auto floppy = floppy_of(arg)) {
            if (result.opts.floppy && *result.opts.floppy != *floppy) {
                result.opts.other_floppy = floppy;
            } else {
                result.opts.floppy = floppy;
            }
        } else {
            result.invalid = std::string(arg);
            return result;
        }
    }
    result.opts.positional.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
    return result;
}

} // namespace voxpak
