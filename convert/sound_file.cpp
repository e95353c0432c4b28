#include "sound_file.hpp"

#include "voice.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace voxpak {

namespace {

namespace fs = std::filesystem;

// Input is read in blocks of this size; a record cut by a block's end is completed from the
// next block. Both buffers stay below the size at which the C library maps memory for each
// allocation, so that a batch of small files reuses the same heap memory.
constexpr std::size_t READ_BLOCK = std::size_t{96} * 1024;
static_assert(READ_BLOCK > 0xFFFF, "the first block must reach every voice offset");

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
class voice_reader {
  public:
    voice_reader(std::FILE* in, bool v3_mode) : in_(in), v3_mode_(v3_mode) {}

    // Converts the voice into `out`. A read error ends the voice like the end of the file,
    // and is then reported.
    outcome convert(output_file& out) {
        fill();
        // The first block reaches past any voice offset, so the voice starts inside it or
        // the file ends before the voice does.
        std::size_t pos = have_;
        if (have_ >= VOICE_OFFSET_SIZE) {
            pos =
                std::min(have_, first_voice_offset(std::span<const std::uint8_t, VOICE_OFFSET_SIZE>(
                                    in_buf_.get(), VOICE_OFFSET_SIZE)));
        }
        for (;;) {
            const std::span<const std::uint8_t> records(in_buf_.get() + pos, have_ - pos);
            const records_result result = convert_records(records, v3_mode_, out_notes());
            pos += result.consumed;
            const bool last = result.ended || at_end();
            std::size_t written = result.written;
            if (last && read_error_ == 0) {
                // One write for the last notes and the marker: a small file takes one in all.
                std::copy(END_MARKER.begin(), END_MARKER.end(), out_buf_.get() + written);
                written += END_MARKER.size();
            }
            if (auto error = out.write(std::span(out_buf_.get(), written))) {
                return error;
            }
            if (last) {
                break;
            }
            // Keep the piece of a record cut by the block's end and read on after it.
            const std::size_t rest = have_ - pos;
            std::memmove(in_buf_.get(), in_buf_.get() + pos, rest);
            have_ = rest;
            pos = 0;
            fill();
        }
        if (read_error_ != 0) {
            return failure{READ_FAILED, error_text(read_error_)};
        }
        return std::nullopt;
    }

  private:
    bool at_end() const { return std::feof(in_) != 0 || std::ferror(in_) != 0; }

    std::span<std::uint8_t> out_notes() const { return {out_buf_.get(), OUT_NOTES}; }

    void fill() {
        errno = 0;
        have_ += std::fread(in_buf_.get() + have_, 1, READ_BLOCK - have_, in_);
        if (std::ferror(in_) != 0 && read_error_ == 0) {
            read_error_ = errno != 0 ? errno : EIO;
        }
    }

    static constexpr std::size_t OUT_NOTES = READ_BLOCK / AGI_NOTE_SIZE * COCO_NOTE_SIZE;

    std::FILE* in_;
    bool v3_mode_;
    // Left uninitialised: zeroing them would cost more than converting a small file.
    std::unique_ptr<std::uint8_t[]> in_buf_ =
        std::make_unique_for_overwrite<std::uint8_t[]>(READ_BLOCK);
    std::unique_ptr<std::uint8_t[]> out_buf_ =
        std::make_unique_for_overwrite<std::uint8_t[]>(OUT_NOTES + END_MARKER.size());
    std::size_t have_ = 0;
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
