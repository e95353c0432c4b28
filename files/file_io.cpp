#include "file_io.hpp"

#include "native.hpp"
#include "signal_cleanup.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>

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

namespace {

// A temporary file's name: hidden, and never one that a batch takes for a resource (sound.*).
std::string temporary_name() {
    // Names that no other run picks at the same time; a name that is taken is tried again.
    static std::uint64_t next = [] {
        std::random_device device;
        return (std::uint64_t{device()} << 32) ^ device();
    }();
    next = next * 6364136223846793005ULL + 1442695040888963407ULL;
    char name[32];
    std::snprintf(name, sizeof name, ".voxpak-%016llx", static_cast<unsigned long long>(next));
    return name;
}

constexpr int TEMPORARY_ATTEMPTS = 8;

} // namespace

bool output_file::open_temporary(bool replaces) {
    const fs::path dir = to_path(target_).parent_path();
    for (int attempt = 0; attempt < TEMPORARY_ATTEMPTS; ++attempt) {
        std::string temp = path_text(dir / to_path(temporary_name()));
        // Held before it exists, so that no signal can come between and leave it behind.
        hold_temporary(temp);
        file_.reset(create_new_file(temp));
        if (file_) {
            if (replaces) {
                copy_permissions(target_, file_.get());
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
    const bool whole = facts.type == file_type::regular || facts.type == file_type::none;
    if (!whole || !open_temporary(facts.type == file_type::regular)) {
        file_.reset(open_file(path, "wb"));
        if (!file_) {
            const int error = errno;
            path_.clear();
            return failure{OPEN_OUTPUT_FAILED, error_text(error)};
        }
    }
    // Writes come in whole blocks; the stream's buffer would only split and copy them.
    std::setvbuf(file_.get(), nullptr, _IONBF, 0);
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
    if (!temp_.empty()) {
        if (const int error = replace_file(temp_, target_)) {
            return fail(error);
        }
        release_temporary();
    }
    const auto key = KEY_IS_IDENTITY ? written_ : key_of(target_);
    if (key) {
        guard_->add_written(*key, target_);
    }
    path_.clear();
    temp_.clear();
    return std::nullopt;
}

void output_file::discard() {
    file_.reset();
    if (path_.empty()) {
        return;
    }
    std::error_code ec;
    if (!temp_.empty()) {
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

namespace {

// Opens an input and gives its facts, from one look at the open file where the platform has
// them.
outcome open_input_file(const std::string& path, unique_file& file, file_facts& facts) {
    file.reset(open_file(path, "rb"));
    if (!file) {
        return failure{OPEN_INPUT_FAILED, error_text(errno)};
    }
    const std::optional<file_facts> open_facts = facts_of(file.get());
    facts = open_facts ? *open_facts : facts_of(path);
    if (facts.type == file_type::directory) {
        file.reset();
        return failure{OPEN_INPUT_FAILED, error_text(EISDIR)};
    }
    return std::nullopt;
}

} // namespace

outcome open_input(const std::string& path, unique_file& file) {
    file_facts facts;
    return open_input_file(path, file, facts);
}

outcome open_input(const std::string& path, unique_file& file, file_guard& guard,
                   std::uint64_t& size) {
    file_facts facts;
    if (auto error = open_input_file(path, file, facts)) {
        return error;
    }
    if (facts.key) {
        guard.add_input(*facts.key, path);
    }
    size = facts.size;
    return std::nullopt;
}

} // namespace voxpak
