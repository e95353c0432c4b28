#include "../files/file_guard.hpp"
#include "../files/file_io.hpp"
#include "../files/name_case.hpp"
#include "../files/native.hpp"
#include "modes.hpp"
#include "run_context.hpp"
#include "sound_job.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string_view>

namespace voxpak {

namespace {

namespace fs = std::filesystem;

const std::string NO_SOUND_FILE =
    "No SOUND file was found! The sound files name must match this format: sound.xxx where "
    "xxx is the number of the sound.\n";

// What a batch skips a match with, rather than convert it.
constexpr std::string_view SKIP_DIRECTORY = "Skipping directory ";
constexpr std::string_view SKIP_SPECIAL = "Skipping special file ";

struct match {
    std::uint32_t at;      // where its name starts in the listing's names
    std::uint32_t size;    // the name's length
    std::string_view skip; // the line it is skipped with, or empty: it is converted
};

// A sound resource's name begins with "sound.", in any case, as a Windows search for
// "sound.*" finds it.
bool is_sound_name(std::string_view name) {
    return starts_with_ignoring_case(name, "sound.");
}

// The matches of a directory. Their names are kept in one buffer, so that a batch of
// thousands of files costs little more than the names themselves.
struct listing {
    std::string names; // every match's name, one after the other
    std::vector<match> matches;
    int error = 0; // the error number of a listing that failed midway

    std::string_view name(const match& m) const { return {names.data() + m.at, m.size}; }
};

// The line a batch skips a match with, or nothing, from one look at the file, which also tells the
// guard which file it is when it is converted: every file that the batch converts is an input that
// no output may overwrite, also one that is converted later. Links are followed. A FIFO or a
// device would block or never end, so it is no resource; a link that leads nowhere is left
// for the opening to report.
std::string_view skip_of(const std::string& path, std::string_view name, const options& opts,
                         file_guard& guard) {
    const file_facts facts = facts_of(path);
    if (facts.type == file_type::directory) {
        return SKIP_DIRECTORY;
    }
    if (facts.type == file_type::other) {
        return SKIP_SPECIAL;
    }
    if (const auto line = earlier_output_line(name, opts)) {
        return *line;
    }
    if (facts.key) {
        guard.add_input(*facts.key, path);
    }
    return {};
}

// The matches of the source directory, in byte-wise order of their names so that a run
// prints the same lines on every file system. The whole listing comes before any conversion,
// so a listing that fails midway is found before anything is written.
listing find_sound_files(const std::string& source, const std::string& prefix, const options& opts,
                         file_guard& guard) {
    listing found;
    found.error =
        list_directory(source, [&](std::string_view name) {
            if (is_sound_name(name)) {
                found.matches.push_back({static_cast<std::uint32_t>(found.names.size()),
                                         static_cast<std::uint32_t>(name.size()),
                                         skip_of(prefix + std::string(name), name, opts, guard)});
                found.names.append(name);
            }
        }).error;
    std::sort(found.matches.begin(), found.matches.end(),
              [&found](const match& a, const match& b) { return found.name(a) < found.name(b); });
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
    run_context run(opts);
    run.guard.refuse_special_outputs();
    const listing found = find_sound_files(source, prefix, opts, run.guard);
    if (found.error != 0) {
        return {STATUS_FAILED, failure{"Error reading source directory", error_text(found.error)}};
    }
    if (found.matches.empty()) {
        std::fputs(NO_SOUND_FILE.c_str(), stdout);
        return {};
    }
    const int directory_error = make_output_directory(output_dir, run.guard);
    sound_buffers buffers;
    run.guard.expect_written(found.matches.size() * sound_outputs("", opts).size());
    run.keep_page(source.empty() ? std::string(".") : source, false, output_dir);
    for (const match& m : found.matches) {
        const std::string name(found.name(m));
        if (!m.skip.empty()) {
            run.log.pass_over(std::string(m.skip) + name + ".");
            continue;
        }
        run.log.next_sound(name, name);
        if (auto error =
                with_directory_reason(convert_file(prefix + name, join_path(output_dir, name), opts,
                                                   run.guard, buffers, run.log),
                                      directory_error)) {
            return {STATUS_FAILED, error};
        }
    }
    if (auto error = run.write_page()) {
        return {STATUS_FAILED, error};
    }
    return run.done();
}

} // namespace voxpak
