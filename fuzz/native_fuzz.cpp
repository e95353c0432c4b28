// Feeds any bytes to the conversions between UTF-8 and UTF-16 that Windows paths go through,
// read once as UTF-8 and once as UTF-16 code units, and checks that no name is changed on
// its way in and out.
#include "files/native.hpp"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

constexpr std::size_t MAX_UTF8_PER_UNIT = 3; // a lone surrogate or a code point below U+10000

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // As UTF-8: every byte gives at most one unit, and what comes out converts back to itself.
    const std::string_view utf8(reinterpret_cast<const char*>(data), size);
    const std::u16string units = voxpak::to_utf16(utf8);
    check(units.size() <= utf8.size());
    const std::string again = voxpak::to_utf8(units);
    check(voxpak::to_utf16(again) == units);
    check(voxpak::to_utf8(voxpak::to_utf16(again)) == again);

    // As UTF-16, the way a Windows name may hold it: any units at all come back unchanged.
    std::u16string wide(size / sizeof(char16_t), u'\0');
    if (!wide.empty()) {
        std::memcpy(wide.data(), data, wide.size() * sizeof(char16_t));
    }
    const std::string text = voxpak::to_utf8(wide);
    check(text.size() <= wide.size() * MAX_UTF8_PER_UNIT);
    check(voxpak::to_utf16(text) == wide);
    return 0;
}
