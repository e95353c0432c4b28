// Reads any bytes as a toc: a toc read has an entry for each of its count, each with at least
// one VOL below 128. The same bytes taken as a list of disks make a toc that reads back with
// every VOL from 1 on the first disk that lists it (disk 1 for one that none lists), and one
// disk as its one entry.
#include "game/coco_toc.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

void check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

constexpr unsigned VOLS = 16;
constexpr std::size_t DISK_LIMIT = 0xFF;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace voxpak::game;
    const std::span<const std::uint8_t> bytes(data, size);
    const coco_toc parsed = parse_coco_toc(bytes);
    if (parsed.problem.empty()) {
        check(!bytes.empty() && parsed.entries.size() == bytes[0]);
        for (const toc_disk& d : parsed.entries) {
            check(!d.vols.empty() && d.disk <= 0xFF && d.side <= 0xFF);
            check(std::all_of(d.vols.begin(), d.vols.end(),
                              [](unsigned v) { return v < TOC_VOL_LIMIT; }));
        }
        for (unsigned v = 0; v < VOLS; ++v) {
            const std::size_t current = parsed.entries.size();
            const std::size_t e = toc_entry_of(parsed, v, current);
            check(e == current || (v >= 1 && e == v - 1));
        }
    } else {
        check(parsed.entries.empty());
    }

    // Each byte a VOL of the current disk; a byte with bit 7 set starts the next disk, up to
    // the 255 a byte numbers.
    std::vector<toc_disk> disks(1);
    for (const std::uint8_t b : bytes) {
        if ((b & 0x80) != 0 && !disks.back().vols.empty() && disks.size() < DISK_LIMIT) {
            disks.push_back({static_cast<unsigned>(disks.size() + 1), 1U + (b & 1U), {}});
        }
        disks.back().vols.push_back(b % VOLS);
    }
    if (disks.back().vols.empty()) {
        return 0;
    }
    const coco_toc again = parse_coco_toc(build_coco_toc(disks));
    check(again.problem.empty() && !again.entries.empty());
    if (disks.size() == 1) {
        check(again.entries.size() == 1 && again.entries[0] == disks[0]);
    } else {
        for (std::size_t v = 1; v <= again.entries.size(); ++v) {
            const auto first = std::find_if(disks.begin(), disks.end(), [v](const toc_disk& d) {
                return std::find(d.vols.begin(), d.vols.end(), v) != d.vols.end();
            });
            check(again.entries[v - 1] == (first == disks.end() ? disks[0] : *first));
        }
        for (const toc_disk& d : disks) {
            for (const unsigned v : d.vols) {
                check(v == 0 || v <= again.entries.size());
            }
        }
    }
    return 0;
}
