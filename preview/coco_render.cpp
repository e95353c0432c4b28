#include "coco_render.hpp"

#include "../coco/clock.hpp"

#include <algorithm>
#include <utility>

namespace voxpak::preview {
namespace {

// CPU_HZ_TIMES_2 cycles are two seconds, exactly this many samples: a time in cycles splits
// into whole pairs of seconds and a rest, and converts to samples in integers, exact however
// long the sound (the product of the rest stays within 64 bits).
constexpr std::uint64_t PAIR_CYCLES = coco::CPU_HZ_TIMES_2;
constexpr std::uint64_t PAIR_SAMPLES = 2 * std::uint64_t{SAMPLE_RATE};

// A time as a sample and the part of a sample past it, in 1 / PAIR_CYCLES.
struct sample_time {
    std::uint64_t sample;
    std::uint64_t part;
};

sample_time sample_at(std::uint64_t cycle) {
    const std::uint64_t rest = (cycle % PAIR_CYCLES) * PAIR_SAMPLES;
    return {(cycle / PAIR_CYCLES * PAIR_SAMPLES) + (rest / PAIR_CYCLES), rest % PAIR_CYCLES};
}

// The notes that stream_cycles reads at a time.
constexpr std::size_t COUNT_CHUNK = 256;

} // namespace

std::uint64_t samples_of_cycles(std::uint64_t cycles) {
    const sample_time t = sample_at(cycles);
    return t.sample + (2 * t.part >= PAIR_CYCLES ? 1 : 0);
}

std::uint64_t stream_cycles(const note_reader& notes, coco::interpreter which) {
    coco::play_clock clock(which);
    std::array<sound::stream_note, COUNT_CHUNK> chunk{};
    while (const std::size_t got = notes(chunk)) {
        for (std::size_t i = 0; i < got; ++i) {
            clock.add(chunk[i].note);
        }
    }
    return clock.cycles();
}

coco_renderer::coco_renderer(note_reader notes, std::uint64_t cycles, coco::interpreter which)
    : notes_(std::move(notes)), which_(which), steps_(SAMPLE_RATE),
      ripple_(BLOCK + STEP_HALF_WIDTH + STEP_TAPS), jumps_(BLOCK + STEP_HALF_WIDTH + 1),
      filter_(COUPLING_CORNER_HZ, SAMPLE_RATE),
      ending_(samples_of_cycles(coco::SOUND_LEAD_CYCLES + cycles + coco::SOUND_TAIL_CYCLES)) {
    // The output has held level 0 for ever before the sound: the capacitor is charged to it.
    filter_.charge = dac_sample(0);
    pending_ = next_change();
}

bool coco_renderer::next_record() {
    if (next_note_ == chunk_size_) {
        chunk_size_ = notes_(chunk_);
        next_note_ = 0;
        if (chunk_size_ == 0) {
            return false;
        }
    }
    const coco_note& note = chunk_[next_note_++].note;
    record_ = coco::record_writes(note, record_end_, which_);
    record_end_ += coco::record_cycles(note, which_);
    return true;
}

coco_renderer::change coco_renderer::next_change() {
    while (!ended_) {
        coco::dac_write write{};
        if (record_.next(write)) {
            // the record's next write
        } else if (next_record()) {
            continue;
        } else {
            // The sound ends on level 0, at the end of its last record.
            ended_ = true;
            write = {record_end_, 0};
        }
        if (write.level != level_) {
            const double height = (write.level - level_) * DAC_STEP;
            level_ = write.level;
            const sample_time t = sample_at(write.cycle);
            return {t.sample, static_cast<double>(t.part) / PAIR_CYCLES, height};
        }
    }
    return {NO_SAMPLE, 0, 0};
}

std::size_t coco_renderer::render(std::span<std::int16_t> out) {
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(
        static_cast<std::uint64_t>(out.size()), ending_.length - position_));
    const std::uint64_t from = position_;
    for (std::size_t done = 0; done < count;) {
        const std::size_t block = std::min(BLOCK, count - done);
        render_block(out.subspan(done, block));
        done += block;
    }
    ending_.fade(out.first(count), from);
    return count;
}

void coco_renderer::render_block(std::span<std::int16_t> out) {
    const std::size_t size = out.size();
    const std::uint64_t end = position_ + size;
    // Every change whose step reaches a sample before `end`. One placed for an earlier block
    // lay STEP_HALF_WIDTH or more past it, so none here lies before position_.
    while (pending_.sample < end + STEP_HALF_WIDTH) {
        const auto at = static_cast<std::size_t>(pending_.sample - position_);
        steps_.add(pending_.fraction, pending_.height,
                   std::span<double, STEP_TAPS>(ripple_.data() + at + 1, STEP_TAPS));
        jumps_[at + 1] += pending_.height;
        pending_ = next_change();
    }
    for (std::size_t i = 0; i < size; ++i) {
        value_ += jumps_[i];
        out[i] = highpass::sample_of(filter_.step(value_ + ripple_[STEP_HALF_WIDTH + i]));
    }
    // On to the next block: what lies past this one moves to the front.
    const auto ripple = ripple_.begin();
    std::copy(ripple + static_cast<std::ptrdiff_t>(size + STEP_HALF_WIDTH),
              ripple + static_cast<std::ptrdiff_t>(size + STEP_HALF_WIDTH + STEP_TAPS),
              ripple + STEP_HALF_WIDTH);
    std::fill(ripple, ripple + STEP_HALF_WIDTH, 0.0);
    std::fill(ripple + STEP_HALF_WIDTH + STEP_TAPS,
              ripple + static_cast<std::ptrdiff_t>(size + STEP_HALF_WIDTH + STEP_TAPS), 0.0);
    const auto jumps = jumps_.begin();
    std::copy(jumps + static_cast<std::ptrdiff_t>(size),
              jumps + static_cast<std::ptrdiff_t>(size + STEP_HALF_WIDTH + 1), jumps);
    std::fill(jumps + STEP_HALF_WIDTH + 1,
              jumps + static_cast<std::ptrdiff_t>(size + STEP_HALF_WIDTH + 1), 0.0);
    position_ = end;
}

} // namespace voxpak::preview
