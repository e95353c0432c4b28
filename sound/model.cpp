#include "model.hpp"

#include <numeric>

namespace voxpak::sound {

sound_model decode_sound(std::span<const std::uint8_t> resource) {
    sound_model model;
    for (std::size_t v = 0; v < VOICE_COUNT; ++v) {
        const std::size_t at = v * 2;
        if (at + 2 > resource.size()) {
            break;
        }
        const std::size_t offset = resource[at] | (resource[at + 1] << 8);
        if (offset >= resource.size()) {
            continue;
        }
        auto& records = model.voices[v].records;
        const auto notes = resource.subspan(offset);
        for (std::size_t i = 0; i + AGI_NOTE_SIZE <= notes.size(); i += AGI_NOTE_SIZE) {
            const auto bytes = notes.subspan(i).first<AGI_NOTE_SIZE>();
            if ((bytes[0] | (bytes[1] << 8)) == VOICE_END) {
                break;
            }
            records.push_back(decode_record(bytes));
        }
    }
    return model;
}

std::uint64_t voice_ticks(const voice& v) {
    return std::accumulate(v.records.begin(), v.records.end(), std::uint64_t{0},
                           [](std::uint64_t sum, const record& r) { return sum + r.ticks; });
}

} // namespace voxpak::sound
