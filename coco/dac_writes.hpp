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

// The writes of one record that starts, with its fetch, at cycle `start`: its byte at
// BYTE_WRITE_CYCLE, the level the record before left (0 before the first) holding until then;
// then its complement and the byte again in turn, as player.hpp places them, the last of them
// holding through the rest of the record and the next record's fetch up to its byte. A rest
// (is_rest) writes its byte, level 0, once and holds it for the record's whole time.
class record_writes {
  public:
    // No record: no writes.
    record_writes() = default;
    record_writes(const coco_note& note, std::uint64_t start, interpreter which)
        : at_(start + BYTE_WRITE_CYCLE), half_(half_period_cycles(note.index)),
          per_unit_(half_periods_per_unit(note.index, which)), left_in_unit_(per_unit_),
          units_left_(is_rest(note.volume) ? 0 : record_units(note)),
          level_(dac_level(note.volume)), written_(false) {}

    // The next write, in time order; false once the record has given them all.
    bool next(dac_write& out) {
        if (!written_) {
            written_ = true;
            out = {at_, level_};
            // The first half-period starts when the rest of the fetch is done.
            at_ += FIRST_COMPLEMENT_EXTRA - HALF_PERIOD_EXTRA;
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
    // The latest write's cycle; after the byte's, the start of the first half-period.
    std::uint64_t at_ = 0;
    std::uint32_t half_ = 0;
    std::uint32_t per_unit_ = 0;
    std::uint32_t left_in_unit_ = 0; // half-periods left of the current unit
    std::uint32_t units_left_ = 0;   // 0 for a rest, which only writes its byte
    std::uint8_t level_ = 0;
    bool written_ = true; // the byte itself has been given
};

} // namespace voxpak::coco
