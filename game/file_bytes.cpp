/*
 * Collects a file's bytes as a list of owned buffers and borrowed views, and hands them out in the
 * order they were appended, piece by piece or joined into one copy.
 */
#include "file_bytes.hpp"

#include <utility>

namespace voxpak::game {

file_bytes::file_bytes(std::vector<std::uint8_t> owned) {
    append_owned(std::move(owned));
}

// Empty pieces are dropped here and in append_view(), because piece() tells the two sorts apart by
// whether `owned` is empty.
void file_bytes::append_owned(std::vector<std::uint8_t> bytes) {
    if (!bytes.empty()) {
        size_ += bytes.size();
        pieces_.push_back({std::move(bytes), {}});
    }
}

void file_bytes::append_view(std::span<const std::uint8_t> bytes) {
    if (!bytes.empty()) {
        size_ += bytes.size();
        pieces_.push_back({{}, bytes});
    }
}

// `i` must be below piece_count(); it is not checked. The span ends with this object for an owned
// piece, and with the caller's bytes for a view.
std::span<const std::uint8_t> file_bytes::piece(std::size_t i) const {
    const part& p = pieces_[i];
    return p.owned.empty() ? p.view : std::span<const std::uint8_t>(p.owned);
}

std::vector<std::span<const std::uint8_t>> file_bytes::views() const {
    std::vector<std::span<const std::uint8_t>> all;
    for (std::size_t i = 0; i < pieces_.size(); ++i) {
        all.push_back(piece(i));
    }
    return all;
}

std::vector<std::uint8_t> file_bytes::whole() const {
    std::vector<std::uint8_t> all;
    all.reserve(size_);
    for (std::size_t i = 0; i < pieces_.size(); ++i) {
        const auto p = piece(i);
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

} // namespace voxpak::game
