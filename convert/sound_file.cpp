#include "sound_file.hpp"

#include "voice.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace voxpak {

namespace {

static_assert(WRITE_UNIT % COCO_NOTE_SIZE == 0, "a write unit holds whole notes");

// Reads the resource block by block and converts its first voice, end marker included.
class voice_reader {
  public:
    // `size` is the file's size when it was opened, or UNKNOWN_SIZE: a read that reaches it
    // is the last, which spares the read that would only find the end of the file.
    voice_reader(int in, std::uint64_t size, interpreter which, const sound_buffers& buffers,
                 stream_end* end, const head_viewer& head)
        : in_(in), left_(size), which_(which), block_(buffers.block()), notes_(buffers.notes()),
          end_(end), head_(head) {}

    // A small file takes one read and one write, its end marker included. A read error ends
    // the voice like the end of the file, without the end marker, and is then reported.
    outcome convert(output_file& out) {
        std::size_t have = 0; // the piece of a record that the block before cut off
        for (bool first = true;; first = false) {
            block_read read{.final = left_ == 0};
            if (!read.final) {
                read = read_block(in_, block_ + have, std::min<std::uint64_t>(BLOCK - have, left_));
                left_ -= left_ == UNKNOWN_SIZE ? 0 : std::min<std::uint64_t>(read.count, left_);
                read.final = read.final || left_ == 0;
            }
            const std::size_t size = have + read.count;
            // The first block reaches past any voice offset, so the voice starts inside it or
            // the file ends before the voice does.
            std::size_t start = 0;
            if (first) {
                if (head_) {
                    // A failed read leaves the rest of the resource unseen.
                    head_(std::span<const std::uint8_t>(block_, size),
                          read.final && read.error == 0);
                }
                start = size < VOICE_OFFSET_SIZE
                            ? size
                            : std::min(size, first_voice_offset(
                                                 std::span<const std::uint8_t, VOICE_OFFSET_SIZE>(
                                                     block_, VOICE_OFFSET_SIZE)));
            }
            std::span<const std::uint8_t> records(block_ + start, size - start);
            bool ended = false;
            while (!ended && records.size() >= AGI_NOTE_SIZE) {
                const std::size_t room = (WRITE_UNIT - fill_) / COCO_NOTE_SIZE;
                const auto piece =
                    records.first(std::min(records.size() / AGI_NOTE_SIZE, room) * AGI_NOTE_SIZE);
                const records_result result = convert_records(
                    piece, which_,
                    std::span(notes_ + fill_, piece.size() / AGI_NOTE_SIZE * COCO_NOTE_SIZE));
                if (end_ != nullptr) {
                    end_->add(std::span(notes_ + fill_, result.written));
                }
                fill_ += result.written;
                records = records.subspan(result.consumed);
                ended = result.ended;
                if (fill_ == WRITE_UNIT) {
                    if (auto error = flush(out)) {
                        return error;
                    }
                }
            }
            if (ended || read.final) {
                if (read.error == 0) {
                    const auto marker = end_ != nullptr ? end_->marker() : END_MARKER;
                    std::copy(marker.begin(), marker.end(), notes_ + fill_);
                    fill_ += marker.size();
                }
                if (auto error = flush(out)) {
                    return error;
                }
                if (read.error != 0) {
                    return failure{READ_FAILED, error_text(read.error)};
                }
                return std::nullopt;
            }
            have = records.size();
            std::memmove(block_, records.data(), have);
        }
    }

  private:
    outcome flush(output_file& out) {
        const std::size_t count = fill_;
        fill_ = 0;
        return out.write(std::span(notes_, count));
    }

    int in_;
    std::uint64_t left_;
    interpreter which_;
    std::uint8_t* block_;
    std::uint8_t* notes_;
    stream_end* end_;
    const head_viewer& head_;
    std::size_t fill_ = 0; // bytes of notes not written yet
};

} // namespace

void sound_buffers::allocate() {
    if (!block_) {
        // Left uninitialised: zeroing them would cost more than converting a small file.
        block_ = std::make_unique_for_overwrite<std::uint8_t[]>(BLOCK);
        notes_ = std::make_unique_for_overwrite<std::uint8_t[]>(WRITE_UNIT + END_MARKER.size());
    }
}

outcome convert_sound(const std::string& input_path, const std::string& output_path,
                      interpreter which, file_guard& guard, sound_buffers& buffers, stream_end* end,
                      const head_viewer& head) {
    unique_descriptor in;
    std::uint64_t size = UNKNOWN_SIZE;
    if (auto error = open_input(input_path, in, guard, size)) {
        return error;
    }
    // Everything the conversion needs is there before its output is opened.
    buffers.allocate();
    voice_reader reader(in.get(), size, which, buffers, end, head);
    output_file out;
    if (auto error = out.open(output_path, guard)) {
        return error;
    }
    const std::string line = "Converting " + input_path + " -> " + output_path + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    if (auto error = reader.convert(out)) {
        return error;
    }
    return out.close();
}

} // namespace voxpak
