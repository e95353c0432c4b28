// The page of a batch or game run (index.html in the output directory): a table of every note
// stream the run wrote with its report's figures, a section per sound with its picture and its
// previews, and the list of what was skipped. The page sits beside the sounds' files, so every
// link is relative to the output directory; it needs nothing fetched and no script.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace voxpak {

// One note stream the run wrote.
struct page_entry {
    // What the page calls the sound: its number in game mode, its file name in batch mode.
    std::string name;
    // The stream's file name in the output directory; its picture is `file` + ".svg", its
    // previews `file` + ".coco.wav" and `file` + ".agi.wav".
    std::string file;
    // The report's lines, as report_text gives them.
    std::string report;
    bool stream_preview = false;   // `file`.coco.wav was written
    bool original_preview = false; // `file`.agi.wav was written
};

struct run_page {
    std::string source;               // the source or game directory, as the run was given it
    bool game = false;                // game mode: the entries are named by number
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
void append_table_row(std::string& out, const page_entry& entry, std::size_t position);
std::string table_end(std::size_t streams);
void append_section(std::string& out, const run_page& page, const page_entry& entry,
                    std::size_t position);
std::string skipped_start(std::size_t skipped);
void append_skipped_item(std::string& out, std::string_view line);
std::string page_end(std::size_t skipped);

// The whole page of `page`, UTF-8, from the same parts.
std::string index_html(const run_page& page);

} // namespace voxpak
