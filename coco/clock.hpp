// The game's clock kept (-k): a note stream whose end marker's word is its playing time on the
// Coco, in whole seconds, instead of the 48 s that END_MARKER adds each time it plays. For a
// stream in memory, for one written in pieces, and for one measured as its notes go by: each
// times its records by play_clock.
#pragma once

#include "../convert/voice.hpp"
#include "player.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace voxpak::coco {

// The word of the end marker after the records that `clock` has timed: with the game's clock
// kept, their playing time; else DEFAULT_CLOCK_WORD. The seconds the game's clock gains.
inline std::uint16_t marker_word(const play_clock& clock, bool keep_clock) {
    return keep_clock ? clock.word() : DEFAULT_CLOCK_WORD;
}

inline std::array<std::uint8_t, END_MARKER_SIZE> end_marker_of(const play_clock& clock,
                                                               bool keep_clock) {
    return end_marker(marker_word(clock, keep_clock));
}

// A whole stream in memory, its records then the end marker, made to keep the game's clock:
// the marker's word becomes the records' playing time. Gives the word; a stream too short to
// hold an end marker is left as it is, and gives 0.
inline std::uint16_t keep_clock(std::span<std::uint8_t> stream, interpreter which) {
    if (stream.size() < END_MARKER.size()) {
        return 0;
    }
    const std::size_t records = stream.size() - END_MARKER.size();
    play_clock clock(which);
    clock.add_records(stream.first(records));
    const auto marker = end_marker(clock.word());
    std::copy(marker.begin(), marker.end(), stream.begin() + static_cast<std::ptrdiff_t>(records));
    return clock.word();
}

// The end of a stream written in pieces that keeps the game's clock.
class clock_keeper final : public stream_end {
  public:
    explicit clock_keeper(interpreter which) : clock_(which) {}
    void add(std::span<const std::uint8_t> records) override { clock_.add_records(records); }
    [[nodiscard]] std::array<std::uint8_t, END_MARKER.size()> marker() const override {
        return end_marker(clock_.word());
    }
    [[nodiscard]] const play_clock& clock() const { return clock_; }

  private:
    play_clock clock_;
};

} // namespace voxpak::coco
