// The parts of the page that play and compare a sound's conversions: each sound's desk (its
// conversions side by side, their figures, the suggested pick and the players), the plan the
// porter's picks make, the numbers of the Coco's player that the page's script plays by, and
// the script itself.
#pragma once

#include "page.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace voxpak {

// The desk of `entry`, whose section has the id `id`: its picture, its players and its
// conversions. The desk's element is left open, for the section's players of its previews.
void append_desk(std::string& out, const run_page& page, const page_entry& entry,
                 const std::string& id);

// A number cell, which the page's script sorts by `value`.
void append_number(std::string& out, const std::string& text, const std::string& value);

// The figures of a conversion that the table and the desks show, each a number cell: the
// time in seconds, the notes, the sounding notes off ("4 of 12"), the worst distance in whole
// cents ("none sounds" where nothing sounds) and the clock word.
enum class figure { seconds, notes, off, worst, clock };
void append_figure(std::string& out, const report::conversion_figures& f, figure which);

// The plan of a game page: a text that the picks fill in, and the link that saves it.
void append_plan(std::string& out, const run_page& page);

// The page's script, with the numbers of the player's model it reads, for the end of the page.
void append_script(std::string& out);

// `bytes` in base64, as the page's script decodes it.
std::string base64(std::span<const std::uint8_t> bytes);

// The script itself (page_script.cpp).
extern const std::string_view PAGE_SCRIPT;

// How a picture's roll and its playhead are laid over each other.
inline constexpr std::string_view DESK_STYLE =
    ".roll{position:relative;overflow-x:auto}"
    ".playhead{position:absolute;top:0;bottom:0;width:2px;background:#d00;pointer-events:none}"
    ".roll object{display:block}"
    "table.variants td.pick{font-weight:bold}th{cursor:pointer}"
    "textarea#plan{width:40em;height:8em;font-family:monospace}";

} // namespace voxpak
