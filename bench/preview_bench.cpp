// Speed of the previews in samples per second (44,100 a second of sound): the original's
// preview with all four voices busy, with high tones, with the fastest noise, with held notes
// and silent, and the note stream preview, each rendered whole into a 64 Ki-sample buffer as
// a caller would.
#include "preview/agi.hpp"
#include "preview/coco_render.hpp"
#include "preview/render.hpp"
#include "tests/sound_fixture.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using voxpak::fixture::held_model;
using voxpak::preview::agi_renderer;
using voxpak::preview::coco_renderer;
using voxpak::sound::record;

constexpr std::size_t BUFFER_SAMPLES = std::size_t{1} << 16;
constexpr std::uint64_t MINUTE_TICKS = 60ULL * voxpak::sound::TICKS_PER_SECOND;
constexpr auto MINUTE = static_cast<std::uint16_t>(MINUTE_TICKS);

// Voices of random records filling about a minute each: tones in voices 1-3 at divisors
// from `low` to `high`, noise of every kind and rate in voice 4, attenuations 0-14.
held_model busy_model(unsigned low, unsigned high) {
    std::mt19937 random(12345); // fixed, so that every run measures the same sound
    std::vector<std::vector<record>> voices(voxpak::sound::VOICE_COUNT);
    for (std::size_t v = 0; v < voices.size(); ++v) {
        std::uint64_t ticks = 0;
        while (ticks < MINUTE_TICKS) {
            const auto length = static_cast<std::uint16_t>(random() % 30 + 1);
            const auto divisor = static_cast<std::uint16_t>(low + random() % (high - low + 1));
            const auto attenuation = static_cast<std::uint8_t>(random() % 15);
            const bool white = random() % 2 == 0;
            const auto rate = static_cast<std::uint8_t>(random() % 4);
            voices[v].push_back(v == voxpak::sound::NOISE_VOICE
                                    ? voxpak::fixture::noise(length, white, rate, attenuation)
                                    : voxpak::fixture::tone(length, divisor, attenuation));
            ticks += length;
        }
    }
    return voxpak::fixture::model(voices);
}

// One record a minute long in every voice: three tones and white noise (none with
// `noise` false), or all silent.
held_model held(std::uint8_t attenuation, bool noise = true) {
    const std::uint16_t divisors[] = {254, 320, 400};
    std::vector<std::vector<record>> voices(voxpak::sound::VOICE_COUNT);
    for (std::size_t v = 0; v < voxpak::sound::TONE_VOICES; ++v) {
        voices[v] = {voxpak::fixture::tone(MINUTE, divisors[v], attenuation)};
    }
    if (noise) {
        voices[voxpak::sound::NOISE_VOICE] = {voxpak::fixture::noise(MINUTE, true, 1, attenuation)};
    }
    return voxpak::fixture::model(voices);
}

// The noise register at its fastest: rate 3 under voice 3 at divisor 1 (a tone too high to
// sound) steps it 2.5 times a sample, beside two high tones.
held_model fastest_noise() {
    return voxpak::fixture::model({{voxpak::fixture::tone(MINUTE, 6)},
                                   {voxpak::fixture::tone(MINUTE, 7)},
                                   {voxpak::fixture::tone(MINUTE, 1)},
                                   {voxpak::fixture::noise(MINUTE, true, 3)}});
}

template <typename Renderer>
void render_whole(Renderer& renderer, std::vector<std::int16_t>& buffer) {
    while (renderer.render(buffer) != 0) {
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
}

void agi(benchmark::State& state, const held_model& m) {
    std::vector<std::int16_t> buffer(BUFFER_SAMPLES);
    std::uint64_t length = 0;
    for (auto _ : state) {
        agi_renderer renderer(m.get());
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
void agi_fastest_noise(benchmark::State& state) {
    agi(state, fastest_noise());
}
void agi_held(benchmark::State& state) {
    agi(state, held(0));
}
void agi_held_tones(benchmark::State& state) {
    agi(state, held(0, false));
}
void agi_silent(benchmark::State& state) {
    agi(state, held(voxpak::SILENT_ATTENUATION));
}

// 400 notes of 1 or 2 units of the v2.023 interpreter, one in eight silent, at indices from
// `low` up: about 50 s of sound from index 0 up, 130 s from 48 up, whose units are longer.
void coco(benchmark::State& state, std::uint8_t low) {
    std::mt19937 random(12345);
    std::vector<voxpak::sound::stream_note> notes;
    for (std::size_t i = 0; i < 400; ++i) {
        const voxpak::coco_note note = {
            .index =
                static_cast<std::uint8_t>(low + random() % (voxpak::coco::LAST_INDEX - low + 1)),
            .volume = random() % 8 == 0 ? voxpak::VOLUME_OFF : voxpak::VOLUME_ON,
            .zero = 0,
            .duration = static_cast<std::uint8_t>(random() % 2 + 1)};
        notes.push_back({.note = note, .divisor = 0});
    }
    const auto reader = [&notes] {
        return [&notes, at = std::size_t{0}](std::span<voxpak::sound::stream_note> out) mutable {
            std::size_t got = 0;
            while (got < out.size() && at < notes.size()) {
                out[got++] = notes[at++];
            }
            return got;
        };
    };
    constexpr auto which = voxpak::coco::interpreter::v2_023;
    const std::uint64_t cycles = voxpak::preview::stream_cycles(reader(), which);
    std::vector<std::int16_t> buffer(BUFFER_SAMPLES);
    std::uint64_t length = 0;
    for (auto _ : state) {
        coco_renderer renderer(reader(), cycles, which);
        length = renderer.length();
        render_whole(renderer, buffer);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(length));
}

void coco_any(benchmark::State& state) {
    coco(state, 0);
}
void coco_high(benchmark::State& state) {
    coco(state, 48);
}

} // namespace

BENCHMARK(agi_busy)->Unit(benchmark::kMillisecond);
BENCHMARK(agi_high_tones)->Unit(benchmark::kMillisecond);
BENCHMARK(agi_fastest_noise)->Unit(benchmark::kMillisecond);
BENCHMARK(agi_held)->Unit(benchmark::kMillisecond);
BENCHMARK(agi_held_tones)->Unit(benchmark::kMillisecond);
BENCHMARK(agi_silent)->Unit(benchmark::kMillisecond);
BENCHMARK(coco_any)->Unit(benchmark::kMillisecond);
BENCHMARK(coco_high)->Unit(benchmark::kMillisecond);
