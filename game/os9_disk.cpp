#include "os9_disk.hpp"

#include <algorithm>
#include <cctype>
#include <utility>

namespace voxpak::game {

namespace {

// The identification sector's fields, at their offsets in LSN 0; the numbers are big-endian.
constexpr std::size_t DD_TOT = 0x00; // 3 bytes: sectors of the disk
constexpr std::size_t DD_TKS = 0x03; // sectors a track
constexpr std::size_t DD_MAP = 0x04; // 2 bytes: bytes of the allocation map
constexpr std::size_t DD_BIT = 0x06; // 2 bytes: sectors a bit of the map stands for
constexpr std::size_t DD_DIR = 0x08; // 3 bytes: the root directory's descriptor
constexpr std::size_t DD_ATT = 0x0D; // the disk's attributes
constexpr std::size_t DD_DSK = 0x0E; // 2 bytes: the disk's number
constexpr std::size_t DD_FMT = 0x10; // sides, density and track density
constexpr std::size_t DD_SPT = 0x11; // 2 bytes: sectors a track
constexpr std::size_t DD_DAT = 0x1A; // 5 bytes: when the disk was made
constexpr std::size_t DD_NAM = 0x1F; // 32 bytes: the volume's name
// DD.OWN (the owner, 0x0B), DD.RES (0x13), the boot file's place and size (DD.BT at 0x15,
// DD.BSZ at 0x18) and the options from 0x3F stay 0: the disk has no boot file, and OS-9
// takes its device's options from its own descriptor.

constexpr std::uint8_t ALL_ATTRIBUTES = 0xFF;
// DD.FMT's bits: two sides, double density, 96 tracks an inch (more than 40 tracks).
constexpr std::uint8_t FMT_TWO_SIDES = 0x01;
constexpr std::uint8_t FMT_DOUBLE_DENSITY = 0x02;
constexpr std::uint8_t FMT_96_TPI = 0x04;
constexpr unsigned TRACKS_AT_48_TPI = 40;

// A file descriptor's fields.
constexpr std::size_t FD_ATT = 0x00;   // attributes
constexpr std::size_t FD_DAT = 0x03;   // 5 bytes: last written
constexpr std::size_t FD_LNK = 0x08;   // links
constexpr std::size_t FD_SIZ = 0x09;   // 4 bytes: the file's size
constexpr std::size_t FD_CREAT = 0x0D; // 3 bytes: made, to the day
constexpr std::size_t FD_SEG = 0x10;   // 48 segments of a 3-byte LSN and a 2-byte count

// Attributes: D (directory), then execute, write and read for everyone and for the owner.
constexpr std::uint8_t ATT_DIRECTORY = 0x80;
constexpr std::uint8_t ATT_PUBLIC_EXECUTE = 0x20;
constexpr std::uint8_t ATT_PUBLIC_WRITE = 0x10;
constexpr std::uint8_t ATT_PUBLIC_READ = 0x08;
constexpr std::uint8_t ATT_EXECUTE = 0x04;
constexpr std::uint8_t ATT_WRITE = 0x02;
constexpr std::uint8_t ATT_READ = 0x01;
constexpr std::uint8_t FILE_ATTRIBUTES = ATT_PUBLIC_WRITE | ATT_PUBLIC_READ | ATT_WRITE | ATT_READ;
// A directory is searched with the execute bits.
constexpr std::uint8_t DIRECTORY_ATTRIBUTES =
    ATT_DIRECTORY | ATT_PUBLIC_EXECUTE | ATT_EXECUTE | FILE_ATTRIBUTES;

// A directory entry: the name, its last character with bit 7 set, then the descriptor's LSN.
constexpr std::size_t ENTRY_SIZE = 32;
constexpr std::size_t ENTRY_LSN = 0x1D;
constexpr std::uint8_t LAST_CHARACTER = 0x80;
// The entries ".." and "." come first; the root's parent is itself.
constexpr std::size_t OWN_ENTRIES = 2;
constexpr std::uint32_t NEW_DIRECTORY_SECTORS = 8;

constexpr std::size_t BITS_PER_BYTE = 8;
// The map's bits go from the most significant down, LSN 0 first.
constexpr std::uint8_t MAP_FIRST_BIT = 0x80;
constexpr std::uint32_t FIRST_MAP_SECTOR = 1;
constexpr std::size_t YEAR_BASE = 1900;

// The JVC header of a two-sided image: sectors a track, sides. The fields after them (the
// sector size, the first sector's number, sector attributes) keep their defaults of 256, 1
// and none when the header ends before them.
constexpr std::array<std::uint8_t, 2> TWO_SIDED_HEADER = {OS9_SECTORS_PER_TRACK, 2};

// The image goes to the sink in pieces of this many sectors.
constexpr std::size_t PIECE_SECTORS = 64;

using sector = std::array<std::uint8_t, OS9_SECTOR_SIZE>;

template <std::size_t N>
void put_be(sector& s, std::size_t at, std::uint64_t value) {
    for (std::size_t i = 0; i < N; ++i) {
        s[at + i] = static_cast<std::uint8_t>((value >> (BITS_PER_BYTE * (N - 1 - i))) & 0xFF);
    }
}

void put_date(sector& s, std::size_t at, const os9_date& d, bool with_time) {
    s[at] = static_cast<std::uint8_t>(d.year - YEAR_BASE);
    s[at + 1] = static_cast<std::uint8_t>(d.month);
    s[at + 2] = static_cast<std::uint8_t>(d.day);
    if (with_time) {
        s[at + 3] = static_cast<std::uint8_t>(d.hour);
        s[at + 4] = static_cast<std::uint8_t>(d.minute);
    }
}

// A name in its field: its bytes, the last with bit 7 set.
void put_name(sector& s, std::size_t at, std::string_view name) {
    std::copy(name.begin(), name.end(), s.begin() + static_cast<std::ptrdiff_t>(at));
    if (!name.empty()) {
        s[at + name.size() - 1] |= LAST_CHARACTER;
    }
}

bool os9_name(std::string_view name) {
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    const auto other = [&](char c) {
        return letter(c) || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '$';
    };
    return !name.empty() && name.size() <= OS9_NAME_LIMIT && letter(name.front()) &&
           std::all_of(name.begin(), name.end(), other);
}

std::string folded(std::string_view name) {
    std::string out(name);
    std::transform(out.begin(), out.end(), out.begin(), [](char c) {
        return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    });
    return out;
}

std::uint32_t map_bytes_of(os9_geometry g) {
    return static_cast<std::uint32_t>((g.sectors() + BITS_PER_BYTE - 1) / BITS_PER_BYTE);
}

std::uint32_t sectors_for(std::uint64_t bytes) {
    return static_cast<std::uint32_t>((bytes + OS9_SECTOR_SIZE - 1) / OS9_SECTOR_SIZE);
}

std::uint32_t directory_sectors_for(std::size_t file_count) {
    return std::max(NEW_DIRECTORY_SECTORS, sectors_for((file_count + OWN_ENTRIES) * ENTRY_SIZE));
}

bool valid(os9_geometry g) {
    return g.tracks >= 1 && g.tracks <= OS9_TRACK_LIMIT && g.sides >= 1 &&
           g.sides <= OS9_SIDE_LIMIT;
}

// Hands the image to the sink a piece at a time.
class piece_writer {
  public:
    explicit piece_writer(const os9_sink& sink) : sink_(sink) {
        piece_.reserve(PIECE_SECTORS * OS9_SECTOR_SIZE);
    }
    outcome put(std::span<const std::uint8_t> bytes) {
        while (!bytes.empty()) {
            const std::size_t n = std::min(bytes.size(), piece_.capacity() - piece_.size());
            piece_.insert(piece_.end(), bytes.begin(),
                          bytes.begin() + static_cast<std::ptrdiff_t>(n));
            bytes = bytes.subspan(n);
            if (piece_.size() == piece_.capacity()) {
                if (auto error = flush()) {
                    return error;
                }
            }
        }
        return std::nullopt;
    }
    outcome zeros(std::uint64_t count) {
        const sector blank{};
        for (; count > 0; --count) {
            if (auto error = put(blank)) {
                return error;
            }
        }
        return std::nullopt;
    }
    outcome flush() {
        if (piece_.empty()) {
            return std::nullopt;
        }
        auto error = sink_(piece_);
        piece_.clear();
        return error;
    }

  private:
    const os9_sink& sink_;
    std::vector<std::uint8_t> piece_;
};

sector identification(const os9_layout& layout, const os9_volume& volume) {
    sector s{};
    const os9_geometry g = layout.geometry;
    put_be<3>(s, DD_TOT, layout.total);
    s[DD_TKS] = OS9_SECTORS_PER_TRACK;
    put_be<2>(s, DD_MAP, layout.map_bytes);
    put_be<2>(s, DD_BIT, 1);
    put_be<3>(s, DD_DIR, layout.root);
    s[DD_ATT] = ALL_ATTRIBUTES;
    put_be<2>(s, DD_DSK, volume.disk_id);
    s[DD_FMT] = static_cast<std::uint8_t>((g.sides == 2 ? FMT_TWO_SIDES : 0) | FMT_DOUBLE_DENSITY |
                                          (g.tracks > TRACKS_AT_48_TPI ? FMT_96_TPI : 0));
    put_be<2>(s, DD_SPT, OS9_SECTORS_PER_TRACK);
    put_date(s, DD_DAT, volume.date, true);
    put_name(s, DD_NAM, std::string_view(volume.name).substr(0, OS9_VOLUME_NAME_LIMIT));
    return s;
}

// The map sector `index`: a set bit for each sector in use, and for the bits of its last byte
// past the disk's end, which OS-9 must never give out.
sector map_sector(const os9_layout& layout, std::uint32_t index) {
    sector s{};
    const std::uint64_t first = std::uint64_t{index} * OS9_SECTOR_SIZE * BITS_PER_BYTE;
    for (std::size_t byte = 0; byte < OS9_SECTOR_SIZE; ++byte) {
        const std::uint64_t at = std::uint64_t{index} * OS9_SECTOR_SIZE + byte;
        if (at >= layout.map_bytes) {
            break;
        }
        for (std::size_t bit = 0; bit < BITS_PER_BYTE; ++bit) {
            const std::uint64_t lsn = first + byte * BITS_PER_BYTE + bit;
            if (lsn < layout.used || lsn >= layout.total) {
                s[byte] |= static_cast<std::uint8_t>(MAP_FIRST_BIT >> bit);
            }
        }
    }
    return s;
}

sector descriptor(std::uint8_t attributes, std::uint64_t size, std::uint32_t data,
                  std::uint32_t sectors, const os9_date& date) {
    sector s{};
    s[FD_ATT] = attributes;
    put_date(s, FD_DAT, date, true);
    s[FD_LNK] = 1;
    put_be<4>(s, FD_SIZ, size);
    put_date(s, FD_CREAT, date, false);
    if (sectors > 0) {
        put_be<3>(s, FD_SEG, data);
        put_be<2>(s, FD_SEG + 3, sectors);
    }
    return s;
}

// The directory's sector `index`: its entries, the unused ones 0.
sector directory_sector(const os9_layout& layout, std::span<const os9_file> files,
                        std::uint32_t index) {
    sector s{};
    constexpr std::size_t per_sector = OS9_SECTOR_SIZE / ENTRY_SIZE;
    for (std::size_t slot = 0; slot < per_sector; ++slot) {
        const std::size_t entry = std::size_t{index} * per_sector + slot;
        const std::size_t at = slot * ENTRY_SIZE;
        if (entry < OWN_ENTRIES) {
            put_name(s, at, entry == 0 ? ".." : ".");
            put_be<3>(s, at + ENTRY_LSN, layout.root);
        } else if (entry - OWN_ENTRIES < files.size()) {
            put_name(s, at, files[entry - OWN_ENTRIES].name);
            put_be<3>(s, at + ENTRY_LSN, layout.places[entry - OWN_ENTRIES].descriptor);
        }
    }
    return s;
}

} // namespace

os9_file::os9_file(std::string file_name, std::span<const std::uint8_t> bytes)
    : name(std::move(file_name)), pieces{bytes} {}

os9_file::os9_file(std::string file_name, std::vector<std::span<const std::uint8_t>> file_pieces)
    : name(std::move(file_name)), pieces(std::move(file_pieces)) {}

std::uint64_t os9_file::size() const {
    std::uint64_t total = 0;
    for (const auto piece : pieces) {
        total += piece.size();
    }
    return total;
}

std::uint32_t os9_room(os9_geometry geometry, std::size_t file_count) {
    const std::uint32_t own =
        1 + sectors_for(map_bytes_of(geometry)) + 1 + directory_sectors_for(file_count);
    return geometry.sectors() > own ? geometry.sectors() - own : 0;
}

std::optional<os9_geometry> smallest_os9_geometry(std::span<const std::uint64_t> sizes,
                                                  std::uint32_t reserve) {
    std::uint64_t need = reserve;
    for (const std::uint64_t size : sizes) {
        need += os9_file_sectors(size);
    }
    const auto holds = [&](os9_geometry g) { return os9_room(g, sizes.size()) >= need; };
    for (const os9_geometry g : OS9_FLOPPIES) {
        if (holds(g)) {
            return g;
        }
    }
    for (unsigned tracks = OS9_FLOPPIES.back().tracks + 1; tracks <= OS9_TRACK_LIMIT; ++tracks) {
        const os9_geometry g{tracks, OS9_SIDE_LIMIT};
        if (holds(g)) {
            return g;
        }
    }
    return std::nullopt;
}

os9_layout lay_out_os9_disk(os9_geometry geometry, std::span<const os9_file> files) {
    os9_layout layout;
    if (!valid(geometry)) {
        layout.problem = "a disk has 1 to 255 tracks on 1 or 2 sides";
        return layout;
    }
    std::vector<std::string> names;
    for (const os9_file& f : files) {
        if (!os9_name(f.name)) {
            layout.problem = "\"" + f.name +
                             "\" is no OS-9 file name: 1 to 29 letters, digits, '.', '_' or "
                             "'$', a letter first";
            return layout;
        }
        names.push_back(folded(f.name));
    }
    std::sort(names.begin(), names.end());
    if (const auto same = std::adjacent_find(names.begin(), names.end()); same != names.end()) {
        layout.problem = "two files are named \"" + *same + "\", in one case or another";
        return layout;
    }
    std::uint64_t need = 0;
    for (const os9_file& f : files) {
        need += os9_file_sectors(f.size());
    }
    const std::uint32_t room = os9_room(geometry, files.size());
    if (need > room) {
        layout.problem = "the files take " + std::to_string(need * OS9_SECTOR_SIZE) +
                         " bytes of the disk, which has room for " +
                         std::to_string(std::uint64_t{room} * OS9_SECTOR_SIZE);
        return layout;
    }
    layout.geometry = geometry;
    layout.total = geometry.sectors();
    layout.map_bytes = map_bytes_of(geometry);
    layout.map_sectors = sectors_for(layout.map_bytes);
    layout.root = FIRST_MAP_SECTOR + layout.map_sectors;
    layout.directory_sectors = directory_sectors_for(files.size());
    std::uint32_t next = layout.root + 1 + layout.directory_sectors;
    for (const os9_file& f : files) {
        os9_place place;
        place.descriptor = next++;
        place.sectors = sectors_for(f.size());
        place.data = place.sectors > 0 ? next : 0;
        next += place.sectors;
        layout.places.push_back(place);
    }
    layout.used = next;
    return layout;
}

std::uint64_t os9_image_size(const os9_layout& layout) {
    return (layout.geometry.sides == 2 ? TWO_SIDED_HEADER.size() : 0) +
           std::uint64_t{layout.total} * OS9_SECTOR_SIZE;
}

outcome write_os9_disk(const os9_layout& layout, std::span<const os9_file> files,
                       const os9_volume& volume, const os9_sink& sink) {
    piece_writer out(sink);
    if (layout.geometry.sides == 2) {
        if (auto error = out.put(TWO_SIDED_HEADER)) {
            return error;
        }
    }
    if (auto error = out.put(identification(layout, volume))) {
        return error;
    }
    for (std::uint32_t i = 0; i < layout.map_sectors; ++i) {
        if (auto error = out.put(map_sector(layout, i))) {
            return error;
        }
    }
    const std::uint64_t directory_size = (files.size() + OWN_ENTRIES) * ENTRY_SIZE;
    if (auto error = out.put(descriptor(DIRECTORY_ATTRIBUTES, directory_size, layout.root + 1,
                                        layout.directory_sectors, volume.date))) {
        return error;
    }
    for (std::uint32_t i = 0; i < layout.directory_sectors; ++i) {
        if (auto error = out.put(directory_sector(layout, files, i))) {
            return error;
        }
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        const os9_place& place = layout.places[i];
        const std::uint64_t size = files[i].size();
        if (auto error = out.put(
                descriptor(FILE_ATTRIBUTES, size, place.data, place.sectors, volume.date))) {
            return error;
        }
        for (const auto piece : files[i].pieces) {
            if (auto error = out.put(piece)) {
                return error;
            }
        }
        const std::size_t tail = size % OS9_SECTOR_SIZE;
        if (tail != 0) {
            const sector blank{};
            if (auto error = out.put(std::span(blank).first(OS9_SECTOR_SIZE - tail))) {
                return error;
            }
        }
    }
    if (auto error = out.zeros(layout.total - layout.used)) {
        return error;
    }
    return out.flush();
}

} // namespace voxpak::game
