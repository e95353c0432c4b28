// Feeds any bytes to the conversion core, for both interpreter versions, and checks that
// the note stream keeps its format whatever the resource holds, and that the vector and the
// table note loops give what the plain one gives.
#include "convert/voice.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

void check_stream(std::span<const std::uint8_t> resource, voxpak::interpreter which) {
    const auto stream = voxpak::convert_resource(resource, which);
    check(stream.size() % voxpak::COCO_NOTE_SIZE == voxpak::END_MARKER.size());
    check(std::equal(voxpak::END_MARKER.begin(), voxpak::END_MARKER.end(),
                     stream.end() - voxpak::END_MARKER.size()));

    const std::size_t notes = stream.size() / voxpak::COCO_NOTE_SIZE;
    std::size_t whole_records = 0;
    if (resource.size() >= voxpak::VOICE_OFFSET_SIZE) {
        const std::size_t offset = voxpak::first_voice_offset(resource.first<2>());
        whole_records =
            offset < resource.size() ? (resource.size() - offset) / voxpak::AGI_NOTE_SIZE : 0;
    }
    check(notes <= whole_records);

    for (std::size_t i = 0; i < notes; ++i) {
        const auto* note = stream.data() + i * voxpak::COCO_NOTE_SIZE;
        check(note[0] <= 58);
        check(note[1] == voxpak::VOLUME_OFF || note[1] == voxpak::VOLUME_ON);
        check(note[2] == 0);
        check(note[3] >= 1);
    }
}

// The vector and the table note loops agree with the plain one on the same bytes.
void check_loops_agree(std::span<const std::uint8_t> records, voxpak::interpreter which) {
    std::vector<std::uint8_t> plain(records.size() / voxpak::AGI_NOTE_SIZE *
                                    voxpak::COCO_NOTE_SIZE);
    const auto expected = voxpak::convert_records_plain(records, which, plain);
    for (const auto loop : {voxpak::convert_records, voxpak::convert_records_table}) {
        std::vector<std::uint8_t> fast(plain.size());
        const auto got = loop(records, which, fast);
        check(got.consumed == expected.consumed && got.written == expected.written &&
              got.ended == expected.ended);
        check(std::equal(fast.begin(), fast.begin() + static_cast<std::ptrdiff_t>(got.written),
                         plain.begin()));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> resource(data, size);
    check_stream(resource, voxpak::interpreter::v2_023);
    check_stream(resource, voxpak::interpreter::v2_072);
    check_loops_agree(resource, voxpak::interpreter::v2_023);
    check_loops_agree(resource, voxpak::interpreter::v2_072);
    return 0;
}
