#include "sound_file.hpp"

#include "native.hpp"
#include "voice.hpp"

#include <algorithm>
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

// read_up_to grows its bytes by this much at a time.
constexpr std::size_t READ_PIECE = std::size_t{64} * 1024;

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

output_file::~output_file() {
    discard();
}

outcome output_file::open(const std::string& path, const file_guard& guard) {
    if (auto refused = guard.check_output(path)) {
        return refused;
    }
    file_.reset(open_file(path, "wb"));
    if (!file_) {
        return failure{OPEN_OUTPUT_FAILED, error_text(errno)};
    }
    // Writes come in whole blocks; the stream's buffer would only split and copy them.
    std::setvbuf(file_.get(), nullptr, _IONBF, 0);
    path_ = path;
    std::error_code ec;
    const fs::path target = fs::canonical(to_path(path), ec);
    target_ = ec ? path : path_text(target);
    written_ = identity_of(file_.get());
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
    path_.clear();
    return std::nullopt;
}

void output_file::discard() {
    file_.reset();
    if (path_.empty()) {
        return;
    }
    std::error_code ec;
    const fs::path target = to_path(target_);
    // Removed only while it is still the file written: not once a name was pointed elsewhere.
    const bool still_written =
        !written_ || (key_of(path_) == written_ && key_of(target_) == written_);
    if (still_written && fs::is_regular_file(target, ec)) {
        fs::remove(target, ec);
    }
    path_.clear();
}

outcome output_file::fail(int error_number) {
    discard();
    return failure{WRITE_FAILED, error_text(error_number)};
}

int read_up_to(std::FILE* file, std::size_t limit, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    while (bytes.size() < limit) {
        const std::size_t have = bytes.size();
        bytes.resize(std::min(limit, have + READ_PIECE));
        const block_read read = read_block(file, bytes.data() + have, bytes.size() - have);
        bytes.resize(have + read.count);
        if (read.final) {
            return read.error;
        }
    }
    return 0;
}

outcome open_input(const std::string& path, unique_file& file) {
    file.reset(open_file(path, "rb"));
    if (!file) {
        return failure{OPEN_INPUT_FAILED, error_text(errno)};
    }
    std::error_code ec;
    if (fs::is_directory(to_path(path), ec)) {
        file.reset();
        return failure{OPEN_INPUT_FAILED, error_text(EISDIR)};
    }
    return std::nullopt;
}

outcome convert_sound(const std::string& input_path, const std::string& output_path, bool v3_mode,
                      file_guard& guard) {
    unique_file in;
    if (auto error = open_input(input_path, in)) {
        return error;
    }
    guard.add_input(input_path);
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
