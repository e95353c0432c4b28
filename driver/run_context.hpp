// What every mode runs over: its options, the guard of the files it reads and writes, the page
// that -p makes of a batch or game run, and the log of what the run skipped.
#pragma once

#include "../files/failure.hpp"
#include "../files/file_guard.hpp"
#include "../game/packed_game.hpp"
#include "console.hpp"
#include "options.hpp"
#include "page_spool.hpp"
#include "sound_job.hpp"

#include <optional>
#include <string>

namespace voxpak {

class run_context {
  public:
    explicit run_context(const options& opts) : opts(opts) {}
    // The log points to the page.
    run_context(const run_context&) = delete;
    run_context& operator=(const run_context&) = delete;
    run_context(run_context&&) = delete;
    run_context& operator=(run_context&&) = delete;
    ~run_context() = default;

    // No output may be a special file, nor a file of `packed`, whichever sound would have read
    // it.
    void guard_game(const game::packed_game& packed);

    // With -p: the page of a run from `source`, a game's with `game`, its parts kept in the
    // directory `written_in`, where write_page() puts it; from here on the log keeps what it
    // shows.
    void keep_page(const std::string& source, bool game, const std::string& written_in);
    // Writes the page, when there is one, and its "Writing" line.
    outcome write_page();
    // A run that went to its end: "Done!", and a failure where something was skipped.
    [[nodiscard]] run_end done() const;

    const options& opts;
    file_guard guard;
    sound_log log;

  private:
    std::optional<page_spool> page_;
    std::string page_dir_;
};

} // namespace voxpak
