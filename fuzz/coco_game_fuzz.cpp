// Reads any bytes as a Coco game's directory file and the vol.N file that its entries point
// into, for the interpreter that the first byte picks. Every resource found lies inside the
// file's bytes with the lengths its header gives, and a problem comes with no bytes. The
// resources found, laid out again as a game of their own, read back the same; laid out for the
// v2.023 interpreter with those of the first one's VOL put in VOL 15, they read back the same
// from the lowest VOL number that no other resource uses.
#include "game/coco_game.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

namespace {

void check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

std::size_t le16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return bytes[at] | (std::size_t{bytes[at + 1]} << 8);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace voxpak::game;
    if (size == 0) {
        return 0;
    }
    const coco_header form = (data[0] & 1) != 0 ? coco_header::v2_072 : coco_header::v2_023;
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    const directory_table table = parse_coco_directory(bytes, form);
    check(table.size == std::min<std::size_t>(bytes.size() / DIR_ENTRY_SIZE, 256));
    std::vector<coco_resource> found;
    for (const dir_entry& entry : table.entries) {
        check(entry.number < table.size);
        check(form == coco_header::v2_072 || entry.vol != COCO_V2_023_ABSENT_VOL);
        const coco_lookup r = find_coco_resource(bytes, entry, form);
        if (!r.problem.empty()) {
            check(r.stored.empty() && r.length == 0 && !r.picture_compression);
            continue;
        }
        const std::size_t body = entry.offset + header_size(form);
        check(r.stored.data() == bytes.data() + body && body + r.stored.size() <= bytes.size());
        const std::size_t stored_field = form == coco_header::v2_023 ? 3 : 5;
        check(r.stored.size() == le16(bytes, entry.offset + stored_field));
        check(r.length == le16(bytes, entry.offset + 3));
        check(form == coco_header::v2_072 || !r.picture_compression);
        found.push_back({resource_kind::sound,
                         entry.number,
                         entry.vol,
                         entry.offset,
                         r.picture_compression,
                         r.length,
                         {r.stored.begin(), r.stored.end()}});
    }

    const coco_game game = lay_out_coco_game(found, {0, 0, 0, table.size}, form);
    if (!game.problem.empty()) {
        // Only resources that overlap in the input can add up past a file's first MiB.
        check(game.problem_file.starts_with("vol.") &&
              game.problem.find("past the 1 MiB") != std::string::npos);
        return 0;
    }
    const auto sounds = static_cast<std::size_t>(resource_kind::sound);
    const directory_table again = parse_coco_directory(game.directories[sounds], form);
    check(again.size == table.size && again.entries.size() == found.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        const dir_entry& e = again.entries[i];
        check(e.number == found[i].number && e.vol == found[i].vol && game.vol_used[e.vol]);
        const std::vector<std::uint8_t> vol = game.vols[e.vol].whole();
        const coco_lookup r = find_coco_resource(vol, e, form);
        check(r.problem.empty() && r.length == found[i].length &&
              r.picture_compression == found[i].picture_compression);
        check(std::equal(r.stored.begin(), r.stored.end(), found[i].stored.begin(),
                         found[i].stored.end()));
    }

    if (found.empty()) {
        return 0;
    }
    const unsigned moved = found.front().vol;
    std::array<bool, VOL_FILES> used{};
    for (coco_resource& r : found) {
        r.vol = r.vol == moved ? COCO_LAST_VOL : r.vol;
        used[r.vol] = true;
    }
    const unsigned to = free_coco_vol(used);
    check(to < COCO_LAST_VOL && !used[to]);
    const coco_game early = lay_out_coco_game(found, {0, 0, 0, table.size}, coco_header::v2_023);
    check(early.problem.empty() && !early.vol_used[COCO_LAST_VOL]);
    const directory_table moved_table =
        parse_coco_directory(early.directories[sounds], coco_header::v2_023);
    check(moved_table.entries.size() == found.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        const dir_entry& e = moved_table.entries[i];
        check(e.vol == (found[i].vol == COCO_LAST_VOL ? to : found[i].vol));
        const std::vector<std::uint8_t> vol = early.vols[e.vol].whole();
        const coco_lookup r = find_coco_resource(vol, e, coco_header::v2_023);
        check(r.problem.empty() && std::equal(r.stored.begin(), r.stored.end(),
                                              found[i].stored.begin(), found[i].stored.end()));
    }
    return 0;
}
