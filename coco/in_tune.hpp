// A note in tune and in time on the Coco: the index whose square wave is nearest in cents to a
// frequency, and the count of units that keeps a stream's time on the original's.
#pragma once

#include "player.hpp"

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

// Whether the frequency whose square is num / den Hz^2 is above the geometric mean of the
// frequencies of indices a and b. Index i plays CPU_HZ_TIMES_2 / (4 h_i) Hz, h_i its
// half-period in cycles, so the mean's square is CPU_HZ_TIMES_2^2 / (16 h_a h_b).
inline constexpr std::uint64_t QUARTERS_SQUARED = 16;
constexpr bool above_mean(std::uint64_t num, std::uint64_t den, std::uint8_t a, std::uint8_t b) {
    return multiply(num, QUARTERS_SQUARED * half_period_cycles(a) * half_period_cycles(b)) >
           multiply(CPU_HZ_TIMES_2 * CPU_HZ_TIMES_2, den);
}

// Whether that frequency is below the frequency of index i.
constexpr bool below(std::uint64_t num, std::uint64_t den, std::uint8_t i) {
    return multiply(CPU_HZ_TIMES_2 * CPU_HZ_TIMES_2, den) >
           multiply(num, QUARTERS_SQUARED * half_period_cycles(i) * half_period_cycles(i));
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
    while (detail::above_mean(square_num, square_den, LAST_INDEX, LAST_INDEX)) {
        square_den *= OCTAVE_SQUARED;
    }
    while (detail::below(square_num, square_den, 0)) {
        square_num *= OCTAVE_SQUARED;
    }
    std::uint8_t index = 0;
    for (std::uint8_t i = 0; i < LAST_INDEX; ++i) {
        if (detail::above_mean(square_num, square_den, i, i + 1)) {
            index = i + 1;
        }
    }
    return index;
}

// The longest count voxpak writes in one record, so that byte 2 stays 0.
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
