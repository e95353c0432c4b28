#include "page_escape.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace voxpak {

namespace {

// The length of the UTF-8 sequence that starts `text`, or 0 when it is not a whole, shortest
// encoding of a scalar value.
std::size_t utf8_length(std::string_view text) {
    constexpr std::uint8_t CONTINUATION_MASK = 0xC0;
    constexpr std::uint8_t CONTINUATION = 0x80;
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(0);
    std::size_t length = 0;
    // The lowest second byte that makes the shortest encoding, and the highest that keeps
    // below the surrogates (3 bytes) or U+10FFFF (4 bytes).
    std::uint8_t low = CONTINUATION;
    std::uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : CONTINUATION;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : CONTINUATION;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if ((byte(i) & CONTINUATION_MASK) != CONTINUATION) {
            return 0;
        }
    }
    return length;
}

// The scalar value of the valid UTF-8 sequence `text` of `length` bytes.
char32_t utf8_value(std::string_view text, std::size_t length) {
    constexpr std::array<unsigned, 5> LEAD_BITS = {0, 0x7F, 0x1F, 0x0F, 0x07};
    constexpr unsigned CONTINUATION_BITS = 6;
    constexpr unsigned CONTINUATION_VALUE = 0x3F;
    char32_t value = static_cast<unsigned char>(text[0]) & LEAD_BITS.at(length);
    for (std::size_t i = 1; i < length; ++i) {
        value = (value << CONTINUATION_BITS) |
                (static_cast<unsigned char>(text[i]) & CONTINUATION_VALUE);
    }
    return value;
}

// Whether a character would hide or reorder text around it: the C1 controls and the marks,
// embeddings, overrides and isolates of bidirectional text.
bool is_hidden_control(char32_t c) {
    constexpr char32_t FIRST_C1 = 0x80;
    constexpr char32_t LAST_C1 = 0x9F;
    constexpr char32_t ARABIC_LETTER_MARK = 0x061C;
    constexpr char32_t LEFT_TO_RIGHT_MARK = 0x200E;
    constexpr char32_t RIGHT_TO_LEFT_MARK = 0x200F;
    constexpr char32_t FIRST_EMBEDDING = 0x202A; // LRE, RLE, PDF, LRO, RLO
    constexpr char32_t LAST_EMBEDDING = 0x202E;
    constexpr char32_t FIRST_ISOLATE = 0x2066; // LRI, RLI, FSI, PDI
    constexpr char32_t LAST_ISOLATE = 0x2069;
    return (c >= FIRST_C1 && c <= LAST_C1) || c == ARABIC_LETTER_MARK || c == LEFT_TO_RIGHT_MARK ||
           c == RIGHT_TO_LEFT_MARK || (c >= FIRST_EMBEDDING && c <= LAST_EMBEDDING) ||
           (c >= FIRST_ISOLATE && c <= LAST_ISOLATE);
}

// `digits` hex digits of `value` after `prefix`: "\xFF" for a byte, "\u202E" for a character,
// marked apart from the text around it when `how` says so.
void append_visible(std::string& out, std::string_view prefix, char32_t value, unsigned digits,
                    escapes how) {
    constexpr std::string_view HEX = "0123456789ABCDEF";
    constexpr unsigned NIBBLE_BITS = 4;
    constexpr char32_t NIBBLE = 0x0F;
    if (how == escapes::marked) {
        out += "<span class=\"esc\">";
    }
    out += prefix;
    for (unsigned d = digits; d-- > 0;) {
        out += HEX[(value >> (d * NIBBLE_BITS)) & NIBBLE];
    }
    if (how == escapes::marked) {
        out += "</span>";
    }
}

} // namespace

void append_escaped(std::string& out, std::string_view text, escapes how, breaks lines) {
    constexpr unsigned char FIRST_PRINTABLE = 0x20;
    constexpr unsigned char DELETE = 0x7F;
    constexpr unsigned char FIRST_NON_ASCII = 0x80;
    constexpr unsigned BYTE_DIGITS = 2;
    constexpr unsigned CHARACTER_DIGITS = 4; // every character escaped is below U+10000
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= FIRST_NON_ASCII) {
            const std::size_t length = utf8_length(text.substr(i));
            if (length == 0) {
                append_visible(out, "\\x", c, BYTE_DIGITS, how);
                ++i;
                continue;
            }
            const char32_t value = utf8_value(text.substr(i), length);
            if (is_hidden_control(value)) {
                append_visible(out, "\\u", value, CHARACTER_DIGITS, how);
            } else {
                out += text.substr(i, length);
            }
            i += length;
            continue;
        }
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            if ((c < FIRST_PRINTABLE && (lines == breaks::escaped || (c != '\n' && c != '\t'))) ||
                c == DELETE) {
                append_visible(out, "\\x", c, BYTE_DIGITS, how);
            } else {
                out += static_cast<char>(c);
            }
        }
        ++i;
    }
}

std::string html_escape(std::string_view text, escapes how) {
    std::string out;
    out.reserve(text.size());
    append_escaped(out, text, how, breaks::escaped);
    return out;
}

std::string file_url(std::string_view name) {
    constexpr std::string_view HEX = "0123456789ABCDEF";
    constexpr unsigned HIGH_NIBBLE = 4;
    constexpr unsigned LOW_NIBBLE_MASK = 0x0F;
    std::string out;
    out.reserve(name.size());
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                                c == '~';
        if (unreserved) {
            out += ch;
        } else {
            out += '%';
            out += HEX[c >> HIGH_NIBBLE];
            out += HEX[c & LOW_NIBBLE_MASK];
        }
    }
    return out;
}

} // namespace voxpak
