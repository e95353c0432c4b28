#include "file_io.hpp"

#include "native.hpp"

#include <algorithm>
#include <cerrno>
#include <filesystem>

namespace voxpak {

namespace {

namespace fs = std::filesystem;

// read_up_to grows its bytes by this much at a time.
constexpr std::size_t READ_PIECE = std::size_t{64} * 1024;

} // namespace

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

} // namespace voxpak
