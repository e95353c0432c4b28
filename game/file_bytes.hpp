// A file's bytes in pieces, written one after the other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace voxpak::game {

// A file's bytes as pieces written one after the other: the ones it owns (a directory, a
// resource's header) and views of bytes that outlive it (a resource's body), so that a VOL file
// is never a second copy of the streams and stored resources it holds.
class file_bytes {
  public:
    file_bytes() = default;
    // A whole file as one piece; implicit, as a file's bytes were a buffer.
    file_bytes(std::vector<std::uint8_t> owned);

    void append_owned(std::vector<std::uint8_t> bytes);
    void append_view(std::span<const std::uint8_t> bytes);

    std::size_t size() const { return size_; }
    std::size_t piece_count() const { return pieces_.size(); }
    std::span<const std::uint8_t> piece(std::size_t i) const;
    // Every piece viewed, which must not outlive this.
    std::vector<std::span<const std::uint8_t>> views() const;
    // The bytes in one buffer.
    std::vector<std::uint8_t> whole() const;

  private:
    struct part {
        std::vector<std::uint8_t> owned;
        std::span<const std::uint8_t> view; // when nothing is owned
    };
    std::vector<part> pieces_;
    std::size_t size_ = 0;
};

} // namespace voxpak::game
