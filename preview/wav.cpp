#include "wav.hpp"

#include "render.hpp"

#include <algorithm>

namespace voxpak::preview {
namespace {

constexpr std::uint16_t FORMAT_PCM = 1;
constexpr std::uint16_t CHANNELS = 1;
constexpr std::uint16_t BITS_PER_SAMPLE = 16;
constexpr std::uint32_t FMT_CHUNK_SIZE = 16;
static_assert(BITS_PER_SAMPLE / 8 == SAMPLE_BYTES);
constexpr std::uint16_t BLOCK_ALIGN = CHANNELS * (BITS_PER_SAMPLE / 8); // bytes a sample frame
constexpr std::uint32_t BYTE_RATE = SAMPLE_RATE * BLOCK_ALIGN;          // bytes a second

} // namespace

std::array<std::uint8_t, WAV_HEADER_SIZE> wav_header(std::uint64_t sample_count) {
    // A count that does not fit gets the largest sizes rather than wrapped ones.
    const auto data_size =
        static_cast<std::uint32_t>(std::min(sample_count, WAV_MAX_SAMPLES) * SAMPLE_BYTES);
    std::array<std::uint8_t, WAV_HEADER_SIZE> header{};
    field_writer w(header);
    w.tag("RIFF");
    w.u32(static_cast<std::uint32_t>(WAV_HEADER_SIZE - RIFF_PREAMBLE) + data_size);
    w.tag("WAVE");
    w.tag("fmt ");
    w.u32(FMT_CHUNK_SIZE);
    w.u16(FORMAT_PCM);
    w.u16(CHANNELS);
    w.u32(SAMPLE_RATE);
    w.u32(BYTE_RATE);
    w.u16(BLOCK_ALIGN);
    w.u16(BITS_PER_SAMPLE);
    w.tag("data");
    w.u32(data_size);
    return header;
}

void encode_samples(std::span<const std::int16_t> samples, std::span<std::uint8_t> out) {
    const std::size_t count = std::min(samples.size(), out.size() / SAMPLE_BYTES);
    for (std::size_t i = 0; i < count; ++i) {
        const auto bits = static_cast<std::uint16_t>(samples[i]);
        out[i * SAMPLE_BYTES] = static_cast<std::uint8_t>(bits & 0xFF);
        out[i * SAMPLE_BYTES + 1] = static_cast<std::uint8_t>(bits >> 8);
    }
}

} // namespace voxpak::preview
