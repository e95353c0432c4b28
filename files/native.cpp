#include "native.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <random>
#include <utility>

namespace voxpak {

namespace fs = std::filesystem;

namespace {

// Code point boundaries of UTF-8 and UTF-16, from the Unicode Standard's encoding forms.
constexpr char32_t ONE_BYTE_END = 0x80;
constexpr char32_t TWO_BYTE_END = 0x800;
constexpr char32_t THREE_BYTE_END = 0x10000; // also the first code point of a surrogate pair
constexpr char32_t HIGH_SURROGATE_FIRST = 0xD800;
constexpr char32_t LOW_SURROGATE_FIRST = 0xDC00;
constexpr char32_t SURROGATE_END = 0xE000;
constexpr char32_t REPLACEMENT = 0xFFFD;
constexpr int SURROGATE_BITS = 10; // each surrogate carries 10 bits of the code point
constexpr char32_t SURROGATE_PAYLOAD = 0x3FF;

// A UTF-8 byte after the first: 10xxxxxx, 6 bits of the code point.
constexpr int CONTINUATION_BITS = 6;
constexpr std::uint8_t CONTINUATION_TAG = 0x80;
constexpr std::uint8_t CONTINUATION_PAYLOAD = 0x3F;
constexpr std::uint8_t CONTINUATION_LAST = 0xBF;

// The first byte of a 2-, 3- and 4-byte sequence: 110xxxxx, 1110xxxx, 11110xxx.
constexpr std::uint8_t TWO_BYTE_TAG = 0xC0;
constexpr std::uint8_t THREE_BYTE_TAG = 0xE0;
constexpr std::uint8_t FOUR_BYTE_TAG = 0xF0;

struct lead_byte {
    std::uint8_t first;      // the range of first bytes
    std::uint8_t last;       //
    std::uint8_t length;     // bytes in the sequence
    std::uint8_t second_min; // the range the second byte must be in, which excludes
    std::uint8_t second_max; // overlong forms and code points past U+10FFFF
    std::uint8_t lead_bits;  // mask of the code point's bits in the first byte
};

// Unicode's table of well-formed UTF-8 byte sequences, with one change: ED A0..BF, the
// surrogates, is allowed, since to_utf8 writes an unpaired one that way.
constexpr std::array<lead_byte, 6> LEAD_BYTES = {{
    {0xC2, 0xDF, 2, 0x80, 0xBF, 0x1F},
    {0xE0, 0xE0, 3, 0xA0, 0xBF, 0x0F},
    {0xE1, 0xEF, 3, 0x80, 0xBF, 0x0F},
    {0xF0, 0xF0, 4, 0x90, 0xBF, 0x07},
    {0xF1, 0xF3, 4, 0x80, 0xBF, 0x07},
    {0xF4, 0xF4, 4, 0x80, 0x8F, 0x07},
}};

bool is_high_surrogate(char32_t unit) {
    return unit >= HIGH_SURROGATE_FIRST && unit < LOW_SURROGATE_FIRST;
}
bool is_low_surrogate(char32_t unit) {
    return unit >= LOW_SURROGATE_FIRST && unit < SURROGATE_END;
}

void append_utf8(char32_t code_point, std::string& out) {
    const auto byte = [&out](unsigned value) { out.push_back(static_cast<char>(value)); };
    const auto continuation = [&](int shift) {
        byte(CONTINUATION_TAG | ((code_point >> shift) & CONTINUATION_PAYLOAD));
    };
    if (code_point < ONE_BYTE_END) {
        byte(code_point);
    } else if (code_point < TWO_BYTE_END) {
        byte(TWO_BYTE_TAG | (code_point >> CONTINUATION_BITS));
        continuation(0);
    } else if (code_point < THREE_BYTE_END) {
        byte(THREE_BYTE_TAG | (code_point >> (2 * CONTINUATION_BITS)));
        continuation(CONTINUATION_BITS);
        continuation(0);
    } else {
        byte(FOUR_BYTE_TAG | (code_point >> (3 * CONTINUATION_BITS)));
        continuation(2 * CONTINUATION_BITS);
        continuation(CONTINUATION_BITS);
        continuation(0);
    }
}

// The code point of the sequence at the start of `text`, and its length in bytes; a
// length of 0 when no whole, well-formed sequence begins there.
struct decoded {
    char32_t code_point = REPLACEMENT;
    std::size_t length = 0;
};

decoded decode_sequence(std::string_view text) {
    const auto at = [&text](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    if (at(0) < ONE_BYTE_END) {
        return {at(0), 1};
    }
    const auto* lead = std::find_if(LEAD_BYTES.begin(), LEAD_BYTES.end(), [&](const lead_byte& l) {
        return at(0) >= l.first && at(0) <= l.last;
    });
    if (lead == LEAD_BYTES.end() || text.size() < lead->length || at(1) < lead->second_min ||
        at(1) > lead->second_max) {
        return {};
    }
    char32_t code_point = at(0) & lead->lead_bits;
    for (std::size_t i = 1; i < lead->length; ++i) {
        if (at(i) < CONTINUATION_TAG || at(i) > CONTINUATION_LAST) {
            return {};
        }
        code_point = (code_point << CONTINUATION_BITS) | (at(i) & CONTINUATION_PAYLOAD);
    }
    return {code_point, lead->length};
}

} // namespace

std::string to_utf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t code_point = utf16[i];
        if (is_high_surrogate(code_point) && i + 1 < utf16.size() &&
            is_low_surrogate(utf16[i + 1])) {
            code_point = THREE_BYTE_END + (((code_point - HIGH_SURROGATE_FIRST) << SURROGATE_BITS) |
                                           (utf16[i + 1] - LOW_SURROGATE_FIRST));
            ++i;
        }
        append_utf8(code_point, out);
    }
    return out;
}

std::u16string to_utf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    while (!utf8.empty()) {
        const decoded d = decode_sequence(utf8);
        if (d.code_point < THREE_BYTE_END) {
            out.push_back(static_cast<char16_t>(d.code_point));
        } else {
            const char32_t offset = d.code_point - THREE_BYTE_END;
            out.push_back(static_cast<char16_t>(HIGH_SURROGATE_FIRST + (offset >> SURROGATE_BITS)));
            out.push_back(
                static_cast<char16_t>(LOW_SURROGATE_FIRST + (offset & SURROGATE_PAYLOAD)));
        }
        utf8.remove_prefix(std::max<std::size_t>(d.length, 1));
    }
    return out;
}

std::string final_target(const std::string& utf8) {
    // Links are followed this many times at most, as the system itself gives up on a loop.
    constexpr int MAX_LINKS = 40;
    fs::path at = to_path(utf8);
    for (int i = 0; i < MAX_LINKS; ++i) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(at, ec))) {
            break;
        }
        const fs::path to = fs::read_symlink(at, ec);
        if (ec) {
            break;
        }
        at = to.is_absolute() ? to : at.parent_path() / to;
    }
    return path_text(at);
}

bool same_file(const std::string& a, const std::string& b) {
    std::error_code ec;
    return fs::equivalent(to_path(a), to_path(b), ec) && !ec;
}

std::string temporary_name() {
    // A name is tried again when it is taken, so a fast generator seeded once will do.
    static std::uint64_t next = [] {
        std::random_device device;
        return (std::uint64_t{device()} << 32) ^ device();
    }();
    next = next * 6364136223846793005ULL + 1442695040888963407ULL;
    std::array<char, 32> name{};
    std::snprintf(name.data(), name.size(), ".voxpak-%016llx",
                  static_cast<unsigned long long>(next));
    return name.data();
}

temporary_made make_temporary(const std::string& dir,
                              const std::function<int(const std::string&)>& make) {
    // A temporary name is 64 random bits: one that is taken is tried again, a few times at most.
    constexpr int ATTEMPTS = 8;
    int error = EEXIST;
    for (int attempt = 0; attempt < ATTEMPTS && error == EEXIST; ++attempt) {
        std::string path = in_directory(dir, temporary_name());
        error = make(path);
        if (error == 0) {
            return {std::move(path), 0};
        }
    }
    return {{}, error};
}

} // namespace voxpak
