// A note in tune and in time on the Coco: the index whose square wave is nearest in cents to a
// frequency, and the count of units that keeps a stream's time on the original's.
#pragma once

#include "player.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace voxpak::coco {

namespace detail {

// A 128-bit product, from 32-bit halves: the comparisons below pass 64 bits.
struct wide {
    std::uint64_t high;
    std::uint64_t low;
    constexpr bool operator>(const wide& other) const {
        return high != other.high ? high > other.high : low > other.low;
    }
};

constexpr wide multiply(std::uint64_t a, std::uint64_t b) {
    constexpr unsigned HALF_BITS = 32;
    constexpr std::uint64_t HALF = 0xFFFFFFFF;
    const std::uint64_t low_low = (a & HALF) * (b & HALF);
    const std::uint64_t high_low = (a >> HALF_BITS) * (b & HALF);
    const std::uint64_t low_high = (a & HALF) * (b >> HALF_BITS);
    const std::uint64_t middle = (low_low >> HALF_BITS) + (high_low & HALF) + (low_high & HALF);
    return {.high = (a >> HALF_BITS) * (b >> HALF_BITS) + (high_low >> HALF_BITS) +
                    (low_high >> HALF_BITS) + (middle >> HALF_BITS),
            .low = (middle << HALF_BITS) | (low_low & HALF)};
}

inline constexpr std::uint64_t QUARTERS_SQUARED = 16;
inline constexpr std::uint64_t CLOCK_SQUARED = CPU_HZ_TIMES_2 * CPU_HZ_TIMES_2;

// Index i plays CPU_HZ_TIMES_2 / (4 h_i) Hz, h_i its half-period in cycles, so the square of
// the geometric mean of indices a and b is CLOCK_SQUARED / (16 h_a h_b): the denominators of
// the means of each index and the next, and of each index with itself.
inline constexpr std::array<std::uint64_t, LAST_INDEX> MEAN_DEN = [] {
    std::array<std::uint64_t, LAST_INDEX> dens{};
    for (std::uint8_t i = 0; i < LAST_INDEX; ++i) {
        dens[i] = QUARTERS_SQUARED * half_period_cycles(i) * half_period_cycles(i + 1);
    }
    return dens;
}();
inline constexpr std::uint64_t LOWEST_DEN =
    QUARTERS_SQUARED * half_period_cycles(0) * half_period_cycles(0);
inline constexpr std::uint64_t HIGHEST_DEN =
    QUARTERS_SQUARED * half_period_cycles(LAST_INDEX) * half_period_cycles(LAST_INDEX);

// Whether the frequency whose square is num / den Hz^2 is above the one whose square is
// CLOCK_SQUARED / mean_den.
constexpr bool above(std::uint64_t num, std::uint64_t den, std::uint64_t mean_den) {
    return multiply(num, mean_den) > multiply(CLOCK_SQUARED, den);
}
constexpr bool below(std::uint64_t num, std::uint64_t den, std::uint64_t mean_den) {
    return multiply(CLOCK_SQUARED, den) > multiply(num, mean_den);
}

} // namespace detail

// Squared frequencies an octave apart.
inline constexpr std::uint64_t OCTAVE_SQUARED = 4;

// The index whose frequency is nearest in cents to the frequency whose square is
// square_num / square_den Hz^2, after moving it by whole octaves into the range of index 0
// (66.76 Hz) to LAST_INDEX (2,033.8 Hz); a tie to the lower index. Squares keep it in integers,
// with no root or logarithm: index i is nearest from the geometric mean of i-1 and i up to that
// of i and i+1. A frequency of 0 gives index 0. Both terms stay below 2^60.
constexpr std::uint8_t nearest_index(std::uint64_t square_num, std::uint64_t square_den) {
    if (square_num == 0 || square_den == 0) {
        return 0;
    }
    while (detail::above(square_num, square_den, detail::HIGHEST_DEN)) {
        square_den *= OCTAVE_SQUARED;
    }
    while (detail::below(square_num, square_den, detail::LOWEST_DEN)) {
        square_num *= OCTAVE_SQUARED;
    }
    // The means rise with the index: the count of those below the frequency, by halves.
    std::size_t low = 0;
    std::size_t high = detail::MEAN_DEN.size();
    while (low < high) {
        const std::size_t middle = (low + high) / 2;
        if (detail::above(square_num, square_den, detail::MEAN_DEN[middle])) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return static_cast<std::uint8_t>(low);
}

// The longest count voxpak writes in one record, so that byte 2 stays 0: a longer note is
// written as several records.
inline constexpr std::uint64_t MAX_RECORD_COUNT = 255;

// The cycles of `count` units of `unit` cycles each, in records of at most MAX_RECORD_COUNT.
constexpr std::uint64_t count_cycles(std::uint64_t count, std::uint64_t unit) {
    return count * unit + (count + MAX_RECORD_COUNT - 1) / MAX_RECORD_COUNT * RECORD_CYCLES;
}

// The count c >= 0 whose records bring a stream that has played `played` cycles nearest to
// target_num / target_den cycles, with units of `unit` cycles; a tie to the smaller c. The
// cycles c adds rise with c, so c is the largest count that stays at or below the target, or
// the one after it.
constexpr std::uint64_t nearest_count(std::uint64_t played, std::uint64_t target_num,
                                      std::uint64_t target_den, std::uint64_t unit) {
    const std::uint64_t at = played * target_den;
    if (target_num <= at) {
        return 0;
    }
    const std::uint64_t ahead = target_num - at; // in 1/target_den cycles
    const std::uint64_t record = count_cycles(MAX_RECORD_COUNT, unit);
    const std::uint64_t whole = ahead / (record * target_den);
    const std::uint64_t rest = ahead / target_den - whole * record;
    const std::uint64_t part = rest >= unit + RECORD_CYCLES ? (rest - RECORD_CYCLES) / unit : 0;
    const std::uint64_t below = whole * MAX_RECORD_COUNT + part;
    const std::uint64_t short_by = ahead - count_cycles(below, unit) * target_den;
    const std::uint64_t over_by = count_cycles(below + 1, unit) * target_den - ahead;
    return over_by < short_by ? below + 1 : below;
}

} // namespace voxpak::coco
