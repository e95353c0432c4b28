// Throughput of the conversion core: records and input bytes per second, for a voice of a
// typical size and for a large damaged one, in both interpreter versions.
#include "convert/voice.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

// `records` notes of random pitch, attenuation and duration, one in eight a noise record,
// after a 2-byte header; with the end mark when `end_mark` is set.
std::vector<std::uint8_t> make_voice(std::size_t records, bool end_mark) {
    std::mt19937 random(12345); // fixed, so that every run measures the same bytes
    std::vector<std::uint8_t> voice = {0x02, 0x00};
    for (std::size_t i = 0; i < records; ++i) {
        const auto divisor = static_cast<unsigned>(random() % voxpak::DIVISOR_COUNT);
        const bool noise = random() % 8 == 0;
        voice.push_back(static_cast<std::uint8_t>(random() % 64 + 1));
        voice.push_back(0);
        voice.push_back(static_cast<std::uint8_t>(divisor >> 4));
        voice.push_back(static_cast<std::uint8_t>((noise ? 0xE0 : 0x80) | (divisor & 0x0F)));
        voice.push_back(static_cast<std::uint8_t>(0x90 | random() % 16));
    }
    if (end_mark) {
        voice.push_back(0xFF);
        voice.push_back(0xFF);
    }
    return voice;
}

void convert(benchmark::State& state, std::size_t records, bool end_mark,
             voxpak::interpreter which) {
    const auto voice = make_voice(records, end_mark);
    const auto notes = std::span(voice).subspan(voxpak::VOICE_OFFSET_SIZE);
    std::vector<std::uint8_t> out(notes.size() / voxpak::AGI_NOTE_SIZE * voxpak::COCO_NOTE_SIZE);
    for (auto _ : state) {
        benchmark::DoNotOptimize(voxpak::convert_records(notes, which, out));
        benchmark::ClobberMemory();
    }
    const auto iterations = static_cast<std::int64_t>(state.iterations());
    state.SetItemsProcessed(iterations * static_cast<std::int64_t>(records));
    state.SetBytesProcessed(iterations * static_cast<std::int64_t>(notes.size()));
}

void typical_resource(benchmark::State& state, voxpak::interpreter which) {
    // A whole resource as batch mode sees it, allocation of its stream included.
    const auto voice = make_voice(200, true);
    for (auto _ : state) {
        benchmark::DoNotOptimize(voxpak::convert_resource(voice, which));
    }
    const auto iterations = static_cast<std::int64_t>(state.iterations());
    state.SetItemsProcessed(iterations * 200);
    state.SetBytesProcessed(iterations * static_cast<std::int64_t>(voice.size()));
}

constexpr std::size_t TYPICAL_RECORDS = 200;     // about 1 KB, as most game sounds
constexpr std::size_t LARGE_RECORDS = 2'000'000; // 10 MB without an end mark

} // namespace

BENCHMARK_CAPTURE(convert, typical_v2, TYPICAL_RECORDS, true, voxpak::interpreter::v2_023);
BENCHMARK_CAPTURE(convert, typical_v3, TYPICAL_RECORDS, true, voxpak::interpreter::v2_072);
BENCHMARK_CAPTURE(convert, large_v2, LARGE_RECORDS, false, voxpak::interpreter::v2_023);
BENCHMARK_CAPTURE(convert, large_v3, LARGE_RECORDS, false, voxpak::interpreter::v2_072);
BENCHMARK_CAPTURE(typical_resource, v2, voxpak::interpreter::v2_023);
BENCHMARK_CAPTURE(typical_resource, v3, voxpak::interpreter::v2_072);
