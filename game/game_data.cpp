/*
 * Reads a game's directories and finds resources in its VOL files, working on bytes already in
 * memory. A directory becomes a list of entries, each with a number, a VOL and an offset; an entry
 * is then followed into its VOL file, where the header must be whole, carry the signature and name
 * the same VOL before the body is cut out. Version 3 games keep their tables in one file and have
 * a longer header with two sizes, so they have their own functions over the same header search.
 * Failures come back as text in `problem`, which a caller has to check before using the rest.
 */
#include "game_data.hpp"

#include "bytes.hpp"
#include "lzw.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

namespace voxpak::game {

namespace {

using detail::ABSENT_ENTRY;
using detail::le16;
using detail::problem_of;

// Whole entries within the directory's reach; what lies past them is ignored by both table
// readers.
constexpr std::size_t MAX_ENTRIES = DIRECTORY_REACH / DIR_ENTRY_SIZE;

// Pads to five digits, the width of an entry's offset, so 0x1234 is shown as 0x01234.
std::string hex_offset(std::uint32_t offset) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%05X", static_cast<unsigned>(offset));
    return text;
}

// The VOL file of number `vol` named as `like` is, VOL.3 beside VOL.0 and vol.3 beside vol.0:
// the digits after the last dot replaced.
std::string vol_name_like(const std::string& like, unsigned vol) {
    // A name without a dot gets one, so "VOL.0" with 3 gives "VOL.3" and "game" gives "game.3".
    const std::size_t dot = like.rfind('.');
    return (dot == std::string::npos ? like + '.' : like.substr(0, dot + 1)) + std::to_string(vol);
}

struct v3_header {
    unsigned vol;                // 4 bits: byte 2 bits 0-3
    bool picture_compression;    // 1 bit: byte 2 bit 7
    std::uint16_t expanded_size; // 16 bits: bytes 3-4, little-endian
    std::size_t stored_size;     // 16 bits: bytes 5-6, little-endian
};

// The header after its signature, from V3_RESOURCE_HEADER_SIZE bytes.
v3_header decode_v3_header(std::span<const std::uint8_t> header) {
    // Byte 2 holds two fields: 83 is VOL 3 with picture compression. The sizes have their low byte
    // first, so 10 27 is 10,000. The span must hold a whole header, which find_header() has
    // checked.
    return {static_cast<unsigned>(header[2] & detail::HEADER_VOL_MASK),
            (header[2] & detail::PICTURE_COMPRESSION) != 0,
            static_cast<std::uint16_t>(le16(header, 3)), le16(header, 5)};
}

// `at` is empty when the offset is past the end, but can hold bytes beside the other problems, so
// `problem` decides whether to use it.
struct header_lookup {
    std::span<const std::uint8_t> at; // from the entry's offset to the end of the file
    std::string where;                // " at offset 0x01234 of VOL.1", for the problems
    std::string problem;              // empty when a whole header with the signature is there
};

// The start of an entry's resource in its VOL file, named `vol_name` in the problems: the
// offset inside the file, a whole header of `header_size` bytes there, and its signature.
header_lookup find_header(std::span<const std::uint8_t> vol, std::uint32_t offset,
                          std::size_t header_size, const std::string& vol_name) {
    header_lookup found{{}, " at offset " + hex_offset(offset) + " of " + vol_name, {}};
    // Must come before subspan(), which is undefined for an offset past the end. An offset equal
    // to the size is refused too, as no byte is left there.
    if (offset >= vol.size()) {
        found.problem = "offset " + hex_offset(offset) + " is past the end of " + vol_name + " (" +
                        std::to_string(vol.size()) + " bytes)";
        return found;
    }
    found.at = vol.subspan(offset);
    // The length is tested before the signature, so that a file ending inside the header is not
    // read past its end.
    if (found.at.size() < header_size) {
        found.problem =
            "the resource header" + found.where + " is cut short by the end of the file";
    } else if (found.at[0] != SIGNATURE_FIRST || found.at[1] != SIGNATURE_SECOND) {
        found.problem = "no resource header (12 34)" + found.where;
    }
    return found;
}

} // namespace

std::vector<dir_entry> parse_directory_entries(std::span<const std::uint8_t> dir) {
    std::vector<dir_entry> entries;
    // A piece of an entry at the end is left out. An entry's number is its place in the table, so
    // absent ones leave gaps: FF FF FF 10 12 34 gives one entry, number 1, in VOL 1 at offset
    // 0x01234.
    for (std::size_t i = 0; i + DIR_ENTRY_SIZE <= dir.size(); i += DIR_ENTRY_SIZE) {
        const std::uint32_t packed =
            (std::uint32_t{dir[i]} << 16) | (std::uint32_t{dir[i + 1]} << 8) | dir[i + 2];
        if (packed != ABSENT_ENTRY) {
            entries.push_back({static_cast<unsigned>(i / DIR_ENTRY_SIZE),
                               static_cast<unsigned>(packed >> detail::ENTRY_VOL_SHIFT),
                               packed & detail::ENTRY_OFFSET_MASK});
        }
    }
    return entries;
}

const char* kind_name(resource_kind kind) {
    switch (kind) {
    case resource_kind::logic:
        return "logic";
    case resource_kind::picture:
        return "picture";
    case resource_kind::view:
        return "view";
    default:
        return "sound";
    }
}

// Gives, for example, "Skipping sound 12: " and then the problem.
std::string skipping_line(resource_kind kind, const dir_entry& entry, const std::string& problem) {
    return "Skipping " + std::string(kind_name(kind)) + " " + std::to_string(entry.number) + ": " +
           problem;
}

// The second value counts absent entries too, so that a table's length survives even though its
// entries list those present: 300 bytes give 100, however few are in use.
directory_table parse_directory_table(std::span<const std::uint8_t> dir) {
    const auto whole = dir.first(std::min(dir.size(), MAX_ENTRIES * DIR_ENTRY_SIZE));
    return {parse_directory_entries(whole), whole.size() / DIR_ENTRY_SIZE};
}

resource_lookup find_resource(std::span<const std::uint8_t> vol, const dir_entry& entry,
                              const std::string& vol_name) {
    const header_lookup found = find_header(vol, entry.offset, RESOURCE_HEADER_SIZE, vol_name);
    if (!found.problem.empty()) {
        return {{}, found.problem};
    }
    const auto header = found.at;
    // The whole byte is compared here, where version 3 masks out the VOL bits. A mismatch means
    // that the entry and the resource disagree on the file, so the bytes are not taken as this
    // entry's.
    if (header[2] != entry.vol) {
        return {{},
                "the resource header" + found.where + " names " +
                    vol_name_like(vol_name, header[2])};
    }
    const std::size_t length = le16(header, 3);
    const auto body = header.subspan(RESOURCE_HEADER_SIZE);
    // Compared with what is left after the header. A resource that ends exactly at the end of the
    // file passes, and so does one of length 0, with an empty body.
    if (length > body.size()) {
        return {{},
                "the resource of " + std::to_string(length) + " bytes" + found.where +
                    " runs past the end of the file"};
    }
    return {body.first(length), {}};
}

namespace {

struct table_parse {
    directory_table table;
    std::string problem;
};

// The table of `kind` in a version 3 directory file of at least its header's size.
table_parse parse_v3_table(std::span<const std::uint8_t> dir, resource_kind kind) {
    std::array<std::size_t, V3_DIRECTORY_HEADER_SIZE / 2> offsets{};
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        offsets[i] = le16(dir, 2 * i);
    }
    const std::size_t start = offsets[static_cast<std::size_t>(kind)];
    // A table has no stored length: it ends at the nearest larger offset, or at the end of the
    // file. This holds for tables in whatever order they lie. With offsets 8, 308, 608 and 908 in
    // a file of 1,208 bytes, the first runs from 8 to 308 and the last from 908 to 1,208, 100
    // entries each.
    std::size_t end = dir.size();
    for (const std::size_t other : offsets) {
        if (other > start) {
            end = std::min(end, other);
        }
    }
    const std::string table =
        std::string("the ") + kind_name(kind) + " table at offset " + std::to_string(start);
    // `end` is at most the file's size, so a start past it would make `end - start` below wrap
    // round to a huge number. A start equal to the size goes on and counts as an empty table.
    if (start > dir.size()) {
        return {{},
                table + " is past the end of the file (" + std::to_string(dir.size()) + " bytes)"};
    }
    if (start == end) {
        return {}; // a game without resources of this kind
    }
    // The cut to the reach comes before the test for a broken entry, so a ragged tail beyond the
    // reach is no problem. A table of 301 bytes within it is refused: 1 byte of entry 100.
    end = std::min(end, start + MAX_ENTRIES * DIR_ENTRY_SIZE);
    if (const std::size_t piece = (end - start) % DIR_ENTRY_SIZE; piece != 0) {
        const std::size_t entry = (end - start) / DIR_ENTRY_SIZE;
        return {{},
                table + " is cut short inside entry " + std::to_string(entry) + ": " +
                    std::to_string(piece) + " of " + std::to_string(DIR_ENTRY_SIZE) + " bytes"};
    }
    return {parse_directory_table(dir.subspan(start, end - start)), {}};
}

std::string short_header_problem(std::size_t size) {
    return "the directory header is cut short: " + std::to_string(size) + " of " +
           std::to_string(V3_DIRECTORY_HEADER_SIZE) + " bytes";
}

} // namespace

// Reads the sound table alone, so a bad table of another kind does not stop it.
v3_directory parse_v3_directory(std::span<const std::uint8_t> dir) {
    if (dir.size() < V3_DIRECTORY_HEADER_SIZE) {
        return {{}, short_header_problem(dir.size())};
    }
    table_parse parsed = parse_v3_table(dir, resource_kind::sound);
    return {std::move(parsed.table.entries), std::move(parsed.problem)};
}

v3_tables parse_v3_tables(std::span<const std::uint8_t> dir) {
    v3_tables parsed;
    if (dir.size() < V3_DIRECTORY_HEADER_SIZE) {
        parsed.problem = short_header_problem(dir.size());
        return parsed;
    }
    for (std::size_t k = 0; k < RESOURCE_KINDS; ++k) {
        table_parse table = parse_v3_table(dir, static_cast<resource_kind>(k));
        if (!table.problem.empty()) {
            // One bad table refuses the whole directory; the tables already read are dropped.
            return {{}, std::move(table.problem)};
        }
        parsed.tables[k] = std::move(table.table);
    }
    return parsed;
}

// Gives the resource's bytes in expanded form, in a buffer of their own.
v3_resource find_v3_resource(std::span<const std::uint8_t> vol, const dir_entry& entry,
                             const std::string& vol_name) {
    const header_lookup found = find_header(vol, entry.offset, V3_RESOURCE_HEADER_SIZE, vol_name);
    if (!found.problem.empty()) {
        return {{}, found.problem};
    }
    const auto at = found.at;
    const std::string& where = found.where;
    const v3_header header = decode_v3_header(at);
    if (header.vol != entry.vol) {
        return {{},
                "the resource header" + where + " names VOL number " + std::to_string(header.vol)};
    }
    // Tested before the sizes, because such a body is packed in another way and must not reach
    // lzw_expand().
    if (header.picture_compression) {
        return {{}, "the resource" + where + " is stored with picture compression"};
    }
    const auto body = at.subspan(V3_RESOURCE_HEADER_SIZE);
    if (header.stored_size > body.size()) {
        return {{},
                "the " + std::to_string(header.stored_size) + " stored bytes" + where +
                    " run past the end of the file"};
    }
    const auto stored = body.first(header.stored_size);
    // Equal sizes mean that the body was stored as it is, so it is copied; otherwise it is LZW
    // data that has to expand to `expanded_size`.
    if (header.stored_size == header.expanded_size) {
        return {{stored.begin(), stored.end()}, {}};
    }
    lzw_result expanded = lzw_expand(stored, header.expanded_size);
    if (!expanded.problem.empty()) {
        return {{}, "the LZW data" + where + " " + expanded.problem};
    }
    return {std::move(expanded.bytes), {}};
}

// Makes the same checks as find_v3_resource() but expands nothing and accepts picture compression.
// The caller gets the flag and the expanded size with the body, and has to tell from them how it
// is packed.
v3_stored find_v3_stored(std::span<const std::uint8_t> vol, const dir_entry& entry,
                         const std::string& vol_name) {
    const header_lookup found = find_header(vol, entry.offset, V3_RESOURCE_HEADER_SIZE, vol_name);
    if (!found.problem.empty()) {
        return problem_of<v3_stored>(found.problem);
    }
    const std::string& where = found.where;
    const v3_header header = decode_v3_header(found.at);
    if (header.vol != entry.vol) {
        return problem_of<v3_stored>("the resource header" + where + " names VOL number " +
                                     std::to_string(header.vol));
    }
    const auto body = found.at.subspan(V3_RESOURCE_HEADER_SIZE);
    if (header.stored_size > body.size()) {
        return problem_of<v3_stored>("the " + std::to_string(header.stored_size) + " stored bytes" +
                                     where + " run past the end of the file");
    }
    const auto stored = body.first(header.stored_size);
    return {header.picture_compression, header.expanded_size, stored, {}};
}

} // namespace voxpak::game
