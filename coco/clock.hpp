// A note stream's playing time on the Coco, its records' cycles added up by play_clock: the
// one timing of a whole stream, which the report's figures, the Coco's preview and the end
// marker all take. And the game's clock kept (-k): a stream whose end marker's word is that
// time in whole seconds, instead of the 48 s that END_MARKER adds each time it plays, for a
// stream in memory, for one written in pieces, and for one measured as its notes go by.
#pragma once

#include "../convert/voice.hpp"
#include "player.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace voxpak::coco {

// The playing time of a stream, added up record by record as its notes go by.
class play_clock {
  public:
    explicit play_clock(interpreter which) : which_(which) {}
    void add(const coco_note& note) { cycles_ += record_cycles(note, which_); }
    // Whole records as they stand in a stream, COCO_NOTE_SIZE bytes each.
    void add_records(std::span<const std::uint8_t> records) {
        for (std::size_t at = 0; at + COCO_NOTE_SIZE <= records.size(); at += COCO_NOTE_SIZE) {
            add({records[at], records[at + 1], records[at + 2], records[at + 3]});
        }
    }
    [[nodiscard]] std::uint64_t cycles() const { return cycles_; }
    [[nodiscard]] double seconds() const { return seconds_of(cycles_); }
    [[nodiscard]] std::uint16_t word() const { return clock_word(cycles_); }

  private:
    interpreter which_;
    std::uint64_t cycles_ = 0;
};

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
