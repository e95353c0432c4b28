#include "page.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace voxpak {

namespace {

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD"; // U+FFFD in UTF-8

constexpr std::string_view STYLE =
    "body{font-family:sans-serif;margin:1.5em;color:#222;background:#fff}"
    "table{border-collapse:collapse;margin:1em 0}"
    "th,td{border:1px solid #ccc;padding:.25em .5em;text-align:left;vertical-align:top}"
    "th{background:#f0f0f0}td.warning{color:#a00}"
    "section{border-top:1px solid #ccc;margin-top:1.5em}"
    ".roll{overflow-x:auto}.players{display:flex;flex-wrap:wrap;gap:1em}"
    "figure{margin:.5em 0}figcaption{font-size:.9em;margin-bottom:.25em}"
    "pre{background:#f7f7f7;padding:.5em;overflow-x:auto}";

// The length of the UTF-8 sequence that starts `text`, or 0 when it is not a whole, shortest
// encoding of a scalar value.
std::size_t utf8_length(std::string_view text) {
    constexpr std::uint8_t CONTINUATION_MASK = 0xC0;
    constexpr std::uint8_t CONTINUATION = 0x80;
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(0);
    std::size_t length = 0;
    // The lowest second byte that makes the shortest encoding, and the highest that keeps
    // below the surrogates (3 bytes) or U+10FFFF (4 bytes).
    std::uint8_t low = CONTINUATION;
    std::uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : CONTINUATION;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : CONTINUATION;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if ((byte(i) & CONTINUATION_MASK) != CONTINUATION) {
            return 0;
        }
    }
    return length;
}

void append_escaped(std::string& out, std::string_view text) {
    constexpr unsigned char FIRST_PRINTABLE = 0x20;
    constexpr unsigned char DELETE = 0x7F;
    constexpr unsigned char FIRST_NON_ASCII = 0x80;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= FIRST_NON_ASCII) {
            const std::size_t length = utf8_length(text.substr(i));
            if (length == 0) {
                out += REPLACEMENT;
                ++i;
            } else {
                out += text.substr(i, length);
                i += length;
            }
            continue;
        }
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            // Line breaks and tabs are kept: the report's lines are shown as they are.
            if ((c < FIRST_PRINTABLE && c != '\n' && c != '\t') || c == DELETE) {
                out += REPLACEMENT;
            } else {
                out += static_cast<char>(c);
            }
        }
        ++i;
    }
}

// The report's lines, sorted into the table's columns.
struct report_columns {
    std::string voices;   // "voice 1", "voices 1-3", "voice 4 (noise)"
    std::string original; // its notes and time
    std::string stream;   // the stream's notes and time
    std::string left_out; // the voices not converted
    std::string pitch;
    std::string coco;    // what the Coco does: its time, its pitch, the clock's gain
    std::string warning; // the silent warning, and any line not known here
};

// Whether `line` starts with `prefix`; if so `rest` is what follows it.
bool take_prefix(std::string_view line, std::string_view prefix, std::string_view& rest) {
    if (line.substr(0, prefix.size()) != prefix) {
        return false;
    }
    rest = line.substr(prefix.size());
    return true;
}

void add_line(std::string& column, std::string_view line) {
    if (!column.empty()) {
        column += '\n';
    }
    column += line;
}

report_columns columns_of(std::string_view report) {
    report_columns c;
    bool first = true;
    while (!report.empty()) {
        const std::size_t end = report.find('\n');
        std::string_view line = report.substr(0, end);
        report = end == std::string_view::npos ? std::string_view{} : report.substr(end + 1);
        line.remove_prefix(std::min(line.find_first_not_of(' '), line.size()));
        if (line.empty()) {
            continue;
        }
        std::string_view rest;
        const std::size_t colon = line.find(": ");
        const std::size_t arrow = line.find(" -> ");
        if (take_prefix(line, "not converted: ", rest)) {
            add_line(c.left_out, rest);
        } else if (take_prefix(line, "pitch: ", rest)) {
            add_line(c.pitch, rest);
        } else if (take_prefix(line, "on the Coco: ", rest)) {
            add_line(c.coco, rest);
        } else if (take_prefix(line, "warning: ", rest)) {
            add_line(c.warning, rest);
        } else if (first && colon != std::string_view::npos && arrow != std::string_view::npos &&
                   colon < arrow) {
            c.voices = line.substr(0, colon);
            c.original = line.substr(colon + 2, arrow - colon - 2);
            c.stream = line.substr(arrow + 4);
        } else {
            add_line(c.warning, line);
        }
        first = false;
    }
    return c;
}

std::string section_id(std::size_t position) {
    return "sound-" + std::to_string(position + 1);
}

std::string heading_of(const run_page& page, const page_entry& e) {
    return page.game ? "Sound " + e.name : e.name;
}

void append_cell(std::string& out, std::string_view text, std::string_view cls = {}) {
    out += cls.empty() ? "<td>" : "<td class=\"" + std::string(cls) + "\">";
    // A column of several lines keeps them apart.
    for (std::size_t at = 0; at <= text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        if (at > 0) {
            out += "<br>";
        }
        append_escaped(out, text.substr(at, end - at));
        at = end + 1;
    }
    out += "</td>";
}

void append_table(std::string& out, const run_page& page) {
    if (page.entries.empty()) {
        out += "<p>No note stream was written.</p>\n";
        return;
    }
    out += "<table>\n<thead><tr><th>";
    out += page.game ? "Sound" : "File";
    out += "</th><th>Converted</th><th>Original</th><th>Note stream</th><th>Pitch</th>"
           "<th>On the Coco</th><th>Not converted</th><th>Warning</th></tr></thead>\n<tbody>\n";
    for (std::size_t i = 0; i < page.entries.size(); ++i) {
        const page_entry& e = page.entries[i];
        const report_columns c = columns_of(e.report);
        out += "<tr><td><a href=\"#" + section_id(i) + "\">";
        append_escaped(out, e.name);
        out += "</a></td>";
        append_cell(out, c.voices);
        append_cell(out, c.original);
        append_cell(out, c.stream);
        append_cell(out, c.pitch);
        append_cell(out, c.coco);
        append_cell(out, c.left_out);
        append_cell(out, c.warning, "warning");
        out += "</tr>\n";
    }
    out += "</tbody>\n</table>\n";
}

void append_player(std::string& out, std::string_view caption, const std::string& file) {
    out += "<figure><figcaption>";
    out += caption;
    out += "</figcaption><audio controls preload=\"metadata\" src=\"" + file_url(file) +
           "\"></audio></figure>\n";
}

void append_section(std::string& out, const run_page& page, std::size_t position) {
    const page_entry& e = page.entries[position];
    const std::string heading = heading_of(page, e);
    out += "<section id=\"" + section_id(position) + "\">\n<h2>";
    append_escaped(out, heading);
    out += "</h2>\n<p>Note stream: <a href=\"" + file_url(e.file) + "\">";
    append_escaped(out, e.file);
    out += "</a></p>\n<pre>";
    append_escaped(out, e.report);
    out += "</pre>\n<div class=\"roll\"><img src=\"" + file_url(e.file + ".svg") +
           "\" alt=\"Piano roll of ";
    append_escaped(out, heading);
    out += ": the original's voices and the note stream\"></div>\n";
    if (e.stream_preview || e.original_preview) {
        out += "<div class=\"players\">\n";
        if (e.stream_preview) {
            append_player(out, "The note stream, as the Coco plays it", e.file + ".coco.wav");
        }
        if (e.original_preview) {
            append_player(out, "The original, as the PC's tone chip plays it", e.file + ".agi.wav");
        }
        out += "</div>\n";
    }
    out += "<p><a href=\"#top\">Back to the table</a></p>\n</section>\n";
}

void append_skipped(std::string& out, const run_page& page) {
    out += "<h2 id=\"skipped\">Skipped</h2>\n";
    if (page.skipped.empty()) {
        out += "<p>Nothing was skipped.</p>\n";
        return;
    }
    out += "<ul>\n";
    for (const std::string& line : page.skipped) {
        out += "<li>";
        append_escaped(out, line);
        out += "</li>\n";
    }
    out += "</ul>\n";
}

} // namespace

std::string html_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    append_escaped(out, text);
    return out;
}

std::string file_url(std::string_view name) {
    constexpr std::string_view HEX = "0123456789ABCDEF";
    constexpr unsigned HIGH_NIBBLE = 4;
    constexpr unsigned LOW_NIBBLE_MASK = 0x0F;
    std::string out;
    out.reserve(name.size());
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                                c == '~';
        if (unreserved) {
            out += ch;
        } else {
            out += '%';
            out += HEX[c >> HIGH_NIBBLE];
            out += HEX[c & LOW_NIBBLE_MASK];
        }
    }
    return out;
}

std::string index_html(const run_page& page) {
    const std::string title =
        (page.game ? "voxpak: the sounds of the game " : "voxpak: the sounds of ") + page.source;
    std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                      "<title>";
    append_escaped(out, title);
    out += "</title>\n<style>";
    out += STYLE;
    out += "</style>\n</head>\n<body>\n<h1 id=\"top\">";
    append_escaped(out, title);
    out += "</h1>\n<p>";
    out += std::to_string(page.entries.size());
    out += page.entries.size() == 1 ? " note stream" : " note streams";
    out += " written, ";
    out += std::to_string(page.skipped.size());
    out += " skipped (<a href=\"#skipped\">the list</a>). In each picture the original's voices "
           "are filled, the note stream is outlined over them.</p>\n";
    append_table(out, page);
    for (std::size_t i = 0; i < page.entries.size(); ++i) {
        append_section(out, page, i);
    }
    append_skipped(out, page);
    out += "</body>\n</html>\n";
    return out;
}

} // namespace voxpak
