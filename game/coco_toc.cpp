/*
 * Turns a list of a game's disks into the toc's bytes and reads such bytes back. The writer first
 * settles which disk answers for each VOL number, then fills a table of offsets while it appends
 * the entries. The reader checks that an entry lies inside the file before keeping it, and gives
 * up what it has read when one does not. The lookup works on the parsed entries, while its caller
 * keeps track of the current disk.
 */
#include "coco_toc.hpp"

#include <algorithm>

namespace voxpak::game {

namespace {

constexpr std::uint8_t LAST_VOL = 0x80;
constexpr std::uint8_t VOL_BITS = 0x7F;
constexpr std::size_t OFFSET_SIZE = 2;
// An entry's disk and side before its VOLs.
constexpr std::size_t ENTRY_HEAD = 2;

void put_entry(std::vector<std::uint8_t>& out, const toc_disk& d) {
    out.push_back(static_cast<std::uint8_t>(d.disk));
    out.push_back(static_cast<std::uint8_t>(d.side));
    for (std::size_t i = 0; i < d.vols.size(); ++i) {
        const bool last = i + 1 == d.vols.size();
        // The end mark goes on the last VOL, so VOLs 0 and 2 are written as 00 82. A disk without
        // VOLs would get no end mark, and a reader would run on into the next entry.
        out.push_back(static_cast<std::uint8_t>(d.vols[i] | (last ? LAST_VOL : 0)));
    }
}

} // namespace

std::vector<std::uint8_t> build_coco_toc(std::span<const toc_disk> disks) {
    // Which disk's entry each VOL from 1 on is looked up through.
    std::vector<std::size_t> disk_of;
    if (disks.size() == 1) {
        disk_of.push_back(0);
    } else {
        // Starting at 1 keeps the count above zero when the disks list VOL 0 alone.
        unsigned highest = 1;
        for (const toc_disk& d : disks) {
            for (const unsigned v : d.vols) {
                highest = std::max(highest, v);
            }
        }
        disk_of.assign(highest, 0);
        for (unsigned v = 1; v <= highest; ++v) {
            const auto it = std::find_if(disks.begin(), disks.end(), [v](const toc_disk& d) {
                return std::find(d.vols.begin(), d.vols.end(), v) != d.vols.end();
            });
            disk_of[v - 1] = it == disks.end() ? 0 : static_cast<std::size_t>(it - disks.begin());
        }
    }
    std::vector<std::uint8_t> out = {static_cast<std::uint8_t>(disk_of.size())};
    // The offsets are reserved here and filled in below, once the place of an entry is known. Disk
    // 1 with VOLs 0 and 1 and disk 2 with VOLs 0 and 2 give 02, 00 04, 00 08, then 01 01 00 81 and
    // 02 01 00 82.
    out.resize(1 + disk_of.size() * OFFSET_SIZE);
    std::vector<std::size_t> entry_at(disks.size(), 0);
    std::vector<bool> placed(disks.size(), false);
    for (std::size_t i = 0; i < disk_of.size(); ++i) {
        const std::size_t d = disk_of[i];
        if (!placed[d]) {
            // One less than the place in the file, as the count byte is not counted: after two
            // offsets the first entry is byte 5, offset 4.
            entry_at[d] = out.size() - 1;
            placed[d] = true;
            put_entry(out, disks[d]);
        }
        out[1 + i * OFFSET_SIZE] = static_cast<std::uint8_t>(entry_at[d] >> 8);
        out[2 + i * OFFSET_SIZE] = static_cast<std::uint8_t>(entry_at[d] & 0xFF);
    }
    return out;
}

coco_toc parse_coco_toc(std::span<const std::uint8_t> toc) {
    coco_toc parsed;
    if (toc.empty()) {
        parsed.problem = "the file is empty";
        return parsed;
    }
    const std::size_t count = toc[0];
    const auto body = toc.subspan(1);
    if (body.size() < count * OFFSET_SIZE) {
        parsed.problem = "its " + std::to_string(count) + " offsets are cut short";
        return parsed;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at =
            (std::size_t{body[i * OFFSET_SIZE]} << 8) | body[i * OFFSET_SIZE + 1];
        const std::string which = "entry " + std::to_string(i) + " at " + std::to_string(at);
        // A VOL byte must follow the disk and the side, so an entry that starts two bytes before
        // the end is refused too.
        if (at + ENTRY_HEAD >= body.size()) {
            parsed.entries.clear();
            parsed.problem = which + " is past the end";
            return parsed;
        }
        toc_disk d{.disk = body[at], .side = body[at + 1], .vols = {}};
        std::size_t v = at + ENTRY_HEAD;
        for (; v < body.size(); ++v) {
            d.vols.push_back(body[v] & VOL_BITS);
            if ((body[v] & LAST_VOL) != 0) {
                break;
            }
        }
        // Reached when no VOL had bit 7; a break on the very last byte leaves v one short of the
        // size.
        if (v == body.size()) {
            parsed.entries.clear();
            parsed.problem = which + " has no last VOL";
            return parsed;
        }
        parsed.entries.push_back(std::move(d));
    }
    return parsed;
}

std::size_t toc_entry_of(const coco_toc& toc, unsigned vol, std::size_t current) {
    return vol >= 1 && vol <= toc.entries.size() ? vol - 1 : current;
}

} // namespace voxpak::game
