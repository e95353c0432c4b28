#include "lzw.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <utility>

namespace voxpak::game {

namespace {

constexpr unsigned BYTE_BITS = 8;
constexpr unsigned LITERALS = 256; // codes 0-255

// The codes of the data, least significant bit first. Bytes are taken into the buffer
// several at a time, as many as it holds, so that most codes cost a shift and a mask.
class code_reader {
  public:
    explicit code_reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    // The next code of `width` bits, or nothing when the data ends before it.
    std::optional<unsigned> next(unsigned width) {
        if (held_ < width) {
            for (; held_ <= BUFFER_BITS - BYTE_BITS && pos_ < bytes_.size(); held_ += BYTE_BITS) {
                bits_ |= std::uint64_t{bytes_[pos_++]} << held_;
            }
            if (held_ < width) {
                return std::nullopt;
            }
        }
        const auto code = static_cast<unsigned>(bits_ & ((1U << width) - 1));
        bits_ >>= width;
        held_ -= width;
        return code;
    }

  private:
    static constexpr unsigned BUFFER_BITS = 64;
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
    std::uint64_t bits_ = 0;
    unsigned held_ = 0;
};

// An entry's string is the string of the code before the one that made it and one byte
// more: the first byte of that code's string, which the output holds right after. So every
// entry's string is a piece of the output already written (or, for a code that names the
// entry it makes, being written), and is copied from there.
struct entry {
    std::uint16_t at;     // where the string starts in the output
    std::uint16_t length; // at most 1 + the 1,790 entries a table can make
};

using table = std::array<entry, LZW_TABLE_SIZE>;

std::string progress(std::size_t have, std::size_t want) {
    return std::to_string(have) + " of " + std::to_string(want) + " bytes";
}

} // namespace

// How the table and the width go, which the test vector and the tests pin down:
// - The decoder starts as a 256 leaves it, so data that does not open with one reads alike.
// - The code after a 256 is a byte's code: it is output and makes no entry.
// - Every later code is output and makes the next entry, its predecessor's string plus its
//   own first byte. Before that entry is made, the width grows when the entry's number is
//   above 2^width - 2: the code that makes entry 511 is the last one read with 9 bits, and
//   the one that makes entry 1023 the last with 10, so 10-bit codes begin once the table
//   holds 512 entries and 11-bit codes once it holds 1024.
// - A code may name the entry it is about to make (its string is then its predecessor's
//   plus that string's first byte), never a later one.
// - Once entry 2047 is made the table is full: codes stay 11 bits wide and make no entry
//   until the next 256.
lzw_result lzw_expand(std::span<const std::uint8_t> stored, std::uint16_t expanded_length) {
    std::vector<std::uint8_t> out(expanded_length);
    std::size_t filled = 0;
    code_reader reader(stored);
    table entries{};
    unsigned width = LZW_MIN_WIDTH;
    unsigned next_entry = LZW_FIRST_ENTRY;
    // The code before, which a 256 stands for until the first code after it, and where its
    // string is in the output.
    unsigned previous = LZW_RESTART;
    entry previous_string{};
    while (filled < out.size()) {
        const std::optional<unsigned> code = reader.next(width);
        if (!code) {
            return {{}, "ends after " + progress(filled, expanded_length)};
        }
        if (*code == LZW_RESTART) {
            width = LZW_MIN_WIDTH;
            next_entry = LZW_FIRST_ENTRY;
            previous = LZW_RESTART;
            continue;
        }
        if (*code == LZW_END) {
            return {{}, "stops (code 257) after " + progress(filled, expanded_length)};
        }
        const bool after_restart = previous == LZW_RESTART;
        const bool known = *code < LITERALS || (!after_restart && *code < next_entry);
        const bool being_made = !after_restart && *code == next_entry;
        if (!known && !being_made) {
            return {{}, "uses code " + std::to_string(*code) + " before its entry is made"};
        }
        if (!after_restart && next_entry < LZW_TABLE_SIZE) {
            if (next_entry > (1U << width) - 2 && width < LZW_MAX_WIDTH) {
                ++width;
            }
            entries[next_entry++] = {previous_string.at,
                                     static_cast<std::uint16_t>(previous_string.length + 1)};
        }
        // The output is shorter than 64 KiB, so every place in it fits 16 bits.
        const auto at = static_cast<std::uint16_t>(filled);
        if (*code < LITERALS) {
            out[filled++] = static_cast<std::uint8_t>(*code);
            previous_string = {at, 1};
        } else {
            // The string of a code that names the entry it makes ends with the byte that its
            // copy writes first: that one goes byte by byte from the front.
            const entry e = entries[*code];
            const std::size_t end = std::min(out.size(), filled + e.length);
            if (e.at + e.length <= filled) {
                std::memcpy(out.data() + filled, out.data() + e.at, end - filled);
                filled = end;
            } else {
                for (std::size_t from = e.at; filled < end; ++from) {
                    out[filled++] = out[from];
                }
            }
            previous_string = {at, e.length};
        }
        previous = *code;
    }
    return {std::move(out), {}};
}

} // namespace voxpak::game
