/*
 * Builds the HTML page of a run as text, in pieces: the opening with the table's head, a row for
 * each stream, the table's end, a section for each stream, the skipped list and the script. Some
 * pieces open elements that later ones close, so they must be joined in that order and given the
 * same counts; a count of 0 leaves out the table or the list on both sides. Names and report lines
 * shown as text pass through the escaping helpers, and file links through file_url. No state is
 * kept between calls.
 */
#include "page.hpp"

#include "output_names.hpp"
#include "page_desk.hpp"
#include "page_escape.hpp"

#include <cstddef>
#include <span>
#include <string>

namespace voxpak {

namespace {

// The class names must match the ones in the markup: "warning" and "players" are written below,
// "roll" by append_desk.
constexpr std::string_view STYLE =
    "body{font-family:sans-serif;margin:1.5em;color:#222;background:#fff}"
    "table{border-collapse:collapse;margin:1em 0}"
    "th,td{border:1px solid #ccc;padding:.25em .5em;text-align:left;vertical-align:top}"
    "th{background:#f0f0f0}td.warning{color:#a00}"
    "section{border-top:1px solid #ccc;margin-top:1.5em}"
    ".roll{overflow-x:auto}.players{display:flex;flex-wrap:wrap;gap:1em}"
    "figure{margin:.5em 0}figcaption{font-size:.9em;margin-bottom:.25em}"
    "pre{background:#f7f7f7;padding:.5em;overflow-x:auto}"
    ".esc{font-family:monospace;color:#a00;background:#fde8e8}";

// A name, or a line that holds one, in the page's text.
void append_escaped(std::string& out, std::string_view text) {
    // The extra arguments select another overload, so this does not call itself.
    append_escaped(out, text, escapes::marked, breaks::escaped);
}

// The same in an attribute value or the title element, which hold no markup.
void append_plain(std::string& out, std::string_view text) {
    append_escaped(out, text, escapes::plain, breaks::escaped);
}

// The report's lines, shown as they are.
void append_report(std::string& out, std::string_view text) {
    append_escaped(out, text, escapes::marked, breaks::kept);
}

// The entries of a game are bare numbers, so "25" becomes "Sound 25"; a file name stands by
// itself.
std::string heading_of(const run_page& page, const page_entry& e) {
    return page.game ? "Sound " + e.name : e.name;
}

// A cell of several lines keeps them apart.
void append_cell(std::string& out, std::span<const std::string> lines, std::string_view cls = {}) {
    // An empty list still gives a cell, which keeps the rest of the row under the right heads.
    out += cls.empty() ? "<td>" : "<td class=\"" + std::string(cls) + "\">";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        out += i == 0 ? "" : "<br>";
        append_report(out, lines[i]);
    }
    out += "</td>";
}

void append_cell(std::string& out, const std::string& text) {
    // Views the one string in place without a copy, which is enough for the length of the call.
    append_cell(out, std::span(&text, 1));
}

// `caption` and `cls` go into the markup unescaped, so they must be fixed text, as both callers
// pass.
void append_player(std::string& out, std::string_view caption, const std::string& file,
                   std::string_view cls = {}) {
    out += "<figure><figcaption>";
    out += caption;
    // Asks the browser for no more than the metadata at first, so that opening a page of many
    // sounds need not load every WAV file.
    out += "</figcaption><audio controls preload=\"metadata\" ";
    if (!cls.empty()) {
        out += "class=\"" + std::string(cls) + "\" ";
    }
    out += "src=\"" + file_url(file) + "\"></audio></figure>\n";
}

// The command line, options and interpreter of the run.
void append_heading(std::string& out, const run_heading& h) {
    out += "<p class=\"run\">Made by <code>";
    append_escaped(out, h.command_line);
    out += "</code>: options <code>";
    append_escaped(out, h.options.empty() ? std::string("(none)") : h.options);
    out += "</code>, for the ";
    append_escaped(out, h.interpreter);
    out += " interpreter.</p>\n";
}

} // namespace

std::string section_id(const run_page& page, const page_entry& entry, std::size_t position) {
    // The row's link and the section's id both come from here, so they agree as long as both get
    // the same position. Position 2 of a batch gives "file-3".
    return page.game ? "sound-" + entry.name : "file-" + std::to_string(position + 1);
}

std::string page_start(const run_page& page, std::size_t streams, std::size_t skipped) {
    // Kept unescaped because it is used twice with different escaping: plain in the title element,
    // marked in the h1.
    const std::string title =
        (page.game ? "voxpak: the sounds of the game " : "voxpak: the sounds of ") + page.source;
    std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                      "<title>";
    append_plain(out, title);
    out += "</title>\n<style>";
    out += STYLE;
    out += DESK_STYLE;
    out += "</style>\n</head>\n<body data-interpreter=\"";
    append_plain(out, page.heading.interpreter);
    out += "\">\n<h1 id=\"top\">";
    append_escaped(out, title);
    out += "</h1>\n";
    append_heading(out, page.heading);
    out += "<p>";
    out += std::to_string(streams);
    // Zero takes the plural as well: "0 note streams", "1 note stream".
    out += streams == 1 ? " note stream" : " note streams";
    out += " written, ";
    out += std::to_string(skipped);
    out += " skipped (<a href=\"#skipped\">the list</a>). In each picture the original's voices "
           "are filled, the note stream is outlined over them.</p>\n";
    // table_end makes the same test and returns nothing for 0 streams, so no closing tags follow a
    // table that was not opened.
    if (streams == 0) {
        out += "<p>No note stream was written.</p>\n";
        return out;
    }
    out += "<p>Figures as the Coco plays each stream; a click on a heading sorts by it.</p>\n"
           "<table class=\"sounds sortable\">\n<thead><tr><th>";
    // These nine heads stand in the order in which append_table_row writes its cells; a column
    // added or moved here must change there too.
    out += page.game ? "Sound" : "File";
    out += "</th><th>Converted</th><th>Time (s)</th><th>Notes</th><th>Off</th>"
           "<th>Worst (cents)</th><th>Clock word (s)</th><th>Not converted</th><th>Warning</th>"
           "</tr></thead>\n<tbody>\n";
    return out;
}

void append_table_row(std::string& out, const run_page& page, const page_entry& entry,
                      std::size_t position) {
    const report::columns& c = entry.columns;
    out += "<tr><td";
    if (page.game) {
        // A game's number goes into data-value as the figures' values do; a batch's file name gets
        // no such key.
        out += " data-value=\"" + html_escape(entry.name) + "\"";
    }
    out += "><a href=\"#" + section_id(page, entry, position) + "\">";
    append_escaped(out, entry.name);
    out += "</a></td>";
    append_cell(out, c.converted);
    // Follows the order of the heads in page_start. The table of conversions in append_desk shows
    // the same figures in a different order.
    for (const figure which :
         {figure::seconds, figure::notes, figure::off, figure::worst, figure::clock}) {
        append_figure(out, entry.figures, which);
    }
    append_cell(out, c.left_out);
    append_cell(out, c.warnings, "warning");
    out += "</tr>\n";
}

std::string table_end(const run_page& page, std::size_t streams) {
    // Leaves out the plan as well, since without streams there is no sound to pick for.
    if (streams == 0) {
        return {};
    }
    std::string out = "</tbody>\n</table>\n";
    append_plan(out, page);
    return out;
}

void append_section(std::string& out, const run_page& page, const page_entry& entry,
                    std::size_t position) {
    const std::string heading = heading_of(page, entry);
    const std::string id = section_id(page, entry, position);
    out += "<section id=\"" + id + "\">\n<h2>";
    append_escaped(out, heading);
    out += "</h2>\n<p>Note stream: <a href=\"" + file_url(entry.file) + "\">";
    append_escaped(out, entry.file);
    out += "</a></p>\n<pre>";
    // The line feeds that append_report keeps show as line breaks, because the text stands inside
    // a pre element.
    append_report(out, entry.report);
    out += "</pre>\n";
    append_desk(out, page, entry, id);
    // With neither preview written, no empty box of players is left in the section.
    if (entry.stream_preview || entry.original_preview) {
        out += "<div class=\"players\">\n";
        if (entry.stream_preview) {
            append_player(out, "The note stream written, as the Coco plays it (coco.wav)",
                          entry.file + std::string(COCO_PREVIEW));
        }
        if (entry.original_preview) {
            // append_desk gives the class "original" to the copy held in the page, which it adds
            // only when this file was not written. A section thus has at most one such player.
            append_player(out, "The original, as the PC's tone chip plays it",
                          entry.file + std::string(AGI_PREVIEW), "original");
        }
        out += "</div>\n";
    }
    // Closes the div that append_desk leaves open so that the players lie inside the desk. It is
    // needed without previews too, so it stands outside the condition.
    out += "</div>\n";
    out += "<p><a href=\"#top\">Back to the table</a></p>\n</section>\n";
}

std::string skipped_start(std::size_t skipped) {
    // Both cases carry the id "skipped", because the link in page_start points to it whatever the
    // count. With 0 no list is opened, and page_end closes none.
    return skipped == 0 ? "<h2 id=\"skipped\">Skipped</h2>\n<p>Nothing was skipped.</p>\n"
                        : "<h2 id=\"skipped\">Skipped</h2>\n<ul>\n";
}

void append_skipped_item(std::string& out, std::string_view line) {
    out += "<li>";
    append_escaped(out, line);
    out += "</li>\n";
}

std::string page_end(std::size_t skipped) {
    std::string out = skipped == 0 ? "" : "</ul>\n";
    // Placed last in the body, so that the elements before it have been parsed when the script
    // runs.
    append_script(out);
    return out + "</body>\n</html>\n";
}

// Both counts come from the vectors themselves, so the pieces that open and close elements agree.
// The entries are walked twice because all rows come before the first section, with the same index
// as position each time.
std::string index_html(const run_page& page) {
    std::string out = page_start(page, page.entries.size(), page.skipped.size());
    for (std::size_t i = 0; i < page.entries.size(); ++i) {
        append_table_row(out, page, page.entries[i], i);
    }
    out += table_end(page, page.entries.size());
    for (std::size_t i = 0; i < page.entries.size(); ++i) {
        append_section(out, page, page.entries[i], i);
    }
    out += skipped_start(page.skipped.size());
    for (const std::string& line : page.skipped) {
        append_skipped_item(out, line);
    }
    out += page_end(page.skipped.size());
    return out;
}

} // namespace voxpak
