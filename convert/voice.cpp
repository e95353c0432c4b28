#include "voice.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VOXPAK_AVX2 1
#include <immintrin.h>
#endif

namespace voxpak {

namespace {

// map_note, tabulated so that the note loop does three small lookups per record. They are
// made from map_note itself: a note's index and volume depend on its divisor alone, but for
// a silent attenuation which only clears the volume, and its duration on the low duration
// byte alone. Entries are whole coco notes as 32-bit words, in the host's byte order.

constexpr std::uint32_t as_word(const coco_note& note) {
    return std::bit_cast<std::uint32_t>(encode_coco_note(note));
}

// Per divisor: the note's index and volume at full volume.
constexpr std::array<std::uint32_t, DIVISOR_COUNT> pitch_table = [] {
    std::array<std::uint32_t, DIVISOR_COUNT> table{};
    for (std::size_t divisor = 0; divisor < DIVISOR_COUNT; ++divisor) {
        coco_note note =
            map_note({0, static_cast<std::uint16_t>(divisor), 0, 0}, interpreter::v2_023);
        note.duration = 0;
        table[divisor] = as_word(note);
    }
    return table;
}();

// Per low duration byte: the note's duration.
template <interpreter Which>
constexpr std::array<std::uint32_t, 256> duration_table = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::size_t ticks = 0; ticks < table.size(); ++ticks) {
        const coco_note note = map_note({static_cast<std::uint16_t>(ticks), 0, 0, 0}, Which);
        table[ticks] = as_word({0, 0, 0, note.duration});
    }
    return table;
}();

// Per attenuation: the mask of a pitch word. A silent attenuation clears the volume of any
// divisor; a lookup rather than a test, since silent notes come and go unpredictably.
constexpr std::array<std::uint32_t, 16> volume_mask = [] {
    std::array<std::uint32_t, 16> table{};
    table.fill(~std::uint32_t{0});
    table[SILENT_ATTENUATION] = as_word({0xFF, VOLUME_OFF, 0xFF, 0xFF});
    return table;
}();
static_assert(map_note({0, 254, 0, SILENT_ATTENUATION}, interpreter::v2_023).volume == VOLUME_OFF);
static_assert(map_note({0, 254, 0, SILENT_ATTENUATION - 1}, interpreter::v2_023).volume ==
              VOLUME_ON);

// The coco note of a record that is not the end mark.
template <interpreter Which>
std::uint32_t note_word(const agi_note& note) {
    return (pitch_table[note.divisor] & volume_mask[note.attenuation]) |
           duration_table<Which>[note.duration & 0xFF];
}

// Records are read 8 bytes at a time where that many are there: one load instead of five.
constexpr std::size_t LOAD_SIZE = 8;

template <interpreter Which>
records_result convert_records_plain_for(std::span<const std::uint8_t> records,
                                         std::span<std::uint8_t> out) {
    const std::uint8_t* const first = records.data();
    const std::uint8_t* const last = first + records.size() / AGI_NOTE_SIZE * AGI_NOTE_SIZE;
    std::uint8_t* dest = out.data();
    // Converts the record at `bytes`, of which LOAD_SIZE can be read; false at the end mark.
    const auto convert = [&dest](const std::uint8_t* bytes) {
        std::array<std::uint8_t, LOAD_SIZE> load{};
        std::memcpy(load.data(), bytes, LOAD_SIZE);
        const agi_note note = decode_agi_note(std::span(load).template first<AGI_NOTE_SIZE>());
        if (note.duration == VOICE_END) {
            return false;
        }
        const std::uint32_t word = note_word<Which>(note);
        std::memcpy(dest, &word, sizeof word);
        // The note is stored whatever it is and kept only when it is no noise record,
        // which keeps the loop free of a hard-to-predict branch.
        dest += note.reg_select == NOISE_REGISTER ? 0 : COCO_NOTE_SIZE;
        return true;
    };
    const auto result = [&](const std::uint8_t* in, bool ended) {
        return records_result{static_cast<std::size_t>(in - first),
                              static_cast<std::size_t>(dest - out.data()), ended};
    };

    // Record i can be loaded whole when i * AGI_NOTE_SIZE + LOAD_SIZE <= records.size().
    const std::size_t count = records.size() / AGI_NOTE_SIZE;
    const std::size_t loadable =
        records.size() >= LOAD_SIZE ? (records.size() - LOAD_SIZE) / AGI_NOTE_SIZE + 1 : 0;
    const std::uint8_t* const last_loadable = first + std::min(count, loadable) * AGI_NOTE_SIZE;
    const std::uint8_t* in = first;
    for (; in != last_loadable; in += AGI_NOTE_SIZE) {
        if (!convert(in)) {
            return result(in, true);
        }
    }
    for (; in != last; in += AGI_NOTE_SIZE) {
        std::array<std::uint8_t, LOAD_SIZE> tail{};
        std::memcpy(tail.data(), in, AGI_NOTE_SIZE);
        if (!convert(tail.data())) {
            return result(in, true);
        }
    }
    return result(last, false);
}

// The fast loops look a record's middle bytes up whole. Bytes 2 and 3, as one little-endian
// word, index a table of what they decide (byte 2's two unused bits make copies): the
// note's index and volume at full volume in bytes 0 and 1, and in the top bit whether the
// record is a noise record, which is dropped. That is one lookup for the divisor's pitch and
// the register's test, which otherwise take a dozen operations. A kept note's top bit is
// clear, so the duration can be put over it.
constexpr std::uint32_t DROPPED_BIT = 0x80000000;
constexpr int DROPPED_SHIFT = 31;

constexpr std::array<std::uint32_t, 0x10000> middle_table = [] {
    std::array<std::uint32_t, 0x10000> table{};
    for (std::uint32_t byte3 = 0; byte3 < 0x100; ++byte3) {
        // As decode_agi_note takes them apart: the register in byte 3's high nibble, the
        // divisor's low 4 bits in its low nibble and its high 6 bits in byte 2.
        const std::uint32_t dropped =
            record_register(static_cast<std::uint8_t>(byte3)) == NOISE_REGISTER ? DROPPED_BIT : 0;
        for (std::uint32_t byte2 = 0; byte2 < 0x100; ++byte2) {
            table[byte2 | (byte3 << 8)] =
                pitch_table[record_divisor(static_cast<std::uint8_t>(byte2),
                                           static_cast<std::uint8_t>(byte3))] |
                dropped;
        }
    }
    return table;
}();
static_assert(std::none_of(pitch_table.begin(), pitch_table.end(),
                           [](std::uint32_t word) { return (word & DROPPED_BIT) != 0; }));

// The index into middle_table of the record at `record`.
inline unsigned middle_word(const std::uint8_t* record) {
    return record[2] | (unsigned{record[3]} << 8);
}

template <interpreter Which>
records_result convert_records_for(std::span<const std::uint8_t> records,
                                   std::span<std::uint8_t> out) {
    const std::size_t count = records.size() / AGI_NOTE_SIZE;
    const std::uint8_t* in = records.data();
    std::uint8_t* dest = out.data();
    for (std::size_t i = 0; i < count; ++i, in += AGI_NOTE_SIZE) {
        if ((in[0] & in[1]) == 0xFF) { // the duration VOICE_END
            return {i * AGI_NOTE_SIZE, static_cast<std::size_t>(dest - out.data()), true};
        }
        const std::uint32_t entry = middle_table[middle_word(in)];
        const std::uint32_t word =
            (entry & volume_mask[in[4] & ATTENUATION_MASK]) | duration_table<Which>[in[0]];
        std::memcpy(dest, &word, sizeof word);
        // The note is stored whatever it is, and kept only when it is no noise record.
        dest += COCO_NOTE_SIZE * (1 - (entry >> DROPPED_SHIFT));
    }
    return {count * AGI_NOTE_SIZE, static_cast<std::size_t>(dest - out.data()), false};
}

#ifdef VOXPAK_AVX2
// Eight records at a time with AVX2, where the processor has it. Two shuffles of the 40 bytes
// of records put each record's fields into a 32-bit lane; the middle table is looked up, the
// durations are computed, and the kept notes are packed together and stored at once. A
// group with the end mark is left to the loop above, as are the last records of a piece.
constexpr std::size_t GROUP = 8;

// Which lanes a group's kept notes come from, in order, for each mask of dropped lanes.
constexpr std::array<std::uint64_t, 256> pack_lanes = [] {
    std::array<std::uint64_t, 256> table{};
    for (std::size_t mask = 0; mask < table.size(); ++mask) {
        std::uint64_t lanes = 0;
        int at = 0;
        for (std::uint64_t lane = 0; lane < GROUP; ++lane) {
            if (((mask >> lane) & 1) == 0) {
                lanes |= lane << (8 * at++);
            }
        }
        table[mask] = lanes;
    }
    return table;
}();

// A duration in v2.023 units, ticks / 6, is the high 16 bits of ticks * 10923 for every low
// duration byte: one multiplication of 16-bit halves.
constexpr std::uint32_t SIXTH = 10923;
constexpr bool units_by_multiplication = [] {
    for (unsigned ticks = 0; ticks < 256; ++ticks) {
        if ((ticks * SIXTH) >> 16 != ticks / V2_TICKS_PER_UNIT) {
            return false;
        }
    }
    return true;
}();
static_assert(units_by_multiplication);

// Converts whole groups from the start of `count` records at `in` into `dest`, which moves
// on; gives the number of records converted, a multiple of GROUP, stopping before a group
// with the end mark.
template <interpreter Which>
__attribute__((target("avx2"))) std::size_t convert_groups(const std::uint8_t* in,
                                                           std::size_t count, std::uint8_t*& dest) {
    // The 32 bytes at 0 and the 32 at 8 hold the group: in each 128-bit half, a lane takes
    // its record from the load in which it lies whole (-1 leaves a byte to the other load).
    // `fields` has each record's duration, high byte first, in its upper 16 bits: the low
    // byte where a note's duration goes.
    const __m256i fields_a =
        _mm256_setr_epi8(-1, -1, 1, 0, -1, -1, 6, 5, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 5, 4,
                         -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i fields_b =
        _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 3, 2, -1, -1, 8, 7, -1, -1, -1, -1,
                         -1, -1, 2, 1, -1, -1, 7, 6, -1, -1, 12, 11);
    // `levels` has byte 4, the attenuation's, where a note's volume goes, and byte 0 alone
    // in the high 16 bits.
    const __m256i levels_a =
        _mm256_setr_epi8(-1, 4, 0, -1, -1, 9, 5, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 8, 4, -1,
                         -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i levels_b =
        _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, 6, 2, -1, -1, 11, 7, -1, -1, -1, -1,
                         -1, -1, 5, 1, -1, -1, 10, 6, -1, -1, 15, 11, -1);
    constexpr int FROM_B = 0b11101100;              // lanes 2, 3, 5, 6 and 7 lie in the load at 8
    constexpr unsigned DURATION_BYTES = 0xCCCCCCCC; // bytes 2 and 3 of each lane
    const __m256i sixth = _mm256_set1_epi32(static_cast<int>(SIXTH << 16));
    const __m256i low_byte = _mm256_set1_epi32(static_cast<int>(0xFF000000));
    const __m256i one_unit = _mm256_set1_epi32(1 << 24);
    // An attenuation nibble with these bits set is all ones only when it is silent.
    const __m256i silent_bits = _mm256_set1_epi32(0xF000);

    // A local pointer, which the stores cannot be taken to change.
    std::uint8_t* to = dest;
    std::size_t done = 0;
    for (; done + GROUP <= count; done += GROUP, in += GROUP * AGI_NOTE_SIZE) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 8));
        const __m256i fields = _mm256_blend_epi32(_mm256_shuffle_epi8(a, fields_a),
                                                  _mm256_shuffle_epi8(b, fields_b), FROM_B);
        const __m256i ones = _mm256_cmpeq_epi32(fields, fields);
        if ((static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi16(fields, ones))) &
             DURATION_BYTES) != 0) {
            break;
        }
        const __m256i levels = _mm256_blend_epi32(_mm256_shuffle_epi8(a, levels_a),
                                                  _mm256_shuffle_epi8(b, levels_b), FROM_B);
        // Eight loads of the table, each by a record's middle word read as the table loop
        // reads it: on the processors measured, faster than a gather.
        const auto at = [in](std::size_t record) {
            return middle_table[middle_word(in + record * AGI_NOTE_SIZE)];
        };
        const __m256i entry = _mm256_setr_epi32(static_cast<int>(at(0)), static_cast<int>(at(1)),
                                                static_cast<int>(at(2)), static_cast<int>(at(3)),
                                                static_cast<int>(at(4)), static_cast<int>(at(5)),
                                                static_cast<int>(at(6)), static_cast<int>(at(7)));
        __m256i units;
        if constexpr (Which == interpreter::v2_072) {
            units = _mm256_and_si256(fields, low_byte);
        } else {
            units = _mm256_slli_epi32(_mm256_mulhi_epu16(levels, sixth), 8);
        }
        units = _mm256_max_epu32(units, one_unit);
        const __m256i silent = _mm256_cmpeq_epi8(_mm256_or_si256(levels, silent_bits), ones);
        const __m256i notes = _mm256_or_si256(_mm256_andnot_si256(silent, entry), units);
        const auto dropped = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(entry)));
        const __m256i lanes =
            _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(pack_lanes[dropped])));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to),
                            _mm256_permutevar8x32_epi32(notes, lanes));
        to += COCO_NOTE_SIZE * (GROUP - static_cast<std::size_t>(std::popcount(dropped)));
    }
    dest = to;
    return done;
}

template <interpreter Which>
records_result convert_records_avx2(std::span<const std::uint8_t> records,
                                    std::span<std::uint8_t> out) {
    std::uint8_t* dest = out.data();
    const std::size_t groups =
        convert_groups<Which>(records.data(), records.size() / AGI_NOTE_SIZE, dest);
    const auto written = static_cast<std::size_t>(dest - out.data());
    const records_result rest =
        convert_records_for<Which>(records.subspan(groups * AGI_NOTE_SIZE), out.subspan(written));
    return {groups * AGI_NOTE_SIZE + rest.consumed, written + rest.written, rest.ended};
}

bool has_avx2() {
    static const bool has = static_cast<int>(__builtin_cpu_supports("avx2")) != 0;
    return has;
}
#endif

} // namespace

records_result convert_records(std::span<const std::uint8_t> records, interpreter which,
                               std::span<std::uint8_t> out) {
#ifdef VOXPAK_AVX2
    if (has_avx2()) {
        return which == interpreter::v2_072
                   ? convert_records_avx2<interpreter::v2_072>(records, out)
                   : convert_records_avx2<interpreter::v2_023>(records, out);
    }
#endif
    return convert_records_table(records, which, out);
}

records_result convert_records_table(std::span<const std::uint8_t> records, interpreter which,
                                     std::span<std::uint8_t> out) {
    return which == interpreter::v2_072 ? convert_records_for<interpreter::v2_072>(records, out)
                                        : convert_records_for<interpreter::v2_023>(records, out);
}

records_result convert_records_plain(std::span<const std::uint8_t> records, interpreter which,
                                     std::span<std::uint8_t> out) {
    return which == interpreter::v2_072
               ? convert_records_plain_for<interpreter::v2_072>(records, out)
               : convert_records_plain_for<interpreter::v2_023>(records, out);
}

std::vector<std::uint8_t> convert_resource(std::span<const std::uint8_t> resource,
                                           interpreter which) {
    std::vector<std::uint8_t> stream;
    if (resource.size() >= VOICE_OFFSET_SIZE) {
        const std::size_t offset = first_voice_offset(resource.first<VOICE_OFFSET_SIZE>());
        const auto voice = resource.subspan(std::min(offset, resource.size()));
        stream.resize(voice.size() / AGI_NOTE_SIZE * COCO_NOTE_SIZE);
        stream.resize(convert_records(voice, which, stream).written);
    }
    stream.insert(stream.end(), END_MARKER.begin(), END_MARKER.end());
    return stream;
}

} // namespace voxpak
