/*
 * Checks which bytes is_object_file accepts as a plain object file, and how coco_object_file uses
 * that to decide what to write. A plain file comes back encrypted by crypt_object; one that is
 * valid only once decrypted, or not at all, comes back unchanged with its form reported.
 */
#include "game/coco_object.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace voxpak::game {
namespace {

using bytes = std::vector<std::uint8_t>;

// Two items, "?" and "key", after the names offset 6 and a byte.
const bytes PLAIN = {0x06, 0x00, 0x00, 0x06, 0x00, 0x00, 0x08, 0x00,
                     0x01, '?',  0x00, 'k',  'e',  'y',  0x00};

TEST(CocoObject, WhatIsAnObjectFile) {
    const struct {
        const char* name;
        bytes object;
        bool valid;
    } cases[] = {
        {"two items", PLAIN, true},
        {"no item", {0x00, 0x00, 0x05}, true},
        {"names at the end, a name among the items", {0x03, 0x00, 0x00, 0x00, 0x00, 0x00}, true},
        {"too short", {0x00, 0x00}, false},
        {"names offset past the end", {0x10, 0x00, 0x00, 0x00}, false},
        {"a name past the end", {0x03, 0x00, 0x00, 0x03, 0x00, 0x00}, false},
        {"a name without its 0", {0x03, 0x00, 0x00, 0x03, 0x00, 0x00, 'a', 'b'}, false},
        {"a name ended by the last byte", {0x03, 0x00, 0x00, 0x03, 0x00, 0x00, 'a', 0x00}, true},
        {"a part of an item is no item", {0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, true},
    };
    // Name offsets count from byte 3. In 03 00 00 03 00 00 the name would start at byte 6, just
    // past the end, while an offset of 0 finds an empty name at byte 3 among the items.
    for (const auto& c : cases) {
        EXPECT_EQ(is_object_file(c.object), c.valid) << c.name;
    }
}

// The key repeats from the first byte; a plain file is encrypted, an encrypted one and one
// that is neither are kept.
TEST(CocoObject, TheFileForTheCoco) {
    const bytes encrypted = crypt_object(PLAIN);
    ASSERT_EQ(encrypted.size(), PLAIN.size());
    EXPECT_EQ(encrypted[0], 0x06 ^ 'A');
    // The key has 11 characters, so byte 11 meets its first one again and byte 14 its fourth.
    EXPECT_EQ(encrypted[11], 'k' ^ 'A');
    EXPECT_EQ(encrypted[14], 0x00 ^ 's');
    EXPECT_EQ(crypt_object(encrypted), PLAIN);

    const coco_object from_plain = coco_object_file(PLAIN);
    EXPECT_EQ(from_plain.form, object_form::plain);
    EXPECT_EQ(from_plain.bytes, encrypted);
    // Read as plain, the encrypted bytes begin 47 76, a names offset of 0x7647 in a 15-byte file,
    // so they cannot pass for a plain one and be encrypted twice.
    const coco_object kept = coco_object_file(encrypted);
    EXPECT_EQ(kept.form, object_form::encrypted);
    EXPECT_EQ(kept.bytes, encrypted);
    // Fails both ways: the names offset is 0xFFFF as it stands and 0x89BE once decrypted, each far
    // past four bytes.
    const bytes junk = {0xFF, 0xFF, 0xFF, 0xFF};
    const coco_object neither = coco_object_file(junk);
    EXPECT_EQ(neither.form, object_form::neither);
    EXPECT_EQ(neither.bytes, junk);
}

} // namespace
} // namespace voxpak::game
