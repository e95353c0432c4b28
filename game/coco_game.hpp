// A game directory for the Coco's AGI interpreter, written and read from bytes in memory: the
// four directory files logDir, picDir, viewDir and sndDir, whose 3-byte entries are those of a
// PC game, and the vol.N files, where each resource has the header of the interpreter that
// loads it.
#pragma once

#include "file_bytes.hpp"
#include "game_data.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace voxpak::game {

// The two headers: the v2.023 interpreter's 12 34 <vol> <length lo> <length hi>, and the
// v2.072 one's, which adds the stored length (lo, hi) and takes bit 7 of the VOL byte for
// picture compression; stored bytes of another length than the resource are LZW data.
enum class coco_header : std::uint8_t { v2_023, v2_072 };
inline constexpr std::size_t COCO_V2_023_HEADER_SIZE = 5;
inline constexpr std::size_t COCO_V2_072_HEADER_SIZE = 7;

constexpr std::size_t header_size(coco_header form) {
    return form == coco_header::v2_023 ? COCO_V2_023_HEADER_SIZE : COCO_V2_072_HEADER_SIZE;
}

// "v2.023" or "v2.072".
constexpr const char* interpreter_name(coco_header form) {
    return form == coco_header::v2_023 ? "v2.023" : "v2.072";
}

// A directory entry's offset has 20 bits, so a resource starts in the first MiB of its file.
inline constexpr std::uint32_t COCO_OFFSET_LIMIT = std::uint32_t{1} << 20;
// A header's lengths have 16 bits.
inline constexpr std::size_t COCO_RESOURCE_LIMIT = 0xFFFF;
// The v2.023 interpreter takes an entry whose high nibble is F as absent, so VOL 15 is out of
// its reach.
inline constexpr unsigned COCO_V2_023_ABSENT_VOL = 15;
// The v2.072 interpreter takes FF FF FF as absent: VOL 15 at this offset.
inline constexpr unsigned COCO_LAST_VOL = 15;
inline constexpr std::uint32_t COCO_ABSENT_OFFSET = COCO_OFFSET_LIMIT - 1;

// The VOL number that resources of VOL 15 move to where they cannot stay: the lowest one that
// no resource uses, 0 to 14, or VOL_FILES when every one is used.
unsigned free_coco_vol(const std::array<bool, VOL_FILES>& used);

// The names that the interpreter opens, indexed by resource_kind.
inline constexpr std::array<std::string_view, RESOURCE_KINDS> COCO_DIRECTORY_NAMES = {
    "logDir", "picDir", "viewDir", "sndDir"};
// "vol.N", N in decimal.
std::string coco_vol_name(unsigned vol);

// Where -w and -p put what they write, apart from the game's files.
inline constexpr std::string_view LOOK_DIRECTORY = "look";

// Whether an entry of a game's output directory, so named, is one that a run writes, in any
// case (OS-9 matches names so): the directories, vol.N, words.tok, object, toc, look, the
// disk folders diskN and the disk images game.dsk and diskN.dsk, and the temporary files
// (".voxpak-..."). Any other entry is the user's, which a later run keeps.
bool is_coco_output_name(std::string_view name);

// A resource to write: its place in the PC game and its bytes as the Coco's file holds them.
struct coco_resource {
    resource_kind kind = resource_kind::sound;
    unsigned number = 0;                  // its entry in the table of its kind
    unsigned vol = 0;                     // 0-15, its VOL number in the PC game
    std::uint32_t source_offset = 0;      // where it was in the PC game's VOL file: the order kept
    bool picture_compression = false;     // v2.072 only
    std::uint16_t length = 0;             // once expanded; the stored size unless compressed
    std::span<const std::uint8_t> stored; // the body, which must outlive the layout
};

// The files of the game, or why the format cannot hold it.
struct coco_game {
    std::array<std::vector<std::uint8_t>, RESOURCE_KINDS> directories; // by resource_kind
    std::array<file_bytes, VOL_FILES> vols; // headers owned, bodies viewed
    std::array<bool, VOL_FILES> vol_used{}; // whether vol.N is a file of the game
    std::string problem;                    // empty when the game fits the format
    std::string problem_file;               // the name of the file that cannot hold it
};

// The entries of each table: `table_sizes`, more where a resource's number needs them.
std::array<std::size_t, RESOURCE_KINDS>
coco_table_sizes(std::span<const coco_resource> resources,
                 const std::array<std::size_t, RESOURCE_KINDS>& table_sizes);

// The order in which the resources are written: by VOL number, then source offset, then kind
// and number.
std::vector<std::size_t> coco_write_order(std::span<const coco_resource> resources);

// Whether `b`, next after `a` in the order of writing, is stored as one with it: the same
// place in the source, the same header and the same bytes.
bool coco_same_place(const coco_resource& a, const coco_resource& b);

// Why a resource is too long for its header's lengths, or nothing.
std::string coco_size_problem(const coco_resource& r);

// Lays the resources out: each table has coco_table_sizes() entries, FF FF FF where no
// resource is; each vol.N holds its resources in the order of
// their source offsets, each after its header, and an entry whose header and body are the same
// as the one before it at the same source offset shares that one's bytes. The resources of
// VOL 15 go on in free_coco_vol() where their entries would read as absent: all of them for
// the v2.023 interpreter, and for the v2.072 one those from offset COCO_ABSENT_OFFSET on. A
// resource longer than COCO_RESOURCE_LIMIT, one that would start past COCO_OFFSET_LIMIT and one
// of VOL 15 that cannot move are problems.
coco_game lay_out_coco_game(std::span<const coco_resource> resources,
                            const std::array<std::size_t, RESOURCE_KINDS>& table_sizes,
                            coco_header form);

// The table of a Coco directory file, as the interpreter of `form` reads it.
directory_table parse_coco_directory(std::span<const std::uint8_t> dir, coco_header form);

// A resource found in a vol.N file, or why the interpreter would not load it.
struct coco_lookup {
    bool picture_compression = false;
    std::uint16_t length = 0;             // the header's (expanded) length
    std::span<const std::uint8_t> stored; // the body, inside the file's bytes
    std::string problem;                  // empty when the resource was found
};

// Finds an entry's resource in the bytes of its vol.N file: a whole header with the signature
// and the entry's VOL number, and a body that the file holds.
coco_lookup find_coco_resource(std::span<const std::uint8_t> vol, const dir_entry& entry,
                               coco_header form);

} // namespace voxpak::game
