/*
 * Tells whether an object file is encrypted by testing its structure, since no flag marks it, and
 * yields the bytes for the Coco. The same XOR serves both ways, so one crypted copy is both the
 * test input and the result for a plain file.
 */
#include "coco_object.hpp"

#include "bytes.hpp"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <utility>

namespace voxpak::game {

namespace {

using detail::le16;

constexpr std::string_view KEY = "Avis Durgan";
constexpr std::size_t ITEMS_AT = 3;
constexpr std::size_t ITEM_SIZE = 3;

} // namespace

bool is_object_file(std::span<const std::uint8_t> object) {
    if (object.size() < ITEMS_AT) {
        return false;
    }
    // The field counts from byte 3: a value of 6 puts the names at 9, leaving room for the items
    // at 3 and 6.
    const std::size_t names = ITEMS_AT + le16(object, 0);
    if (names > object.size()) {
        return false;
    }
    // A name is ended by a 0 when one is at or after its start: one search for the last 0
    // answers for every item.
    const auto last_zero = std::find(object.rbegin(), object.rend(), 0);
    const std::size_t end = // past the last 0, or 0 without one
        last_zero == object.rend() ? 0 : static_cast<std::size_t>(object.rend() - last_zero);
    for (std::size_t item = ITEMS_AT; item + ITEM_SIZE <= names; item += ITEM_SIZE) {
        if (ITEMS_AT + le16(object, item) >= end) {
            return false;
        }
    }
    return true;
}

std::vector<std::uint8_t> crypt_object(std::span<const std::uint8_t> object) {
    std::vector<std::uint8_t> out(object.begin(), object.end());
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] ^= static_cast<std::uint8_t>(KEY[i % KEY.size()]);
    }
    return out;
}

coco_object coco_object_file(std::span<const std::uint8_t> object) {
    std::vector<std::uint8_t> crypted = crypt_object(object);
    // The decrypted reading is tried first, so a file that passes both tests is taken as encrypted
    // and left unchanged.
    if (is_object_file(crypted)) {
        return {object_form::encrypted, {object.begin(), object.end()}};
    }
    if (is_object_file(object)) {
        return {object_form::plain, std::move(crypted)};
    }
    return {object_form::neither, {object.begin(), object.end()}};
}

} // namespace voxpak::game
