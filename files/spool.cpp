/*
 * Gathers text in memory, writes it to a scratch file in blocks, and hands it back through a
 * callback at the end. append fills pending_, flush moves that to disk and adds its size to
 * total_, and read_back flushes the rest, rewinds and reads total_ bytes. Once error_ is set,
 * appending and flushing do nothing.
 */
#include "spool.hpp"

#include "native.hpp"

#include <algorithm>
#include <cerrno>
#include <vector>

namespace voxpak {

namespace {

// Text is written in pieces of at least this many bytes, and read back in pieces of as many.
constexpr std::size_t SPOOL_BLOCK = std::size_t{64} * 1024;

} // namespace

spool_file::~spool_file() {
    if (fd_ >= 0) {
        close_file(fd_);
    }
}

void spool_file::open(const std::string& dir) {
    fd_ = create_scratch_file(dir);
    if (fd_ < 0) {
        fail(errno);
    }
}

void spool_file::fail(int error_number) {
    if (error_ == 0) {
        error_ = error_number;
    }
    // Swapped, not cleared, since clear() may keep the buffer's memory.
    std::string().swap(pending_);
}

void spool_file::flush() {
    if (error_ != 0 || pending_.empty()) {
        return;
    }
    const auto* data = reinterpret_cast<const std::uint8_t*>(pending_.data());
    if (const int error = write_all(fd_, {data, pending_.size()})) {
        fail(error);
        return;
    }
    total_ += pending_.size();
    pending_.clear();
}

void spool_file::append(std::string_view text) {
    if (error_ != 0) {
        return;
    }
    pending_ += text;
    // With 65535 bytes pending nothing is written; one more sends all 65536 to write_all together.
    if (pending_.size() >= SPOOL_BLOCK) {
        flush();
    }
}

int spool_file::read_back(const std::function<int(std::span<const std::uint8_t>)>& each) {
    flush();
    if (error_ != 0) {
        return error_;
    }
    if (total_ == 0) {
        return 0;
    }
    if (const int error = rewind_file(fd_)) {
        fail(error);
        return error_;
    }
    std::vector<std::uint8_t> block(SPOOL_BLOCK);
    std::uint64_t left = total_;
    while (left > 0) {
        const long long got = read_some(fd_, block.data(), block.size());
        if (got <= 0) {
            // A file that ends before what was written is no whole copy of it.
            fail(got < 0 ? errno : EIO);
            return error_;
        }
        // Capped at left, so that the subtraction below cannot wrap around.
        const auto count = static_cast<std::size_t>(
            std::min<std::uint64_t>(static_cast<std::uint64_t>(got), left));
        // The callback's error is returned but not kept in error_.
        if (const int error = each(std::span(block).first(count))) {
            return error;
        }
        left -= count;
    }
    return 0;
}

} // namespace voxpak
