// A game's object file as the Coco interpreter reads it: encrypted whole by XOR with the key
// "Avis Durgan", repeating. Decrypted, it opens with a 16-bit little-endian offset of the item
// names and a byte, then 3-byte items, a name offset (16 bits, little-endian) and a room
// each; the offsets count from the first item, 3 bytes into the file.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace voxpak::game {

// Whether `object` (decrypted) is an object file: the names offset inside it, and each item's
// name offset inside it, its name ended by a 0.
bool is_object_file(std::span<const std::uint8_t> object);

// Encrypts or decrypts: XOR with the key, repeating from the file's first byte.
std::vector<std::uint8_t> crypt_object(std::span<const std::uint8_t> object);

// How a PC game's object file reads.
enum class object_form : std::uint8_t { encrypted, plain, neither };

struct coco_object {
    object_form form = object_form::neither;
    std::vector<std::uint8_t> bytes; // the file for the Coco
};

// The object file for the Coco: an encrypted one as it is, a plain one encrypted, one that is
// an object file neither way as it is.
coco_object coco_object_file(std::span<const std::uint8_t> object);

} // namespace voxpak::game
