/*
 * Turns the words of the command line into an options record. Each leading word that begins with
 * '-' is tried against the table of flags, then the interpreter option, then the floppy kinds; one
 * that matches none ends the scan and is handed back as invalid. The scan sets flags and does not
 * clear them, so repeating or reordering them changes nothing. The remaining words become the
 * positional arguments, whose number and content are not checked here.
 */
#include "options.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <string_view>

namespace voxpak {

namespace {

// -f or -F followed by a kind's tracks.
std::optional<game::floppy_kind> floppy_of(std::string_view arg) {
    // The scan has already seen the '-', so the test starts at the letter after it; a lone "-" is
    // too short to match.
    if (arg.size() < 2 || std::tolower(static_cast<unsigned char>(arg[1])) != 'f') {
        return std::nullopt;
    }
    for (std::size_t k = 0; k < game::FLOPPY_GEOMETRIES.size(); ++k) {
        // Compared as text and in full: "-f40" leaves "40", while "-f" and "-f040" match no kind.
        if (arg.substr(2) == std::to_string(game::FLOPPY_GEOMETRIES[k].tracks)) {
            // The index becomes the enum's value, so the table must keep the enum's order.
            return static_cast<game::floppy_kind>(k);
        }
    }
    return std::nullopt;
}

// The options that set a flag of `options`, each named by what follows its '-'.
struct flag_option {
    // Must be in lower case, because is_option lowers the typed letter and not this one.
    std::string_view name;
    bool options::*flag;
};
constexpr std::array<flag_option, 12> FLAG_OPTIONS = {{{"b", &options::batch_mode},
                                                       {"g", &options::game_mode},
                                                       {"w", &options::previews},
                                                       {"i", &options::report},
                                                       {"t", &options::in_tune},
                                                       {"m", &options::melody},
                                                       {"n", &options::noise},
                                                       {"p", &options::pictures},
                                                       {"k", &options::keep_clock},
                                                       {"c", &options::coco_game},
                                                       {"d", &options::disk_images},
                                                       {"a", &options::plan}}};
constexpr std::string_view V3_OPTION = "v3";

// Whether `arg` is '-' and `name`, its letters in either case.
bool is_option(std::string_view arg, std::string_view name) {
    // The length test keeps the reads inside `arg`, even an empty one, and rules out joined flags:
    // "-gp" is neither -g nor -p.
    return arg.size() == name.size() + 1 && arg[0] == '-' &&
           std::equal(name.begin(), name.end(), arg.begin() + 1, [](char n, char a) {
               // std::tolower is undefined for a negative char, hence the cast.
               return n == std::tolower(static_cast<unsigned char>(a));
           });
}

} // namespace

std::string floppy_option_name(game::floppy_kind kind) {
    return "-f" + std::to_string(game::geometry_of(kind).tracks);
}

scan_result scan_options(std::span<const char* const> args) {
    scan_result result;
    std::size_t i = 0;
    // An empty word ends the options too, as its first character is the terminating null.
    for (; i < args.size() && args[i][0] == '-'; ++i) {
        const std::string_view arg = args[i];
        const auto* const flag =
            std::find_if(FLAG_OPTIONS.begin(), FLAG_OPTIONS.end(),
                         [arg](const flag_option& o) { return is_option(arg, o.name); });
        if (flag != FLAG_OPTIONS.end()) {
            result.opts.*flag->flag = true;
        } else if (is_option(arg, V3_OPTION)) {
            result.opts.interpreter = interpreter::v2_072;
        } else if (const auto floppy = floppy_of(arg)) {
            // A repeat of the same kind is no conflict. With "-f35 -f80", `floppy` stays at the
            // first kind and `other_floppy` takes the second.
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
