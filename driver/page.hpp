// The page of a batch or game run (index.html in the output directory): a table of every note
// stream the run wrote with its report's figures, a section per sound with its picture and its
// previews, its conversions side by side with a player of their own, and the list of what was
// skipped. The page sits beside the sounds' files, so every link is relative to the output
// directory; it needs nothing fetched, and its script is its own.
#pragma once

#include "../report/figures.hpp"
#include "../report/text.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace voxpak {

// One of a sound's conversions that the page puts side by side.
struct page_variant {
    std::string options; // "" for the default mapping, else as on the command line: "-m -t"
    report::conversion_figures figures;
    std::vector<std::uint8_t> stream; // its records and end marker, which the page plays
};

// One note stream the run wrote.
struct page_entry {
    // What the page calls the sound: its number in game mode, its file name in batch mode.
    std::string name;
    // The stream's file name in the output directory; its picture and previews are named by it
    // and the suffixes of output_names.hpp.
    std::string file;
    // The report's lines, as report_text gives them, and the words of its figures that the
    // table puts in columns.
    std::string report;
    report::columns columns;
    bool stream_preview = false;   // `file`.coco.wav was written
    bool original_preview = false; // `file`.agi.wav was written
    // The figures of the stream written, for the table.
    report::conversion_figures figures;
    // The conversions put side by side, the run's own among them, and which is the run's.
    std::vector<page_variant> variants;
    std::size_t written = 0;
    // Without agi.wav, the original's playing as a compact WAV file in base64, which the page
    // holds itself (empty when there is none).
    std::string original_data;
    // The root mean square of the original's samples as the page plays them (0 without
    // them), which the page matches the players' levels to.
    double original_rms = 0;
    // Where the picture puts a time: left_px + seconds * px_per_second.
    double roll_left_px = 0;
    double roll_px_per_second = 0;
};

// What the page's heading says made it.
struct run_heading {
    std::string options;      // the options given, as "-g -p -t"
    std::string interpreter;  // "v2.023" or "v2.072"
    std::string command_line; // the words of the command, each quoted where a shell needs it
};

struct run_page {
    std::string source; // the source or game directory, as the run was given it
    bool game = false;  // game mode: the entries are named by number
    run_heading heading;
    std::vector<page_entry> entries;  // in the order converted
    std::vector<std::string> skipped; // the run's "Skipping ..." lines, without their newline
};

// How html_escape shows what it escapes: as text alone, for attribute values and the title
// element, or each in a span of class "esc" besides, for the page's text, so that a name that
// holds the text "\xFF" never looks like one that holds the byte.
enum class escapes { plain, marked };

// `text` made safe as HTML text and attribute values, and shown so that two names that differ
// look different: the markup characters as references; every byte that is not part of UTF-8,
// and every control character, as \xNN (its hex value); the C1 controls and the marks,
// embeddings, overrides and isolates of bidirectional text as \uNNNN. The page shows the
// report's lines so too, but keeps their line feeds and tabs.
std::string html_escape(std::string_view text, escapes how = escapes::plain);

// The relative URL of the file `name` in the page's directory: every byte but letters, digits
// and "-._~" percent-encoded, so that no name reads as a scheme, a query or a fragment.
std::string file_url(std::string_view name);

// The page in the order it is written, for a run that puts each sound's parts aside as it
// goes: page_start, every stream's table row, table_end, every stream's section,
// skipped_start, every skipped line's item, page_end. `page` gives the source and the mode
// alone; `streams` and `skipped` count the whole run's, and `position` is a stream's place
// among them, from 0.
std::string page_start(const run_page& page, std::size_t streams, std::size_t skipped);
void append_table_row(std::string& out, const run_page& page, const page_entry& entry,
                      std::size_t position);
std::string table_end(const run_page& page, std::size_t streams);
void append_section(std::string& out, const run_page& page, const page_entry& entry,
                    std::size_t position);
std::string skipped_start(std::size_t skipped);
void append_skipped_item(std::string& out, std::string_view line);
std::string page_end(std::size_t skipped);

// The id of a stream's section: "sound-25" for sound 25 of a game, "file-3" for a batch's third
// stream.
std::string section_id(const run_page& page, const page_entry& entry, std::size_t position);

// The conversion the page suggests, by the rule it states (PICK_RULE): one that is heard
// where any is, then the fewest sounding notes more than 50 cents off, then the smallest
// worst distance, then the first in the list.
inline constexpr std::string_view PICK_RULE =
    "heard (not silent) where any is; then the fewest sounding notes more than 50 cents off; "
    "then the smallest worst distance; then the first in the list";
std::size_t suggested_pick(const std::vector<page_variant>& variants);

// The whole page of `page`, UTF-8, from the same parts.
std::string index_html(const run_page& page);

} // namespace voxpak
