/*
 * Loads a game from folders that stand for its disks into a coco_load, noting problems as text and
 * going on where it can. load_coco_game parses the toc first, because resource lookups need its
 * entries, then walks the directories, and loader::resource turns a VOL and an offset into a
 * checked header and a copy of the stored body. The loader writes to the same coco_load and
 * carries the toc entry last used from one resource to the next, so the order of lookups is part
 * of the result. The object file comes last, decrypted in place before valid_object looks at it.
 */
#include "coco_loader.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <string_view>

namespace voxpak::test {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view KEY = "Avis Durgan";
// The object file: the names offset, a byte, then 3-byte items (name offset, room); offsets
// count from the first item.
constexpr std::size_t OBJECT_HEAD = 3;
constexpr std::size_t OBJECT_ITEM = 3;

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        // tolower is undefined for negative values other than EOF, so a char above 0x7F must go
        // through unsigned char first.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// OS-9 finds names in any case.
std::optional<bytes> open_file(const fs::path& disk, std::string_view name) {
    // With the error code, a folder that can't be opened gives an empty listing, hence nullopt,
    // instead of an exception. An empty file is different: it returns a vector with no bytes.
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(disk, ec)) {
        if (lower(e.path().filename().string()) == lower(name)) {
            std::ifstream in(e.path(), std::ios::binary);
            return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    return std::nullopt;
}

// Low byte first: 0x34 0x12 gives 0x1234. Nothing is checked here, so callers must make sure that
// at + 1 is inside b.
std::size_t le16(const bytes& b, std::size_t at) {
    return b[at] | (std::size_t{b[at + 1]} << 8);
}

// Holds references to the caller's disks and coco_load, so both must outlive it.
struct loader {
    const std::vector<fs::path>& disks;
    game::coco_header form;
    coco_load& load;
    std::size_t current = 0; // the toc's entry of the disk last asked for

    void problem(std::string what) { load.problems.push_back(std::move(what)); }

    std::optional<loaded_resource> resource(const std::string& name, unsigned vol,
                                            std::size_t offset) {
        current = game::toc_entry_of(load.toc, vol, current);
        if (current >= load.toc.entries.size()) {
            problem(name + ": the toc has no entry for VOL " + std::to_string(vol));
            return std::nullopt;
        }
        const game::toc_disk& entry = load.toc.entries[current];
        const std::string where =
            name + " (vol." + std::to_string(vol) + " on disk " + std::to_string(entry.disk) + ")";
        // Noted without giving up: the file may still be on that disk, and the checks below
        // decide.
        if (std::find(entry.vols.begin(), entry.vols.end(), vol) == entry.vols.end()) {
            problem(where + ": the toc's entry does not list its VOL");
        }
        if (entry.disk == 0 || entry.disk > disks.size()) {
            problem(where + ": no such disk");
            return std::nullopt;
        }
        // Disks count from 1 and the vector from 0; the check above keeps disk 0 from wrapping the
        // index.
        const auto file = open_file(disks[entry.disk - 1], game::coco_vol_name(vol));
        if (!file) {
            problem(where + ": no such file");
            return std::nullopt;
        }
        // The reads below reach byte 4 of the header for v2_023 and byte 6 for the other forms, so
        // they rely on head covering at least that much.
        const std::size_t head = game::header_size(form);
        if (offset + head > file->size()) {
            problem(where + ": the header is cut short");
            return std::nullopt;
        }
        const auto& f = *file;
        // v2_023 compares the whole byte, the other forms its low four bits, as the top bit can
        // flag a picture: 0x83 is VOL 3 with the flag set.
        const unsigned named =
            form == game::coco_header::v2_023 ? f[offset + 2] : f[offset + 2] & 0x0F;
        if (f[offset] != 0x12 || f[offset + 1] != 0x34 || named != vol) {
            problem(where + ": That is the wrong disk.");
            return std::nullopt;
        }
        const std::size_t length = le16(f, offset + 3);
        // A v2_023 header has a single length, so the body takes that many bytes; the others hold
        // a second length for the bytes as stored.
        const std::size_t stored = form == game::coco_header::v2_023 ? length : le16(f, offset + 5);
        if (offset + head + stored > f.size()) {
            problem(where + ": the body is cut short");
            return std::nullopt;
        }
        const auto body = f.begin() + static_cast<std::ptrdiff_t>(offset + head);
        return loaded_resource{.disk = entry.disk,
                               .vol = vol,
                               .picture =
                                   form == game::coco_header::v2_072 && (f[offset + 2] & 0x80) != 0,
                               .length = length,
                               .stored = bytes(body, body + static_cast<std::ptrdiff_t>(stored))};
    }
};

} // namespace

// Example: a file starting 06 00 has its names at 6 + 3 = 9, so items are read at 3 and 6. Keeping
// names within the file also keeps each item's le16 in bounds. A names offset of 0 means no items,
// which passes.
bool valid_object(const bytes& object) {
    if (object.size() < OBJECT_HEAD) {
        return false;
    }
    const std::size_t names = le16(object, 0) + OBJECT_HEAD;
    if (names > object.size()) {
        return false;
    }
    for (std::size_t at = OBJECT_HEAD; at + OBJECT_ITEM <= names; at += OBJECT_ITEM) {
        const std::size_t name = le16(object, at) + OBJECT_HEAD;
        if (name >= object.size() || std::find(object.begin() + static_cast<std::ptrdiff_t>(name),
                                               object.end(), 0) == object.end()) {
            return false;
        }
    }
    return true;
}

coco_load load_coco_game(const std::vector<fs::path>& disks, game::coco_header form) {
    coco_load load;
    if (disks.empty()) {
        load.problems.emplace_back("no disk");
        return load;
    }
    const fs::path& first = disks.front();
    const auto toc = open_file(first, "toc");
    if (!toc) {
        load.problems.emplace_back("Can't find toc.");
        return load;
    }
    load.toc = game::parse_coco_toc(*toc);
    if (!load.toc.problem.empty()) {
        load.problems.push_back("toc: " + load.toc.problem);
        return load;
    }
    for (const game::toc_disk& entry : load.toc.entries) {
        const std::string disk = "disk " + std::to_string(entry.disk);
        if (std::find(entry.vols.begin(), entry.vols.end(), 0U) == entry.vols.end()) {
            load.problems.push_back("the toc's entry for " + disk + " does not list VOL 0");
        }
        if (entry.disk == 0 || entry.disk > disks.size()) {
            load.problems.push_back("the toc names " + disk + ", which is not there");
            continue;
        }
        // Looks just for the files; their headers are checked when a directory entry leads to
        // them.
        for (const unsigned v : entry.vols) {
            if (!open_file(disks[entry.disk - 1], game::coco_vol_name(v))) {
                load.problems.push_back("the toc lists vol." + std::to_string(v) + " on " + disk +
                                        ", which does not have it");
            }
        }
    }
    // Disk 1 is the disk asked for at the start.
    const auto disk_1 = std::find_if(load.toc.entries.begin(), load.toc.entries.end(),
                                     [](const game::toc_disk& e) { return e.disk == 1; });
    if (disk_1 == load.toc.entries.end()) {
        load.problems.emplace_back("the toc has no entry of disk 1");
    }
    loader reader{disks, form, load, static_cast<std::size_t>(disk_1 - load.toc.entries.begin())};
    // Each lookup is handed the toc entry the previous one chose, so reordering these loops could
    // change which disk a VOL is read from.
    for (std::size_t k = 0; k < game::RESOURCE_KINDS; ++k) {
        const auto kind = static_cast<game::resource_kind>(k);
        const std::string dir_name(game::COCO_DIRECTORY_NAMES[k]);
        const auto dir = open_file(first, dir_name);
        if (!dir) {
            load.problems.push_back("no " + dir_name + " on disk 1");
            continue;
        }
        loaded_table& table = load.tables[k];
        // The division drops a tail too short for a whole entry, so the reads of e stay inside the
        // directory.
        table.resize(dir->size() / game::DIR_ENTRY_SIZE);
        for (std::size_t n = 0; n < table.size(); ++n) {
            const std::uint8_t* e = dir->data() + n * game::DIR_ENTRY_SIZE;
            const unsigned vol = e[0] >> 4;
            // For v2_023 a high nibble of F alone marks an absent entry; the others need three FF
            // bytes. F0 00 00 is thus absent for v2_023 but VOL 15, offset 0 for the rest.
            const bool absent = form == game::coco_header::v2_023
                                    ? vol == 0x0F
                                    : e[0] == 0xFF && e[1] == 0xFF && e[2] == 0xFF;
            if (absent) {
                continue;
            }
            // A 20-bit offset, its top four bits sharing a byte with the VOL: 21 34 56 is VOL 2,
            // offset 0x13456.
            const std::size_t offset =
                ((std::size_t{e[0]} & 0x0F) << 16) | (std::size_t{e[1]} << 8) | e[2];
            // A resource that fails leaves its slot empty like an absent one; the difference shows
            // in problems.
            table[n] = reader.resource(std::string(game::kind_name(kind)) + " " + std::to_string(n),
                                       vol, offset);
        }
    }
    if (const auto words = open_file(first, "words.tok")) {
        load.words = *words;
    } else {
        load.problems.emplace_back("no words.tok on disk 1");
    }
    for (const game::toc_disk& entry : load.toc.entries) {
        if (entry.disk >= 1 && entry.disk <= disks.size() &&
            !open_file(disks[entry.disk - 1], "object")) {
            load.problems.push_back("no object on disk " + std::to_string(entry.disk));
        }
    }
    // Needs no else: if the toc has an entry for disk 1, the loop above has already noted a
    // missing object, and if not, that was noted earlier.
    if (const auto object = open_file(first, "object")) {
        load.object = *object;
        // The key repeats every 11 bytes, counted from the start of the file with the head
        // included, so byte 11 meets the key's first letter again.
        for (std::size_t i = 0; i < load.object.size(); ++i) {
            load.object[i] ^= static_cast<std::uint8_t>(KEY[i % KEY.size()]);
        }
        if (!valid_object(load.object)) {
            load.problems.emplace_back("object is no object file once decrypted");
        }
    }
    return load;
}

} // namespace voxpak::test
