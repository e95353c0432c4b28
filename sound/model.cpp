/*
 * Splits a sound resource into its four voices and adds up how long they play. decode_sound
 * follows the header's offsets and hands each voice the bytes from its offset to the resource's
 * end, and record_list finds where the voice stops. Nothing is copied, so the bytes must outlive
 * the model.
 */
#include "model.hpp"

#include <algorithm>
#include <numeric>

namespace voxpak::sound {

record_list::record_list(std::span<const std::uint8_t> bytes) {
    std::size_t count = 0;
    // Only whole records count: 13 bytes hold at most two, since a third would need 15.
    while ((count + 1) * AGI_NOTE_SIZE <= bytes.size()) {
        const std::size_t at = count * AGI_NOTE_SIZE;
        if (resource_word(bytes[at], bytes[at + 1]) == VOICE_END) {
            break;
        }
        ++count;
    }
    bytes_ = bytes.first(count * AGI_NOTE_SIZE);
    count_ = count;
}

sound_model decode_sound(std::span<const std::uint8_t> resource) {
    sound_model model;
    for (std::size_t v = 0; v < VOICE_COUNT; ++v) {
        const std::size_t at = v * VOICE_OFFSET_SIZE;
        // A header cut short leaves the remaining voices empty without clearing offsets_fit,
        // unlike an offset at or past the end.
        if (at + VOICE_OFFSET_SIZE > resource.size()) {
            break;
        }
        const std::size_t offset = resource_word(resource[at], resource[at + 1]);
        if (offset >= resource.size()) {
            model.offsets_fit = false;
            continue;
        }
        // The first voice is read from its offset as the default conversion reads it. Another
        // voice's offset inside the header is no voice: 0 says there is none, 1-7 do not fit.
        if (v > 0 && offset < HEADER_SIZE) {
            model.offsets_fit = model.offsets_fit && offset == 0;
            continue;
        }
        model.voices[v].records = record_list(resource.subspan(offset));
    }
    return model;
}

std::uint64_t voice_ticks(const voice& v) {
    return std::accumulate(v.records.begin(), v.records.end(), std::uint64_t{0},
                           [](std::uint64_t sum, const record& r) { return sum + r.ticks; });
}

std::uint64_t longest_ticks(const sound_model& model) {
    std::uint64_t longest = 0;
    for (const voice& v : model.voices) {
        longest = std::max(longest, voice_ticks(v));
    }
    return longest;
}

} // namespace voxpak::sound
