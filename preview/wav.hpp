// The WAV container of the previews: a RIFF/WAVE file of one "fmt " chunk (PCM, one
// channel, 16-bit samples at SAMPLE_RATE) and one "data" chunk of little-endian samples.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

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

// The header of a file of `sample_count` samples, which must fit (fits_wav).
std::array<std::uint8_t, WAV_HEADER_SIZE> wav_header(std::uint64_t sample_count);

// Writes `samples` little-endian into the first SAMPLE_BYTES * samples.size() bytes of
// `out`, which must hold them.
void encode_samples(std::span<const std::int16_t> samples, std::span<std::uint8_t> out);

} // namespace voxpak::preview
