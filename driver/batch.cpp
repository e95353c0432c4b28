#include "../files/file_guard.hpp"
#include "../files/file_io.hpp"
#include "../files/native.hpp"
#include "modes.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string_view>

namespace voxpak {

namespace {

namespace fs = std::filesystem;

const std::string NO_SOUND_FILE =
    "No SOUND file was found! The sound files name must match this format: sound.xxx where "
    "xxx is the number of the sound.\n";

enum class entry_kind { file, directory, special };

struct match {
    std::string name;
    entry_kind kind;
    std::optional<file_key> key;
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

// What an entry is, following links. A FIFO or a device would block or never end, so it is
// no resource; a link that leads nowhere is left for the opening to report.
entry_kind kind_of(file_type type) {
    switch (type) {
    case file_type::directory:
        return entry_kind::directory;
    case file_type::other:
        return entry_kind::special;
    default:
        return entry_kind::file;
    }
}

bool ends_with_ignoring_case(std::string_view name, std::string_view suffix) {
    return name.size() >= suffix.size() &&
           std::equal(suffix.begin(), suffix.end(),
                      name.end() - static_cast<std::ptrdiff_t>(suffix.size()), [](char s, char c) {
                          return s == std::tolower(static_cast<unsigned char>(c));
                      });
}

// The previews that -w writes beside a note stream, and the pictures of -p: an earlier run's
// outputs among the resources, which this run would write over as its own.
bool is_preview_name(std::string_view name) {
    return ends_with_ignoring_case(name, ".coco.wav") || ends_with_ignoring_case(name, ".agi.wav");
}
bool is_picture_name(std::string_view name) {
    return ends_with_ignoring_case(name, ".svg");
}

struct listing {
    std::vector<match> matches;
    bool opened = false; // the directory could be opened at all
    int error = 0;       // the error number of a listing that failed midway
};

// The matches of the source directory, in byte-wise order of their names so that a run
// prints the same lines on every file system. The whole listing comes before any conversion,
// so a listing that fails midway is found before anything is written.
listing find_sound_files(const std::string& source, const std::string& prefix) {
    listing found;
    std::error_code ec;
    fs::directory_iterator it(source.empty() ? fs::path(".") : to_path(source), ec);
    if (ec) {
        return found;
    }
    found.opened = true;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        std::string name = path_text(it->path().filename());
        if (is_sound_name(name)) {
            // One look at each match tells both what it is and which file.
            const file_facts facts = facts_of(prefix + name);
            found.matches.push_back({std::move(name), kind_of(facts.type), facts.key});
        }
    }
    if (ec) {
        found.error = ec.value();
    }
    std::sort(found.matches.begin(), found.matches.end(),
              [](const match& a, const match& b) { return a.name < b.name; });
    return found;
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
    const std::string prefix = source.empty() ? std::string() : join_path(source, "");
    const listing found = find_sound_files(source, prefix);
    if (found.error != 0) {
        return {STATUS_FAILED, failure{"Error reading source directory", error_text(found.error)}};
    }
    if (found.matches.empty()) {
        std::fputs(NO_SOUND_FILE.c_str(), stdout);
        return {};
    }
    const auto skipping = [&opts](const match& m) -> const char* {
        if (m.kind == entry_kind::directory) {
            return "Skipping directory %s.\n";
        }
        if (m.kind == entry_kind::special) {
            return "Skipping special file %s.\n";
        }
        if (opts.previews && is_preview_name(m.name)) {
            return "Skipping preview %s.\n";
        }
        if (opts.pictures && is_picture_name(m.name)) {
            return "Skipping picture %s.\n";
        }
        return nullptr;
    };
    // Every file that the batch converts is an input that no output may overwrite, also one
    // that is converted later.
    file_guard guard;
    for (const match& m : found.matches) {
        if (m.key && skipping(m) == nullptr) {
            guard.add_input(*m.key, prefix + m.name);
        }
    }
    const int directory_error = make_output_directory(output_dir);
    sound_buffers buffers;
    for (const match& m : found.matches) {
        if (const char* skipped = skipping(m)) {
            std::printf(skipped, m.name.c_str());
            continue;
        }
        if (auto error = with_directory_reason(
                convert_file(prefix + m.name, join_path(output_dir, m.name), opts, guard, buffers),
                directory_error)) {
            return {STATUS_FAILED, error};
        }
    }
    print_done();
    return {};
}

} // namespace voxpak
