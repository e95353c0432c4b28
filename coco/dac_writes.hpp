// What the player writes to the DAC, and when: every level a record sets, at its cycle from
// the start of the sound. The Coco preview is rendered from these.
#pragma once

#include "player.hpp"

#include <cstdint>

namespace voxpak::coco {

// The DAC holds `level` from `cycle` on.
struct dac_write {
    std::uint64_t cycle;
    std::uint8_t level;
};

// The writes of one record that starts, with its fetch, at cycle `start`.
//
// The cycle counts say how long each part of the player's work takes, not where in a record
// it falls; the order of that work does. The record's fetch and its two table look-ups
// (RECORD_CYCLES) come first, since the byte, the delay and the count come from them: the
// level the record before left (0 before the first) holds through them. Then byte 1 goes to
// the DAC, and each half-period ends with the complement written, so the byte's own level
// lasts one half-period. A unit's UNIT_EXTRA cycles follow its last half-period and hold the
// level that half-period's complement left; after the last unit's, the next record's fetch
// holds it still. A rest (byte 1 is VOLUME_OFF) writes its 0 once and holds it for the
// record's whole time.
class record_writes {
  public:
    // No record: no writes.
    record_writes() = default;
    record_writes(const coco_note& note, std::uint64_t start, interpreter which)
        : at_(start + RECORD_CYCLES), half_(half_period_cycles(note.index)),
          per_unit_(half_periods_per_unit(note.index, which)), left_in_unit_(per_unit_),
          units_left_(note.volume == VOLUME_OFF ? 0 : record_units(note)),
          level_(dac_level(note.volume)), written_(false) {}

    // The next write, in time order; false once the record has given them all.
    bool next(dac_write& out) {
        if (!written_) {
            written_ = true;
            out = {at_, level_};
            return true;
        }
        if (units_left_ == 0) {
            return false;
        }
        at_ += half_;
        level_ = static_cast<std::uint8_t>(DAC_TOP - level_);
        out = {at_, level_};
        if (--left_in_unit_ == 0) {
            left_in_unit_ = per_unit_;
            --units_left_;
            at_ += UNIT_EXTRA;
        }
        return true;
    }

  private:
    std::uint64_t at_ = 0; // the cycle of the latest write
    std::uint32_t half_ = 0;
    std::uint32_t per_unit_ = 0;
    std::uint32_t left_in_unit_ = 0; // half-periods left of the current unit
    std::uint32_t units_left_ = 0;   // 0 for a rest, which only writes its byte
    std::uint8_t level_ = 0;
    bool written_ = true; // the byte itself has been given
};

} // namespace voxpak::coco
