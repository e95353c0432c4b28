// Reads any bytes as a floppy kind, an interpreter, the fixed files' sizes and resources (their
// VOL numbers, source offsets and sizes) and lays them out on floppies. A game that fits has
// every resource placed once, in a VOL number that the interpreter loads and that its disk
// holds, the order of writing kept, and every disk's sectors, counted again here, within its
// space; laid out as placed, each VOL file is as long as counted. A game that does not fit
// places nothing and names a disk.
#include "game/floppy_layout.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

using namespace voxpak::game;

void check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

class reader {
  public:
    explicit reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    bool done() const { return at_ >= bytes_.size(); }
    unsigned byte() { return done() ? 0 : bytes_[at_++]; }
    // Sizes up to 0xFFFF x 4 reach past a disk and past a resource's limit.
    std::size_t size() {
        const unsigned high = byte();
        return ((std::size_t{high} << 8) | byte()) * (1 + (high >> 6));
    }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    reader in({data, size});
    const unsigned choice = in.byte();
    const auto kind = static_cast<floppy_kind>(choice % FLOPPY_GEOMETRIES.size());
    const coco_header form = (choice & 0x80) != 0 ? coco_header::v2_072 : coco_header::v2_023;
    floppy_files files;
    for (unsigned n = in.byte() % 6; n > 0; --n) {
        files.first_disk.push_back(in.size());
    }
    for (unsigned n = in.byte() % 2; n > 0; --n) {
        files.every_disk.push_back(in.size());
    }
    static const std::vector<std::uint8_t> zeros(4 * 0xFFFF);
    std::vector<coco_resource> resources;
    while (!in.done()) {
        const unsigned where = in.byte();
        const std::size_t stored = in.size();
        resources.push_back({.kind = static_cast<resource_kind>(where % RESOURCE_KINDS),
                             .number = static_cast<unsigned>(resources.size()),
                             .vol = where >> 4,
                             .source_offset = (where >> 2) & 3, // places in common
                             .picture_compression = false,
                             .length = static_cast<std::uint16_t>(stored),
                             .stored = std::span(zeros).first(stored)});
    }

    const floppy_layout layout = lay_out_floppies(resources, files, kind, form);
    const bool too_long =
        std::any_of(resources.begin(), resources.end(),
                    [](const coco_resource& r) { return r.stored.size() > COCO_RESOURCE_LIMIT; });
    if (!layout.problem.empty()) {
        check(layout.placed.empty() && layout.disks.empty() &&
              layout.problem_file.starts_with("disk"));
        check(too_long || layout.problem.starts_with("the game needs more than") ||
              layout.problem.starts_with("its fixed files"));
        return 0;
    }
    check(!too_long);
    const unsigned last = form == coco_header::v2_023 ? 14 : 15;
    check(layout.placed.size() == resources.size() && !layout.disks.empty() &&
          layout.disks.size() <= last && layout.space == geometry_of(kind).file_space);
    std::vector<std::size_t> vol_sizes(layout.disks.size() + 1);
    const std::vector<std::size_t> order = coco_write_order(resources);
    const coco_resource* previous = nullptr;
    std::size_t previous_index = 0;
    for (const std::size_t i : order) {
        const coco_resource& p = layout.placed[i];
        check(p.vol >= 1 && p.vol <= layout.disks.size() && layout.disks[p.vol - 1].has_vol);
        check(p.kind == resources[i].kind && p.number == resources[i].number &&
              p.stored.data() == resources[i].stored.data());
        if (previous != nullptr) {
            check(p.vol >= previous->vol && p.source_offset >= previous->source_offset);
        }
        // One position for resources of one place, and for those only.
        const bool shared =
            previous != nullptr && coco_same_place(resources[previous_index], resources[i]);
        check(shared == (previous != nullptr && p.source_offset == previous->source_offset));
        if (!shared) {
            vol_sizes[p.vol] += header_size(form) + p.stored.size();
        }
        previous = &p;
        previous_index = i;
    }
    const auto space_of = [](const std::vector<std::size_t>& sizes) {
        std::size_t sum = 0;
        for (const std::size_t s : sizes) {
            sum += os9_file_space(s);
        }
        return sum;
    };
    const std::size_t every = os9_file_space(0) + space_of(files.every_disk);
    for (std::size_t d = 0; d < layout.disks.size(); ++d) {
        const floppy_disk& disk = layout.disks[d];
        check(disk.has_vol == (vol_sizes[d + 1] > 0));
        std::size_t used = every + (disk.has_vol ? os9_file_space(vol_sizes[d + 1]) : 0);
        if (d == 0) {
            used +=
                BOOT_FILES_RESERVE + space_of(files.first_disk) + os9_file_space(TOC_SIZE_BOUND);
        }
        check(disk.used == used && used <= layout.space);
    }
    // Only a resource too long for its header would make the layout fail.
    const coco_game game = lay_out_coco_game(layout.placed, {}, form);
    check(game.problem.empty());
    for (std::size_t v = 1; v < vol_sizes.size(); ++v) {
        check(game.vols[v].size() == vol_sizes[v]);
    }
    return 0;
}
