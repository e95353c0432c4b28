/*
 * Builds a page in two phases: add() and add_skipped() format each part into one reused buffer and
 * append it to its spool file, then write() joins the spools with text made on the spot. open()
 * comes before either phase. The joining text waits until the end because it needs the final
 * counts of streams and skipped lines.
 */
#include "page_spool.hpp"

#include <utility>

namespace voxpak {

namespace {

int give_text(const std::function<int(std::span<const std::uint8_t>)>& each,
              std::string_view text) {
    return each({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

} // namespace

page_spool::page_spool(std::string source, bool game, run_heading heading)
    : run_{.source = std::move(source),
           .game = game,
           .heading = std::move(heading),
           .entries = {},
           .skipped = {}} {}

void page_spool::open(const std::string& dir) {
    rows_.open(dir);
    sections_.open(dir);
    skipped_items_.open(dir);
}

// The row and the section both get the count from before the increment, so they agree on the
// stream's number: 0 for the first, 1 for the second.
void page_spool::add(const page_entry& entry) {
    piece_.clear();
    append_table_row(piece_, run_, entry, streams_);
    rows_.append(piece_);
    piece_.clear();
    append_section(piece_, run_, entry, streams_);
    sections_.append(piece_);
    ++streams_;
}

void page_spool::add_skipped(std::string_view line) {
    piece_.clear();
    append_skipped_item(piece_, line);
    skipped_items_.append(piece_);
    ++skipped_;
}

int page_spool::write(const std::function<int(std::span<const std::uint8_t>)>& each) {
    for (const spool_file* part : {&rows_, &sections_, &skipped_items_}) {
        if (part->error() != 0) {
            return part->error();
        }
    }
    // From here a non-zero error skips every later step, so the first failure is what the caller
    // gets.
    int error = give_text(each, page_start(run_, streams_, skipped_));
    if (error == 0) {
        error = rows_.read_back(each);
    }
    if (error == 0) {
        error = give_text(each, table_end(run_, streams_));
    }
    if (error == 0) {
        error = sections_.read_back(each);
    }
    if (error == 0) {
        error = give_text(each, skipped_start(skipped_));
    }
    if (error == 0) {
        error = skipped_items_.read_back(each);
    }
    if (error == 0) {
        error = give_text(each, page_end(skipped_));
    }
    return error;
}

} // namespace voxpak
