#include "sound_file.hpp"

#include "../files/native.hpp"
#include "voice.hpp"

#include <algorithm>
#include <cstring>

namespace voxpak {

namespace {

// Room for the notes of `records` bytes and the end marker.
constexpr std::size_t notes_size(std::size_t records) {
    return records / AGI_NOTE_SIZE * COCO_NOTE_SIZE + END_MARKER.size();
}

using buffer = std::unique_ptr<std::uint8_t[]>;
// Left uninitialised: zeroing a buffer would cost more than converting a small file.
buffer make_buffer(std::size_t size) {
    return std::make_unique_for_overwrite<std::uint8_t[]>(size);
}

// Reads the resource block by block and converts its first voice, end marker included. Its
// buffers are allocated when it is made, so that nothing can run out once the output is open.
class voice_reader {
  public:
    voice_reader(std::FILE* in, bool v3_mode)
        : in_(in), v3_mode_(v3_mode), block_(make_buffer(BLOCK)),
          notes_(make_buffer(notes_size(BLOCK))) {}

    // A small file takes one read and one write, its end marker included. A read error ends
    // the voice like the end of the file, without the end marker, and is then reported.
    outcome convert(output_file& out) {
        std::size_t have = 0; // the piece of a record that the block before cut off
        for (bool first = true;; first = false) {
            const block_read read = read_block(in_, block_.get() + have, BLOCK - have);
            const std::size_t size = have + read.count;
            // The first block reaches past any voice offset, so the voice starts inside it or
            // the file ends before the voice does.
            std::size_t start = 0;
            if (first) {
                start = size < VOICE_OFFSET_SIZE
                            ? size
                            : std::min(size, first_voice_offset(
                                                 std::span<const std::uint8_t, VOICE_OFFSET_SIZE>(
                                                     block_.get(), VOICE_OFFSET_SIZE)));
            }
            const std::span<const std::uint8_t> records(block_.get() + start, size - start);
            const records_result result = convert_records(
                records, v3_mode_,
                std::span(notes_.get(), records.size() / AGI_NOTE_SIZE * COCO_NOTE_SIZE));
            const bool done = result.ended || read.final;
            std::size_t written = result.written;
            if (done && read.error == 0) {
                std::copy(END_MARKER.begin(), END_MARKER.end(), notes_.get() + written);
                written += END_MARKER.size();
            }
            if (auto error = out.write(std::span(notes_.get(), written))) {
                return error;
            }
            if (done) {
                if (read.error != 0) {
                    return failure{READ_FAILED, error_text(read.error)};
                }
                return std::nullopt;
            }
            have = records.size() - result.consumed;
            std::memmove(block_.get(), records.data() + result.consumed, have);
        }
    }

  private:
    std::FILE* in_;
    bool v3_mode_;
    buffer block_;
    buffer notes_;
};

} // namespace

outcome convert_sound(const std::string& input_path, const std::string& output_path, bool v3_mode,
                      file_guard& guard) {
    unique_file in;
    if (auto error = open_input(input_path, in, guard)) {
        return error;
    }
    // The stream's own buffer would only copy each block once more.
    std::setvbuf(in.get(), nullptr, _IONBF, 0);
    voice_reader reader(in.get(), v3_mode);
    output_file out;
    if (auto error = out.open(output_path, guard)) {
        return error;
    }
    std::printf("Converting %s -> %s\n", input_path.c_str(), output_path.c_str());
    if (auto error = reader.convert(out)) {
        return error;
    }
    return out.close();
}

} // namespace voxpak
