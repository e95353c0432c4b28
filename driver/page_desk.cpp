/*
 * Writes the parts of the page for listening to a sound's conversions and choosing among them.
 * Each sound gets its piano roll, its play controls and a table whose rows carry each conversion's
 * figures and its stream in base64. One suggestion is worked out for each sound; it marks a row,
 * presets the pick in game mode and is explained below the table. The plan's box follows the main
 * table, and the constants of the player model go out as JSON just ahead of the script.
 * append_desk leaves its outer div open, and its caller must close it.
 */
#include "page_desk.hpp"

#include "../coco/player.hpp"
#include "../convert/voice.hpp"
#include "../preview/band_step.hpp"
#include "../preview/coco_render.hpp"
#include "../preview/ending.hpp"
#include "../preview/highpass.hpp"
#include "../preview/render.hpp"
#include "output_names.hpp"

#include <array>
#include <cmath>
#include <cstdio>

namespace voxpak {

namespace {

// Room for any double in "%.17g", at most 24 characters; snprintf cuts a longer text short instead
// of writing past the end.
constexpr std::size_t NUMBER_ROOM = 48;

// `format` must take exactly one double.
std::string number_text(const char* format, double value) {
    std::array<char, NUMBER_ROOM> text{};
    std::snprintf(text.data(), text.size(), format, value);
    return text.data();
}

template <typename Table>
void append_array(std::string& out, const Table& table) {
    out += '[';
    for (std::size_t i = 0; i < table.size(); ++i) {
        out += i == 0 ? "" : ",";
        // std::to_string gives digits even for a byte-sized entry, which would go in as a
        // character if appended directly.
        out += std::to_string(table[i]);
    }
    out += ']';
}

void append_field(std::string& out, std::string_view name, double value) {
    // The comma comes first, so a field cannot open its object; append_model writes the arrays
    // ahead of the fields.
    out += ",\"";
    out += name;
    out += "\":";
    // Seventeen significant digits let a double be read back exactly. The value must be finite, as
    // JSON has no infinity or NaN.
    out += number_text("%.17g", value);
}

// The numbers the script plays a stream by, from the player's model and the preview's.
void append_model(std::string& out) {
    // The type application/json makes the browser hold this text as data and not run it.
    out += "<script type=\"application/json\" id=\"coco-model\">{\"ndelay\":";
    append_array(out, coco::NDELAY);
    out += ",\"wcountV2023\":";
    append_array(out, coco::WCOUNT_V2_023);
    out += ",\"wcountV2072\":";
    append_array(out, coco::WCOUNT_V2_072);
    // The size must follow the list: too small does not compile, and too large adds fields with an
    // empty name and the value 0.
    const std::array<std::pair<std::string_view, double>, 26> fields = {{
        {"delayCyclesPerCount", coco::DELAY_CYCLES_PER_COUNT},
        {"halfPeriodExtra", coco::HALF_PERIOD_EXTRA},
        {"unitExtra", coco::UNIT_EXTRA},
        {"recordCycles", coco::RECORD_CYCLES},
        {"byteWriteCycle", coco::BYTE_WRITE_CYCLE},
        {"firstComplementExtra", coco::FIRST_COMPLEMENT_EXTRA},
        {"leadCycles", coco::SOUND_LEAD_CYCLES},
        {"tailCycles", coco::SOUND_TAIL_CYCLES},
        {"zeroCountUnits", coco::ZERO_COUNT_UNITS},
        {"cpuHzTimes2", static_cast<double>(coco::CPU_HZ_TIMES_2)},
        {"indexMask", coco::INDEX_MASK},
        {"endMark", END_MARK},
        {"dacShift", coco::DAC_SHIFT},
        {"dacTop", coco::DAC_TOP},
        {"portInputBit", coco::PORT_INPUT_BIT},
        {"dacStep", preview::DAC_STEP},
        {"sampleRate", preview::SAMPLE_RATE},
        {"stepHalfWidth", preview::STEP_HALF_WIDTH},
        {"stepPhases", preview::STEP_PHASES},
        {"stepCutoffHz", preview::STEP_CUTOFF_HZ},
        {"stepKaiserBeta", preview::STEP_KAISER_BETA},
        {"besselTerms", preview::STEP_BESSEL_TERMS},
        {"couplingCornerHz", preview::COUPLING_CORNER_HZ},
        {"tailSamples", static_cast<double>(preview::TAIL_SAMPLES)},
        {"cutSamples", static_cast<double>(preview::CUT_SAMPLES)},
        {"fadeSamples", static_cast<double>(preview::FADE_SAMPLES)},
    }};
    for (const auto& [name, value] : fields) {
        append_field(out, name, value);
    }
    out += "}</script>\n";
}

std::string conversion_name(const page_variant& v) {
    return v.options.empty() ? "the default mapping" : v.options;
}

// The worst distance in whole cents, as the report rounds it.
std::string whole_cents(double cents) {
    // Rounded first because "%.0f" may take a half to the even number: 62.5 could print as 62,
    // while std::round makes it 63.
    return number_text("%.0f", std::round(cents));
}

std::string reason_of(const page_variant& v) {
    const report::conversion_figures& f = v.figures;
    // The wording holds for the suggested conversion, which is what append_desk passes. Being
    // heard outranks the other tests in suggested_pick, so a silent pick means that none is heard.
    if (!f.heard) {
        return "every conversion is silent";
    }
    // Tested before the counts are used, which would otherwise read "0 of 0".
    if (f.sounding == 0) {
        return "heard, with no note whose pitch can be measured";
    }
    return "heard; " + std::to_string(f.off) + " of " + std::to_string(f.sounding) +
           " sounding notes more than 50 cents off, the worst " + whole_cents(f.worst) + " cents";
}

} // namespace

// Both strings go in unescaped, so they must hold no markup; append_figure passes numbers and
// fixed words. `value` is the key to sort by, and `text` is what the reader sees.
void append_number(std::string& out, const std::string& text, const std::string& value) {
    out += "<td data-value=\"" + value + "\">" + text + "</td>";
}

void append_figure(std::string& out, const report::conversion_figures& f, figure which) {
    // Without a default case, a compiler can warn when a new figure is not handled here.
    switch (which) {
    case figure::seconds: {
        const std::string seconds = number_text("%.2f", f.seconds);
        append_number(out, seconds, seconds);
        return;
    }
    case figure::notes:
        append_number(out, std::to_string(f.notes), std::to_string(f.notes));
        return;
    case figure::off:
        // Shows for example "3 of 40" but carries 3 as the value to sort by.
        append_number(out, std::to_string(f.off) + " of " + std::to_string(f.sounding),
                      std::to_string(f.off));
        return;
    case figure::worst:
        if (f.sounding == 0) {
            append_number(out, "none sounds", "-1"); // sorted before every distance
        } else {
            append_number(out, whole_cents(f.worst), whole_cents(f.worst));
        }
        return;
    case figure::clock:
        append_number(out, std::to_string(f.clock), std::to_string(f.clock));
        return;
    }
}

std::string base64(std::span<const std::uint8_t> bytes) {
    constexpr std::string_view DIGITS =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    constexpr unsigned SIX = 6;
    constexpr unsigned SIX_BITS = 0x3F;
    constexpr unsigned BYTE_BITS = 8;
    constexpr std::size_t GROUP = 3;
    std::string out;
    // Rounds up to whole groups of three bytes, four characters each: 5 bytes make 2 groups and 8
    // characters.
    out.reserve((bytes.size() + GROUP - 1) / GROUP * 4);
    for (std::size_t at = 0; at < bytes.size(); at += GROUP) {
        const std::size_t n = std::min(GROUP, bytes.size() - at);
        std::uint32_t word = 0;
        for (std::size_t i = 0; i < GROUP; ++i) {
            // Bytes missing from the last group count as zeros, so the shifts below are the same
            // for every group.
            word = (word << BYTE_BITS) | (i < n ? bytes[at + i] : 0U);
        }
        for (std::size_t i = 0; i <= GROUP; ++i) {
            // A group of n bytes needs n + 1 digits, and '=' fills the rest. A single byte 0x4D
            // makes the word 0x4D0000, whose first digits are 19 and 16, giving "TQ==".
            out += i <= n ? DIGITS[(word >> (SIX * (GROUP - i))) & SIX_BITS] : '=';
        }
    }
    return out;
}

// A later conversion takes over only when it is strictly better, so the first of equals stays. An
// empty list gives 0, which is no valid index, so a caller must test for that before using the
// result.
std::size_t suggested_pick(const std::vector<page_variant>& variants) {
    std::size_t best = 0;
    const auto better = [](const report::conversion_figures& a,
                           const report::conversion_figures& b) {
        if (a.heard != b.heard) {
            return a.heard;
        }
        if (a.off != b.off) {
            return a.off < b.off;
        }
        // Compared in whole cents, as the table shows them: 80.4 and 80.3 both count as 80, and
        // the earlier one stays.
        return std::round(a.worst) < std::round(b.worst);
    };
    for (std::size_t i = 1; i < variants.size(); ++i) {
        if (better(variants[i].figures, variants[best].figures)) {
            best = i;
        }
    }
    return best;
}

void append_desk(std::string& out, const run_page& page, const page_entry& entry,
                 const std::string& id) {
    // The scale gets more decimals than the left edge because it is multiplied by the time: at
    // 1000 seconds, six decimals keep the error to about 0.0005 pixels.
    out += "<div class=\"desk\" data-left=\"" + number_text("%.2f", entry.roll_left_px) +
           "\" data-px-per-second=\"" + number_text("%.6f", entry.roll_px_per_second) +
           "\" data-original-rms=\"" + number_text("%.3f", entry.original_rms) + "\">\n";
    // The picture may finish loading before the script at the end of the page runs, so the handler
    // leaves data-loaded="1" on the element as a lasting sign. The text inside the object shows
    // when the picture cannot.
    out += "<div class=\"roll\"><object data=\"" + file_url(entry.file + std::string(PICTURE)) +
           "\" type=\"image/svg+xml\" onload=\"this.dataset.loaded=1\">The piano roll of ";
    out += html_escape(page.game ? "sound " + entry.name : entry.name, escapes::marked);
    out += "</object><div class=\"playhead\"></div></div>\n";
    out += "<p><button type=\"button\" class=\"play\">Play / pause</button> <span "
           "class=\"position\">0.00 s</span> on the roll; listen to ";
    // The original is offered when there is something to play: the WAV file written beside the
    // stream, or the copy held in the page.
    if (entry.original_preview || !entry.original_data.empty()) {
        // The section's id in the group name keeps each sound's choice separate. The radio buttons
        // of the conversions below use the same name, so choosing one of them releases this one.
        out += "<label><input type=\"radio\" class=\"listen\" name=\"listen-" + id +
               "\" value=\"original\"> the original</label> or ";
    }
    out += "a conversion below.</p>\n";
    if (!entry.original_preview && !entry.original_data.empty()) {
        // Compact: a quarter of agi.wav's rate, a byte a sample, for listening.
        out += "<audio class=\"original\" preload=\"auto\" src=\"data:audio/wav;base64," +
               entry.original_data + "\"></audio>\n";
    }
    // Must come before the pick is used as an index, since an empty list has no element 0. The
    // desk's div stays open on this path too.
    if (entry.variants.empty()) {
        return;
    }
    const std::size_t pick = suggested_pick(entry.variants);
    out += "<table class=\"variants sortable\">\n<thead><tr><th>Listen</th><th>Conversion</th>"
           "<th>Notes</th><th>Off</th><th>Worst (cents)</th><th>Time (s)</th>"
           "<th>Clock word (s)</th>";
    // The cell in each row is written under the same condition, so heads and cells stay in step.
    out += page.game ? "<th>Pick</th>" : "";
    out += "</tr></thead>\n<tbody>\n";
    for (std::size_t i = 0; i < entry.variants.size(); ++i) {
        const page_variant& v = entry.variants[i];
        out += "<tr data-options=\"" + html_escape(v.options) + "\" data-stream=\"" +
               base64(v.stream) + "\"><td><input type=\"radio\" class=\"listen\" name=\"listen-" +
               id + "\" value=\"" + std::to_string(i) + "\"></td><td" +
               (i == pick ? " class=\"pick\"" : "") + ">" + html_escape(conversion_name(v));
        // This mark is independent of the suggestion: a row may be the file written, the suggested
        // one, both or neither.
        out += i == entry.written ? " (the file written)" : "";
        out += "</td>";
        for (const figure which :
             {figure::notes, figure::off, figure::worst, figure::seconds, figure::clock}) {
            append_figure(out, v.figures, which);
        }
        if (page.game) {
            // Each button carries both halves of a plan line, the sound's number and the options.
            // The suggestion starts out checked.
            out += "<td><input type=\"radio\" class=\"pick\" name=\"pick-" + id + "\" value=\"" +
                   html_escape(v.options) + "\" data-sound=\"" + html_escape(entry.name) + "\"" +
                   (i == pick ? " checked" : "") + "></td>";
        }
        out += "</tr>\n";
    }
    out += "</tbody>\n</table>\n<p class=\"suggestion\">Suggested: <b>" +
           html_escape(conversion_name(entry.variants[pick])) +
           "</b>: " + reason_of(entry.variants[pick]) + ".</p>\n";
}

void append_plan(std::string& out, const run_page& page) {
    // The lines of a plan begin with a sound's number, which a batch's files do not have.
    if (!page.game) {
        return;
    }
    out += "<h2 id=\"plan-heading\">The plan</h2>\n<p>Each sound's pick, one line a sound: its "
           "number and the options it is converted with. Save it as <code>plan.txt</code> in "
           "the output directory of <code>-c</code> and give <code>-a</code> (<code>voxpak -a "
           "-c ";
    out += html_escape(page.source, escapes::marked);
    out += " coco</code>): each sound is converted as its line says, any other by the "
           "command's options. Each pick starts as the suggestion, by the rule: ";
    // The rule in words, while suggested_pick carries it out; a change to one needs the same
    // change to the other.
    out += PICK_RULE;
    out += ".</p>\n<textarea id=\"plan\" readonly data-head=\"# voxpak plan: a sound's number, "
           "then its options\"></textarea>\n<p><a id=\"save-plan\" download=\"plan.txt\" "
           "href=\"#plan\">Save plan.txt</a></p>\n";
}

void append_script(std::string& out) {
    // The model goes out first, so its element already exists when the script runs.
    append_model(out);
    out += "<script>";
    out += PAGE_SCRIPT;
    out += "</script>\n";
}

} // namespace voxpak
