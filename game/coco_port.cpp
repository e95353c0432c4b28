/*
 * Carries a PC game's resources over to the Coco in three steps that must run in order.
 * stored_port() gathers logics, pictures and views and settles where VOL 15 would move;
 * add_sounds() converts the sounds, which need that number; lay_out_port() turns the gathered list
 * into files for floppies or one disk. Resources hold views of bytes kept elsewhere, so the game's
 * data, the silent stream and the port's streams must live until the files are written. Failures
 * to read or convert come back as an outcome, while a game that does not fit is told in
 * `laid.problem`.
 */
#include "coco_port.hpp"

#include "coco_object.hpp"
#include "floppy_set.hpp"
#include "game_files.hpp"

#include <algorithm>

namespace voxpak::game {

namespace {

// The VOL numbers that the game's resources keep: those of the stored ones, and of every
// sound whose VOL file the game has.
std::array<bool, VOL_FILES> vols_in_use(const packed_game& packed,
                                        const std::vector<coco_resource>& stored) {
    std::array<bool, VOL_FILES> used{};
    for (const coco_resource& r : stored) {
        used[r.vol] = true;
    }
    // Sounds are not in `stored` yet, so their directory entries stand in for them; otherwise a
    // number that a sound will take later could pass as free. An entry whose VOL file is missing
    // does not claim its number.
    for (const dir_entry& entry : packed.table(resource_kind::sound).entries) {
        used[entry.vol] = used[entry.vol] || packed.has_vol(entry.vol);
    }
    return used;
}

// The game's words.tok as it is and its object file as the interpreter reads it, found in any
// case; one the game does not have is skipped.
outcome read_other_files(const packed_game& packed, const skip_sink& skip,
                         std::optional<std::vector<std::uint8_t>>& words,
                         std::optional<std::vector<std::uint8_t>>& object) {
    // The targets are paired with COPIED_FILES by index, so the two must keep the same order.
    const std::array<std::optional<std::vector<std::uint8_t>>*, 2> read = {&words, &object};
    for (std::size_t i = 0; i < COPIED_FILES.size(); ++i) {
        const std::string_view name = COPIED_FILES[i];
        const auto path = packed.find_file(name);
        if (!path) {
            skip("Skipping " + std::string(name) + ": the game has no such file");
            continue;
        }
        std::vector<std::uint8_t> bytes;
        // Asking for one byte over the limit tells a file of exactly the limit, which is accepted,
        // from a larger one.
        if (auto error = read_file(*path, COPIED_FILE_LIMIT + 1, bytes)) {
            return error;
        }
        if (bytes.size() > COPIED_FILE_LIMIT) {
            return failure{"Error reading " + *path, "the file is larger than 16 MiB"};
        }
        *read[i] = std::move(bytes);
    }
    if (object) {
        coco_object coco = coco_object_file(*object);
        if (coco.form == object_form::neither) {
            skip("Skipping the encryption of object: it is no object file, decrypted or as it "
                 "is; copied unchanged");
        }
        object = std::move(coco.bytes);
    }
    return std::nullopt;
}

// The entries of each of the game's tables.
std::array<std::size_t, RESOURCE_KINDS> table_sizes(const packed_game& packed) {
    // The original sizes are passed on so that a table keeps its length even when its last
    // resources were skipped.
    std::array<std::size_t, RESOURCE_KINDS> sizes{};
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        sizes[k] = packed.table(static_cast<resource_kind>(k)).size;
    }
    return sizes;
}

} // namespace

coco_port stored_port(packed_game& packed, coco_header form, const skip_sink& skip) {
    coco_port port;
    port.form = form;
    for (const auto kind : {resource_kind::logic, resource_kind::picture, resource_kind::view}) {
        for (const dir_entry& entry : packed.table(kind).entries) {
            // A resource that cannot be read is reported and left out, so its entry will read as
            // absent and the rest of the game goes on.
            const stored_resource found = packed.read_stored(entry);
            if (!found.problem.empty()) {
                skip(skipping_line(kind, entry, found.problem));
                continue;
            }
            port.resources.push_back({.kind = kind,
                                      .number = entry.number,
                                      .vol = entry.vol,
                                      .source_offset = entry.offset,
                                      .picture_compression = found.picture_compression,
                                      .length = found.length,
                                      .stored = found.stored});
        }
    }
    // This has to follow the loop, as it counts the VOL numbers of the resources just gathered.
    port.moved_vol = free_coco_vol(vols_in_use(packed, port.resources));
    return port;
}

// Gives the VOL number a resource will have in the port before the layout exists. With 4 as the
// free number, VOL 15 becomes 4 for v2.023. The number is returned unchanged for v2.072, where a
// move depends on offsets known only during the layout, and where no number is free.
unsigned port_vol(const coco_port& port, unsigned vol) {
    const bool moves =
        port.form == coco_header::v2_023 && vol == COCO_LAST_VOL && port.moved_vol < VOL_FILES;
    return moves ? port.moved_vol : vol;
}

outcome add_sounds(packed_game& packed, const sound_converter& convert,
                   std::span<const std::uint8_t> silent, const skip_sink& skip, coco_port& port) {
    const auto& sounds = packed.table(resource_kind::sound).entries;
    port.streams.reserve(sounds.size()); // the resources view them
    for (const dir_entry& entry : sounds) {
        coco_resource r{.kind = resource_kind::sound,
                        .number = entry.number,
                        .vol = entry.vol,
                        .source_offset = entry.offset,
                        .picture_compression = false,
                        .length = 0,
                        .stored = {}};
        const sound found = packed.read(entry);
        if (!found.problem.empty()) {
            skip(skipping_line(resource_kind::sound, entry, found.problem));
            if (!packed.has_vol(entry.vol)) {
                continue; // absent in the game, absent in the port: no VOL file for it alone
            }
            // A sound the game cannot load would end it: an empty stream plays nothing.
            r.stored = silent;
        } else {
            // The stream is made in place inside the port and filled by the converter, so the view
            // taken below stays on storage the port owns. On an error the port is left partly
            // filled.
            if (auto error =
                    convert(entry, found, port_vol(port, entry.vol), port.streams.emplace_back())) {
                return error;
            }
            r.stored = port.streams.back();
        }
        // The cap keeps a long stream from wrapping: 70,000 bytes would become a length of 4,464.
        // The layout tests the size of `stored`, not this field, so it still reports the true
        // size.
        r.length = static_cast<std::uint16_t>(std::min(r.stored.size(), COCO_RESOURCE_LIMIT));
        port.resources.push_back(r);
    }
    return std::nullopt;
}

outcome lay_out_port(const packed_game& packed, const coco_port& port,
                     std::optional<floppy_kind> floppy, const skip_sink& skip, port_files& laid) {
    std::optional<std::vector<std::uint8_t>> words;
    std::optional<std::vector<std::uint8_t>> object;
    if (floppy) {
        // The floppies' count takes words.tok's and object's sizes.
        if (auto error = read_other_files(packed, skip, words, object)) {
            return error;
        }
        floppy_set set = floppy_set_of(port.resources, table_sizes(packed), std::move(words),
                                       std::move(object), *floppy, port.form);
        laid = {std::move(set.files), std::move(set.problem), std::move(set.problem_file)};
        return std::nullopt;
    }
    // The layout comes before the other files are read, so a game that does not fit is reported
    // without touching them.
    coco_game game = lay_out_coco_game(port.resources, table_sizes(packed), port.form);
    if (!game.problem.empty()) {
        laid.problem = std::move(game.problem);
        laid.problem_file = std::move(game.problem_file);
        // An empty outcome does not mean that files were made: the caller has to look at
        // `laid.problem` too.
        return std::nullopt;
    }
    if (auto error = read_other_files(packed, skip, words, object)) {
        return error;
    }
    laid.files = one_disk_files(std::move(game), std::move(words), std::move(object), port.form);
    return std::nullopt;
}

} // namespace voxpak::game
