#include "../convert/sound_file.hpp"
#include "modes.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string_view>

namespace voxpak {

namespace {

namespace fs = std::filesystem;

const std::string NO_SOUND_FILE =
    "No SOUND file was found! The sound files name must match this format: sound.xxx where "
    "xxx is the number of the sound.\n";

struct match {
    std::string name;
    bool is_directory;
};

// A sound resource's name begins with "sound.", in any case, as a Windows search for
// "sound.*" finds it.
bool is_sound_name(std::string_view name) {
    constexpr std::string_view prefix = "sound.";
    return name.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), name.begin(), [](char p, char c) {
               return p == std::tolower(static_cast<unsigned char>(c));
           });
}

// The matches of the source directory, in byte-wise order of their names so that a run
// prints the same lines on every file system. A search that fails midway ends the list.
std::vector<match> find_sound_files(const std::string& source) {
    std::vector<match> matches;
    std::error_code ec;
    fs::directory_iterator it(source.empty() ? fs::path(".") : fs::path(source), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (is_sound_name(name)) {
            std::error_code type_ec;
            matches.push_back({std::move(name), it->is_directory(type_ec)});
        }
    }
    std::sort(matches.begin(), matches.end(),
              [](const match& a, const match& b) { return a.name < b.name; });
    return matches;
}

} // namespace

run_end directory_batch_mode(const options& opts) {
    const auto& args = opts.positional;
    if (args.empty()) {
        return usage_error("Not enough parameters");
    }
    const std::string source = args.size() >= 2 ? args[0] : std::string();
    const std::string& output_dir = args.size() >= 2 ? args[1] : args[0];
    if (output_dir.empty()) {
        return usage_error("Empty output directory");
    }
    const std::vector<match> matches = find_sound_files(source);
    if (matches.empty()) {
        std::fputs(NO_SOUND_FILE.c_str(), stdout);
        return {};
    }
    make_output_directory(output_dir);
    for (const match& m : matches) {
        if (m.is_directory) {
            std::printf("Skipping directory %s.\n", m.name.c_str());
            continue;
        }
        const std::string input = source.empty() ? m.name : join_path(source, m.name);
        if (auto error = convert_sound(input, join_path(output_dir, m.name), opts.v3_mode)) {
            return {STATUS_FAILED, error};
        }
    }
    print_done();
    return {};
}

} // namespace voxpak
