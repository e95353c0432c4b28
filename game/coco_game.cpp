/*
 * Builds the directory tables and VOL files in memory from a list of resources, and reads entries
 * and headers back out of such bytes. The layout sorts the resources, then walks them once,
 * appending header and body to a VOL file and packing the place into a 3-byte entry. It picks the
 * VOL number first, because the header, the sharing test and the entry must all agree on it.
 * Bodies are viewed, not copied, so the input bytes must outlive the result. A failed layout or
 * lookup is told by a non-empty problem text.
 */
#include "coco_game.hpp"

#include "../files/name_case.hpp"
#include "bytes.hpp"

#include <algorithm>
#include <cctype>
#include <numeric>
#include <utility>

namespace voxpak::game {

namespace {

using detail::le16;
using detail::PICTURE_COMPRESSION;
using detail::problem_of;

constexpr std::uint8_t ABSENT_BYTE = 0xFF;

// The value must fit 16 bits, as higher bits are lost in the casts: 300 becomes 2C 01, but 65,836
// would give the same two bytes.
void put_le16(std::vector<std::uint8_t>& out, std::size_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

std::vector<std::uint8_t> header_of(const coco_resource& r, unsigned vol, coco_header form) {
    std::vector<std::uint8_t> header = {SIGNATURE_FIRST, SIGNATURE_SECOND};
    // This form has one length field, so the stored size goes in, and neither the expanded length
    // nor the compression flag reaches the file.
    if (form == coco_header::v2_023) {
        header.push_back(static_cast<std::uint8_t>(vol));
        put_le16(header, r.stored.size());
        return header;
    }
    header.push_back(
        static_cast<std::uint8_t>(vol | (r.picture_compression ? PICTURE_COMPRESSION : 0)));
    put_le16(header, r.length);
    put_le16(header, r.stored.size());
    return header;
}

std::string name_of(const coco_resource& r) {
    return std::string(kind_name(r.kind)) + " " + std::to_string(r.number);
}

// The table must already hold entry `number`, and the offset must stay below 1 << 20 or it would
// run into the VOL bits. VOL 2 at offset 0x1234 packs to 0x201234 and is stored as 20 12 34.
void put_entry(std::vector<std::uint8_t>& dir, unsigned number, unsigned vol,
               std::uint32_t offset) {
    const std::uint32_t packed = (std::uint32_t{vol} << detail::ENTRY_VOL_SHIFT) | offset;
    const std::size_t at = std::size_t{number} * DIR_ENTRY_SIZE;
    dir[at] = static_cast<std::uint8_t>(packed >> 16);
    dir[at + 1] = static_cast<std::uint8_t>((packed >> 8) & 0xFF);
    dir[at + 2] = static_cast<std::uint8_t>(packed & 0xFF);
}

} // namespace

std::string coco_vol_name(unsigned vol) {
    return "vol." + std::to_string(vol);
}

namespace {

// Whether `name` is `prefix` and then decimal digits, in any case.
bool is_numbered(std::string_view name, std::string_view prefix) {
    return name.size() > prefix.size() && starts_with_ignoring_case(name, prefix) &&
           std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

// The names of a run's output besides the directories and the numbered ones.
constexpr std::array<std::string_view, 5> OTHER_OUTPUT_NAMES = {"words.tok", "object", "toc",
                                                                LOOK_DIRECTORY, "game.dsk"};
constexpr std::string_view TEMPORARY_PREFIX = ".voxpak-";
constexpr std::string_view IMAGE_SUFFIX = ".dsk";

} // namespace

bool is_coco_output_name(std::string_view name) {
    const auto is = [name](std::string_view own) { return equal_ignoring_case(name, own); };
    if (std::any_of(COCO_DIRECTORY_NAMES.begin(), COCO_DIRECTORY_NAMES.end(), is) ||
        std::any_of(OTHER_OUTPUT_NAMES.begin(), OTHER_OUTPUT_NAMES.end(), is)) {
        return true;
    }
    // The temporary prefix is matched with its case as written, unlike the other names. The
    // numbered names take any count of digits, so "vol.007" is matched too.
    if (name.starts_with(TEMPORARY_PREFIX) || is_numbered(name, "vol.") ||
        is_numbered(name, "disk")) {
        return true;
    }
    // Cutting the suffix from "disk2.dsk" leaves "disk2", which is numbered. "disk.dsk" leaves no
    // digit after the prefix and is not matched.
    return name.size() > IMAGE_SUFFIX.size() && ends_with_ignoring_case(name, IMAGE_SUFFIX) &&
           is_numbered(name.substr(0, name.size() - IMAGE_SUFFIX.size()), "disk");
}

unsigned free_coco_vol(const std::array<bool, VOL_FILES>& used) {
    // VOL 15 is left out of the search, since its own resources are the ones looking for a new
    // number.
    for (unsigned v = 0; v < COCO_LAST_VOL; ++v) {
        if (!used[v]) {
            return v;
        }
    }
    return VOL_FILES;
}

std::array<std::size_t, RESOURCE_KINDS>
coco_table_sizes(std::span<const coco_resource> resources,
                 const std::array<std::size_t, RESOURCE_KINDS>& table_sizes) {
    std::array<std::size_t, RESOURCE_KINDS> sizes = table_sizes;
    for (const coco_resource& r : resources) {
        auto& size = sizes[static_cast<std::size_t>(r.kind)];
        // Numbers count from 0, so resource 200 needs 201 entries. A table grows here but does not
        // shrink below the size given.
        size = std::max<std::size_t>(size, std::size_t{r.number} + 1);
    }
    return sizes;
}

std::vector<std::size_t> coco_write_order(std::span<const coco_resource> resources) {
    std::vector<std::size_t> order(resources.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Indices are sorted and the resources stay where they are. Resources of one source offset end
    // up side by side, which the layout's sharing needs, as it compares each one with its
    // predecessor alone. Kind and number settle ties, so the order does not hang on how std::sort
    // treats equals.
    std::sort(order.begin(), order.end(), [resources](std::size_t a, std::size_t b) {
        const coco_resource& x = resources[a];
        const coco_resource& y = resources[b];
        if (x.vol != y.vol) {
            return x.vol < y.vol;
        }
        if (x.source_offset != y.source_offset) {
            return x.source_offset < y.source_offset;
        }
        return x.kind != y.kind ? x.kind < y.kind : x.number < y.number;
    });
    return order;
}

// Kind and number are left out because a header holds neither: two entries, even of different
// tables, can point at the same bytes.
bool coco_same_place(const coco_resource& a, const coco_resource& b) {
    // Equal fields make equal headers in both forms.
    return a.vol == b.vol && a.source_offset == b.source_offset && a.length == b.length &&
           a.picture_compression == b.picture_compression &&
           std::equal(a.stored.begin(), a.stored.end(), b.stored.begin(), b.stored.end());
}

std::string coco_size_problem(const coco_resource& r) {
    if (r.stored.size() <= COCO_RESOURCE_LIMIT) {
        return {};
    }
    return name_of(r) + " is " + std::to_string(r.stored.size()) +
           " bytes, more than the 65,535 of a resource";
}

coco_game lay_out_coco_game(std::span<const coco_resource> resources,
                            const std::array<std::size_t, RESOURCE_KINDS>& table_sizes,
                            coco_header form) {
    coco_game game;
    const std::array<std::size_t, RESOURCE_KINDS> sizes = coco_table_sizes(resources, table_sizes);
    for (std::size_t k = 0; k < RESOURCE_KINDS; ++k) {
        game.directories[k].assign(sizes[k] * DIR_ENTRY_SIZE, ABSENT_BYTE);
    }
    // This moves `game` out, so the caller must return its result at once and not touch `game`
    // again.
    const auto fail = [&game](std::string file, std::string problem) {
        game.problem = std::move(problem);
        game.problem_file = std::move(file);
        return std::move(game);
    };

    const std::vector<std::size_t> order = coco_write_order(resources);

    // Each resource's VOL number indexes this array and must be below VOL_FILES. The free number
    // is chosen from all the resources before any is placed, so moved ones do not mix with those
    // of another VOL.
    std::array<bool, VOL_FILES> used{};
    for (const coco_resource& r : resources) {
        used[r.vol] = true;
    }
    const unsigned spill = free_coco_vol(used);

    const coco_resource* previous = nullptr;
    unsigned previous_vol = 0;
    std::uint32_t previous_offset = 0;
    // Whether VOL 15's resources go on in the free VOL number.
    bool spilling = form == coco_header::v2_023;
    for (const std::size_t i : order) {
        const coco_resource& r = resources[i];
        const auto kind = static_cast<std::size_t>(r.kind);
        // VOL 15 at offset 0xFFFFF would pack to FF FF FF, the mark of an absent resource. Once
        // set, the flag stays set, so the VOL 15 resources that follow move as well and keep their
        // order.
        if (r.vol == COCO_LAST_VOL && !spilling &&
            game.vols[COCO_LAST_VOL].size() == COCO_ABSENT_OFFSET) {
            spilling = true;
        }
        const bool moves = spilling && r.vol == COCO_LAST_VOL;
        if (moves && spill == VOL_FILES) {
            if (form == coco_header::v2_023) {
                return fail(std::string(COCO_DIRECTORY_NAMES[kind]),
                            name_of(r) + " is in VOL 15, which the v2.023 interpreter does not "
                                         "have, and no VOL number from 0 to 14 is free to move "
                                         "it to: give -v3");
            }
            return fail(coco_vol_name(r.vol),
                        name_of(r) + " would start at offset " +
                            std::to_string(COCO_ABSENT_OFFSET) +
                            ", where its entry would read FF FF FF as an absent one, and no VOL "
                            "number is free to move it to");
        }
        const unsigned vol_number = moves ? spill : r.vol;
        // The size is checked before the header is made, because put_le16() would silently cut a
        // longer one to 16 bits.
        if (std::string too_long = coco_size_problem(r); !too_long.empty()) {
            return fail(coco_vol_name(vol_number), std::move(too_long));
        }
        std::vector<std::uint8_t> header = header_of(r, vol_number, form);
        // The VOL number in use must match as well as the source place: when spilling begins
        // between two equal resources, the second needs its own copy, as its header names another
        // VOL.
        const bool shared =
            previous != nullptr && previous_vol == vol_number && coco_same_place(*previous, r);
        auto& vol = game.vols[vol_number];
        if (!shared) {
            // The limit is on where a resource starts, not where it ends: a start at 1,048,575
            // passes and one at 1,048,576 fails, while a body may run beyond. A shared resource
            // adds no bytes and skips the test.
            if (vol.size() >= COCO_OFFSET_LIMIT) {
                return fail(coco_vol_name(vol_number),
                            name_of(r) + " would start at offset " + std::to_string(vol.size()) +
                                ", past the 1 MiB that a directory entry reaches");
            }
            previous_offset = static_cast<std::uint32_t>(vol.size());
            vol.append_owned(std::move(header));
            vol.append_view(r.stored);
        }
        game.vol_used[vol_number] = true;
        // For a shared resource `previous_offset` still holds the start of the earlier copy, so
        // both entries get the same three bytes. It carries on through a run of equal resources.
        put_entry(game.directories[kind], r.number, vol_number, previous_offset);
        previous = &r;
        previous_vol = vol_number;
    }
    return game;
}

directory_table parse_coco_directory(std::span<const std::uint8_t> dir, coco_header form) {
    directory_table table = parse_directory_table(dir);
    if (form == coco_header::v2_023) {
        // Such entries are dropped whatever their offset, not just FF FF FF, so that a reader of
        // this form does not look for them. The table's size stays as parsed.
        std::erase_if(table.entries,
                      [](const dir_entry& e) { return e.vol == COCO_V2_023_ABSENT_VOL; });
    }
    return table;
}

// The checks run in an order that keeps each read in range: the offset before the subspan is
// taken, the header's size before its bytes are read, and the stored length before the body is cut
// out. The result views `vol` and is valid as long as those bytes are.
coco_lookup find_coco_resource(std::span<const std::uint8_t> vol, const dir_entry& entry,
                               coco_header form) {
    const std::string where = " at offset " + std::to_string(entry.offset);
    if (entry.offset >= vol.size()) {
        return problem_of<coco_lookup>("offset " + std::to_string(entry.offset) +
                                       " is past the end");
    }
    const auto at = vol.subspan(entry.offset);
    const std::size_t size = header_size(form);
    if (at.size() < size) {
        return problem_of<coco_lookup>("the header" + where + " is cut short");
    }
    if (at[0] != SIGNATURE_FIRST || at[1] != SIGNATURE_SECOND) {
        return problem_of<coco_lookup>("no signature" + where);
    }
    // The whole byte counts as the VOL number in v2.023, while v2.072 masks off the high bits: 82
    // hex names VOL 130 in the first and VOL 2 in the second.
    const unsigned named = form == coco_header::v2_023 ? at[2] : at[2] & detail::HEADER_VOL_MASK;
    if (named != entry.vol) {
        return problem_of<coco_lookup>("the header" + where + " names VOL " +
                                       std::to_string(named));
    }
    const std::size_t length = le16(at, 3);
    // Bytes 5 and 6 belong to the body in the 5-byte header, so its single length serves as both.
    const std::size_t stored = form == coco_header::v2_023 ? length : le16(at, 5);
    const auto body = at.subspan(size);
    if (stored > body.size()) {
        return problem_of<coco_lookup>("the body" + where + " runs past the end");
    }
    return {.picture_compression =
                form == coco_header::v2_072 && (at[2] & PICTURE_COMPRESSION) != 0,
            .length = static_cast<std::uint16_t>(length),
            .stored = body.first(stored),
            .problem = {}};
}

} // namespace voxpak::game
