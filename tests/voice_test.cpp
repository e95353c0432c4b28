#include "convert/voice.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <vector>

namespace voxpak {
namespace {

using bytes = std::vector<std::uint8_t>;

// The two-note resource of the README: an 8-byte header, two records, then FF FF.
const bytes WORKED = {0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x00,
                      0x0F, 0x8E, 0x90, 0x1E, 0x00, 0x00, 0x80, 0x9F, 0xFF, 0xFF};
const bytes MARKER_ONLY = {0xFF, 0x00, 0x30};

struct resource_case {
    const char* name;
    bytes in;
    bytes v2;
    bytes v3;
};

TEST(ConvertResource, Cases) {
    const resource_case cases[] = {
        {"worked file",
         WORKED,
         {0x14, 0x3F, 0x00, 0x02, 0x00, 0x00, 0x00, 0x05, 0xFF, 0x00, 0x30},
         {0x14, 0x3F, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x1E, 0xFF, 0x00, 0x30}},
        {"empty", {}, MARKER_ONLY, MARKER_ONLY},
        {"one byte", {0x02}, MARKER_ONLY, MARKER_ONLY},
        {"offset at the end", {0x02, 0x00}, MARKER_ONLY, MARKER_ONLY},
        {"offset past the end",
         {0x40, 0x00, 0x0C, 0x00, 0x0F, 0x8E, 0x90},
         MARKER_ONLY,
         MARKER_ONLY},
        {"no end mark, trailing piece dropped",
         {0x02, 0x00, 0x0C, 0x00, 0x0F, 0x8E, 0x90, 0x1E, 0x00, 0x00, 0x80},
         {0x14, 0x3F, 0x00, 0x02, 0xFF, 0x00, 0x30},
         {0x14, 0x3F, 0x00, 0x0C, 0xFF, 0x00, 0x30}},
        {"end mark with other bytes stops the list",
         {0x02, 0x00, 0xFF, 0xFF, 0x0F, 0x8E, 0x90, 0x0C, 0x00, 0x0F, 0x8E, 0x90},
         MARKER_ONLY,
         MARKER_ONLY},
        {"noise nibble skips, neighbours convert",
         {0x02, 0x00, 0x0C, 0x00, 0x0F, 0xE5, 0x90, 0x0C, 0x00, 0x0F, 0xC5, 0x90, 0x0C, 0x00, 0x0F,
          0xF5, 0x90, 0xFF, 0xFF},
         {0x15, 0x3F, 0x00, 0x02, 0x15, 0x3F, 0x00, 0x02, 0xFF, 0x00, 0x30},
         {0x15, 0x3F, 0x00, 0x0C, 0x15, 0x3F, 0x00, 0x0C, 0xFF, 0x00, 0x30}},
        // An offset inside the header reads the header itself as records.
        {"offset 0",
         {0x00, 0x00, 0x0F, 0x8E, 0x90},
         {0x14, 0x3F, 0x00, 0x01, 0xFF, 0x00, 0x30},
         {0x14, 0x3F, 0x00, 0x01, 0xFF, 0x00, 0x30}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(convert_resource(c.in, interpreter::v2_023), c.v2) << c.name;
        EXPECT_EQ(convert_resource(c.in, interpreter::v2_072), c.v3) << c.name;
    }
}

TEST(ConvertRecords, LeavesAPartialRecordForTheNextPiece) {
    const bytes records = {0x0C, 0x00, 0x0F, 0x8E, 0x90, 0x1E, 0x00, 0x00};
    bytes out(4);
    const records_result r = convert_records(records, interpreter::v2_023, out);
    EXPECT_EQ(r.consumed, 5U);
    EXPECT_EQ(r.written, 4U);
    EXPECT_FALSE(r.ended);
    EXPECT_EQ(out, (bytes{0x14, 0x3F, 0x00, 0x02}));
}

TEST(ConvertRecords, StopsAtTheEndMark) {
    const bytes records = {0x0C, 0x00, 0x0F, 0x8E, 0x90, 0xFF, 0xFF, 0x00,
                           0x00, 0x00, 0x0C, 0x00, 0x0F, 0x8E, 0x90};
    bytes out(12);
    const records_result r = convert_records(records, interpreter::v2_023, out);
    EXPECT_EQ(r.consumed, 5U);
    EXPECT_EQ(r.written, 4U);
    EXPECT_TRUE(r.ended);
}

// The note loop works from tables and wide loads; it must agree with map_note on every
// divisor, attenuation and duration byte, up to the last record of a piece.
TEST(ConvertRecords, AgreesWithMapNoteOnEveryField) {
    bytes records;
    bytes expected;
    for (unsigned divisor = 0; divisor < DIVISOR_COUNT; ++divisor) {
        for (unsigned attenuation = 0; attenuation < 16; ++attenuation) {
            for (unsigned ticks = 0; ticks < 256; ++ticks) {
                const std::array<std::uint8_t, AGI_NOTE_SIZE> in = {
                    static_cast<std::uint8_t>(ticks), static_cast<std::uint8_t>(divisor & 3),
                    static_cast<std::uint8_t>(0x40 | (divisor >> 4)),
                    static_cast<std::uint8_t>(0x80 | (divisor & 0x0F)),
                    static_cast<std::uint8_t>(0x90 | attenuation)};
                records.insert(records.end(), in.begin(), in.end());
                const auto out = encode_coco_note(
                    map_note(decode_agi_note(in),
                             ticks % 2 == 1 ? interpreter::v2_072 : interpreter::v2_023));
                expected.insert(expected.end(), out.begin(), out.end());
            }
        }
    }
    // Odd durations in v3 mode, even ones in v2 mode: convert each half and interleave.
    for (const interpreter which : {interpreter::v2_023, interpreter::v2_072}) {
        bytes out(records.size() / AGI_NOTE_SIZE * COCO_NOTE_SIZE);
        const records_result r = convert_records(records, which, out);
        ASSERT_EQ(r.written, out.size());
        for (std::size_t i = which == interpreter::v2_072 ? 1 : 0; i < out.size() / COCO_NOTE_SIZE;
             i += 2) {
            ASSERT_TRUE(std::equal(out.begin() + static_cast<std::ptrdiff_t>(i * 4),
                                   out.begin() + static_cast<std::ptrdiff_t>(i * 4 + 4),
                                   expected.begin() + static_cast<std::ptrdiff_t>(i * 4)))
                << "record " << i;
        }
    }
}

// The loops give what the plain one gives on any bytes: random records with noise records
// and end marks among them, in pieces of every length up to a few records past a whole
// number of groups, in both interpreter versions. convert_records is the vector loop where
// the processor has one, the table loop elsewhere.
TEST(ConvertRecords, EveryLoopAgreesWithThePlainLoop) {
    std::mt19937 random(2024);
    bytes records(5000);
    for (auto& byte : records) {
        byte = static_cast<std::uint8_t>(random());
    }
    for (std::size_t at = 0; at + 4 < records.size(); at += AGI_NOTE_SIZE) {
        const auto pick = random() % 32;
        if (pick < 4) {
            records[at + 3] = static_cast<std::uint8_t>(0xE0 | (records[at + 3] & 0x0F)); // noise
        } else if (pick == 4) {
            records[at + 4] |= 0x0F; // silent
        } else if (pick < 31) {
            records[at] &= 0xFE; // no end mark
        }
    }
    using loop =
        records_result (*)(std::span<const std::uint8_t>, interpreter, std::span<std::uint8_t>);
    for (const loop fast_loop : {loop{convert_records}, loop{convert_records_table}}) {
        for (const interpreter which : {interpreter::v2_023, interpreter::v2_072}) {
            for (std::size_t size = 0; size <= records.size(); size += 1 + size / 7) {
                const auto piece = std::span(records).first(size);
                bytes fast(size / AGI_NOTE_SIZE * COCO_NOTE_SIZE);
                bytes plain(fast.size());
                const records_result a = fast_loop(piece, which, fast);
                const records_result b = convert_records_plain(piece, which, plain);
                ASSERT_EQ(a.consumed, b.consumed) << size;
                ASSERT_EQ(a.written, b.written) << size;
                ASSERT_EQ(a.ended, b.ended) << size;
                ASSERT_TRUE(std::equal(fast.begin(),
                                       fast.begin() + static_cast<std::ptrdiff_t>(a.written),
                                       plain.begin()))
                    << size;
            }
        }
    }
}

} // namespace
} // namespace voxpak
