// Reads any bytes as a PC game's object file: the file for the Coco is the same bytes, or
// those encrypted, and decrypts to an object file unless neither form is one. Whether bytes
// are an object file agrees with a search of each item's name on its own.
#include "game/coco_object.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

void check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

bool slow_is_object_file(std::span<const std::uint8_t> b) {
    if (b.size() < 3) {
        return false;
    }
    const std::size_t names = 3 + (b[0] | (std::size_t{b[1]} << 8));
    if (names > b.size()) {
        return false;
    }
    for (std::size_t at = 3; at + 3 <= names; at += 3) {
        const std::size_t name = 3 + (b[at] | (std::size_t{b[at + 1]} << 8));
        if (name >= b.size() ||
            std::find(b.begin() + static_cast<std::ptrdiff_t>(name), b.end(), 0) == b.end()) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace voxpak::game;
    const std::span<const std::uint8_t> pc(data, size);
    const std::vector<std::uint8_t> flipped = crypt_object(pc);
    check(crypt_object(flipped) == std::vector<std::uint8_t>(pc.begin(), pc.end()));
    check(is_object_file(pc) == slow_is_object_file(pc));
    check(is_object_file(flipped) == slow_is_object_file(flipped));

    const coco_object coco = coco_object_file(pc);
    const bool same = std::equal(coco.bytes.begin(), coco.bytes.end(), pc.begin(), pc.end());
    switch (coco.form) {
    case object_form::encrypted:
        check(same && is_object_file(flipped));
        break;
    case object_form::plain:
        check(coco.bytes == flipped && is_object_file(pc) && !is_object_file(flipped));
        break;
    case object_form::neither:
        check(same && !is_object_file(pc) && !is_object_file(flipped));
        break;
    }
    return 0;
}
