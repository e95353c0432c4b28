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
        coco_note note = map_note({0, static_cast<std::uint16_t>(divisor), 0, 0}, false);
        note.duration = 0;
        table[divisor] = as_word(note);
    }
    return table;
}();

// Per low duration byte: the note's duration.
template <bool V3Mode>
constexpr std::array<std::uint32_t, 256> duration_table = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::size_t ticks = 0; ticks < table.size(); ++ticks) {
        const coco_note note = map_note({static_cast<std::uint16_t>(ticks), 0, 0, 0}, V3Mode);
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
static_assert(map_note({0, 254, 0, SILENT_ATTENUATION}, false).volume == VOLUME_OFF);
static_assert(map_note({0, 254, 0, SILENT_ATTENUATION - 1}, false).volume == VOLUME_ON);

// The coco note of a record that is not the end mark.
template <bool V3Mode>
std::uint32_t note_word(const agi_note& note) {
    return (pitch_table[note.divisor] & volume_mask[note.attenuation]) |
           duration_table<V3Mode>[note.duration & 0xFF];
}

// Records are read 8 bytes at a time where that many are there: one load instead of five.
constexpr std::size_t LOAD_SIZE = 8;

template <bool V3Mode>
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
        const std::uint32_t word = note_word<V3Mode>(note);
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

// The fast loop looks a record's middle bytes up whole. Bytes 2 and 3, as one little-endian
// word with the two unused bits of byte 2 cleared, index a table of what they decide: the
// note's index and volume at full volume in bytes 0 and 1, and in byte 2 how far the output
// moves on, 4 for a note and 0 for a noise record, which is dropped. That is one lookup for
// the divisor's pitch and the register's test, which otherwise take a dozen operations.
constexpr std::uint16_t MIDDLE_BYTES_MASK = 0xFF3F;
constexpr int ADVANCE_SHIFT = 16;

constexpr std::array<std::uint32_t, 0x10000> middle_table = [] {
    std::array<std::uint32_t, 0x10000> table{};
    for (std::uint32_t byte3 = 0; byte3 < 0x100; ++byte3) {
        // As decode_agi_note takes them apart: the register in byte 3's high nibble, the
        // divisor's low 4 bits in its low nibble and its high 6 bits in byte 2.
        const std::uint32_t advance =
            (byte3 >> 4) == NOISE_REGISTER ? 0 : std::uint32_t{COCO_NOTE_SIZE} << ADVANCE_SHIFT;
        for (std::uint32_t byte2 = 0; byte2 <= 0x3F; ++byte2) {
            table[byte2 | (byte3 << 8)] = pitch_table[(byte2 << 4) | (byte3 & 0x0F)] | advance;
        }
    }
    return table;
}();
// Per attenuation: the mask that keeps a middle table entry's note, clearing its advance,
// and for a silent attenuation its volume as well.
constexpr std::array<std::uint32_t, 16> middle_mask = [] {
    std::array<std::uint32_t, 16> table{};
    for (std::size_t attenuation = 0; attenuation < table.size(); ++attenuation) {
        table[attenuation] = volume_mask[attenuation] & as_word({0xFF, 0xFF, 0, 0xFF});
    }
    return table;
}();

template <bool V3Mode>
records_result convert_records_for(std::span<const std::uint8_t> records,
                                   std::span<std::uint8_t> out) {
    const std::size_t count = records.size() / AGI_NOTE_SIZE;
    const std::uint8_t* in = records.data();
    std::uint8_t* dest = out.data();
    for (std::size_t i = 0; i < count; ++i, in += AGI_NOTE_SIZE) {
        if ((in[0] & in[1]) == 0xFF) { // the duration VOICE_END
            return {i * AGI_NOTE_SIZE, static_cast<std::size_t>(dest - out.data()), true};
        }
        const unsigned middle = in[2] | (unsigned{in[3]} << 8);
        const std::uint32_t entry = middle_table[middle & MIDDLE_BYTES_MASK];
        const std::uint32_t word =
            (entry & middle_mask[in[4] & 0x0F]) | duration_table<V3Mode>[in[0]];
        std::memcpy(dest, &word, sizeof word);
        // The note is stored whatever it is, and kept only when it is no noise record.
        dest += entry >> ADVANCE_SHIFT;
    }
    return {count * AGI_NOTE_SIZE, static_cast<std::size_t>(dest - out.data()), false};
}

#ifdef VOXPAK_AVX2
// Eight records at a time with AVX2, where the processor has it: the fields of 40 bytes
// of records are shuffled into eight lanes, the middle table is gathered, the durations are
// computed, and the kept notes are packed together and stored at once. A group with the end
// mark is left to the loop above, as are the last records of a piece.
constexpr std::size_t GROUP = 8;

// Which lanes a group's kept notes come from, in order, for each mask of kept lanes.
constexpr std::array<std::uint64_t, 256> pack_lanes = [] {
    std::array<std::uint64_t, 256> table{};
    for (std::size_t mask = 0; mask < table.size(); ++mask) {
        std::uint64_t lanes = 0;
        int at = 0;
        for (std::uint64_t lane = 0; lane < GROUP; ++lane) {
            if (((mask >> lane) & 1) != 0) {
                lanes |= lane << (8 * at++);
            }
        }
        table[mask] = lanes;
    }
    return table;
}();

// A duration in v2.023 units, ticks / 6, is (ticks * 171) >> 10 for every low duration byte.
constexpr bool units_by_multiplication = [] {
    for (unsigned ticks = 0; ticks < 256; ++ticks) {
        if ((ticks * 171) >> 10 != ticks / V2_TICKS_PER_UNIT) {
            return false;
        }
    }
    return true;
}();
static_assert(units_by_multiplication);

// Converts whole groups from the start of `count` records at `in` into `dest`, which moves
// on; gives the number of records converted, a multiple of GROUP, stopping before a group
// with the end mark.
template <bool V3Mode>
__attribute__((target("avx2"))) std::size_t convert_groups(const std::uint8_t* in,
                                                           std::size_t count, std::uint8_t*& dest) {
    // Bytes 0-3 of each record into its lane, from the 32 bytes at 0 and the 32 at 8: in each
    // 128-bit half, the records that lie in it; -1 leaves a byte to the other load.
    const __m256i first_bytes_a =
        _mm256_setr_epi8(0, 1, 2, 3, 5, 6, 7, 8, -1, -1, -1, -1, -1, -1, -1, -1, 4, 5, 6, 7, -1, -1,
                         -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i first_bytes_b =
        _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, 2, 3, 4, 5, 7, 8, 9, 10, -1, -1, -1, -1, 1,
                         2, 3, 4, 6, 7, 8, 9, 11, 12, 13, 14);
    // Byte 4, the attenuation's, alone in each lane.
    const __m256i last_byte_a =
        _mm256_setr_epi8(4, -1, -1, -1, 9, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 8, -1, -1,
                         -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i last_byte_b =
        _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, 6, -1, -1, -1, 11, -1, -1, -1, -1, -1, -1,
                         -1, 5, -1, -1, -1, 10, -1, -1, -1, 15, -1, -1, -1);
    constexpr int FROM_B = 0b11101100; // lanes 2, 3, 5, 6 and 7 lie in the load at 8
    const __m256i low_word = _mm256_set1_epi32(0xFFFF);
    const __m256i middle_bytes = _mm256_set1_epi32(MIDDLE_BYTES_MASK);
    const __m256i attenuation = _mm256_set1_epi32(0x0F);
    const __m256i silent = _mm256_set1_epi32(SILENT_ATTENUATION);
    const __m256i audible_mask = _mm256_set1_epi32(static_cast<int>(middle_mask[0]));
    const __m256i silent_mask =
        _mm256_set1_epi32(static_cast<int>(middle_mask[SILENT_ATTENUATION]));
    const __m256i advance = _mm256_set1_epi32(0xFF << ADVANCE_SHIFT);
    const __m256i low_byte = _mm256_set1_epi32(0xFF);
    const __m256i one = _mm256_set1_epi32(1);
    const auto* table = reinterpret_cast<const int*>(middle_table.data());

    // A local pointer, which the stores cannot be taken to change.
    std::uint8_t* to = dest;
    std::size_t done = 0;
    for (; done + GROUP <= count; done += GROUP, in += GROUP * AGI_NOTE_SIZE) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 8));
        const __m256i fields = _mm256_blend_epi32(_mm256_shuffle_epi8(a, first_bytes_a),
                                                  _mm256_shuffle_epi8(b, first_bytes_b), FROM_B);
        if (_mm256_movemask_ps(_mm256_castsi256_ps(
                _mm256_cmpeq_epi32(_mm256_and_si256(fields, low_word), low_word))) != 0) {
            break;
        }
        const __m256i last = _mm256_blend_epi32(_mm256_shuffle_epi8(a, last_byte_a),
                                                _mm256_shuffle_epi8(b, last_byte_b), FROM_B);
        const __m256i entry = _mm256_i32gather_epi32(
            table, _mm256_and_si256(_mm256_srli_epi32(fields, 16), middle_bytes), 4);
        const __m256i is_silent = _mm256_cmpeq_epi32(_mm256_and_si256(last, attenuation), silent);
        const __m256i mask = _mm256_blendv_epi8(audible_mask, silent_mask, is_silent);
        __m256i units = _mm256_and_si256(fields, low_byte);
        if constexpr (!V3Mode) {
            units = _mm256_srli_epi32(_mm256_mullo_epi32(units, _mm256_set1_epi32(171)), 10);
        }
        units = _mm256_max_epi32(units, one);
        const __m256i notes =
            _mm256_or_si256(_mm256_and_si256(entry, mask), _mm256_slli_epi32(units, 24));
        const auto kept = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(
            _mm256_cmpgt_epi32(_mm256_and_si256(entry, advance), _mm256_setzero_si256()))));
        const __m256i lanes =
            _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(pack_lanes[kept])));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to),
                            _mm256_permutevar8x32_epi32(notes, lanes));
        to += COCO_NOTE_SIZE * static_cast<std::size_t>(std::popcount(kept));
    }
    dest = to;
    return done;
}

template <bool V3Mode>
records_result convert_records_avx2(std::span<const std::uint8_t> records,
                                    std::span<std::uint8_t> out) {
    std::uint8_t* dest = out.data();
    const std::size_t groups =
        convert_groups<V3Mode>(records.data(), records.size() / AGI_NOTE_SIZE, dest);
    const auto written = static_cast<std::size_t>(dest - out.data());
    const records_result rest =
        convert_records_for<V3Mode>(records.subspan(groups * AGI_NOTE_SIZE), out.subspan(written));
    return {groups * AGI_NOTE_SIZE + rest.consumed, written + rest.written, rest.ended};
}

bool has_avx2() {
    static const bool has = static_cast<int>(__builtin_cpu_supports("avx2")) != 0;
    return has;
}
#endif

} // namespace

records_result convert_records(std::span<const std::uint8_t> records, bool v3_mode,
                               std::span<std::uint8_t> out) {
#ifdef VOXPAK_AVX2
    if (has_avx2()) {
        return v3_mode ? convert_records_avx2<true>(records, out)
                       : convert_records_avx2<false>(records, out);
    }
#endif
    return convert_records_table(records, v3_mode, out);
}

records_result convert_records_table(std::span<const std::uint8_t> records, bool v3_mode,
                                     std::span<std::uint8_t> out) {
    return v3_mode ? convert_records_for<true>(records, out)
                   : convert_records_for<false>(records, out);
}

records_result convert_records_plain(std::span<const std::uint8_t> records, bool v3_mode,
                                     std::span<std::uint8_t> out) {
    return v3_mode ? convert_records_plain_for<true>(records, out)
                   : convert_records_plain_for<false>(records, out);
}

std::vector<std::uint8_t> convert_resource(std::span<const std::uint8_t> resource, bool v3_mode) {
    std::vector<std::uint8_t> stream;
    if (resource.size() >= VOICE_OFFSET_SIZE) {
        const std::size_t offset = first_voice_offset(resource.first<VOICE_OFFSET_SIZE>());
        const auto voice = resource.subspan(std::min(offset, resource.size()));
        stream.resize(voice.size() / AGI_NOTE_SIZE * COCO_NOTE_SIZE);
        stream.resize(convert_records(voice, v3_mode, stream).written);
    }
    stream.insert(stream.end(), END_MARKER.begin(), END_MARKER.end());
    return stream;
}

} // namespace voxpak
