/*
 * Makes the list of files for a set of floppies. The sizes of the fixed files go into the packing,
 * which gives the resources new VOL numbers; the directories and VOL files are then built from
 * those placed resources, and finally sorted into one folder a disk. The packing has counted space
 * for the files it was told of, so both ends must agree on which files go on which disk. A problem
 * at either of the first two steps ends the work with no files.
 */
#include "floppy_set.hpp"

#include "coco_toc.hpp"

#include <string>
#include <utility>

namespace voxpak::game {

floppy_files floppy_fixed_files(std::span<const coco_resource> resources,
                                const std::array<std::size_t, RESOURCE_KINDS>& table_sizes,
                                const std::optional<std::vector<std::uint8_t>>& words,
                                const std::optional<std::vector<std::uint8_t>>& object) {
    floppy_files files;
    // The sizes come from the resources as well as from `table_sizes`, as a table can have to grow
    // to hold a resource's number; the packing must count the grown table.
    for (const std::size_t entries : coco_table_sizes(resources, table_sizes)) {
        files.first_disk.push_back(entries * DIR_ENTRY_SIZE);
    }
    // A missing file adds no size, not a size of 0, which would still cost a descriptor sector.
    // floppy_set_files() leaves out the same files.
    if (words) {
        files.first_disk.push_back(words->size());
    }
    if (object) {
        files.every_disk.push_back(object->size());
    }
    return files;
}

std::vector<game_file> floppy_set_files(coco_game&& laid, const floppy_layout& layout,
                                        std::optional<std::vector<std::uint8_t>> words,
                                        std::optional<std::vector<std::uint8_t>> object,
                                        floppy_kind kind, coco_header form) {
    std::vector<game_file> files;
    std::vector<toc_disk> disks;
    for (std::size_t d = 1; d <= layout.disks.size(); ++d) {
        const std::string folder = floppy_disk_name(d) + "/";
        if (d == 1) {
            for (std::size_t k = 0; k < RESOURCE_KINDS; ++k) {
                files.push_back({folder + std::string(COCO_DIRECTORY_NAMES[k]),
                                 std::move(laid.directories[k]),
                                 {}});
            }
        }
        // The loader opens vol.0 on every disk; the resources are elsewhere.
        files.push_back({folder + coco_vol_name(0), {}, {}});
        // VOL 0 is listed first, so a disk without a VOL file of its own still has the one VOL
        // that a toc entry needs.
        toc_disk disk{.disk = static_cast<unsigned>(d), .side = 1, .vols = {0}};
        if (layout.disks[d - 1].has_vol) {
            const auto vol = static_cast<unsigned>(d);
            // `laid.vols` is indexed by VOL number. Moving is fine here because disk d is the one
            // place where vol.d goes.
            files.push_back({folder + coco_vol_name(vol), std::move(laid.vols[vol]), {}});
            disk.vols.push_back(vol);
        }
        if (d == 1 && words) {
            files.push_back({folder + "words.tok", std::move(*words), {}});
        }
        if (object) {
            // Copied, not moved, since the next disks need it too; words.tok goes on disk 1 alone
            // and can be moved.
            files.push_back({folder + "object", *object, {}});
        }
        disks.push_back(std::move(disk));
    }
    const std::size_t count = disks.size();
    const std::string set = count == 1 ? std::string("one disk") : std::to_string(count) + " disks";
    // The toc comes last because it needs the VOL lists of the whole set. The text beside it
    // reads, for two disks, " (2 disks of 35 tracks, for the ... interpreter)".
    files.push_back({floppy_disk_name(1) + "/toc", build_coco_toc(disks),
                     " (" + set + " of " + std::string(floppy_kind_name(kind)) + ", for the " +
                         interpreter_name(form) + " interpreter)"});
    return files;
}

floppy_set floppy_set_of(std::span<const coco_resource> resources,
                         const std::array<std::size_t, RESOURCE_KINDS>& table_sizes,
                         std::optional<std::vector<std::uint8_t>> words,
                         std::optional<std::vector<std::uint8_t>> object, floppy_kind kind,
                         coco_header form) {
    floppy_set set;
    // This reads the sizes of words.tok and object, so it has to come before they are moved into
    // the files below.
    const floppy_layout layout = lay_out_floppies(
        resources, floppy_fixed_files(resources, table_sizes, words, object), kind, form);
    if (!layout.problem.empty()) {
        set.problem = layout.problem;
        set.problem_file = layout.problem_file;
        return set;
    }
    // Takes the placed resources, not the ones passed in: their VOL numbers are those of the
    // disks, which `layout` and the toc go by.
    coco_game laid = lay_out_coco_game(layout.placed, table_sizes, form);
    if (!laid.problem.empty()) {
        // Not for any game that lay_out_floppies() places (its VOL files are below VOL 15 and
        // their first MiB, its resources of lengths their headers hold); kept so that a change
        // to either shows as a refusal, not as a broken game.
        set.problem = laid.problem;
        set.problem_file = laid.problem_file;
        return set;
    }
    set.files =
        floppy_set_files(std::move(laid), layout, std::move(words), std::move(object), kind, form);
    return set;
}

} // namespace voxpak::game
