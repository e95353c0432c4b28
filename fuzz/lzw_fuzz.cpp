// Expands any bytes as LZW data, and compresses them with the test-only encoder to expand
// them back. The expansion never grows past the length asked for, and gives either the whole
// resource or a problem; what the encoder made expands to the very bytes it was given.
#include "game/lzw.hpp"
#include "tests/support/lzw_encoder.hpp"

#include <cstdint>
#include <cstdlib>
#include <span>

namespace {

constexpr std::size_t LENGTH_BYTES = 2; // the input opens with the expanded length asked for

void check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace voxpak;
    if (size < LENGTH_BYTES) {
        return 0;
    }
    const auto length = static_cast<std::uint16_t>(data[0] | (data[1] << 8));
    const std::span<const std::uint8_t> stored(data + LENGTH_BYTES, size - LENGTH_BYTES);

    const game::lzw_result r = game::lzw_expand(stored, length);
    check(r.problem.empty() ? r.bytes.size() == length : r.bytes.empty());

    const std::span<const std::uint8_t> plain =
        stored.first(std::min<std::size_t>(stored.size(), 0xFFFF));
    for (const auto full : {test::when_full::restart, test::when_full::go_on}) {
        const game::lzw_result back = game::lzw_expand(test::lzw_compress(plain, full),
                                                       static_cast<std::uint16_t>(plain.size()));
        check(back.problem.empty() &&
              std::equal(back.bytes.begin(), back.bytes.end(), plain.begin(), plain.end()));
    }
    return 0;
}
