#include "convert/voice.hpp"
#include "sound/stream.hpp"
#include "sound_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace voxpak::sound {
namespace {

using fixture::bytes;
using fixture::noise;
using fixture::tone;

// What a test compares of a stream note: index, volume, duration and source divisor.
struct out_note {
    int index;
    int volume;
    int units;
    int divisor;
    bool operator==(const out_note&) const = default;
};

void PrintTo(const out_note& n, std::ostream* os) {
    *os << "{" << n.index << ", " << n.volume << ", " << n.units << ", " << n.divisor << "}";
}

std::vector<out_note> notes_of(const std::vector<stream_note>& stream) {
    std::vector<out_note> out;
    for (const stream_note& n : stream) {
        EXPECT_EQ(n.note.zero, 0);
        out.push_back({n.note.index, n.note.volume, n.note.duration, n.divisor});
    }
    return out;
}

std::vector<out_note> run(const sound_model& m, stream_options options) {
    return notes_of(make_stream(m, options));
}

std::vector<int> units_of(const std::vector<out_note>& notes) {
    std::vector<int> out;
    out.reserve(notes.size());
    for (const out_note& n : notes) {
        out.push_back(n.units);
    }
    return out;
}

std::uint64_t total_units(const std::vector<stream_note>& stream) {
    std::uint64_t sum = 0;
    for (const stream_note& n : stream) {
        sum += n.note.duration;
    }
    return sum;
}

constexpr int ON = VOLUME_ON;
constexpr int OFF = VOLUME_OFF;
constexpr stream_options TUNE_V2{.v3_mode = false, .in_tune = true, .melody = false};
constexpr stream_options TUNE_V3{.v3_mode = true, .in_tune = true, .melody = false};
constexpr stream_options MELODY_V2{.v3_mode = false, .in_tune = false, .melody = true};
constexpr stream_options MELODY_V3{.v3_mode = true, .in_tune = false, .melody = true};

TEST(StreamDefault, EqualsConvertResource) {
    const bytes cases[] = {
        {},
        {0x02},
        {0x02, 0x00},
        {0x40, 0x00, 0x0C, 0x00, 0x0F, 0x8E, 0x90},
        {0x00, 0x00, 0x0F, 0x8E, 0x90},
        fixture::resource(
            {{fixture::record_bytes(12, 254, 0), fixture::record_bytes(30, 0, 15),
              fixture::noise_bytes(12, 5, 0), fixture::record_bytes(0, 1, 3),
              fixture::record_bytes(0x012C, 805, 14), fixture::record_bytes(0xFFFE, 29, 15)},
             {fixture::record_bytes(60, 100, 0)}}),
        // No end mark, a trailing piece of a record.
        {0x02, 0x00, 0x0C, 0x00, 0x0F, 0x8E, 0x90, 0x1E, 0x00, 0x00, 0x80},
    };
    for (const bytes& in : cases) {
        for (const bool v3 : {false, true}) {
            EXPECT_EQ(encode_stream(make_stream(decode_sound(in), {.v3_mode = v3})),
                      convert_resource(in, v3))
                << "v3 " << v3 << ", " << in.size() << " bytes";
        }
    }
}

TEST(StreamEncode, NotesThenEndMarker) {
    const std::vector<stream_note> notes = {{{20, 63, 0, 2}, 254}, {{0, 0, 0, 255}, 0}};
    EXPECT_EQ(encode_stream(notes),
              (bytes{0x14, 0x3F, 0x00, 0x02, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x30}));
    EXPECT_EQ(encode_stream({}), (bytes{0xFF, 0x00, 0x30}));
}

TEST(StreamInTune, DivisorsAroundTableEntries) {
    // Each pair straddles the geometric mean of two neighbouring entries (in Hz: the
    // divisor's frequency, then the mean).
    const std::pair<unsigned, int> cases[] = {
        {1, 58},   {29, 58},  {30, 58},  // 3728.7 Hz, the last entry used is 3729
        {31, 57},                        // 3608.4 below the mean of 3520 and 3729 (3623.0)
        {32, 57},  {33, 56},             // 3495.6 / 3389.7 around 3419.6
        {123, 34}, {124, 33},            // 909.4 / 902.1 around 905.6
        {247, 22}, {248, 21},            // 452.87 / 451.05 around 452.81
        {254, 21}, {261, 21}, {262, 20}, // 440.4, then 428.58 / 426.95 around 427.32
        {788, 2},  {789, 1},             // 141.954 / 141.774 around 141.944
        {835, 1},  {836, 0},             // 133.964 / 133.804 around 133.940
        {1023, 0},                       // 109.3, below the table
    };
    for (const auto& [divisor, index] : cases) {
        EXPECT_EQ(in_tune_index_by_divisor[divisor], index) << "divisor " << divisor;
    }
    EXPECT_EQ(in_tune_index_by_divisor[0], 0);
}

TEST(StreamInTune, EveryDivisorIsNearestInCents) {
    // By logarithms, a way apart from the table's integer squares. No divisor lies within
    // 10^-9 octaves of a mean, so doubles decide each one.
    for (unsigned divisor = 1; divisor < DIVISOR_COUNT; ++divisor) {
        const double frequency = static_cast<double>(TONE_CLOCK) / divisor;
        std::size_t best = 0;
        double best_distance = std::numeric_limits<double>::max();
        for (std::size_t i = 0; i <= IN_TUNE_LAST_INDEX; ++i) {
            const double distance = std::abs(std::log2(frequency / note_freq_table[i]));
            ASSERT_GT(std::abs(distance - best_distance), 1e-9) << "divisor " << divisor;
            if (distance < best_distance) {
                best = i;
                best_distance = distance;
            }
        }
        ASSERT_EQ(in_tune_index_by_divisor[divisor], best) << "divisor " << divisor;
    }
}

TEST(StreamInTune, ExactTiesGoToTheLowerIndex) {
    // A frequency whose square is the product of two neighbouring entries lies exactly between
    // them in cents.
    for (std::size_t i = 0; i < IN_TUNE_LAST_INDEX; ++i) {
        const std::uint64_t mean_square =
            std::uint64_t{note_freq_table[i]} * note_freq_table[i + 1];
        EXPECT_EQ(nearest_note_index(mean_square, 1), static_cast<int>(i)) << i;
        EXPECT_EQ(nearest_note_index(mean_square * 4 + 1, 4), static_cast<int>(i + 1)) << i;
        EXPECT_EQ(nearest_note_index(mean_square * 4 - 1, 4), static_cast<int>(i)) << i;
    }
    EXPECT_EQ(nearest_note_index(0, 1), 0);
    EXPECT_EQ(nearest_note_index(3951ULL * 3951, 1), 58); // index 59's own entry
    EXPECT_EQ(nearest_note_index(std::uint64_t{TONE_CLOCK} * TONE_CLOCK, 1), 58);
}

TEST(StreamInTune, PitchAndVolume) {
    const auto m = fixture::model({{tone(6, 254), tone(6, 254, 14), tone(6, 254, 15), tone(6, 0, 0),
                                    tone(6, 1023), tone(6, 1)}});
    EXPECT_EQ(run(m, TUNE_V3), (std::vector<out_note>{{21, ON, 6, 254},
                                                      {21, ON, 6, 254},
                                                      {21, OFF, 6, 254},
                                                      {0, OFF, 6, 0},
                                                      {0, ON, 6, 1023},
                                                      {58, ON, 6, 1}}));
}

TEST(StreamInTune, RunningTotalRounding) {
    struct rounding_case {
        const char* name;
        std::vector<std::uint16_t> ticks;
        std::vector<int> units;
    };
    const rounding_case cases[] = {
        {"3 ticks round up", {3}, {1}},
        {"a first blip of 2 ticks takes 1", {2}, {1}},
        {"9s keep the tempo: 1.5 units each", {9, 9, 9, 9}, {2, 1, 2, 1}},
        {"after a first blip, short notes wait for the total", {2, 2, 2, 30}, {1, 5}},
        {"twelve 1-tick notes and one of 12 keep 0.4 s",
         {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 12},
         {1, 1, 2}},
        {"0 ticks write nothing", {12, 0, 12}, {2, 2}},
        {"full 16 bits", {300, 0x0100}, {50, 43}},
        {"sevens", {7, 7, 7, 7, 7, 7}, {1, 1, 2, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        std::vector<record> first;
        for (const std::uint16_t t : c.ticks) {
            first.push_back(tone(t, 254));
        }
        const auto m = fixture::model({first});
        EXPECT_EQ(units_of(run(m, TUNE_V2)), c.units) << c.name;
        // With v3 each note keeps its ticks (rows with a longer one are split, below).
        std::vector<int> v3;
        for (const std::uint16_t t : c.ticks) {
            if (t > 0) {
                v3.push_back(t);
            }
        }
        if (std::all_of(v3.begin(), v3.end(),
                        [](int t) { return t <= static_cast<int>(MAX_UNITS); })) {
            EXPECT_EQ(units_of(run(m, TUNE_V3)), v3) << c.name;
        }
    }
}

TEST(StreamInTune, LongNotesSplitAt255) {
    struct split_case {
        std::uint16_t ticks;
        bool v3;
        std::vector<int> units;
    };
    const split_case cases[] = {
        {255, true, {255}},      {256, true, {255, 1}},
        {510, true, {255, 255}}, {1533, false, {255, 1}}, // (1533 + 3) / 6 = 256
        {1529, false, {255}},    {1526, false, {254}},
    };
    for (const auto& c : cases) {
        const auto m = fixture::model({{tone(c.ticks, 254, 15)}});
        const auto notes = run(m, c.v3 ? TUNE_V3 : TUNE_V2);
        EXPECT_EQ(units_of(notes), c.units) << c.ticks;
        for (const out_note& n : notes) {
            EXPECT_EQ(n, (out_note{21, OFF, n.units, 254}));
        }
    }
    const auto longest = make_stream(fixture::model({{tone(65534, 254)}}), TUNE_V3);
    EXPECT_EQ(longest.size(), 257U);
    EXPECT_EQ(total_units(longest), 65534U);
    const auto longest_v2 = make_stream(fixture::model({{tone(65534, 254)}}), TUNE_V2);
    EXPECT_EQ(longest_v2.size(), 43U);
    EXPECT_EQ(total_units(longest_v2), 10922U);
}

TEST(StreamInTune, NoiseBecomesARestOfItsTime) {
    const auto m = fixture::model({{tone(12, 254), noise(9), noise(0), tone(9, 127)}});
    EXPECT_EQ(run(m, TUNE_V3),
              (std::vector<out_note>{{21, ON, 12, 254}, {0, OFF, 9, 0}, {33, ON, 9, 127}}));
    EXPECT_EQ(run(m, TUNE_V2),
              (std::vector<out_note>{{21, ON, 2, 254}, {0, OFF, 2, 0}, {33, ON, 1, 127}}));
}

struct melody_case {
    const char* name;
    fixture::held_model model;
    std::vector<out_note> v3;
};

TEST(StreamMelody, ChoiceAndCuts) {
    // Default pitches: 300 -> 18, 254 -> 20, 150 -> 30, 100 -> 37.
    const melody_case cases[] = {
        {"the smallest divisor sounds",
         fixture::model({{tone(24, 300)}, {tone(12, 150), tone(12, 150, 15)}}),
         {{30, ON, 12, 150}, {18, ON, 12, 300}}},
        {"a record heard again after another is a new piece",
         fixture::model({{tone(36, 300)}, {tone(12, 0), tone(12, 150)}}),
         {{18, ON, 12, 300}, {30, ON, 12, 150}, {18, ON, 12, 300}}},
        {"on a tie the lower voice, one piece for its one record",
         fixture::model({{tone(24, 254)}, {tone(12, 254), tone(12, 254)}}),
         {{20, ON, 24, 254}}},
        {"a new record is a new piece at the same divisor",
         fixture::model({{tone(12, 254), tone(12, 254)}, {tone(24, 254)}}),
         {{20, ON, 12, 254}, {20, ON, 12, 254}}},
        {"voice 3 wins with the smallest divisor",
         fixture::model({{tone(12, 300)}, {tone(12, 254)}, {tone(12, 100)}}),
         {{37, ON, 12, 100}}},
        {"silent, rest and noise records are not heard; rest ticks are one piece",
         fixture::model({{tone(12, 300, 15), tone(12, 300)}, {tone(4, 0), noise(4)}, {tone(8, 0)}}),
         {{0, OFF, 12, 0}, {18, ON, 12, 300}}},
        {"a tone voice's noise-register record is silent",
         fixture::model({{{.ticks = 12,
                           .divisor = 100,
                           .attenuation = 0,
                           .noise = true,
                           .white = false,
                           .shift_rate = 0}}}),
         {{0, OFF, 12, 0}}},
        {"it ends with the longest tone voice, the noise voice unheard",
         fixture::model({{tone(12, 300)}, {tone(30, 300, 15)}, {}, {noise(100)}}),
         {{18, ON, 12, 300}, {0, OFF, 18, 0}}},
        {"records of 0 ticks never sound",
         fixture::model({{tone(0, 100), tone(12, 300), tone(0, 100)}, {tone(0, 50)}}),
         {{18, ON, 12, 300}}},
        {"no tone voice: no note", fixture::model({{}, {}, {}, {noise(60)}}), {}},
        {"a long rest is split",
         fixture::model({{tone(300, 0), tone(6, 300)}}),
         {{0, OFF, 255, 0}, {0, OFF, 45, 0}, {18, ON, 6, 300}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.model, MELODY_V3), c.v3) << c.name;
    }
}

TEST(StreamMelody, PiecesRoundOnTheRunningTotal) {
    // Four pieces of 9 ticks, cut by voice 2 taking over in turns.
    const auto m =
        fixture::model({{tone(36, 300)}, {tone(9, 0), tone(9, 150), tone(9, 0), tone(9, 150)}});
    EXPECT_EQ(run(m, MELODY_V2),
              (std::vector<out_note>{
                  {18, ON, 2, 300}, {30, ON, 1, 150}, {18, ON, 2, 300}, {30, ON, 1, 150}}));
}

TEST(StreamMelody, InTunePitch) {
    const auto m = fixture::model({{tone(12, 300)}, {tone(12, 254)}});
    EXPECT_EQ(run(m, {.v3_mode = true, .in_tune = true, .melody = true}),
              (std::vector<out_note>{{21, ON, 12, 254}}));
}

TEST(StreamMelody, LongNotesConvertAtOnce) {
    // 3 x 4000 records of 65,535 ticks: 262 million ticks a voice, with the choice changing at
    // every record. A tick-by-tick walk would take seconds.
    constexpr std::size_t RECORDS = 4000;
    std::vector<std::vector<record>> voices(TONE_VOICES);
    for (std::size_t i = 0; i < RECORDS; ++i) {
        for (std::size_t v = 0; v < TONE_VOICES; ++v) {
            const auto divisor = static_cast<std::uint16_t>(100 + ((i + v) % TONE_VOICES) * 50);
            voices[v].push_back(tone(65534, divisor));
        }
    }
    const auto m = fixture::model(voices);
    const auto start = std::chrono::steady_clock::now();
    const auto v2 = make_stream(m, MELODY_V2);
    const auto v3 = make_stream(m, MELODY_V3);
    const auto tune = make_stream(m, TUNE_V3);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_LT(elapsed, std::chrono::seconds(1));
    const std::uint64_t ticks = std::uint64_t{65534} * RECORDS;
    EXPECT_EQ(total_units(v3), ticks);
    EXPECT_EQ(total_units(tune), ticks);
    EXPECT_EQ(total_units(v2), (ticks + 3) / 6);
    // Every record is a piece of the voice with divisor 100: 257 notes of 255 ticks.
    EXPECT_EQ(v3.size(), RECORDS * 257);
}

} // namespace
} // namespace voxpak::sound
