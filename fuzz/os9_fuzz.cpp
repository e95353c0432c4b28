// Lays out and writes an OS-9 disk image of files that the input describes, and reads it back
// with the tests' own reader: every file that fits comes back under its name with its bytes,
// the map marks exactly the sectors in use, and what it leaves free is the disk's room less
// the files'. A refusal is for a name, a pair of names or a lack of room alone. The input's
// own bytes, read as an image, never upset the reader.
#include "game/os9_disk.hpp"
#include "tests/support/os9_reader.hpp"

#include <algorithm>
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

// Takes the input's bytes one at a time, 0 past its end.
struct input {
    std::span<const std::uint8_t> bytes;
    std::uint8_t next() {
        if (bytes.empty()) {
            return 0;
        }
        const std::uint8_t b = bytes.front();
        bytes = bytes.subspan(1);
        return b;
    }
};

constexpr std::size_t MAX_FILES = 80;
// Sizes reach past the largest disk, in steps that meet sector edges.
constexpr std::size_t SIZE_STEP = 37;
constexpr std::size_t SIZE_LIMIT = 0xFFFF * SIZE_STEP;

// The files' bytes are views into one pattern, at offsets that the input picks.
const std::vector<std::uint8_t>& pattern() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::vector<std::uint8_t> b(SIZE_LIMIT + 0x100);
        for (std::size_t k = 0; k < b.size(); ++k) {
            b[k] = static_cast<std::uint8_t>(k * 31 + (k >> 9));
        }
        return b;
    }();
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace voxpak::game;
    const std::span<const std::uint8_t> raw(data, size);
    (void)voxpak::test::read_os9_image(raw);

    input in{raw};
    const std::uint8_t shape = in.next();
    const os9_geometry geometry =
        shape < 0xC0 ? OS9_FLOPPIES[shape % OS9_FLOPPIES.size()]
                     : os9_geometry{1U + in.next(), 1U + (shape & 1U)}; // 1-256 tracks
    const std::size_t count = in.next() % MAX_FILES;
    std::vector<std::span<const std::uint8_t>> contents(count);
    std::vector<os9_file> files;
    bool names_valid = true;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t kind = in.next();
        const std::size_t length = (std::size_t{in.next()} << 8 | in.next()) * SIZE_STEP;
        contents[i] = std::span(pattern()).subspan(in.next(), length);
        std::string name = (kind & 1) != 0 ? "Vol." : "vol.";
        name += std::to_string(i % 40);
        if (kind == 0xFF) {
            name = "9lives"; // no name of OS-9's
            names_valid = false;
        }
        files.push_back({name, contents[i]});
    }
    const os9_layout layout = lay_out_os9_disk(geometry, files);
    const bool valid_geometry = geometry.tracks <= OS9_TRACK_LIMIT;
    std::uint64_t need = 0;
    for (const auto& c : contents) {
        need += os9_file_sectors(c.size());
    }
    const bool room = valid_geometry && need <= os9_room(geometry, count);
    // Names repeat, in either case, past 40 files.
    const bool unique = count <= 40;
    check(layout.problem.empty() == (valid_geometry && names_valid && unique && room));
    if (!layout.problem.empty()) {
        return 0;
    }
    std::vector<std::uint8_t> image;
    const auto error = write_os9_disk(layout, files, {{2027, 12, 31, 23, 59}, 7, "fuzz"},
                                      [&](std::span<const std::uint8_t> piece) {
                                          image.insert(image.end(), piece.begin(), piece.end());
                                          return voxpak::outcome{};
                                      });
    check(!error && image.size() == os9_image_size(layout));
    const voxpak::test::os9_image read = voxpak::test::read_os9_image(image);
    check(read.problem.empty() && read.files.size() == count);
    check(read.free_sectors == os9_room(geometry, count) - need);
    for (std::size_t i = 0; i < count; ++i) {
        check(read.files[i].name == files[i].name &&
              std::equal(read.files[i].bytes.begin(), read.files[i].bytes.end(),
                         contents[i].begin(), contents[i].end()));
    }
    return 0;
}
