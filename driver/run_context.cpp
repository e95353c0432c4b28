/*
 * Carries out the steps the modes share around their conversions: registering a game's files with
 * the guard, starting and writing the optional page, and ending the run.
 */
#include "run_context.hpp"

#include "page_entry.hpp"

namespace voxpak {

void run_context::guard_game(const game::packed_game& packed) {
    guard.refuse_special_outputs();
    for (const std::string& path : packed.input_files()) {
        guard.add_input(path);
    }
}

void run_context::keep_page(const std::string& source, bool game, const std::string& written_in) {
    if (!opts.pictures) {
        return;
    }
    page_.emplace(source, game, heading_of_run(opts));
    page_->open(written_in);
    page_dir_ = written_in;
    // The log keeps a pointer into page_, so the page must be in place first and stay there.
    log.keep_page(*page_);
}

outcome run_context::write_page() {
    if (!page_) {
        return std::nullopt;
    }
    return voxpak::write_page(page_dir_, *page_, guard, log);
}

run_end run_context::done() const {
    print_done();
    return {log.skipped() ? STATUS_FAILED : STATUS_OK, std::nullopt};
}

} // namespace voxpak
