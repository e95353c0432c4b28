// The page of a batch or game run, made as the run goes: each note stream's table row and
// section, and each skipped line's item, go to files of their own in the output directory as
// they come, and the page is put together from them at the end. So the run's memory stays
// the same however many sounds it converts.
#pragma once

#include "../files/spool.hpp"
#include "page.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace voxpak {

class page_spool {
  public:
    page_spool(std::string source, bool game, run_heading heading = {});

    // Makes the files that keep the page's parts, in the output directory `dir`, before any
    // output is written. A failure is kept for write() to give.
    void open(const std::string& dir);
    // The next note stream the run wrote.
    void add(const page_entry& entry);
    // Whether the page is a game's, whose sounds are numbered.
    [[nodiscard]] bool game() const { return run_.game; }
    // The next of the run's "Skipping ..." lines, without its newline.
    void add_skipped(std::string_view line);

    // Gives `each` the whole page, as index_html makes it, in order and in pieces, each until
    // it gives a non-zero error number, which is then the result. Gives the error number of
    // the first failure of the files that kept the page's parts, before any piece, or 0.
    int write(const std::function<int(std::span<const std::uint8_t>)>& each);

  private:
    run_page run_; // the source and the mode; the parts are in the files
    std::size_t streams_ = 0;
    std::size_t skipped_ = 0;
    spool_file rows_;
    spool_file sections_;
    spool_file skipped_items_;
    std::string piece_; // made again for every part, its room kept
};

} // namespace voxpak
