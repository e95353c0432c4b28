// Speed of the previews in samples per second (44,100 a second of sound): the original's
// preview with all four voices busy, with high tones, with held notes and silent, and the
// note stream preview, each rendered whole into a 64 Ki-sample buffer as a caller would.
#include "preview/render.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using voxpak::preview::agi_renderer;
using voxpak::preview::coco_renderer;
using voxpak::sound::record;

constexpr std::size_t BUFFER_SAMPLES = std::size_t{1} << 16;
constexpr std::uint64_t MINUTE_TICKS = 60ULL * voxpak::sound::TICKS_PER_SECOND;

// Voices of random records filling about a minute each: tones in voices 1-3 at divisors
// from `low` to `high`, noise of every kind and rate in voice 4, attenuations 0-14.
voxpak::sound::sound_model busy_model(unsigned low, unsigned high) {
    std::mt19937 random(12345); // fixed, so that every run measures the same sound
    voxpak::sound::sound_model m;
    for (std::size_t v = 0; v < voxpak::sound::VOICE_COUNT; ++v) {
        std::uint64_t ticks = 0;
        while (ticks < MINUTE_TICKS) {
            const auto length = static_cast<std::uint16_t>(random() % 30 + 1);
            const bool noise = v == voxpak::sound::NOISE_VOICE;
            m.voices[v].records.push_back(record{
                .ticks = length,
                .divisor = static_cast<std::uint16_t>(low + random() % (high - low + 1)),
                .attenuation = static_cast<std::uint8_t>(random() % 15),
                .noise = noise,
                .white = random() % 2 == 0,
                .shift_rate = static_cast<std::uint8_t>(random() % 4),
            });
            ticks += length;
        }
    }
    return m;
}

// One record a minute long in every voice: three tones and white noise (none with
// `noise` false), or all silent.
voxpak::sound::sound_model held_model(std::uint8_t attenuation, bool noise = true) {
    voxpak::sound::sound_model m;
    const std::uint16_t divisors[] = {254, 320, 400};
    for (std::size_t v = 0; v < voxpak::sound::TONE_VOICES; ++v) {
        m.voices[v].records = {record{static_cast<std::uint16_t>(MINUTE_TICKS), divisors[v],
                                      attenuation, false, false, 0}};
    }
    if (noise) {
        m.voices[voxpak::sound::NOISE_VOICE].records = {
            record{static_cast<std::uint16_t>(MINUTE_TICKS), 0, attenuation, true, true, 1}};
    }
    return m;
}

template <typename Renderer>
void render_whole(Renderer& renderer, std::vector<std::int16_t>& buffer) {
    while (renderer.render(buffer) != 0) {
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
}

void agi(benchmark::State& state, const voxpak::sound::sound_model& m) {
    std::vector<std::int16_t> buffer(BUFFER_SAMPLES);
    std::uint64_t length = 0;
    for (auto _ : state) {
        agi_renderer renderer(m);
        length = renderer.length();
        render_whole(renderer, buffer);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(length));
}

void agi_busy(benchmark::State& state) {
    agi(state, busy_model(30, 1023));
}
void agi_high_tones(benchmark::State& state) {
    agi(state, busy_model(6, 30));
}
void agi_held(benchmark::State& state) {
    agi(state, held_model(0));
}
void agi_held_tones(benchmark::State& state) {
    agi(state, held_model(0, false));
}
void agi_silent(benchmark::State& state) {
    agi(state, held_model(15));
}

void coco(benchmark::State& state) {
    std::mt19937 random(12345);
    std::vector<voxpak::coco_note> notes;
    for (std::size_t i = 0; i < 600; ++i) { // about a minute of 1/10 s units
        notes.push_back({static_cast<std::uint8_t>(random() % 59),
                         random() % 8 == 0 ? voxpak::VOLUME_OFF : voxpak::VOLUME_ON, 0,
                         static_cast<std::uint8_t>(random() % 2 + 1)});
    }
    std::vector<std::int16_t> buffer(BUFFER_SAMPLES);
    std::uint64_t length = 0;
    for (auto _ : state) {
        coco_renderer renderer(notes, false);
        length = renderer.length();
        render_whole(renderer, buffer);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(length));
}

} // namespace

BENCHMARK(agi_busy)->Unit(benchmark::kMillisecond);
BENCHMARK(agi_high_tones)->Unit(benchmark::kMillisecond);
BENCHMARK(agi_held)->Unit(benchmark::kMillisecond);
BENCHMARK(agi_held_tones)->Unit(benchmark::kMillisecond);
BENCHMARK(agi_silent)->Unit(benchmark::kMillisecond);
BENCHMARK(coco)->Unit(benchmark::kMillisecond);
