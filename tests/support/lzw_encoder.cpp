/*
 * Turns bytes into LZW codes and codes into a packed byte string. lzw_compress chains the steps:
 * lzw_codes picks the codes, pack_codes replays them to find the width of each, and pack_bits lays
 * them end to end. The widths are worked out from the codes alone, so a hand-written code list
 * packs by the same rules.
 */
#include "lzw_encoder.hpp"

#include "game/lzw.hpp"

#include <map>

namespace voxpak::test {

namespace {

constexpr unsigned BYTE_BITS = 8;
constexpr std::uint32_t BYTE_MASK = 0xFF;

} // namespace

// A code must fit its width, since higher bits would be OR-ed into the next code. Codes 256 and
// 257 at 9 bits each give 00 03 02.
std::vector<std::uint8_t> pack_bits(std::span<const sized_code> codes) {
    std::vector<std::uint8_t> out;
    std::uint32_t bits = 0;
    unsigned held = 0;
    for (const sized_code& c : codes) {
        bits |= std::uint32_t{c.code} << held;
        held += c.width;
        for (; held >= BYTE_BITS; held -= BYTE_BITS, bits >>= BYTE_BITS) {
            out.push_back(static_cast<std::uint8_t>(bits & BYTE_MASK));
        }
    }
    if (held > 0) {
        out.push_back(static_cast<std::uint8_t>(bits & BYTE_MASK));
    }
    return out;
}

std::vector<std::uint8_t> pack_codes(std::span<const std::uint16_t> codes) {
    using namespace voxpak::game;
    std::vector<sized_code> sized;
    unsigned width = LZW_MIN_WIDTH;
    unsigned next_entry = LZW_FIRST_ENTRY;
    bool after_restart = true;
    for (const std::uint16_t code : codes) {
        // The width is taken before the code's own effect is counted, so a restart code still goes
        // out at the old width.
        sized.push_back({code, width});
        if (code == LZW_RESTART) {
            width = LZW_MIN_WIDTH;
            next_entry = LZW_FIRST_ENTRY;
            after_restart = true;
        } else if (after_restart) {
            // The first code after a restart has no string before it to extend, so it makes no
            // entry.
            after_restart = false;
        } else if (code != LZW_END) {
            // At 9 bits, the code that makes entry 511 is the last of that width; the next takes
            // 10.
            if (next_entry > (1U << width) - 2 && width < LZW_MAX_WIDTH) {
                ++width;
            }
            if (next_entry < LZW_TABLE_SIZE) {
                ++next_entry;
            }
        }
    }
    return pack_bits(sized);
}

// The encoder makes each entry one code before the decoder can (the decoder needs the next
// code's first byte), so both count the same entries and run out of room at the same code.
std::vector<std::uint16_t> lzw_codes(std::span<const std::uint8_t> data, when_full full) {
    using namespace voxpak::game;
    std::vector<std::uint16_t> codes = {LZW_RESTART};
    if (!data.empty()) {
        std::map<std::uint32_t, std::uint16_t> known; // (prefix code << 8 | byte) -> code
        unsigned next_entry = LZW_FIRST_ENTRY;
        std::uint16_t string = data[0];
        for (const std::uint8_t byte : data.subspan(1)) {
            const std::uint32_t key = (std::uint32_t{string} << BYTE_BITS) | byte;
            if (const auto it = known.find(key); it != known.end()) {
                string = it->second;
                continue;
            }
            // The known string ends here; `byte` is not sent but starts the next string.
            codes.push_back(string);
            if (next_entry < LZW_TABLE_SIZE) {
                known.emplace(key, static_cast<std::uint16_t>(next_entry++));
            } else if (full == when_full::restart) {
                codes.push_back(LZW_RESTART);
                // The old entries' numbers are about to be reused, so none may still match.
                known.clear();
                next_entry = LZW_FIRST_ENTRY;
            }
            string = byte;
        }
        // The loop sends a string only when a byte breaks it, so the last is still pending.
        codes.push_back(string);
    }
    codes.push_back(LZW_END);
    return codes;
}

std::vector<std::uint8_t> lzw_compress(std::span<const std::uint8_t> data, when_full full) {
    return pack_codes(lzw_codes(data, full));
}

} // namespace voxpak::test
