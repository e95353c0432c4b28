#include "../files/file_io.hpp"
#include "../files/native.hpp"
#include "modes.hpp"
#include "page.hpp"
#include "sound_job.hpp"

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

enum class entry_kind { file, directory, special };

struct match {
    std::string name;
    entry_kind kind;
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
entry_kind kind_of(const fs::directory_entry& entry) {
    std::error_code ec;
    const fs::file_status status = entry.status(ec);
    switch (status.type()) {
    case fs::file_type::directory:
        return entry_kind::directory;
    case fs::file_type::regular:
    case fs::file_type::not_found:
    case fs::file_type::none:
    case fs::file_type::unknown:
        return entry_kind::file;
    default:
        return entry_kind::special;
    }
}

struct listing {
    std::vector<match> matches;
    bool opened = false; // the directory could be opened at all
    int error = 0;       // the error number of a listing that failed midway
};

// The matches of the source directory, in byte-wise order of their names so that a run
// prints the same lines on every file system. The whole listing comes before any conversion,
// so a listing that fails midway is found before anything is written.
listing find_sound_files(const std::string& source) {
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
            found.matches.push_back({std::move(name), kind_of(*it)});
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
    const listing found = find_sound_files(source);
    if (found.error != 0) {
        return {STATUS_FAILED, failure{"Error reading source directory", error_text(found.error)}};
    }
    if (found.matches.empty()) {
        std::fputs(NO_SOUND_FILE.c_str(), stdout);
        return {};
    }
    const auto input_path = [&source](const match& m) {
        return source.empty() ? m.name : join_path(source, m.name);
    };
    // Every file of the batch is an input that no output may overwrite, also one that is
    // converted later.
    file_guard guard;
    for (const match& m : found.matches) {
        if (m.kind == entry_kind::file) {
            guard.add_input(input_path(m));
        }
    }
    make_output_directory(output_dir);
    run_page page{.source = source.empty() ? std::string(".") : source,
                  .game = false,
                  .entries = {},
                  .skipped = {}};
    sound_log log = opts.pictures ? sound_log(page) : sound_log();
    for (const match& m : found.matches) {
        if (m.kind == entry_kind::directory) {
            log.pass_over("Skipping directory " + m.name + ".");
            continue;
        }
        if (m.kind == entry_kind::special) {
            log.pass_over("Skipping special file " + m.name + ".");
            continue;
        }
        log.next_sound(m.name, m.name);
        if (auto error =
                convert_file(input_path(m), join_path(output_dir, m.name), opts, guard, log)) {
            return {STATUS_FAILED, error};
        }
    }
    if (opts.pictures) {
        if (auto error = write_page(output_dir, page, guard)) {
            return {STATUS_FAILED, error};
        }
    }
    print_done();
    return {log.skipped() ? STATUS_FAILED : STATUS_OK, std::nullopt};
}

} // namespace voxpak
