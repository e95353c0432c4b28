#include "driver/options.hpp"
#include "driver/page.hpp"
#include "driver/page_desk.hpp"
#include "driver/page_entry.hpp"
#include "driver/page_spool.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace voxpak {
namespace {

// A batch file name that is markup, an entity, both quotes, a space, a fragment, an escape
// and a query at once.
const std::string HOSTILE = "sound.<q-probe>&\"x' #%?.1";

TEST(Page, EscapesMarkupAndShowsWhatIsNotTextAsItsValue) {
    struct escape_case {
        std::string_view text;
        std::string_view html;
    };
    const std::vector<escape_case> cases = {
        {"sound.1", "sound.1"},
        {HOSTILE, "sound.&lt;q-probe&gt;&amp;&quot;x&#39; #%?.1"},
        {"\xD0\x97\xD0\xB2\xD1\x83\xD0\xBA \xF0\x9F\x8E\xB5", "\xD0\x97\xD0\xB2\xD1\x83\xD0\xBA "
                                                              "\xF0\x9F\x8E\xB5"},
        // Control characters, line breaks and tabs of a name too, as their byte.
        {"line\nnext\tcolumn\x7F", "line\\x0Anext\\x09column\\x7F"},
        {"a\x01"
         "b",
         "a\\x01b"},
        // A stray continuation byte, an overlong "/", a surrogate, a sequence cut short and
        // one past U+10FFFF: each bad byte as itself.
        {"\x80", "\\x80"},
        {"\xC0\xAF", "\\xC0\\xAF"},
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},
        {"\xE2\x82", "\\xE2\\x82"},
        {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
        // Bidirectional controls as their code point: RLO and PDF, an isolate, the marks, and
        // a C1 control; a zero-width joiner and U+FFFD itself are text.
        {"1\xE2\x80\xAE"
         "cba\xE2\x80\xAC",
         "1\\u202Ecba\\u202C"},
        {"\xE2\x81\xA6\xE2\x81\xA9\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C\xC2\x85",
         "\\u2066\\u2069\\u200E\\u200F\\u061C\\u0085"},
        {"\xE2\x80\x8D\xEF\xBF\xBD", "\xE2\x80\x8D\xEF\xBF\xBD"},
    };
    for (const escape_case& c : cases) {
        EXPECT_EQ(html_escape(c.text), c.html) << c.text;
    }
    // In the page's text each escape is marked, so that it differs from the same characters
    // typed in a name.
    EXPECT_EQ(html_escape("\\xFF\xFF", escapes::marked), "\\xFF<span class=\"esc\">\\xFF</span>");
}

TEST(Page, TheHeadingNamesEveryOptionOfTheRun) {
    struct heading_case {
        std::vector<const char*> args;
        std::string_view options;
    };
    const std::vector<heading_case> cases = {
        {{"-g", "-p", "-w", "-i", "game", "out"}, "-g -w -i -p"},
        {{"-c", "-d", "game", "out"}, "-c -d"},
        {{"-C", "-F40", "-A", "game", "out"}, "-c -f40 -a"},
        {{"-c", "-d", "-f35", "-a", "-v3", "game", "out"}, "-c -d -f35 -v3 -a"},
        {{"-f80", "-c", "game", "out"}, "-c -f80"},
    };
    for (const heading_case& c : cases) {
        const scan_result r = scan_options(c.args);
        ASSERT_FALSE(r.invalid) << c.options;
        EXPECT_EQ(heading_of_run(r.opts).options, c.options);
    }
}

TEST(Page, FileUrlsPercentEncodeAllButUnreservedBytes) {
    struct url_case {
        std::string_view name;
        std::string_view url;
    };
    const std::vector<url_case> cases = {
        {"sound.12.svg", "sound.12.svg"},
        {"Sound_1-a~b", "Sound_1-a~b"},
        {HOSTILE, "sound.%3Cq-probe%3E%26%22x%27%20%23%25%3F.1"},
        // A colon would make a scheme of what is before it, a slash a directory.
        {"c:sound/1", "c%3Asound%2F1"},
        {"\xD0\x97\xFF", "%D0%97%FF"},
    };
    for (const url_case& c : cases) {
        EXPECT_EQ(file_url(c.name), c.url) << c.name;
    }
}

// The text of each cell of each row of the page's table body, tags left out.
std::vector<std::vector<std::string>> table_rows(const std::string& html) {
    std::vector<std::vector<std::string>> rows;
    const std::size_t body = html.find("<tbody>");
    const std::size_t end = html.find("</tbody>");
    if (body == std::string::npos || end == std::string::npos) {
        return rows;
    }
    for (std::size_t at = html.find("<tr>", body); at < end; at = html.find("<tr>", at)) {
        const std::size_t row_end = html.find("</tr>", at);
        std::vector<std::string> cells;
        for (std::size_t cell = html.find("<td", at); cell < row_end;
             cell = html.find("<td", cell)) {
            const std::size_t cell_end = html.find("</td>", cell);
            std::string text;
            bool in_tag = false;
            for (std::size_t i = cell; i < cell_end; ++i) {
                if (html.compare(i, 4, "<br>") == 0) {
                    text += '\n';
                }
                if (html[i] == '<') {
                    in_tag = true;
                } else if (html[i] == '>') {
                    in_tag = false;
                } else if (!in_tag) {
                    text += html[i];
                }
            }
            cells.push_back(text);
            cell = cell_end;
        }
        rows.push_back(cells);
        at = row_end;
    }
    return rows;
}

std::size_t occurrences(const std::string& text, std::string_view part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

// Reports as report_text writes them, for each kind of stream, and their lines of the Coco.
const std::string DEFAULT_COCO = "the game stops 4.19 s; the clock gains 48 s";
const std::string SILENT_COCO = "the game stops 0.00 s; the clock gains 48 s";
const std::string NOISE_COCO = "the game stops 2.05 s; the clock gains 2 s";
const std::string DEFAULT_REPORT =
    "  voice 1: 7 notes, 5.10 s -> 6 notes, 4.19 s\n"
    "  not converted: voice 2 2 notes, voice 3 2 notes, voice 4 (noise) 1 note\n"
    "  pitch: 4 of 4 sounding notes more than 50 cents off, the worst 1273 cents\n"
    "  on the Coco: " +
    DEFAULT_COCO + "\n";
const std::string SILENT_MELODY_REPORT =
    "  voices 1-3: 0 notes, 0.00 s -> 0 notes, 0.00 s\n"
    "  not converted: voice 4 (noise) 2 notes\n"
    "  pitch: no sounding note\n"
    "  on the Coco: " +
    SILENT_COCO + "\n" + "  warning: the note stream is silent, but the resource is not\n";
const std::string NOISE_PITCH =
    "noise played as tones; 0 of 3 sounding notes more than 50 cents off, the worst 41 cents";
const std::string NOISE_REPORT = "  voice 4 (noise): 3 notes, 2.00 s -> 3 notes, 2.05 s\n"
                                 "  not converted: voice 1 1 note, voice 2 0 notes, voice 3 0 "
                                 "notes\n"
                                 "  pitch: " +
                                 NOISE_PITCH + "\n  on the Coco: " + NOISE_COCO + "\n";

// The figures those reports are made from: of a resource that sounds, the voices converted,
// the resource's records, their ticks, and the stream's notes, sounding notes, notes off,
// worst cents, seconds, clock word and whether it is heard.
report::figures sounding_figures(sound::stream_source source,
                                 std::array<std::size_t, sound::VOICE_COUNT> records,
                                 std::uint64_t ticks, report::conversion_figures stream) {
    return {.source = source,
            .records = records,
            .original_ticks = ticks,
            .stream = stream,
            .resource_sounds = true,
            .doubt = {}};
}
const report::figures DEFAULT_FIGURES = sounding_figures(
    sound::stream_source::first_voice, {7, 2, 2, 1}, 306, {6, 4, 4, 1273.2, 4.19, 48, true});
const report::figures SILENT_MELODY_FIGURES =
    sounding_figures(sound::stream_source::tone_voices, {0, 0, 0, 2}, 0, {.clock = 48});
const report::figures NOISE_FIGURES = sounding_figures(
    sound::stream_source::noise_voice, {1, 0, 0, 3}, 120, {3, 3, 0, 41, 2.054, 2, true});

// The page's reports are their figures' text: the section shows the one, the table the other.
TEST(Page, TheReportsAreTheirFiguresText) {
    EXPECT_EQ(report::report_text(DEFAULT_FIGURES), DEFAULT_REPORT);
    EXPECT_EQ(report::report_text(SILENT_MELODY_FIGURES), SILENT_MELODY_REPORT);
    EXPECT_EQ(report::report_text(NOISE_FIGURES), NOISE_REPORT);
}

// A stream of the page with its report, the figures of the report's columns and those of its
// table's numbers.
page_entry entry_of(std::string name, std::string file, std::string report,
                    const report::figures& columns, bool stream_preview, bool original_preview,
                    report::conversion_figures figures = {}) {
    page_entry e;
    e.name = std::move(name);
    e.file = std::move(file);
    e.report = std::move(report);
    e.columns = report::columns_of(columns);
    e.stream_preview = stream_preview;
    e.original_preview = original_preview;
    e.figures = figures;
    return e;
}

const run_heading HEADING = {.options = "-g -p -w -i",
                             .interpreter = "v2.023",
                             .command_line = "voxpak -g -p -w -i 'games/kq<1>' out"};

// A sound's conversions: the default mapping off key, -t in tune, -m -t silent, -n -t in tune
// with a worse worst note.
std::vector<page_variant> four_variants() {
    return {{.options = "",
             .figures = {.notes = 2,
                         .sounding = 2,
                         .off = 2,
                         .worst = 1273,
                         .seconds = 1,
                         .clock = 48,
                         .heard = true},
             .stream = {0x14, 0x3F, 0x00, 0x02, 0xFF, 0x00, 0x30}},
            {.options = "-t",
             .figures = {.notes = 2,
                         .sounding = 2,
                         .off = 0,
                         .worst = 21,
                         .seconds = 1.5,
                         .clock = 48,
                         .heard = true},
             .stream = {0x21, 0x3F, 0x00, 0x02, 0xFF, 0x00, 0x30}},
            {.options = "-m -t",
             .figures = {.notes = 1, .clock = 48},
             .stream = {0x00, 0x00, 0x00, 0x02, 0xFF, 0x00, 0x30}},
            {.options = "-n -t",
             .figures = {.notes = 2,
                         .sounding = 2,
                         .off = 0,
                         .worst = 40,
                         .seconds = 1.5,
                         .clock = 48,
                         .heard = true},
             .stream = {0x21, 0x3F, 0x00, 0x03, 0xFF, 0x00, 0x30}}};
}

run_page game_page() {
    run_page page{.source = "games/kq<1>",
                  .game = true,
                  .heading = HEADING,
                  .entries = {entry_of("0", "sound.0", DEFAULT_REPORT, DEFAULT_FIGURES, true, true,
                                       DEFAULT_FIGURES.stream),
                              entry_of("7", "sound.7", SILENT_MELODY_REPORT, SILENT_MELODY_FIGURES,
                                       false, false, SILENT_MELODY_FIGURES.stream),
                              entry_of("12", "sound.12", NOISE_REPORT, NOISE_FIGURES, true, false,
                                       NOISE_FIGURES.stream)},
                  .skipped = {"Skipping sound 3: its VOL file VOL.9 is missing",
                              "Skipping preview out/sound.12.agi.wav: too long & more"}};
    page.entries[0].variants = four_variants();
    page.entries[0].written = 0;
    page.entries[0].original_rms = 1234.5;
    page.entries[0].roll_left_px = 140;
    page.entries[0].roll_px_per_second = 120;
    return page;
}

TEST(Page, TheTableHasARowOfReportFiguresForEveryStreamInOrder) {
    // Time, notes, notes off, the worst cents and the clock word as numbers to sort by.
    const std::vector<std::vector<std::string>> expected = {
        {"0", "voice 1", "4.19", "6", "4 of 4", "1273", "48",
         "voice 2 2 notes, voice 3 2 notes, voice 4 (noise) 1 note", ""},
        {"7", "voices 1-3", "0.00", "0", "0 of 0", "none sounds", "48", "voice 4 (noise) 2 notes",
         "the note stream is silent, but the resource is not"},
        {"12", "voice 4 (noise)", "2.05", "3", "0 of 3", "41", "2",
         "voice 1 1 note, voice 2 0 notes, voice 3 0 notes", ""},
    };
    const std::string html = index_html(game_page());
    EXPECT_EQ(table_rows(html), expected);
    EXPECT_NE(html.find("<td data-value=\"4.19\">4.19</td><td data-value=\"6\">6</td><td "
                        "data-value=\"4\">4 of 4</td><td data-value=\"1273\">1273</td><td "
                        "data-value=\"48\">48</td>"),
              std::string::npos);
    EXPECT_NE(html.find("<td data-value=\"-1\">none sounds</td>"), std::string::npos);
    // The heading names the command, its options and the interpreter.
    EXPECT_NE(html.find("<p class=\"run\">Made by <code>voxpak -g -p -w -i &#39;games/kq&lt;1&gt;"
                        "&#39; out</code>: options <code>-g -p -w -i</code>, for the v2.023 "
                        "interpreter.</p>"),
              std::string::npos);
    // Each row's sound links to its own section, by the sound's number.
    for (const char* const n : {"0", "7", "12"}) {
        EXPECT_EQ(occurrences(html, std::string("<a href=\"#sound-") + n + "\">"), 1U) << n;
        EXPECT_EQ(occurrences(html, std::string("<section id=\"sound-") + n + "\">"), 1U) << n;
    }
}

TEST(Page, Base64IsWhatTheScriptDecodes) {
    struct base64_case {
        std::vector<std::uint8_t> bytes;
        std::string_view text;
    };
    const std::vector<base64_case> cases = {
        {{}, ""},
        {{'f'}, "Zg=="},
        {{'f', 'o'}, "Zm8="},
        {{'f', 'o', 'o'}, "Zm9v"},
        {{0xFF, 0x00, 0x30, 0xFB}, "/wAw+w=="},
    };
    for (const base64_case& c : cases) {
        EXPECT_EQ(base64(c.bytes), c.text) << c.text;
    }
}

TEST(Page, SuggestsTheConversionTheRuleNames) {
    struct pick_case {
        std::vector<std::size_t> order; // of four_variants()
        std::size_t pick;               // of the order
    };
    const std::vector<pick_case> cases = {
        {{0, 1, 2, 3}, 1}, // in tune beats off key, a smaller worst the same count off
        {{3, 1}, 1},       // the smaller worst distance
        {{2, 0}, 1},       // heard beats silent, however far off
        {{2}, 0},          // all silent: the first
        {{1, 3, 1}, 0},    // a tie: the first in the list
    };
    const std::vector<page_variant> all = four_variants();
    for (const pick_case& c : cases) {
        std::vector<page_variant> variants;
        for (const std::size_t i : c.order) {
            variants.push_back(all[i]);
        }
        EXPECT_EQ(suggested_pick(variants), c.pick) << c.order.size();
    }
}

// Every conversion with its stream to play, its figures, the pick suggested and the file the
// run wrote named; a game page's picks fill the plan.
TEST(Page, TheDeskPutsEveryConversionSideBySide) {
    const std::string html = index_html(game_page());
    const std::size_t start = html.find("<section id=\"sound-0\">");
    const std::string section = html.substr(start, html.find("</section>", start) - start);
    EXPECT_NE(section.find("<tr data-options=\"\" data-stream=\"FD8AAv8AMA==\">"),
              std::string::npos);
    EXPECT_NE(section.find("<tr data-options=\"-m -t\" data-stream=\"AAAAAv8AMA==\">"),
              std::string::npos);
    EXPECT_NE(section.find("the default mapping (the file written)"), std::string::npos);
    EXPECT_EQ(occurrences(section, "class=\"pick\" name=\"pick-sound-0\""), 4U);
    EXPECT_NE(section.find("value=\"-t\" data-sound=\"0\" checked>"), std::string::npos);
    EXPECT_EQ(occurrences(section, " checked"), 1U);
    EXPECT_NE(section.find("Suggested: <b>-t</b>: heard; 0 of 2 sounding notes more than 50 cents "
                           "off, the worst 21 cents.</p>"),
              std::string::npos);
    EXPECT_NE(section.find("data-left=\"140.00\" data-px-per-second=\"120.000000\" "
                           "data-original-rms=\"1234.500\""),
              std::string::npos);
    EXPECT_NE(section.find("<audio controls preload=\"metadata\" class=\"original\" "
                           "src=\"sound.0.agi.wav\">"),
              std::string::npos);
    EXPECT_NE(html.find("<textarea id=\"plan\""), std::string::npos);
    // A batch's names are no sound numbers: no picks, no plan.
    run_page batch = game_page();
    batch.game = false;
    const std::string batch_html = index_html(batch);
    EXPECT_EQ(occurrences(batch_html, "class=\"pick\" name="), 0U);
    EXPECT_EQ(occurrences(batch_html, "<textarea id=\"plan\""), 0U);
    EXPECT_NE(batch_html.find("<section id=\"file-3\">"), std::string::npos);
}

// A report line of words the table has no column for is shown in the warning column, as text.
TEST(Page, ALineTheTableDoesNotKnowIsStillShown) {
    run_page page = game_page();
    page.entries.resize(1);
    page.entries[0].report = "  a line of <another> kind\n";
    page.entries[0].columns = {
        .converted = "", .left_out = "", .warnings = {"a line of <another> kind"}};
    EXPECT_EQ(table_rows(index_html(page)),
              (std::vector<std::vector<std::string>>{{"0", "", "4.19", "6", "4 of 4", "1273", "48",
                                                      "", "a line of &lt;another&gt; kind"}}));
}

TEST(Page, SectionsShowThePictureAndThePreviewsThatWereWritten) {
    const std::string html = index_html(game_page());
    for (const char* const file : {"sound.0", "sound.7", "sound.12"}) {
        EXPECT_EQ(occurrences(html, std::string("<object data=\"") + file + ".svg\""), 1U) << file;
    }
    EXPECT_EQ(occurrences(html, "<audio controls"), 3U);
    EXPECT_EQ(occurrences(html, "src=\"sound.0.coco.wav\""), 1U);
    EXPECT_EQ(occurrences(html, "src=\"sound.0.agi.wav\""), 1U);
    EXPECT_EQ(occurrences(html, "src=\"sound.12.coco.wav\""), 1U);
    EXPECT_EQ(occurrences(html, "src=\"sound.7.coco.wav\""), 0U);
    EXPECT_EQ(occurrences(html, "src=\"sound.12.agi.wav\""), 0U);
    EXPECT_NE(html.find("<h2>Sound 12</h2>"), std::string::npos);
}

TEST(Page, ListsEverySkippedLineEscaped) {
    const std::string html = index_html(game_page());
    EXPECT_NE(html.find("<li>Skipping sound 3: its VOL file VOL.9 is missing</li>"),
              std::string::npos);
    EXPECT_NE(html.find("<li>Skipping preview out/sound.12.agi.wav: too long &amp; more</li>"),
              std::string::npos);
    run_page none = game_page();
    none.skipped.clear();
    EXPECT_EQ(occurrences(index_html(none), "<li>"), 0U);
}

TEST(Page, IsOneSelfContainedUtf8PageTitledByItsSource) {
    const std::string html = index_html(game_page());
    EXPECT_EQ(html.rfind("<!DOCTYPE html>\n", 0), 0U);
    EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_NE(html.find("<title>voxpak: the sounds of the game games/kq&lt;1&gt;</title>"),
              std::string::npos);
    // The script is the page's own: nothing names a host or loads a file.
    EXPECT_EQ(occurrences(html, "<script"), 2U);
    EXPECT_EQ(occurrences(html, "<script src"), 0U);
    EXPECT_EQ(occurrences(html, "<link"), 0U);
    EXPECT_EQ(occurrences(html, "://"), 0U);
    EXPECT_EQ(html.substr(html.size() - 8), "</html>\n");
}

TEST(Page, NamesThatDifferInBytesThatAreNotTextLookDifferent) {
    // Two names that are one bad byte apart, and a name that reads backwards from an override.
    const run_page page{.source = "src\xFF",
                        .game = false,
                        .heading = {},
                        .entries = {entry_of("sound.\xFE", "sound.\xFE", DEFAULT_REPORT,
                                             DEFAULT_FIGURES, false, false),
                                    entry_of("sound.\xFF", "sound.\xFF", DEFAULT_REPORT,
                                             DEFAULT_FIGURES, false, false),
                                    entry_of("sound.\xE2\x80\xAE"
                                             "1",
                                             "sound.\xE2\x80\xAE"
                                             "1",
                                             DEFAULT_REPORT, DEFAULT_FIGURES, false, false)},
                        .skipped = {"Skipping directory src/sound.\x01"}};
    const std::string html = index_html(page);
    const std::string fe = "sound.<span class=\"esc\">\\xFE</span>";
    const std::string ff = "sound.<span class=\"esc\">\\xFF</span>";
    const std::string rlo = "sound.<span class=\"esc\">\\u202E</span>1";
    for (const std::string& name : {fe, ff, rlo}) {
        // In the table, the heading, the stream's link and the picture's fallback text.
        EXPECT_EQ(occurrences(html, name + "<"), 4U) << name;
    }
    EXPECT_NE(html.find("<li>Skipping directory src/sound.<span class=\"esc\">\\x01</span></li>"),
              std::string::npos);
    // The title element holds no markup: the escapes alone.
    EXPECT_NE(html.find("<title>voxpak: the sounds of src\\xFF</title>"), std::string::npos);
    EXPECT_NE(html.find("<h1 id=\"top\">voxpak: the sounds of src<span class=\"esc\">\\xFF</span>"),
              std::string::npos);
    // Links keep the bytes themselves; no bad byte or override is left in the page.
    EXPECT_NE(html.find("<object data=\"sound.%FF.svg\""), std::string::npos);
    EXPECT_NE(html.find("<object data=\"sound.%E2%80%AE1.svg\""), std::string::npos);
    EXPECT_EQ(html.find('\xFF'), std::string::npos);
    EXPECT_EQ(html.find("\xE2\x80\xAE"), std::string::npos);
    // The report keeps its lines.
    EXPECT_NE(html.find("<pre>  voice 1: 7 notes, 5.10 s -&gt; 6 notes, 4.19 s\n  not converted: "),
              std::string::npos);
}

TEST(Page, AHostileBatchNameShowsAsTextAndItsLinksAreEncoded) {
    const run_page page{
        .source = "src",
        .game = false,
        .heading = {},
        .entries = {entry_of(HOSTILE, HOSTILE, DEFAULT_REPORT, DEFAULT_FIGURES, true, true)},
        .skipped = {}};
    const std::string html = index_html(page);
    EXPECT_EQ(occurrences(html, "<q-probe>"), 0U);
    EXPECT_EQ(occurrences(html, "\"x'"), 0U);
    EXPECT_EQ(table_rows(html).at(0).at(0), "sound.&lt;q-probe&gt;&amp;&quot;x&#39; #%?.1");
    EXPECT_NE(html.find("<h2>sound.&lt;q-probe&gt;&amp;&quot;x&#39; #%?.1</h2>"),
              std::string::npos);
    const std::string url = "sound.%3Cq-probe%3E%26%22x%27%20%23%25%3F.1";
    EXPECT_NE(html.find("<object data=\"" + url + ".svg\""), std::string::npos);
    EXPECT_NE(html.find("src=\"" + url + ".coco.wav\""), std::string::npos);
    EXPECT_NE(html.find("src=\"" + url + ".agi.wav\""), std::string::npos);
}

// Runs of every kind that the page shows differently, each with the page's bytes as a file
// of tests/page_fixtures/.
struct page_case {
    const char* file;
    run_page page;
};

std::vector<page_case> varied_runs() {
    run_page unknown_line = game_page();
    // Its table row as the report's text put it: a first line of another kind leaves the
    // voices' column empty, and puts that line and the next in the warning column.
    unknown_line.entries[1].report = "  a line of <another> kind\tand a tab\n" + NOISE_REPORT;
    unknown_line.entries[1].columns = {
        .converted = "",
        .left_out = report::columns_of(NOISE_FIGURES).left_out,
        .warnings = {"a line of <another> kind\tand a tab",
                     "voice 4 (noise): 3 notes, 2.00 s -> 3 notes, 2.05 s"}};
    return {
        {"game.html", game_page()},
        {"unknown_line.html", unknown_line},
        {"batch.html",
         {.source = "src\xFF",
          .game = false,
          .heading = {},
          .entries =
              {entry_of("sound.\xFE", "sound.\xFE", DEFAULT_REPORT, DEFAULT_FIGURES, false, true),
               entry_of(HOSTILE, HOSTILE, SILENT_MELODY_REPORT, SILENT_MELODY_FIGURES, true, true),
               entry_of("sound.\xE2\x80\xAE"
                        "1",
                        "sound.\xE2\x80\xAE"
                        "1",
                        NOISE_REPORT, NOISE_FIGURES, true, false)},
          .skipped = {"Skipping directory src/sound.\x01."}}},
        {"one_stream.html",
         {.source = "src",
          .game = false,
          .heading = {},
          .entries = {entry_of("sound.1", "sound.1", DEFAULT_REPORT, DEFAULT_FIGURES, false,
                               false)},
          .skipped = {}}},
        {"nothing_written.html",
         {.source = "kq1",
          .game = true,
          .heading = {},
          .entries = {},
          .skipped = {"Skipping sound 0: bad"}}},
        {"empty.html", {.source = ".", .game = false, .heading = {}, .entries = {}, .skipped = {}}},
    };
}

std::string fixture_page(const char* file) {
    std::ifstream in(std::string(VOXPAK_SOURCE_DIR) + "/tests/page_fixtures/" + file,
                     std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// VOXPAK_WRITE_PAGE_FIXTURES=1 writes the fixtures anew from the pages made now.
TEST(Page, EveryKindOfRunGivesThePageBytesItGaveBefore) {
    for (const page_case& c : varied_runs()) {
        if (std::getenv("VOXPAK_WRITE_PAGE_FIXTURES") != nullptr) {
            std::ofstream(std::string(VOXPAK_SOURCE_DIR) + "/tests/page_fixtures/" + c.file,
                          std::ios::binary)
                << index_html(c.page);
        }
        const std::string expected = fixture_page(c.file);
        ASSERT_FALSE(expected.empty()) << c.file;
        EXPECT_EQ(index_html(c.page), expected) << c.file;
    }
}

// A directory of the test's own, removed again with everything in it.
struct scratch_dir {
    std::filesystem::path path =
        std::filesystem::path(::testing::TempDir()) / ("voxpak-page-" + std::to_string(::getpid()));
    scratch_dir() { std::filesystem::create_directories(path); }
    ~scratch_dir() { std::filesystem::remove_all(path); }
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;
    [[nodiscard]] bool empty() const { return std::filesystem::is_empty(path); }
};

int append_to(std::string& text, std::span<const std::uint8_t> bytes) {
    text.append(bytes.begin(), bytes.end());
    return 0;
}

// The page made as a run goes, the skipped lines coming between the streams as they do in a
// run, is the page made whole; the files that kept its parts leave no name behind.
TEST(Page, APageMadeAsTheRunGoesIsThePageMadeWhole) {
    const scratch_dir dir;
    for (const page_case& c : varied_runs()) {
        page_spool spool(c.page.source, c.page.game, c.page.heading);
        spool.open(dir.path.string());
        for (std::size_t i = 0; i < std::max(c.page.entries.size(), c.page.skipped.size()); ++i) {
            if (i < c.page.skipped.size()) {
                spool.add_skipped(c.page.skipped[i]);
            }
            if (i < c.page.entries.size()) {
                spool.add(c.page.entries[i]);
            }
        }
        std::string text;
        EXPECT_EQ(spool.write([&text](auto bytes) { return append_to(text, bytes); }), 0);
        EXPECT_EQ(text, fixture_page(c.file)) << c.file;
        EXPECT_TRUE(dir.empty()) << c.file;
    }
}

// Parts that could not be kept fail the page before any of it is given; a failure of what
// takes the page ends it there.
TEST(Page, APageWhosePartsWereLostIsNotGiven) {
    const scratch_dir dir;
    page_spool lost("src", false);
    lost.open((dir.path / "missing").string());
    lost.add(game_page().entries[0]);
    std::string text;
    EXPECT_EQ(lost.write([&text](auto bytes) { return append_to(text, bytes); }), ENOENT);
    EXPECT_EQ(text, "");

    page_spool page("src", false);
    page.open(dir.path.string());
    page.add(game_page().entries[0]);
    int pieces = 0;
    EXPECT_EQ(page.write([&pieces](auto) { return ++pieces == 2 ? ENOSPC : 0; }), ENOSPC);
    EXPECT_EQ(pieces, 2);
}

} // namespace
} // namespace voxpak
