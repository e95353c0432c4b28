/*
 * Decodes an OS-9 disk image held in memory and stops at the first inconsistency, which it reports
 * as text in the result. The entry point splits off the header, checks sector 0, then walks the
 * root directory and the files it lists. Along the way a shared table records which sectors have
 * been claimed, so an overlap shows up as a second claim. The comparison with the allocation map
 * has to come last, since it relies on the claims made by the earlier steps.
 */
#include "os9_reader.hpp"

#include <optional>

namespace voxpak::test {

namespace {

constexpr std::size_t SECTOR = 256;
// The 48 segments of 5 bytes start at 0x10 and end at 16 + 240 = 256, so the list exactly fills
// the descriptor's sector.
constexpr std::size_t SEGMENTS = 48;
constexpr std::size_t SEGMENT_AT = 0x10;
constexpr std::size_t SEGMENT_SIZE = 5;
constexpr std::size_t ENTRY = 32;
constexpr std::size_t NAME = 29;
constexpr std::uint8_t DIRECTORY = 0x80;

std::uint32_t be(std::span<const std::uint8_t> s, std::size_t at, std::size_t n) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // The most significant byte comes first: 01 02 03 gives 0x010203. Callers pass at most 4
        // bytes, which is what fits in the result.
        v = (v << 8) | s[at + i];
    }
    return v;
}

// A name ends at the character with bit 7 set, within `limit` bytes.
std::optional<std::string> name_at(std::span<const std::uint8_t> s, std::size_t at,
                                   std::size_t limit) {
    std::string name;
    for (std::size_t i = 0; i < limit; ++i) {
        // The end bit is stripped from the character that carries it, so 41 C2 reads as "AB". The
        // caller must make sure `limit` bytes exist from `at`.
        name.push_back(static_cast<char>(s[at + i] & 0x7F));
        if ((s[at + i] & 0x80) != 0) {
            return name;
        }
    }
    return std::nullopt;
}

// Holds a view of the sectors after the header, so the caller's buffer must outlive it. sector()
// does no range check of its own: the number must first pass in_range or claim.
class reader {
  public:
    explicit reader(std::span<const std::uint8_t> image)
        : image_(image), owner_(image.size() / SECTOR, 0) {}

    std::span<const std::uint8_t> sector(std::uint32_t lsn) const {
        return image_.subspan(std::size_t{lsn} * SECTOR, SECTOR);
    }
    bool in_range(std::uint64_t lsn) const { return lsn < owner_.size(); }

    // Marks sectors as used by one structure; false when one is out of range or taken.
    bool claim(std::uint64_t first, std::uint64_t count) {
        if (first + count > owner_.size()) {
            return false;
        }
        for (std::uint64_t i = first; i < first + count; ++i) {
            if (owner_[i] != 0) {
                return false;
            }
            // A failed claim leaves the sectors before the clash marked, so the reader is of no
            // further use for map_matches.
            owner_[i] = 1;
        }
        return true;
    }

    // A file's bytes through the segments of its descriptor at `lsn`, which it claims.
    std::optional<std::vector<std::uint8_t>> file_at(std::uint32_t lsn, std::size_t& segments) {
        if (!claim(lsn, 1)) {
            return std::nullopt;
        }
        const auto fd = sector(lsn);
        const std::uint32_t size = be(fd, 0x09, 4);
        std::vector<std::uint8_t> bytes;
        segments = 0;
        for (std::size_t i = 0; i < SEGMENTS; ++i) {
            const std::size_t at = SEGMENT_AT + i * SEGMENT_SIZE;
            const std::uint32_t first = be(fd, at, 3);
            const std::uint32_t count = be(fd, at + 3, 2);
            // A zero count ends the list. An empty file can thus have no segments and still yield
            // an engaged, empty result, distinct from nullopt.
            if (count == 0) {
                break;
            }
            // The whole segment is claimed, even sectors beyond the file's size, so the map must
            // mark those as used too.
            if (!claim(first, count)) {
                return std::nullopt;
            }
            ++segments;
            for (std::uint32_t k = 0; k < count && bytes.size() < size; ++k) {
                const auto s = sector(first + k);
                // The last sector is cut to the size: 300 bytes take 256 from the first sector and
                // 44 from the second.
                const std::size_t n = std::min<std::size_t>(SECTOR, size - bytes.size());
                bytes.insert(bytes.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
            }
        }
        if (bytes.size() != size) {
            return std::nullopt; // the segments are shorter than the size
        }
        return bytes;
    }

    // Whether the map marks exactly the claimed sectors, and the bits past the disk's end.
    bool map_matches(std::uint32_t map_bytes, std::uint32_t& free_sectors) const {
        free_sectors = 0;
        for (std::uint64_t bit = 0; bit < std::uint64_t{map_bytes} * 8; ++bit) {
            // The map starts in sector 1, high bit first: sector 10 is byte 1, shifted right by 5.
            // On a mismatch the free count stays partial.
            const std::uint8_t byte = image_[SECTOR + bit / 8];
            const bool set = ((byte >> (7 - bit % 8)) & 1) != 0;
            const bool used = bit >= owner_.size() || owner_[bit] != 0;
            if (set != used) {
                return false;
            }
            free_sectors += set ? 0 : 1;
        }
        return true;
    }

  private:
    std::span<const std::uint8_t> image_;
    // One entry a sector: 0 while unclaimed, 1 once claimed.
    std::vector<std::uint8_t> owner_;
};

os9_image fail(os9_image image, const std::string& why) {
    // Fields decoded before the failure are kept for the caller; only the file list is emptied.
    image.problem = why;
    image.files.clear();
    return image;
}

} // namespace

os9_image read_os9_image(std::span<const std::uint8_t> file) {
    os9_image image;
    // A JVC header is what the file has past whole sectors: sectors a track, then sides.
    image.header = std::vector<std::uint8_t>(
        file.begin(), file.begin() + static_cast<std::ptrdiff_t>(file.size() % SECTOR));
    // A file of 161282 bytes leaves a remainder of 2, so two header bytes precede 630 sectors.
    const auto bytes = file.subspan(image.header.size());
    image.sides = image.header.size() >= 2 ? image.header[1] : 1;
    if (bytes.empty()) {
        return fail(image, "the image has no sector");
    }
    if ((!image.header.empty() && image.header[0] != 18) || image.header.size() > 2) {
        return fail(image, "a JVC header of other than 18 sectors a track and the sides");
    }
    reader r(bytes);
    const auto id = r.sector(0);
    image.total = be(id, 0x00, 3);
    image.map_bytes = be(id, 0x04, 2);
    image.root = be(id, 0x08, 3);
    image.disk_attributes = id[0x0D];
    image.disk_id = static_cast<std::uint16_t>(be(id, 0x0E, 2));
    image.format = id[0x10];
    for (std::size_t i = 0; i < image.date.size(); ++i) {
        image.date[i] = id[0x1A + i];
    }
    const auto volume = name_at(id, 0x1F, 32);
    image.volume_name = volume.value_or("");
    // From here on the disk's own total equals the reader's sector count, so both give the same
    // bounds.
    if (image.total != bytes.size() / SECTOR) {
        return fail(image, "DD.TOT is not the image's size");
    }
    if (id[0x03] != 18 || be(id, 0x11, 2) != 18 || be(id, 0x06, 2) != 1) {
        return fail(image, "not 18 sectors a track of one sector a bit");
    }
    // Rounded up: 630 sectors need 79 bytes, whose last two bits lie past the disk's end.
    if (image.map_bytes != (image.total + 7) / 8) {
        return fail(image, "DD.MAP is not one bit a sector");
    }
    if ((image.format & 1) != (image.sides == 2 ? 1 : 0)) {
        return fail(image, "DD.FMT's sides are not the header's");
    }
    if (!volume) {
        return fail(image, "the volume name has no end");
    }
    const std::uint32_t map_sectors = (image.map_bytes + SECTOR - 1) / SECTOR;
    // Claiming sector 0 and the map also proves that map_matches can read the map's bytes within
    // the image.
    if (!r.claim(0, 1 + std::uint64_t{map_sectors})) {
        return fail(image, "the map is longer than the disk");
    }
    if (!r.in_range(image.root) || (r.sector(image.root)[0] & DIRECTORY) == 0) {
        return fail(image, "DD.DIR is no directory");
    }
    image.root_attributes = r.sector(image.root)[0];
    std::size_t root_segments = 0;
    const auto dir = r.file_at(image.root, root_segments);
    if (!dir || dir->size() % ENTRY != 0 || dir->size() < 2 * ENTRY) {
        return fail(image, "the root directory is no list of entries");
    }
    image.root_size = static_cast<std::uint32_t>(dir->size());
    const std::span<const std::uint8_t> entries(*dir);
    for (std::size_t at = 0; at < entries.size(); at += ENTRY) {
        if (entries[at] == 0) {
            continue; // a free entry
        }
        const auto name = name_at(entries, at, NAME);
        const std::uint32_t lsn = be(entries, at + 0x1D, 3);
        if (!name) {
            return fail(image, "an entry's name has no end");
        }
        // These two entries lead back to the root's descriptor, already claimed above, so they
        // must not reach the file_at call below.
        if (at < 2 * ENTRY) {
            if (*name != (at == 0 ? ".." : ".") || lsn != image.root) {
                return fail(image, "the root's own entries are not .. and .");
            }
            continue;
        }
        // Needed before the descriptor is read for its attributes and dates, as file_at makes its
        // own range check only later.
        if (!r.in_range(lsn)) {
            return fail(image, "an entry's descriptor is past the disk");
        }
        os9_read_file f;
        f.name = *name;
        const auto fd = r.sector(lsn);
        f.attributes = fd[0];
        for (std::size_t i = 0; i < f.written.size(); ++i) {
            f.written[i] = fd[0x03 + i];
        }
        for (std::size_t i = 0; i < f.made.size(); ++i) {
            f.made[i] = fd[0x0D + i];
        }
        if ((f.attributes & DIRECTORY) != 0) {
            return fail(image, "a directory in the root");
        }
        // Two entries sharing one descriptor fail here, because the second claim of its sector is
        // refused.
        auto content = r.file_at(lsn, f.segments);
        if (!content) {
            return fail(image, "the file " + f.name + " has sectors of another or none");
        }
        f.bytes = std::move(*content);
        image.files.push_back(std::move(f));
    }
    if (!r.map_matches(image.map_bytes, image.free_sectors)) {
        return fail(image, "the map does not mark the sectors in use");
    }
    return image;
}

} // namespace voxpak::test
