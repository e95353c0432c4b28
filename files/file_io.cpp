#include "file_io.hpp"

#include "native.hpp"
#include "signal_cleanup.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <utility>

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

block_read read_block(int in, std::uint8_t* into, std::size_t size) {
    block_read read;
    while (read.count < size) {
        const long long count = read_some(in, into + read.count, size - read.count);
        if (count <= 0) {
            read.final = true;
            read.error = count < 0 ? errno : 0;
            break;
        }
        read.count += static_cast<std::size_t>(count);
    }
    return read;
}

void unique_descriptor::reset(int fd) {
    if (fd_ != -1) {
        close_file(fd_);
    }
    fd_ = fd;
}

output_file::~output_file() {
    discard();
}

namespace {

constexpr int TEMPORARY_ATTEMPTS = 8;

} // namespace

bool output_file::open_temporary(bool replaces) {
    const std::string dir = directory_of(target_);
    for (int attempt = 0; attempt < TEMPORARY_ATTEMPTS; ++attempt) {
        std::string temp = in_directory(dir, temporary_name());
        // Held before it exists, so that no signal can come between and leave it behind.
        hold_temporary(temp);
        fd_ = create_new_file(temp);
        if (fd_ != -1) {
            if (replaces) {
                copy_permissions(target_, fd_);
            }
            temp_ = std::move(temp);
            return true;
        }
        const int error = errno;
        release_temporary();
        if (error != EEXIST) {
            return false;
        }
    }
    return false;
}

outcome output_file::open(const std::string& path, const file_guard& guard) {
    discard();
    // Naming the file at close finds whatever has the name by then: nothing to look at now.
    if (guard.in_new_directory(path)) {
        fd_ = create_unnamed_file(directory_of(path));
        if (fd_ != -1) {
            guard_ = &guard;
            path_ = path;
            target_ = path;
            unnamed_ = true;
            looked_ = false;
            written_ = identity_of(fd_);
            return std::nullopt;
        }
    }
    std::string target = path;
    const file_facts facts = facts_through_links(path, target);
    if (facts.key) {
        if (auto refused = guard.check_output(path, *facts.key)) {
            return refused;
        }
    }
    if (facts.type == file_type::regular) {
        if (const int error = write_access(target)) {
            return failure{OPEN_OUTPUT_FAILED, error_text(error)};
        }
    }
    guard_ = &guard;
    path_ = path;
    target_ = std::move(target);
    looked_ = true;
    if (facts.type == file_type::none) {
        // No file to keep there: nothing needs a name until the output is complete.
        fd_ = create_unnamed_file(directory_of(target_));
        unnamed_ = fd_ != -1;
    }
    const bool whole = facts.type == file_type::regular || facts.type == file_type::none;
    if (!unnamed_ && (!whole || !open_temporary(facts.type == file_type::regular))) {
        fd_ = open_for_writing(path);
        if (fd_ == -1) {
            const int error = errno;
            path_.clear();
            return failure{OPEN_OUTPUT_FAILED, error_text(error)};
        }
    }
    written_ = identity_of(fd_);
    return std::nullopt;
}

outcome output_file::write(std::span<const std::uint8_t> bytes) {
    if (const int error = write_all(fd_, bytes)) {
        return fail(error);
    }
    return std::nullopt;
}

// What open would have refused of the file that a name in a directory of the run's leads
// to, once the name is found taken: the file is only replaced, its permission bits kept.
outcome output_file::check_taken_name() const {
    std::string target;
    const file_facts facts = facts_through_links(path_, target);
    if (facts.key) {
        if (auto refused = guard_->check_output(path_, *facts.key)) {
            return refused;
        }
    }
    if (facts.type == file_type::regular) {
        if (const int error = write_access(target)) {
            return failure{OPEN_OUTPUT_FAILED, error_text(error)};
        }
        copy_permissions(target, fd_);
    }
    return std::nullopt;
}

int output_file::name_as_temporary() {
    // A file of that name made meanwhile, by another run, is replaced whole, as a later run
    // would replace it.
    const std::string dir = directory_of(target_);
    int error = EEXIST;
    for (int attempt = 0; attempt < TEMPORARY_ATTEMPTS && error == EEXIST; ++attempt) {
        std::string temp = in_directory(dir, temporary_name());
        hold_temporary(temp);
        error = name_unnamed_file(fd_, temp);
        if (error == 0) {
            temp_ = std::move(temp);
        } else {
            release_temporary();
        }
    }
    return error;
}

outcome output_file::close() {
    int error = 0;
    if (unnamed_) {
        error = name_unnamed_file(fd_, target_);
        if (error == EEXIST && !looked_) {
            if (auto refused = check_taken_name()) {
                discard();
                return refused;
            }
        }
        if (error == EEXIST) {
            error = name_as_temporary();
        }
        if (error == 0) {
            unnamed_ = false;
        }
    }
    const int close_error = close_file(std::exchange(fd_, -1));
    error = error != 0 ? error : close_error;
    if (error == 0 && !temp_.empty()) {
        error = replace_file(temp_, target_);
        if (error == 0) {
            release_temporary();
            temp_.clear();
        }
    }
    if (error != 0) {
        return fail(error);
    }
    const auto key = KEY_IS_IDENTITY ? written_ : key_of(target_);
    if (key) {
        guard_->add_written(*key, target_);
    }
    path_.clear();
    return std::nullopt;
}

void output_file::discard() {
    if (fd_ != -1) {
        close_file(std::exchange(fd_, -1));
    }
    if (path_.empty()) {
        return;
    }
    std::error_code ec;
    if (unnamed_) {
        unnamed_ = false; // gone with its descriptor
    } else if (!temp_.empty()) {
        fs::remove(to_path(temp_), ec);
        release_temporary();
        temp_.clear();
    } else {
        const fs::path target = to_path(target_);
        // Removed only while it is still the file written: not once a name was pointed
        // elsewhere.
        const bool still_written =
            !written_ || (key_of(path_) == written_ && key_of(target_) == written_);
        if (still_written && fs::is_regular_file(target, ec)) {
            fs::remove(target, ec);
        }
    }
    path_.clear();
}

outcome output_file::fail(int error_number) {
    discard();
    return failure{WRITE_FAILED, error_text(error_number)};
}

namespace {

// Reads from a stream or a descriptor alike, as read_block does.
template <typename Input>
int read_pieces(Input in, std::size_t limit, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    while (bytes.size() < limit) {
        const std::size_t have = bytes.size();
        bytes.resize(std::min(limit, have + READ_PIECE));
        const block_read read = read_block(in, bytes.data() + have, bytes.size() - have);
        bytes.resize(have + read.count);
        if (read.final) {
            return read.error;
        }
    }
    return 0;
}

} // namespace

int read_up_to(std::FILE* file, std::size_t limit, std::vector<std::uint8_t>& bytes) {
    return read_pieces(file, limit, bytes);
}

int read_up_to(int in, std::size_t limit, std::vector<std::uint8_t>& bytes) {
    return read_pieces(in, limit, bytes);
}

outcome open_input(const std::string& path, unique_descriptor& in, file_guard& guard,
                   std::uint64_t& size) {
    in.reset(open_for_reading(path));
    if (in.get() == -1) {
        return failure{OPEN_INPUT_FAILED, error_text(errno)};
    }
    const std::optional<file_facts> open_facts = facts_of_descriptor(in.get());
    const file_facts facts = open_facts ? *open_facts : facts_of(path);
    if (facts.type == file_type::directory) {
        in.reset();
        return failure{OPEN_INPUT_FAILED, error_text(EISDIR)};
    }
    if (facts.key) {
        guard.add_input(*facts.key, path);
    }
    size = facts.size;
    return std::nullopt;
}

} // namespace voxpak
