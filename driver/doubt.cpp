/*
 * Words the doubts about a sound as one warning line. warn_doubt prints nothing for a sound
 * without doubts; otherwise doubt_text joins the reasons, using clock_text for the length, and the
 * run goes on.
 */
#include "doubt.hpp"

#include "console.hpp"

namespace voxpak {

namespace {

constexpr std::uint64_t SECONDS_PER_MINUTE = 60;
constexpr std::uint64_t SECONDS_PER_HOUR = 60 * SECONDS_PER_MINUTE;
constexpr std::uint64_t TWO_DIGITS = 10;

// n below 100 as two digits.
std::string two_digits(std::uint64_t n) {
    return {static_cast<char>('0' + n / TWO_DIGITS), static_cast<char>('0' + n % TWO_DIGITS)};
}

} // namespace

// Hours appear only when there are some: 65 seconds give "1:05" and 3,725 give "1:02:05". The
// remainders keep both arguments of two_digits below 60.
std::string clock_text(std::uint64_t seconds) {
    const std::uint64_t hours = seconds / SECONDS_PER_HOUR;
    const std::uint64_t minutes = seconds % SECONDS_PER_HOUR / SECONDS_PER_MINUTE;
    std::string text;
    if (hours != 0) {
        text.append(std::to_string(hours)).append(":").append(two_digits(minutes));
    } else {
        text.append(std::to_string(minutes));
    }
    return text.append(":").append(two_digits(seconds % SECONDS_PER_MINUTE));
}

std::string doubt_text(const sound::doubt& d) {
    std::string text;
    if (d.too_long) {
        // Integer division drops a part of a second.
        text = (d.partial ? "lasts at least " : "lasts ") +
               clock_text(d.ticks / sound::TICKS_PER_SECOND);
    }
    if (d.offsets_misfit) {
        // " and " is added only when the length was already named, so either reason also reads
        // well alone.
        text += (text.empty() ? "" : " and ") + std::string("has voice offsets that do not fit it");
    }
    return text;
}

void warn_doubt(const std::string& name, const sound::doubt& d) {
    if (d.any()) {
        print_warning("Warning: " + name + " " + doubt_text(d) + ", probably not a sound");
    }
}

} // namespace voxpak
