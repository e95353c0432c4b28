// Small resources and models for the tests of the sound model, its note streams and the
// report: records as bytes or as decoded structs, and resources laid out from voices.
#pragma once

#include "sound/model.hpp"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace voxpak::fixture {

using bytes = std::vector<std::uint8_t>;

// The register nibbles that a game's voice 1-3 (0-2) stores: its tone's divisor in byte 3
// (8, A, C) and its attenuation in byte 4 (9, B, D); the noise voice's are E and F.
constexpr std::uint8_t divisor_register(std::size_t voice) {
    return static_cast<std::uint8_t>(0x8 + 2 * voice);
}
constexpr std::uint8_t attenuation_register(std::size_t voice) {
    return static_cast<std::uint8_t>(0x9 + 2 * voice);
}

// A record's bytes: ticks little-endian, the divisor's high 6 bits, the register nibble with
// the divisor's low 4 bits, then the attenuation byte (latch bits 0x90 for voice 1's as a game
// stores them, unless `att_reg` names another).
inline bytes record_bytes(std::uint16_t ticks, unsigned divisor, std::uint8_t attenuation,
                          std::uint8_t reg = 0x8, std::uint8_t att_reg = 0x9) {
    return {static_cast<std::uint8_t>(ticks & 0xFF), static_cast<std::uint8_t>(ticks >> 8),
            static_cast<std::uint8_t>((divisor >> 4) & 0x3F),
            static_cast<std::uint8_t>((reg << 4) | (divisor & 0x0F)),
            static_cast<std::uint8_t>((att_reg << 4) | attenuation)};
}

// A tone record as voice 1-3 (0-2) of a game stores it.
inline bytes voice_bytes(std::size_t voice, std::uint16_t ticks, unsigned divisor,
                         std::uint8_t attenuation) {
    return record_bytes(ticks, divisor, attenuation, divisor_register(voice),
                        attenuation_register(voice));
}

// A noise-register record: byte 3 is 0xE0 with the white bit (0x04) and the shift rate, byte 4
// the noise attenuation (0xF0).
inline bytes noise_bytes(std::uint16_t ticks, std::uint8_t low_nibble, std::uint8_t attenuation) {
    return record_bytes(ticks, low_nibble, attenuation, NOISE_REGISTER,
                        attenuation_register(sound::NOISE_VOICE));
}

// An 8-byte header, then each voice's records followed by FF FF; absent voices point at an
// empty list.
inline bytes resource(std::initializer_list<std::vector<bytes>> voices) {
    std::vector<std::vector<bytes>> all(voices);
    all.resize(sound::VOICE_COUNT);
    bytes out(sound::HEADER_SIZE, 0);
    for (std::size_t v = 0; v < all.size(); ++v) {
        out[v * 2] = static_cast<std::uint8_t>(out.size() & 0xFF);
        out[v * 2 + 1] = static_cast<std::uint8_t>(out.size() >> 8);
        for (const bytes& r : all[v]) {
            out.insert(out.end(), r.begin(), r.end());
        }
        out.push_back(0xFF);
        out.push_back(0xFF);
    }
    return out;
}

// A resource of one voice of `records` (whole records, no end mark, as many as need be): the
// 8-byte header, the empty list that the other three voices share, then the first voice.
inline bytes one_voice(const bytes& records) {
    constexpr auto EMPTY = static_cast<std::uint8_t>(sound::HEADER_SIZE);
    constexpr auto FIRST = static_cast<std::uint8_t>(sound::HEADER_SIZE + 2);
    const bytes head = {FIRST, 0x00, EMPTY, 0x00, EMPTY, 0x00, EMPTY, 0x00, 0xFF, 0xFF};
    bytes out(head.size() + records.size() + 2, 0xFF);
    std::copy(head.begin(), head.end(), out.begin());
    std::copy(records.begin(), records.end(), out.begin() + static_cast<std::ptrdiff_t>(FIRST));
    return out;
}

// Decoded records, for tests that start from the model.
inline sound::record tone(std::uint16_t ticks, std::uint16_t divisor,
                          std::uint8_t attenuation = 0) {
    return {.ticks = ticks,
            .divisor = divisor,
            .attenuation = attenuation,
            .noise = false,
            .white = false,
            .shift_rate = 0};
}
inline sound::record noise(std::uint16_t ticks, bool white, std::uint8_t rate,
                           std::uint8_t attenuation = 0) {
    return {.ticks = ticks,
            .divisor = 0,
            .attenuation = attenuation,
            .noise = true,
            .white = white,
            .shift_rate = rate};
}
// White noise at the fastest rate.
inline sound::record noise(std::uint16_t ticks, std::uint8_t attenuation = 0) {
    return noise(ticks, true, 0, attenuation);
}

// A record's bytes again, for tests that start from decoded records, with the registers of
// `voice` as a game stores them: a noise record writes the noise's, a tone record of voice 4
// those of tone 3 (the one whose pitch rate-3 noise takes).
inline bytes encode(const sound::record& r, std::size_t voice = 0) {
    if (r.noise) {
        bytes out = noise_bytes(r.ticks, 0, r.attenuation);
        out[3] = static_cast<std::uint8_t>(out[3] | (r.white ? sound::NOISE_WHITE_BIT : 0) |
                                           r.shift_rate);
        return out;
    }
    return voice_bytes(std::min(voice, sound::VOICE_3), r.ticks, r.divisor, r.attenuation);
}

// A model with the resource bytes it views. Moving it keeps the bytes where they are; a copy
// views its own.
class held_model {
  public:
    explicit held_model(bytes resource)
        : resource_(std::move(resource)), model_(sound::decode_sound(resource_)) {}
    held_model() : held_model(bytes{}) {}
    held_model(const held_model& other) : held_model(other.resource_) {}
    held_model& operator=(const held_model& other) {
        if (this != &other) {
            resource_ = other.resource_;
            model_ = sound::decode_sound(resource_);
        }
        return *this;
    }
    held_model(held_model&&) = default;
    held_model& operator=(held_model&&) = default;
    ~held_model() = default;

    // NOLINTNEXTLINE(google-explicit-constructor): stands in for the model it holds
    operator const sound::sound_model&() const { return model_; }
    [[nodiscard]] const sound::sound_model& get() const { return model_; }
    [[nodiscard]] const bytes& resource() const { return resource_; }

  private:
    bytes resource_;
    sound::sound_model model_;
};

inline held_model model(const std::vector<std::vector<sound::record>>& voices) {
    std::vector<bytes> encoded(sound::VOICE_COUNT);
    bytes out(sound::HEADER_SIZE, 0);
    for (std::size_t v = 0; v < sound::VOICE_COUNT; ++v) {
        out[v * 2] = static_cast<std::uint8_t>(out.size() & 0xFF);
        out[v * 2 + 1] = static_cast<std::uint8_t>(out.size() >> 8);
        if (v < voices.size()) {
            for (const sound::record& r : voices[v]) {
                const bytes b = encode(r, v);
                out.insert(out.end(), b.begin(), b.end());
            }
        }
        out.push_back(0xFF);
        out.push_back(0xFF);
    }
    return held_model(std::move(out));
}

// A one-voice resource of `notes` notes of varied lengths and loudness, every 17th one noise
// and the note before it a rest (divisor 0), so that two rests meet: the 8-byte header, whose
// offset 0 says that voices 2-4 are not there, then voice 1's records and their end mark. The
// tones' 10-bit divisors step through 1-1023 by a stride prime to 1023, so that both of a
// record's divisor bytes vary; the noise takes every white bit and shift rate.
inline bytes varied_tune(unsigned notes) {
    constexpr unsigned DIVISOR_STRIDE = 347;
    constexpr unsigned NOISE_EVERY = 17;
    bytes out(sound::HEADER_SIZE, 0);
    out[0] = static_cast<std::uint8_t>(sound::HEADER_SIZE);
    for (unsigned i = 0; i < notes; ++i) {
        const auto ticks = static_cast<std::uint16_t>(1 + i % 9);
        const auto attenuation = static_cast<std::uint8_t>(i % 3);
        const unsigned divisor = (i + 1) % NOISE_EVERY == 0
                                     ? 0
                                     : 1 + static_cast<unsigned>((std::size_t{i} * DIVISOR_STRIDE) %
                                                                 (DIVISOR_COUNT - 1));
        const bytes r = i % NOISE_EVERY == 0
                            ? noise_bytes(ticks, static_cast<std::uint8_t>(i % 8), attenuation)
                            : voice_bytes(0, ticks, divisor, attenuation);
        out.insert(out.end(), r.begin(), r.end());
    }
    out.push_back(0xFF);
    out.push_back(0xFF);
    return out;
}

} // namespace voxpak::fixture
