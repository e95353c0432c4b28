// A porter's plan for -c: which conversion each sound of a game gets. One line a sound, its
// number, then the options that choose its conversion (-t, -m, -n, either case), as the page
// of a run writes it:
//
//     # a comment, and blank lines, are passed over
//     25 -m -t
//     3
//
// A sound without options gets the default mapping.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace voxpak::game {

// The options of a line: the stream options that choose a conversion.
struct planned_sound {
    unsigned sound = 0;
    bool in_tune = false;
    bool melody = false;
    bool noise = false;
    std::size_t line = 0; // its line in the plan, from 1
};

struct sound_plan {
    std::vector<planned_sound> sounds; // in the plan's order, each sound once
    std::string problem;               // "line 3: ...", or empty

    // The line of `sound`, if the plan has one.
    [[nodiscard]] std::optional<planned_sound> find(unsigned sound) const;
};

// A plan is text of at most this many bytes: one line of every sound of a game fits many times.
inline constexpr std::size_t PLAN_LIMIT = std::size_t{64} * 1024;
// A game's sound numbers run up to this.
inline constexpr unsigned LAST_SOUND = 255;

// The plan that `text` holds, or the first problem of it: a line whose first word is no sound
// number (0 to LAST_SOUND), an option that chooses no conversion, a sound planned twice.
sound_plan parse_plan(std::string_view text);

} // namespace voxpak::game
