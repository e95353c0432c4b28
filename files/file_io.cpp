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

// read_up_to reads at least this much at first into bytes with no room reserved.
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

// Why no temporary file could be made beside an existing output, and the output may still be
// written in place: no file can be made in its directory, or too many files are open, which
// opening the output itself meets as well. Any other reason, a full disk above all, would
// lose the earlier file in place.
bool may_write_in_place(int error) {
    return error == EACCES || error == EPERM || error == EROFS || error == EMFILE ||
           error == ENFILE;
}

} // namespace

int output_file::reach_directory() {
    if (dir_ != HERE) {
        close_file(std::exchange(dir_, HERE));
    }
    if (!too_long_beside(target_)) {
        return 0;
    }
    dir_ = open_directory(directory_of(target_));
    if (dir_ == -1) {
        dir_ = HERE;
        return errno;
    }
    return 0;
}

std::string output_file::beside_dir() const {
    return dir_ == HERE ? directory_of(target_) : std::string();
}

std::string output_file::target_name() const {
    return dir_ == HERE ? target_ : leaf_of(target_);
}

int output_file::open_unnamed() {
    fd_ = create_unnamed_file(dir_, beside_dir());
    return fd_ != -1 ? 0 : (errno != 0 ? errno : ENOSYS);
}

int output_file::open_temporary(bool replaces) {
    const temporary_made made = make_temporary(beside_dir(), [this](const std::string& temp) {
        // Held before it exists, so that no signal can come between and leave it behind.
        hold_temporary(temp, dir_);
        fd_ = create_new_file(dir_, temp);
        if (fd_ == -1) {
            const int error = errno;
            release_temporary();
            return error;
        }
        return 0;
    });
    if (made.error == 0) {
        if (replaces) {
            copy_permissions(target_, fd_);
        }
        temp_ = made.path;
    }
    return made.error;
}

void output_file::start(const std::string& path, const file_guard& guard, writing way) {
    guard_ = &guard;
    path_ = path;
    way_ = way;
    written_ = fd_ == -1 ? written_file{} : written_file{identity_of(fd_), generation_of(fd_)};
}

outcome output_file::open(const std::string& path, const file_guard& guard) {
    discard();
    // Naming the file at close finds whatever has the name by then: nothing to look at now.
    if (guard.in_new_directory(path)) {
        target_ = path;
        if (reach_directory() == 0 && open_unnamed() == 0) {
            start(path, guard, writing::unnamed_unlooked);
            return std::nullopt;
        }
    }
    std::string target = path;
    const file_facts facts = facts_through_links(path, target);
    if (facts.error != 0) {
        return failure{OPEN_OUTPUT_FAILED, error_text(facts.error)};
    }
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
    if (facts.type == file_type::other && guard.refuses_special_outputs()) {
        return failure{OPEN_OUTPUT_FAILED + " " + path, "it is " + special_kind(path)};
    }
    if (facts.type == file_type::none && leaf_of(target).empty()) {
        // No name to create: opening would fail as it does for a directory's path.
        return failure{OPEN_OUTPUT_FAILED, error_text(path.empty() ? ENOENT : EISDIR)};
    }
    target_ = std::move(target);
    const bool replaces = facts.type == file_type::regular;
    if (replaces || facts.type == file_type::none) {
        int error = reach_directory();
        // No file to keep there: nothing needs a name until the output is complete.
        if (error == 0 && !replaces && open_unnamed() == 0) {
            start(path, guard, writing::unnamed);
            return std::nullopt;
        }
        if (error == 0) {
            // A directory that refuses the rename leaves the file to be written in place.
            error = replaces && rename_refused(target_) ? EPERM : open_temporary(replaces);
            if (error == 0) {
                start(path, guard, writing::temporary);
                return std::nullopt;
            }
        }
        if (replaces && error != 0 && !may_write_in_place(error)) {
            // Reported as the first write fails, as a disk that fills up midway is.
            start(path, guard, writing::refused);
            refusal_ = error;
            return std::nullopt;
        }
    }
    fd_ = open_for_writing(path);
    if (fd_ == -1) {
        const int open_error = errno;
        if (open_error == ENXIO && facts.type == file_type::other) {
            return failure{OPEN_OUTPUT_FAILED + " " + path,
                           "it is " + special_kind(path) + " that no program reads"};
        }
        return failure{OPEN_OUTPUT_FAILED, error_text(open_error)};
    }
    start(path, guard, writing::in_place);
    if (written_.identity) {
        hold_in_place(target_, fd_);
    }
    return std::nullopt;
}

outcome output_file::write(std::span<const std::uint8_t> bytes) {
    if (way_ == writing::refused) {
        return fail(refusal_);
    }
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
    const temporary_made made = make_temporary(beside_dir(), [this](const std::string& temp) {
        hold_temporary(temp, dir_);
        const int error = name_unnamed_file(fd_, dir_, temp);
        if (error != 0) {
            release_temporary();
        }
        return error;
    });
    if (made.error == 0) {
        temp_ = made.path;
        way_ = writing::temporary;
    }
    return made.error;
}

int output_file::name_unnamed() {
    const int error = name_unnamed_file(fd_, dir_, target_name());
    if (error == 0) {
        way_ = writing::named;
    }
    return error;
}

outcome output_file::close() {
    if (way_ == writing::refused) {
        return fail(refusal_);
    }
    int error = 0;
    if (way_ == writing::unnamed || way_ == writing::unnamed_unlooked) {
        error = name_unnamed();
        if (error == EEXIST && way_ == writing::unnamed_unlooked) {
            if (auto refused = check_taken_name()) {
                discard();
                return refused;
            }
        }
        if (error == EEXIST) {
            error = name_as_temporary();
        }
    }
    const int close_error = close_file(std::exchange(fd_, -1));
    error = error != 0 ? error : close_error;
    if (error == 0 && way_ == writing::temporary) {
        error = replace_file(dir_, temp_, target_name());
        if (error == 0) {
            release_temporary();
            way_ = writing::named;
        }
    }
    if (error != 0) {
        return fail(error);
    }
    if (way_ == writing::in_place) {
        release_temporary();
    }
    const auto key = KEY_IS_IDENTITY ? written_.identity : key_of(target_);
    if (key) {
        guard_->add_written(*key, target_, written_.generation);
    }
    way_ = writing::named;
    discard();
    return std::nullopt;
}

void output_file::discard() {
    if (fd_ != -1) {
        close_file(std::exchange(fd_, -1));
    }
    switch (way_) {
    case writing::temporary:
        remove_name(dir_, temp_);
        release_temporary();
        break;
    case writing::in_place:
        remove_in_place();
        release_temporary();
        break;
    default: // an unnamed file is gone with its descriptor; a named one is complete
        break;
    }
    way_ = writing::none;
    path_.clear();
    temp_.clear();
    if (dir_ != HERE) {
        close_file(std::exchange(dir_, HERE));
    }
}

void output_file::remove_in_place() const {
    // Removed only while it is still the file written: not once a name was pointed elsewhere.
    const bool still_written = !written_.identity || (key_of(path_) == written_.identity &&
                                                      key_of(target_) == written_.identity);
    std::error_code ec;
    const fs::path target = to_path(target_);
    if (still_written && fs::is_regular_file(target, ec) && !fs::remove(target, ec)) {
        // A directory that keeps its names (not writable, or sticky and another's file):
        // emptied, so that no torn note stream stays.
        fs::resize_file(target, 0, ec);
    }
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
        // Read into the room there is, the room reserved for a file of known size above all;
        // more is made by doubling, but never past the limit, so that the last piece cannot
        // make the bytes twice as large as they can be.
        if (have == bytes.capacity()) {
            const std::size_t doubled = std::max(READ_PIECE, have * 2);
            bytes.reserve(doubled + READ_PIECE >= limit ? limit : doubled);
        }
        bytes.resize(bytes.capacity());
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
    // A size of 0 is what /proc and other such files give, whatever they hold: only a read
    // tells.
    size = facts.size == 0 ? UNKNOWN_SIZE : facts.size;
    return std::nullopt;
}

} // namespace voxpak
