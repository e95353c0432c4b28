#include "convert/sound_file.hpp"
#include "convert/voice.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace voxpak {
namespace {

namespace fs = std::filesystem;
using bytes = std::vector<std::uint8_t>;

// A resource of `size` bytes with its voice at `offset`: random records with no end mark
// among them, but where `end_record` says, and no noise record when `tones_only`.
bytes resource(std::size_t size, std::size_t offset, std::size_t end_record, bool tones_only) {
    std::mt19937 random(static_cast<std::uint32_t>(size * 31 + offset));
    bytes data(size);
    for (auto& byte : data) {
        byte = static_cast<std::uint8_t>(random());
    }
    for (std::size_t at = offset; at + 1 < size; at += AGI_NOTE_SIZE) {
        data[at] &= 0xFE; // no duration 0xFFFF
        if (tones_only && at + 3 < size) {
            data[at + 3] = static_cast<std::uint8_t>(0x80 | (data[at + 3] & 0x0F));
        }
    }
    if (size >= 2) {
        data[0] = static_cast<std::uint8_t>(offset);
        data[1] = static_cast<std::uint8_t>(offset >> 8);
    }
    const std::size_t end = offset + end_record * AGI_NOTE_SIZE;
    if (end + 1 < size) {
        data[end] = data[end + 1] = 0xFF;
    }
    return data;
}

struct reading_case {
    std::size_t size;
    std::size_t offset;
    std::size_t end_record;  // where the end mark is, if inside the file
    bool tones_only = false; // every record a note, so that notes fill the write units exactly
};

constexpr std::size_t NONE = SIZE_MAX / 8;
// The records whose notes fill one write unit.
constexpr std::size_t UNIT_RECORDS = WRITE_UNIT / COCO_NOTE_SIZE;

void PrintTo(const reading_case& c, std::ostream* os) {
    *os << "size " << c.size << ", voice at " << c.offset << ", end mark at record "
        << (c.end_record == NONE ? std::string("none") : std::to_string(c.end_record))
        << (c.tones_only ? ", tones only" : "");
}

// Reading a file block by block and writing its notes unit by unit gives the same stream as
// converting its bytes at once, wherever the blocks' ends cut the records, wherever the
// units end and wherever the voice ends.
class ReadingInBlocks : public testing::TestWithParam<reading_case> {};

TEST_P(ReadingInBlocks, MatchesTheConversionInMemory) {
    const reading_case c = GetParam();
    const bytes data = resource(c.size, c.offset, c.end_record, c.tones_only);
    std::string dir = (fs::temp_directory_path() / "voxpak-sound-file-XXXXXX").string();
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    const std::string in = (fs::path(dir) / "sound.1").string();
    const std::string out = in + ".cc3";
    std::ofstream(in, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(c.size));
    for (const interpreter which : {interpreter::v2_023, interpreter::v2_072}) {
        testing::internal::CaptureStdout();
        file_guard guard;
        sound_buffers buffers;
        const outcome result = convert_sound(in, out, which, guard, buffers);
        testing::internal::GetCapturedStdout();
        ASSERT_FALSE(result) << result->message << ": " << result->reason;
        std::ifstream written(out, std::ios::binary);
        const bytes stream{std::istreambuf_iterator<char>(written), {}};
        EXPECT_TRUE(stream == convert_resource(data, which))
            << testing::PrintToString(c) << ", v3 " << (which == interpreter::v2_072) << ": "
            << stream.size() << " bytes";
    }
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(
    SoundFile, ReadingInBlocks,
    testing::Values(
        // Within the first block; the end mark with much after it.
        reading_case{0, 0, NONE}, reading_case{1, 0, NONE}, reading_case{3000, 2, NONE},
        reading_case{3000, 2, 40}, reading_case{BLOCK, 0xFFFF, NONE},
        // The first block's end, every way it can cut a record, with and without a second.
        reading_case{BLOCK - 1, 2, NONE}, reading_case{BLOCK, 2, NONE},
        reading_case{BLOCK + 1, 2, NONE}, reading_case{BLOCK + 2, 3, NONE},
        reading_case{BLOCK + 3, 4, NONE}, reading_case{BLOCK + 4, 5, NONE},
        reading_case{BLOCK + 5, 6, NONE},
        reading_case{BLOCK + 9, 8, (BLOCK - 8) / AGI_NOTE_SIZE + 1},
        // Long voices: the end mark right after the first block, in a later block, and none
        // at all over several blocks, each cut at another place of a record.
        reading_case{2 * BLOCK + 3, 2, (BLOCK - 2) / AGI_NOTE_SIZE + 1},
        reading_case{2 * BLOCK + 3, 7, 30'000}, reading_case{2 * BLOCK - 2, 2, NONE},
        reading_case{3 * BLOCK + 7, 2, NONE}, reading_case{4 * BLOCK, 9, 70'000},
        reading_case{5 * BLOCK + 1, 2, NONE},
        // Notes that fill a write unit to its end, one short of it and one past it, the end
        // marker after a full unit, and several units.
        reading_case{2 + UNIT_RECORDS * AGI_NOTE_SIZE, 2, NONE, true},
        reading_case{2 + (UNIT_RECORDS - 1) * AGI_NOTE_SIZE, 2, NONE, true},
        reading_case{2 + (UNIT_RECORDS + 1) * AGI_NOTE_SIZE, 2, NONE, true},
        reading_case{4 + UNIT_RECORDS * AGI_NOTE_SIZE, 2, UNIT_RECORDS, true},
        reading_case{5 * UNIT_RECORDS * AGI_NOTE_SIZE + 3, 2, NONE, true}));

} // namespace
} // namespace voxpak
