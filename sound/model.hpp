// The model of a whole sound resource: all four voices of the PC tone chip, decoded from the
// resource's bytes. The first-voice conversion in convert/ streams its own way; everything
// that looks at more than the first voice, or at full durations, starts from here.
#pragma once

#include "../convert/note.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace voxpak::sound {

// Voices 1-3 (indices 0-2) are tone voices, voice 4 (index 3) the noise voice.
inline constexpr std::size_t VOICE_COUNT = 4;
inline constexpr std::size_t TONE_VOICES = 3;
inline constexpr std::size_t NOISE_VOICE = TONE_VOICES;
// The header: one offset per voice.
inline constexpr std::size_t HEADER_SIZE = VOICE_COUNT * VOICE_OFFSET_SIZE;

// Resource ticks per second.
inline constexpr unsigned TICKS_PER_SECOND = 60;

// The noise register: a 15-bit shift register restarted with only its top bit set. White
// noise feeds back bits 0 and 1 XORed, periodic noise bit 0 alone; bit 0 is the output.
inline constexpr unsigned NOISE_REGISTER_BITS = 15;
// Periodic noise thus holds one set bit, which comes round every NOISE_PERIOD_SHIFTS shifts: a
// pulse train at the shift rate / 15, and -n plays white noise at that pitch too.
inline constexpr unsigned NOISE_PERIOD_SHIFTS = NOISE_REGISTER_BITS;

// The noise register's shift rates 0-2 step at TONE_CLOCK / 16, / 32 and / 64 Hz, held as
// whole dividers so that the timing is exact. Rate 3 shifts at TONE_CLOCK / d, d the divisor
// of tone voice 3, whatever its attenuation.
inline constexpr std::array<std::uint16_t, 3> NOISE_SHIFT_DIVIDERS = {16, 32, 64};
inline constexpr std::uint8_t SHIFT_RATE_OF_VOICE_3 = 3;
static_assert(NOISE_SHIFT_DIVIDERS.size() == SHIFT_RATE_OF_VOICE_3);
// The noise register's shift rates, 0-3.
inline constexpr std::size_t NOISE_RATES = SHIFT_RATE_OF_VOICE_3 + 1;
// Tone voice 3 (channel 2), whose divisor clocks noise of shift rate 3.
inline constexpr std::size_t VOICE_3 = TONE_VOICES - 1;

// The shifts a second of rate 0-2.
constexpr double noise_shift_hz(std::uint8_t rate) {
    return static_cast<double>(TONE_CLOCK) / NOISE_SHIFT_DIVIDERS.at(rate);
}

// A noise record's byte 3, as the chip's noise control takes its low bits: bit 2 white noise
// (else periodic), bits 0-1 the shift rate.
inline constexpr std::uint8_t NOISE_WHITE_BIT = 0x04;
inline constexpr std::uint8_t NOISE_RATE_MASK = 0x03;

// One 5-byte record of a voice.
struct record {
    std::uint16_t ticks;      // 16 bits: bytes 0-1, little-endian, in 1/60 s; 0 lasts no time
    std::uint16_t divisor;    // 10 bits: as map_note reads them (tone records)
    std::uint8_t attenuation; // 4 bits: byte 4 bits 0-3, 0 loudest, 15 off
    bool noise;               // byte 3 is 0xE0-0xEF: the noise register
    bool white;               // 1 bit: byte 3 bit 2, white noise (else periodic)
    std::uint8_t shift_rate;  // 2 bits: byte 3 bits 0-1
};

constexpr record decode_record(std::span<const std::uint8_t, AGI_NOTE_SIZE> bytes) {
    const agi_note note = decode_agi_note(bytes);
    return record{
        .ticks = note.duration,
        .divisor = note.divisor,
        .attenuation = note.attenuation,
        .noise = note.reg_select == NOISE_REGISTER,
        .white = (bytes[3] & NOISE_WHITE_BIT) != 0,
        .shift_rate = static_cast<std::uint8_t>(bytes[3] & NOISE_RATE_MASK),
    };
}

// A voice's records as they stand in the resource: a view of their bytes, decoded one at a
// time when read, so that a model costs no memory beyond the resource it views.
class record_list {
  public:
    record_list() = default;
    // The whole records at the start of `bytes`, up to the end mark FF FF; a trailing piece
    // of a record is dropped.
    explicit record_list(std::span<const std::uint8_t> bytes);

    [[nodiscard]] std::size_t size() const { return count_; }
    [[nodiscard]] bool empty() const { return count_ == 0; }
    record operator[](std::size_t i) const { return decode_record(bytes(i)); }
    // Record i's bytes as stored, for what decode_record leaves out (registers.hpp).
    [[nodiscard]] std::span<const std::uint8_t, AGI_NOTE_SIZE> bytes(std::size_t i) const {
        return bytes_.subspan(i * AGI_NOTE_SIZE).first<AGI_NOTE_SIZE>();
    }

    class iterator {
      public:
        using value_type = record;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        iterator(const record_list* list, std::size_t at) : list_(list), at_(at) {}
        record operator*() const { return (*list_)[at_]; }
        iterator& operator++() {
            ++at_;
            return *this;
        }
        iterator operator++(int) {
            iterator was = *this;
            ++at_;
            return was;
        }
        bool operator==(const iterator& other) const { return at_ == other.at_; }

      private:
        const record_list* list_ = nullptr;
        std::size_t at_ = 0;
    };
    [[nodiscard]] iterator begin() const { return {this, 0}; }
    [[nodiscard]] iterator end() const { return {this, count_}; }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t count_ = 0;
};

struct voice {
    record_list records;
};

// The model of a resource: a view of its bytes, which must outlive it.
struct sound_model {
    std::array<voice, VOICE_COUNT> voices;
    // No voice's offset points past the end of the resource, nor, but for the 0 of a voice
    // that is not there, into the header of another voice than the first.
    bool offsets_fit = true;
};

// The voices of a resource. A voice whose offset is missing or past the end of the bytes is
// empty, and so is a voice but the first whose offset lies inside the header.
sound_model decode_sound(std::span<const std::uint8_t> resource);

// The sum of a voice's ticks.
std::uint64_t voice_ticks(const voice& v);

// The ticks of the model's longest voice: how long the sound plays.
std::uint64_t longest_ticks(const sound_model& model);

// Whether a record makes the chip sound: it lasts, it is not silenced, and a tone record has
// a divisor (0 is a rest).
constexpr bool sounds(const record& r) {
    return r.ticks > 0 && r.attenuation < SILENT_ATTENUATION && (r.noise || r.divisor > 0);
}

// Whether a record sounds as a tone, the way a tone voice plays it.
constexpr bool sounds_as_tone(const record& r) {
    return !r.noise && sounds(r);
}

} // namespace voxpak::sound
