/*
 * Builds WAV headers and sample data as explicit little-endian bytes, whatever the host's byte
 * order. open_wave writes the part that headers of different formats share, and the caller goes on
 * with the same field_writer, which keeps the position.
 */
#include "wav.hpp"

#include "render.hpp"

#include <algorithm>

namespace voxpak::preview {
namespace {

constexpr std::uint16_t FORMAT_PCM = 1;
constexpr std::uint16_t CHANNELS = 1;
constexpr std::uint16_t BITS_PER_BYTE = 8;
constexpr std::uint16_t BITS_PER_SAMPLE = 16;
constexpr std::uint32_t FMT_CHUNK_SIZE = 16;
static_assert(BITS_PER_SAMPLE / BITS_PER_BYTE == SAMPLE_BYTES);

} // namespace

void open_wave(field_writer& w, std::uint32_t riff_size, std::uint32_t fmt_size,
               std::uint16_t format, std::uint32_t samples_per_second,
               std::uint16_t bits_per_sample) {
    // 2 bytes for 16-bit samples, so 88,200 bytes a second at 44,100 Hz; 1 for 8-bit ones.
    const auto block_align =
        static_cast<std::uint16_t>(CHANNELS * (bits_per_sample / BITS_PER_BYTE));
    w.tag("RIFF");
    w.u32(riff_size);
    w.tag("WAVE");
    w.tag("fmt ");
    w.u32(fmt_size);
    w.u16(format);
    w.u16(CHANNELS);
    w.u32(samples_per_second);
    w.u32(samples_per_second * block_align); // bytes a second
    w.u16(block_align);                      // bytes a sample frame
    w.u16(bits_per_sample);
}

// One sample gives a data size of 2 and a RIFF size of 36 + 2 = 38.
std::array<std::uint8_t, WAV_HEADER_SIZE> wav_header(std::uint64_t sample_count) {
    // A count that does not fit gets the largest sizes rather than wrapped ones.
    const auto data_size =
        static_cast<std::uint32_t>(std::min(sample_count, WAV_MAX_SAMPLES) * SAMPLE_BYTES);
    std::array<std::uint8_t, WAV_HEADER_SIZE> header{};
    field_writer w(header);
    open_wave(w, static_cast<std::uint32_t>(WAV_HEADER_SIZE - RIFF_PREAMBLE) + data_size,
              FMT_CHUNK_SIZE, FORMAT_PCM, SAMPLE_RATE, BITS_PER_SAMPLE);
    w.tag("data");
    w.u32(data_size);
    return header;
}

void encode_samples(std::span<const std::int16_t> samples, std::span<std::uint8_t> out) {
    // The smaller count keeps the writer inside `out`, and an odd last byte there stays unwritten.
    const std::size_t count = std::min(samples.size(), out.size() / SAMPLE_BYTES);
    field_writer w(out);
    for (const std::int16_t sample : samples.first(count)) {
        // The cast keeps the two's complement bits: -2 becomes 0xFFFE, stored as FE FF.
        w.u16(static_cast<std::uint16_t>(sample));
    }
}

} // namespace voxpak::preview
