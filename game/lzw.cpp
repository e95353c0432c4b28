#include "lzw.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace voxpak::game {

namespace {

constexpr unsigned BYTE_BITS = 8;
constexpr unsigned LITERALS = 256; // codes 0-255

// The codes of the data, least significant bit first.
class code_reader {
  public:
    explicit code_reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    // The next code of `width` bits, or nothing when the data ends before it.
    std::optional<unsigned> next(unsigned width) {
        while (held_ < width) {
            if (pos_ == bytes_.size()) {
                return std::nullopt;
            }
            bits_ |= std::uint32_t{bytes_[pos_++]} << held_;
            held_ += BYTE_BITS;
        }
        const unsigned code = bits_ & ((1U << width) - 1);
        bits_ >>= width;
        held_ -= width;
        return code;
    }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
    std::uint32_t bits_ = 0; // at most 7 + 11 bits held
    unsigned held_ = 0;
};

// An entry's string is its prefix code's string and one byte more; codes below 256 are
// the one-byte strings and have no entry.
struct entry {
    std::uint16_t prefix; // 11 bits: a byte's code or an earlier entry
    std::uint8_t last;
};

using table = std::array<entry, LZW_TABLE_SIZE>;

std::uint8_t first_byte(const table& entries, unsigned code) {
    while (code >= LITERALS) {
        code = entries[code].prefix;
    }
    return static_cast<std::uint8_t>(code);
}

std::size_t string_length(const table& entries, unsigned code) {
    std::size_t length = 1;
    for (; code >= LITERALS; code = entries[code].prefix) {
        ++length;
    }
    return length;
}

// Appends a code's string to `out`, cut at `limit` bytes. The chain gives the string
// from its last byte back, so it is written from its end.
void append(const table& entries, unsigned code, std::vector<std::uint8_t>& out,
            std::size_t limit) {
    const std::size_t start = out.size();
    std::size_t at = start + string_length(entries, code);
    out.resize(std::min(at, limit));
    for (;; code = entries[code].prefix) {
        --at;
        const std::uint8_t byte =
            code < LITERALS ? static_cast<std::uint8_t>(code) : entries[code].last;
        if (at < out.size()) {
            out[at] = byte;
        }
        if (code < LITERALS) {
            break;
        }
    }
}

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
    std::vector<std::uint8_t> out;
    code_reader reader(stored);
    table entries{};
    unsigned width = LZW_MIN_WIDTH;
    unsigned next_entry = LZW_FIRST_ENTRY;
    // The code before, which a 256 stands for until the first code after it.
    unsigned previous = LZW_RESTART;
    while (out.size() < expanded_length) {
        const std::optional<unsigned> code = reader.next(width);
        if (!code) {
            return {{}, "ends after " + progress(out.size(), expanded_length)};
        }
        if (*code == LZW_RESTART) {
            width = LZW_MIN_WIDTH;
            next_entry = LZW_FIRST_ENTRY;
            previous = LZW_RESTART;
            continue;
        }
        if (*code == LZW_END) {
            return {{}, "stops (code 257) after " + progress(out.size(), expanded_length)};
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
            const std::uint8_t first = first_byte(entries, being_made ? previous : *code);
            entries[next_entry++] = {static_cast<std::uint16_t>(previous), first};
        }
        append(entries, *code, out, expanded_length);
        previous = *code;
    }
    return {std::move(out), {}};
}

} // namespace voxpak::game
