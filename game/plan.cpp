/*
 * Parses a plan's text line by line into a list of sounds with their options, stopping at the
 * first problem. Words are cut off the front of a view of the line, the first read as a sound
 * number and the others as options. A bad word is quoted in shortened, printable form in the
 * message.
 */
#include "plan.hpp"

#include <algorithm>

namespace voxpak::game {

namespace {

// '\r' counts as space so that a line ending in "\r\n" doesn't leave it stuck to the last word.
constexpr std::string_view SPACE = " \t\r";
// A word shown in a problem is cut here, so that a line of any length gives a short message.
constexpr std::size_t SHOWN_WORD = 24;

// `word` in quotes, as a problem names it.
std::string shown(std::string_view word) {
    std::string text = "\"";
    // The cut counts bytes, so a two-byte UTF-8 character shows as two '?'.
    for (const char c : word.substr(0, SHOWN_WORD)) {
        const auto byte = static_cast<unsigned char>(c);
        // Control bytes and what is not ASCII as '?': the message goes to a console.
        constexpr unsigned char FIRST_PRINTABLE = 0x20;
        constexpr unsigned char LAST_PRINTABLE = 0x7E;
        text += byte >= FIRST_PRINTABLE && byte <= LAST_PRINTABLE ? c : '?';
    }
    text.append(word.size() > SHOWN_WORD ? "...\"" : "\"");
    return text;
}

// The next word of `rest`, taken off it; empty at the end.
std::string_view next_word(std::string_view& rest) {
    // Both searches give npos when nothing is found; min turns that into the end of the text,
    // which remove_prefix needs. From "25 -m" the word is "25" and " -m" is left.
    const std::size_t start = std::min(rest.find_first_not_of(SPACE), rest.size());
    rest.remove_prefix(start);
    const std::size_t end = std::min(rest.find_first_of(SPACE), rest.size());
    const std::string_view word = rest.substr(0, end);
    rest.remove_prefix(end);
    return word;
}

std::optional<unsigned> sound_number(std::string_view word) {
    constexpr std::size_t MOST_DIGITS = 3;
    constexpr unsigned BASE = 10;
    // Three digits at most keep the sum below 1000, so it can't overflow. "007" is 7, but "0025"
    // is refused for its length.
    if (word.empty() || word.size() > MOST_DIGITS ||
        word.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    unsigned n = 0;
    for (const char c : word) {
        n = n * BASE + static_cast<unsigned>(c - '0');
    }
    return n <= LAST_SOUND ? std::optional<unsigned>(n) : std::nullopt;
}

} // namespace

std::optional<planned_sound> sound_plan::find(unsigned sound) const {
    for (const planned_sound& s : sounds) {
        if (s.sound == sound) {
            return s;
        }
    }
    return std::nullopt;
}

sound_plan parse_plan(std::string_view text) {
    sound_plan plan;
    std::size_t number = 0;
    // Captures number by reference, so the message has the line being read. Sounds already parsed
    // are dropped: a plan with a problem holds none.
    const auto fail = [&plan, &number](const std::string& problem) {
        plan.sounds.clear();
        plan.problem = "line " + std::to_string(number) + ": " + problem;
        return plan;
    };
    while (!text.empty()) {
        // Counted before blank lines and comments are skipped, so numbers match the lines of the
        // text.
        ++number;
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view rest = text.substr(0, end);
        // Skips the newline too. A last line without one has end at the text's size, and min keeps
        // end + 1 from passing it.
        text.remove_prefix(std::min(end + 1, text.size()));
        const std::string_view first = next_word(rest);
        // '#' starts a comment only as the line's first word; after a number it is refused as an
        // option.
        if (first.empty() || first[0] == '#') {
            continue;
        }
        const std::optional<unsigned> sound = sound_number(first);
        if (!sound) {
            std::string problem = shown(first);
            problem.append(" is no sound number (0 to ").append(std::to_string(LAST_SOUND));
            return fail(problem.append(")"));
        }
        // Numbers are compared, not words, so "25" and "025" clash.
        if (const auto before = plan.find(*sound)) {
            return fail("sound " + std::to_string(*sound) + " is planned on line " +
                        std::to_string(before->line) + " already");
        }
        // Options only set flags, so their order and repeats make no difference.
        planned_sound s{.sound = *sound, .line = number};
        for (std::string_view word = next_word(rest); !word.empty(); word = next_word(rest)) {
            if (word == "-t" || word == "-T") {
                s.in_tune = true;
            } else if (word == "-m" || word == "-M") {
                s.melody = true;
            } else if (word == "-n" || word == "-N") {
                s.noise = true;
            } else {
                std::string problem = shown(word);
                return fail(problem.append(" is no option of a plan (-t, -m, -n)"));
            }
        }
        plan.sounds.push_back(s);
    }
    return plan;
}

} // namespace voxpak::game
