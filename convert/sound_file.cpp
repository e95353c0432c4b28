#include "sound_file.hpp"

#include "io_thread.hpp"
#include "voice.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace voxpak {

namespace {

namespace fs = std::filesystem;

// Room for the notes of `records` bytes and the end marker.
constexpr std::size_t notes_size(std::size_t records) {
    return records / AGI_NOTE_SIZE * COCO_NOTE_SIZE + END_MARKER.size();
}

using buffer = std::unique_ptr<std::uint8_t[]>;
// Left uninitialised: zeroing a buffer would cost more than converting a small file.
buffer make_buffer(std::size_t size) {
    return std::make_unique_for_overwrite<std::uint8_t[]>(size);
}

struct block_read {
    std::size_t count = 0; // bytes read
    bool final = false;    // the read met the end of the file or failed
    int error = 0;         // the error number of a failed read
};

block_read read_block(std::FILE* in, std::uint8_t* into, std::size_t size) {
    errno = 0;
    block_read read{.count = std::fread(into, 1, size, in)};
    if (std::ferror(in) != 0) {
        read.final = true;
        read.error = errno != 0 ? errno : EIO;
    } else {
        read.final = std::feof(in) != 0;
    }
    return read;
}

const std::string OPEN_INPUT_FAILED = "Error opening input file";
const std::string OPEN_OUTPUT_FAILED = "Error opening output file";
const std::string READ_FAILED = "Error reading input file";
const std::string WRITE_FAILED = "Error writing output file";
const std::string SAME_FILE = "input and output are the same file";

bool same_file(const std::string& a, const std::string& b) {
    std::error_code ec;
    // Fails when either does not exist yet, and then they are not the same file.
    return fs::equivalent(fs::path(a), fs::path(b), ec) && !ec;
}

// Reads the resource block by block and converts its first voice, end marker included.
// A read error ends the voice like the end of the file, and is then reported.
class voice_reader {
  public:
    voice_reader(std::FILE* in, bool v3_mode) : in_(in), v3_mode_(v3_mode) {}

    outcome convert(output_file& out) {
        if (auto error = convert_first(out)) {
            return error;
        }
        if (!done_) {
            if (auto error = convert_long(out)) {
                return error;
            }
        }
        if (read_error_ != 0) {
            return failure{READ_FAILED, error_text(read_error_)};
        }
        return std::nullopt;
    }

  private:
    // A small file takes this one read and one write, its end marker included.
    outcome convert_first(output_file& out) {
        const buffer block = make_buffer(FIRST_BLOCK);
        const block_read read = read_block(in_, block.get(), FIRST_BLOCK);
        // The first block reaches past any voice offset, so the voice starts inside it or
        // the file ends before the voice does.
        std::size_t start = read.count;
        if (read.count >= VOICE_OFFSET_SIZE) {
            start = std::min(read.count,
                             first_voice_offset(std::span<const std::uint8_t, VOICE_OFFSET_SIZE>(
                                 block.get(), VOICE_OFFSET_SIZE)));
        }
        const std::span<const std::uint8_t> records(block.get() + start, read.count - start);
        const buffer notes = make_buffer(notes_size(records.size()));
        const auto stream = convert_block(records, read, notes.get());
        if (!done_) {
            // Less than a record, for the next block to complete.
            carry_ = records.size() - consumed_;
            std::copy(records.begin() + static_cast<std::ptrdiff_t>(consumed_), records.end(),
                      carried_.begin());
        }
        return out.write(stream);
    }

    // The rest of a long voice: each block is written on a second thread while the next one
    // is converted, into two note buffers in turn.
    outcome convert_long(output_file& out) {
        const buffer block = make_buffer(LONG_BLOCK);
        const std::array<buffer, 2> notes = {make_buffer(notes_size(LONG_BLOCK)),
                                             make_buffer(notes_size(LONG_BLOCK))};
        // The piece of a record that the first block cut off starts the next one.
        std::size_t have = carry_;
        std::copy_n(carried_.begin(), carry_, block.get());
        io_thread writer;
        for (std::size_t turn = 0;; ++turn) {
            const block_read read = read_block(in_, block.get() + have, LONG_BLOCK - have);
            const std::span<const std::uint8_t> records(block.get(), have + read.count);
            const auto stream = convert_block(records, read, notes[turn % notes.size()].get());
            if (auto error = writer.run([&out, stream] { return out.write(stream); })) {
                return error;
            }
            if (done_) {
                break;
            }
            have = records.size() - consumed_;
            std::memmove(block.get(), block.get() + consumed_, have);
        }
        return writer.wait();
    }

    // Converts the whole records of `records`, which `read` completed, into `notes`, and
    // returns them; done_ tells whether the voice ended in them, and then the end marker
    // follows its last note unless the read failed. A failed read ends the voice, so it is
    // the last one, and its error is kept for the report.
    std::span<const std::uint8_t> convert_block(std::span<const std::uint8_t> records,
                                                const block_read& read, std::uint8_t* notes) {
        read_error_ = read.error;
        const records_result result = convert_records(
            records, v3_mode_, std::span(notes, records.size() / AGI_NOTE_SIZE * COCO_NOTE_SIZE));
        consumed_ = result.consumed;
        done_ = result.ended || read.final;
        std::size_t written = result.written;
        if (done_ && read_error_ == 0) {
            std::copy(END_MARKER.begin(), END_MARKER.end(), notes + written);
            written += END_MARKER.size();
        }
        return {notes, written};
    }

    std::FILE* in_;
    bool v3_mode_;
    bool done_ = false;        // the voice's last note is converted
    std::size_t consumed_ = 0; // bytes of the current block's records converted
    std::array<std::uint8_t, AGI_NOTE_SIZE - 1> carried_{}; // the first block's cut record
    std::size_t carry_ = 0;                                 // bytes of it
    int read_error_ = 0;
};

} // namespace

outcome output_file::open(const std::string& source, const std::string& path) {
    if (same_file(source, path)) {
        return failure{OPEN_OUTPUT_FAILED, SAME_FILE};
    }
    file_.reset(std::fopen(path.c_str(), "wb"));
    if (!file_) {
        return failure{OPEN_OUTPUT_FAILED, error_text(errno)};
    }
    // Writes come in whole blocks; the stream's buffer would only split and copy them.
    std::setvbuf(file_.get(), nullptr, _IONBF, 0);
    path_ = path;
    return std::nullopt;
}

outcome output_file::write(std::span<const std::uint8_t> bytes) {
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size()) {
        return fail(errno);
    }
    return std::nullopt;
}

outcome output_file::close() {
    const bool flushed = std::fflush(file_.get()) == 0;
    const int flush_error = errno;
    const bool closed = std::fclose(file_.release()) == 0;
    if (!flushed || !closed) {
        return fail(flushed ? errno : flush_error);
    }
    return std::nullopt;
}

void output_file::discard() {
    file_.reset();
    std::error_code ec;
    if (!path_.empty() && fs::is_regular_file(fs::path(path_), ec)) {
        fs::remove(fs::path(path_), ec);
    }
    path_.clear();
}

outcome output_file::fail(int error_number) {
    discard();
    return failure{WRITE_FAILED, error_text(error_number)};
}

outcome convert_sound(const std::string& input_path, const std::string& output_path, bool v3_mode) {
    const unique_file in(std::fopen(input_path.c_str(), "rb"));
    if (!in) {
        return failure{OPEN_INPUT_FAILED, error_text(errno)};
    }
    output_file out;
    if (auto error = out.open(input_path, output_path)) {
        return error;
    }
    std::printf("Converting %s -> %s\n", input_path.c_str(), output_path.c_str());

    // The stream's own buffer would only copy each block once more.
    std::setvbuf(in.get(), nullptr, _IONBF, 0);
    if (auto error = voice_reader(in.get(), v3_mode).convert(out)) {
        out.discard();
        return error;
    }
    return out.close();
}

} // namespace voxpak
