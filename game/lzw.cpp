#include "lzw.hpp"

#include <algorithm>
#include <array>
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

// An entry's string is its prefix code's string and one byte more; codes below 256 are
// the one-byte strings and have no entry. Each entry keeps its string's first byte and
// length too, so that a code's string is walked only once, to write it.
struct entry {
    std::uint16_t prefix; // 11 bits: a byte's code or an earlier entry
    std::uint16_t length; // at most 1 + the 1,790 entries a table can make
    std::uint8_t last;
    std::uint8_t first;
};

using table = std::array<entry, LZW_TABLE_SIZE>;

std::uint8_t first_byte(const table& entries, unsigned code) {
    return code < LITERALS ? static_cast<std::uint8_t>(code) : entries[code].first;
}

std::size_t string_length(const table& entries, unsigned code) {
    return code < LITERALS ? 1 : entries[code].length;
}

// Writes a code's string into `out` from `at` on, cut at the end of `out`; gives where it
// ends. The chain gives the string from its last byte back, so it is written from its end.
std::size_t put_string(const table& entries, unsigned code, std::span<std::uint8_t> out,
                       std::size_t at) {
    const std::size_t end = at + string_length(entries, code);
    std::size_t i = end;
    for (; code >= LITERALS; code = entries[code].prefix) {
        if (--i < out.size()) {
            out[i] = entries[code].last;
        }
    }
    if (--i < out.size()) {
        out[i] = static_cast<std::uint8_t>(code);
    }
    return end;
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
    std::vector<std::uint8_t> out(expanded_length);
    std::size_t filled = 0;
    code_reader reader(stored);
    table entries{};
    unsigned width = LZW_MIN_WIDTH;
    unsigned next_entry = LZW_FIRST_ENTRY;
    // The code before, which a 256 stands for until the first code after it.
    unsigned previous = LZW_RESTART;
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
            const std::uint8_t last = first_byte(entries, being_made ? previous : *code);
            entries[next_entry++] = {
                static_cast<std::uint16_t>(previous),
                static_cast<std::uint16_t>(string_length(entries, previous) + 1), last,
                first_byte(entries, previous)};
        }
        filled = put_string(entries, *code, out, filled);
        previous = *code;
    }
    return {std::move(out), {}};
}

} // namespace voxpak::game
