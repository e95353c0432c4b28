/*
 * Packs resources onto floppies greedily, in one pass over the order of writing, and opens a new
 * disk when the next resource does not fit. Disk n takes vol.n, so the number of disks so far is
 * also the VOL number being filled. Results are stored by a resource's place in the input, not by
 * its place in the order of writing. A refusal clears the disks and the placed resources and
 * leaves the problem's text.
 */
#include "floppy_layout.hpp"

#include <numeric>

namespace voxpak::game {

namespace {

// The highest VOL number each interpreter loads; vol.0 is the one every disk holds.
constexpr unsigned last_vol(coco_header form) {
    // Also the largest number of disks in a set, since disk n needs vol.n.
    return form == coco_header::v2_023 ? COCO_V2_023_ABSENT_VOL - 1 : VOL_FILES - 1;
}

// Files are rounded up to sectors one by one, so two files of 1 byte take 1,024 bytes with their
// descriptors, where one file of 2 bytes takes 512.
std::size_t files_space(const std::vector<std::size_t>& sizes) {
    return std::accumulate(
        sizes.begin(), sizes.end(), std::size_t{0},
        [](std::size_t sum, std::size_t size) { return sum + os9_file_space(size); });
}

} // namespace

std::string_view floppy_kind_name(floppy_kind kind) {
    constexpr std::array<std::string_view, FLOPPY_GEOMETRIES.size()> names = {
        "35 tracks", "40 tracks", "80 tracks"};
    return names[static_cast<std::size_t>(kind)];
}

std::string floppy_disk_name(std::size_t number) {
    return "disk" + std::to_string(number);
}

floppy_layout lay_out_floppies(std::span<const coco_resource> resources, const floppy_files& files,
                               floppy_kind kind, coco_header form) {
    floppy_layout layout;
    layout.space = geometry_of(kind).file_space;
    const std::string disks_of = "disks of " + std::string(floppy_kind_name(kind));
    // Moves the layout out, so its result has to be returned at once.
    const auto fail = [&layout](std::string file, std::string problem) {
        layout.problem = std::move(problem);
        layout.problem_file = std::move(file);
        layout.placed.clear();
        layout.disks.clear();
        return std::move(layout);
    };

    // vol.0 is empty: its descriptor alone.
    const std::size_t every_disk = os9_file_space(0) + files_space(files.every_disk);
    // On a 35-track disk the reserve leaves 92,928 of the 158,464 bytes; the toc takes 512 and
    // vol.0 256, so 92,160 remain for the directories, words.tok, object and vol.1.
    const std::size_t first_disk = BOOT_FILES_RESERVE + every_disk + files_space(files.first_disk) +
                                   os9_file_space(TOC_SIZE_BOUND);
    if (first_disk > layout.space) {
        return fail(
            floppy_disk_name(1),
            "its fixed files take " + std::to_string(first_disk - BOOT_FILES_RESERVE) +
                " bytes, with the 65,536 kept for the interpreter's boot files more than the " +
                std::to_string(layout.space) + " of one of the " + disks_of);
    }
    layout.disks.push_back({.has_vol = false, .used = first_disk});

    layout.placed.assign(resources.begin(), resources.end());
    const std::vector<std::size_t> order = coco_write_order(resources);
    std::size_t vol_size = 0; // of the last disk's VOL file
    // A rank in the order of writing, not a byte offset. It runs on from disk to disk.
    std::uint32_t position = 0;
    const coco_resource* previous = nullptr;
    for (const std::size_t i : order) {
        const coco_resource& r = resources[i];
        // A resource stored at the same place as the one before it takes that one's VOL and rank
        // and no space. This relies on the order of writing putting such resources side by side.
        if (previous != nullptr && coco_same_place(*previous, r)) {
            layout.placed[i].vol = static_cast<unsigned>(layout.disks.size());
            layout.placed[i].source_offset = position - 1;
            continue;
        }
        previous = &r;
        if (std::string too_long = coco_size_problem(r); !too_long.empty()) {
            return fail(floppy_disk_name(layout.disks.size()) + "/" +
                            coco_vol_name(static_cast<unsigned>(layout.disks.size())),
                        std::move(too_long));
        }
        const std::size_t size = header_size(form) + r.stored.size();
        // Space goes by whole sectors, so the VOL file's old space is taken off and its new space
        // added. Growing it from 100 to 200 bytes costs nothing, and from 100 to 300 one more
        // sector.
        const auto grown = [&](const floppy_disk& d) {
            return d.used - (d.has_vol ? os9_file_space(vol_size) : 0) +
                   os9_file_space(vol_size + size);
        };
        // If the very first resource does not fit on disk 1, that disk stays without a VOL file of
        // its own and the resources start in vol.2.
        if (grown(layout.disks.back()) > layout.space) {
            if (layout.disks.size() == last_vol(form)) {
                return fail(floppy_disk_name(layout.disks.size() + 1),
                            "the game needs more than " + std::to_string(layout.disks.size()) +
                                " " + disks_of + ", one for each VOL file but vol.0, and the " +
                                interpreter_name(form) + " interpreter loads vol.1 to vol." +
                                std::to_string(last_vol(form)));
            }
            // It fits on a new disk, as the header's static_assert shows.
            layout.disks.push_back({.has_vol = false, .used = every_disk});
            vol_size = 0;
        }
        floppy_disk& disk = layout.disks.back();
        // grown() reads has_vol and vol_size, so it must run before both are changed.
        disk.used = grown(disk);
        disk.has_vol = true;
        vol_size += size;
        layout.placed[i].vol = static_cast<unsigned>(layout.disks.size());
        layout.placed[i].source_offset = position++;
    }
    return layout;
}

} // namespace voxpak::game
