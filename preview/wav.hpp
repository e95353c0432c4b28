// The WAV container of the previews: a RIFF/WAVE file of one "fmt " chunk (PCM, one
// channel, 16-bit samples at SAMPLE_RATE) and one "data" chunk of little-endian samples.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace voxpak::preview {

inline constexpr std::size_t WAV_HEADER_SIZE = 44;
inline constexpr std::size_t SAMPLE_BYTES = 2;
// The "RIFF" tag and the size field, which that size does not count.
inline constexpr std::size_t RIFF_PREAMBLE = 8;

// The largest sample count a WAV file holds: the RIFF size field (32 bits) counts the 36
// header bytes after it plus the data.
inline constexpr std::uint64_t WAV_MAX_SAMPLES =
    (std::uint64_t{0xFFFFFFFF} - (WAV_HEADER_SIZE - RIFF_PREAMBLE)) / SAMPLE_BYTES;

constexpr bool fits_wav(std::uint64_t sample_count) {
    return sample_count <= WAV_MAX_SAMPLES;
}

// Lays down little-endian fields and four-letter tags one after the other, from the start of
// `out`, which must hold them: the headers of the WAV files.
class field_writer {
  public:
    explicit field_writer(std::span<std::uint8_t> out) : out_(out) {}

    void tag(std::string_view four) {
        for (const char c : four) {
            out_[at_++] = static_cast<std::uint8_t>(c);
        }
    }
    void u16(std::uint16_t value) {
        out_[at_++] = static_cast<std::uint8_t>(value & 0xFF);
        out_[at_++] = static_cast<std::uint8_t>(value >> 8);
    }
    void u32(std::uint32_t value) {
        u16(static_cast<std::uint16_t>(value & 0xFFFF));
        u16(static_cast<std::uint16_t>(value >> 16));
    }

  private:
    std::span<std::uint8_t> out_;
    std::size_t at_ = 0;
};

// The opening of a one-channel WAV file: "RIFF", `riff_size` (what follows the size field),
// "WAVE", then the "fmt " chunk of `fmt_size` bytes as far as its bits a sample, for samples
// of `format`, `samples_per_second` in `bits_per_sample` bits each. What else the chunk holds
// follows.
void open_wave(field_writer& w, std::uint32_t riff_size, std::uint32_t fmt_size,
               std::uint16_t format, std::uint32_t samples_per_second,
               std::uint16_t bits_per_sample);

// The header of a file of `sample_count` samples, which must fit (fits_wav).
std::array<std::uint8_t, WAV_HEADER_SIZE> wav_header(std::uint64_t sample_count);

// Writes `samples` little-endian into the first SAMPLE_BYTES * samples.size() bytes of
// `out`, which must hold them.
void encode_samples(std::span<const std::int16_t> samples, std::span<std::uint8_t> out);

} // namespace voxpak::preview
