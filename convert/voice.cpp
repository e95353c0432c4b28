#include "voice.hpp"

#include <algorithm>

namespace voxpak {

namespace {

template <bool V3Mode>
records_result convert_records_for(std::span<const std::uint8_t> records,
                                   std::span<std::uint8_t> out) {
    const std::size_t count = records.size() / AGI_NOTE_SIZE;
    const std::uint8_t* in = records.data();
    std::uint8_t* dest = out.data();
    for (std::size_t i = 0; i < count; ++i, in += AGI_NOTE_SIZE) {
        const agi_note note =
            decode_agi_note(std::span<const std::uint8_t, AGI_NOTE_SIZE>(in, AGI_NOTE_SIZE));
        if (note.duration == VOICE_END) {
            return {i * AGI_NOTE_SIZE, static_cast<std::size_t>(dest - out.data()), true};
        }
        // The note is stored whatever it is and kept only when it is no noise record,
        // which keeps the loop free of a hard-to-predict branch.
        const auto bytes = encode_coco_note(map_note(note, V3Mode));
        std::copy(bytes.begin(), bytes.end(), dest);
        dest += note.reg_select == NOISE_REGISTER ? 0 : COCO_NOTE_SIZE;
    }
    return {count * AGI_NOTE_SIZE, static_cast<std::size_t>(dest - out.data()), false};
}

} // namespace

records_result convert_records(std::span<const std::uint8_t> records, bool v3_mode,
                               std::span<std::uint8_t> out) {
    return v3_mode ? convert_records_for<true>(records, out)
                   : convert_records_for<false>(records, out);
}

std::vector<std::uint8_t> convert_resource(std::span<const std::uint8_t> resource, bool v3_mode) {
    std::vector<std::uint8_t> stream;
    if (resource.size() >= VOICE_OFFSET_SIZE) {
        const std::size_t offset = first_voice_offset(resource.first<VOICE_OFFSET_SIZE>());
        const auto voice = resource.subspan(std::min(offset, resource.size()));
        stream.resize(voice.size() / AGI_NOTE_SIZE * COCO_NOTE_SIZE);
        stream.resize(convert_records(voice, v3_mode, stream).written);
    }
    stream.insert(stream.end(), END_MARKER.begin(), END_MARKER.end());
    return stream;
}

} // namespace voxpak
