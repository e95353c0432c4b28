// The tone chip's registers as a resource's records write them. The chip takes a record's
// bytes 3, 2 and 4, in that order, as writes to its register port: a byte with bit 7 set
// latches a register (1 c c t d d d d: c the channel, 0-2 the tones and 3 the noise; t set for
// its attenuation, clear for its divisor or noise control) and writes its low four bits
// there; a byte with bit 7 clear is data for the register latched last. The voice a record
// stands in does not choose the registers: its bits do.
#pragma once

#include "../convert/note.hpp"
#include "model.hpp"

#include <array>
#include <cstdint>
#include <span>

namespace voxpak::sound {

// The chip's four channels: three tones, then the noise.
inline constexpr std::size_t CHIP_CHANNELS = VOICE_COUNT;
inline constexpr std::size_t NOISE_CHANNEL = TONE_VOICES;

inline constexpr std::uint8_t LATCH_BIT = 0x80;
// The latch byte's register: bits 4-6, the channel times two plus the attenuation bit.
inline constexpr unsigned REGISTER_SHIFT = 4;
inline constexpr std::uint8_t REGISTER_MASK = 0x07;
inline constexpr std::uint8_t LATCH_DATA_MASK = 0x0F;
// A data byte gives a divisor's high six bits (DIVISOR_HIGH_MASK), a latch byte its low four.
// The noise control: NOISE_WHITE_BIT and the NOISE_RATE_MASK bits (model.hpp).
inline constexpr std::uint8_t NOISE_CONTROL_MASK = NOISE_WHITE_BIT | NOISE_RATE_MASK;

// The register a latch byte names: 0-7, channel * 2 + 1 for an attenuation.
constexpr std::uint8_t latched_register(std::uint8_t byte) {
    return static_cast<std::uint8_t>((byte >> REGISTER_SHIFT) & REGISTER_MASK);
}
constexpr std::size_t register_channel(std::uint8_t reg) {
    return reg >> 1U;
}
constexpr bool is_attenuation_register(std::uint8_t reg) {
    return (reg & 1U) != 0;
}
constexpr std::uint8_t attenuation_register(std::size_t channel) {
    return static_cast<std::uint8_t>(channel * 2 + 1);
}

struct chip_registers {
    // 10 bits each. A divisor of 0 counts 1024 clocks (see tone_period).
    std::array<std::uint16_t, TONE_VOICES> divisor{};
    std::array<std::uint8_t, CHIP_CHANNELS> attenuation{SILENT_ATTENUATION, SILENT_ATTENUATION,
                                                        SILENT_ATTENUATION, SILENT_ATTENUATION};
    std::uint8_t noise_control = 0;
    // The chip starts silenced, as by writing attenuation 15 to each channel in turn: the
    // noise attenuation is latched last.
    std::uint8_t latched = attenuation_register(NOISE_CHANNEL);
    // Counts the writes of the noise control: each one restarts the noise register, even
    // when it writes the value it holds.
    std::uint32_t noise_writes = 0;

    bool operator==(const chip_registers&) const = default;
};

// One byte written to the chip. A data byte sets the high six bits of a latched divisor; for
// a latched attenuation or noise control it does nothing here (chips differ there: some
// write its low bits into that register).
constexpr void write_chip(chip_registers& r, std::uint8_t byte) {
    if ((byte & LATCH_BIT) == 0) {
        const std::size_t channel = register_channel(r.latched);
        if (!is_attenuation_register(r.latched) && channel < TONE_VOICES) {
            r.divisor[channel] =
                static_cast<std::uint16_t>((r.divisor[channel] & DIVISOR_LOW_MASK) |
                                           ((byte & DIVISOR_HIGH_MASK) << DIVISOR_LOW_BITS));
        }
        return;
    }
    r.latched = latched_register(byte);
    const std::size_t channel = register_channel(r.latched);
    const auto value = static_cast<std::uint8_t>(byte & LATCH_DATA_MASK);
    if (is_attenuation_register(r.latched)) {
        r.attenuation[channel] = value;
    } else if (channel < TONE_VOICES) {
        r.divisor[channel] =
            static_cast<std::uint16_t>((r.divisor[channel] & ~unsigned{DIVISOR_LOW_MASK}) | value);
    } else {
        r.noise_control = static_cast<std::uint8_t>(value & NOISE_CONTROL_MASK);
        ++r.noise_writes;
    }
}

// The order the chip takes a record's bytes in: the latch of byte 3 first, so that byte 2 is
// its data, then byte 4.
inline constexpr std::array<std::size_t, 3> RECORD_WRITE_ORDER = {3, 2, 4};

constexpr void write_record(chip_registers& r, std::span<const std::uint8_t, AGI_NOTE_SIZE> bytes) {
    for (const std::size_t at : RECORD_WRITE_ORDER) {
        write_chip(r, bytes[at]);
    }
}

// Whether a record's register bits name a channel other than `voice`'s own (voice 4's is the
// noise): its byte 3 or byte 4 latching another channel's register.
constexpr bool writes_other_channel(std::span<const std::uint8_t, AGI_NOTE_SIZE> bytes,
                                    std::size_t voice) {
    const auto other = [voice](std::uint8_t byte) {
        return (byte & LATCH_BIT) != 0 && register_channel(latched_register(byte)) != voice;
    };
    return other(bytes[3]) || other(bytes[4]);
}

// The clocks of a tone period: the divisor, and 1024 for 0 (the chip's 10-bit counter counts
// down from 0 through 1023, as on the TI parts of the PCjr and Tandy).
inline constexpr std::uint32_t ZERO_DIVISOR_PERIOD = DIVISOR_COUNT;
constexpr std::uint32_t tone_period(std::uint16_t divisor) {
    return divisor == 0 ? ZERO_DIVISOR_PERIOD : divisor;
}

} // namespace voxpak::sound
