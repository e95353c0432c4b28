#include "coco/clock.hpp"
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
constexpr stream_options TUNE_V2{
    .interpreter = interpreter::v2_023, .in_tune = true, .melody = false};
constexpr stream_options TUNE_V3{
    .interpreter = interpreter::v2_072, .in_tune = true, .melody = false};
constexpr stream_options MELODY_V2{
    .interpreter = interpreter::v2_023, .in_tune = false, .melody = true};
constexpr stream_options MELODY_V3{
    .interpreter = interpreter::v2_072, .in_tune = false, .melody = true};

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
        for (const interpreter which : {interpreter::v2_023, interpreter::v2_072}) {
            EXPECT_EQ(encode_stream(make_stream(decode_sound(in), {.interpreter = which})),
                      convert_resource(in, which))
                << "v3 " << (which == interpreter::v2_072) << ", " << in.size() << " bytes";
        }
    }
}

TEST(StreamEncode, NotesThenEndMarker) {
    const std::vector<stream_note> notes = {{{20, 63, 0, 2}, 254}, {{0, 0, 0, 255}, 0}};
    EXPECT_EQ(encode_stream(notes),
              (bytes{0x14, 0x3F, 0x00, 0x02, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x30}));
    EXPECT_EQ(encode_stream({}), (bytes{0xFF, 0x00, 0x30}));
}

TEST(StreamInTune, DivisorsToTheCocosNearestIndex) {
    // In Hz: the divisor's frequency, moved by octaves into 66.76-2,033.83 Hz, and the index
    // that plays nearest to it.
    const std::pair<unsigned, int> cases[] = {
        {1, 57},              // 111,860 Hz, six octaves down: 1,747.8 (index 57: 1,788.6)
        {28, 59},  {29, 59},  // 3,995 / 3,857.2 Hz, an octave down: 1,997.5 / 1,928.6
        {54, 48},             // 2,071.5 Hz is above index 60: 1,035.7 Hz
        {55, 60},             // 2,033.82 Hz stays, just below index 60's 2,033.83
        {243, 34}, {244, 33}, // 460.3 / 458.4 around the mean of 33 and 34 (458.6)
        {254, 33}, {257, 33}, {258, 32}, // 440.4; 435.3 / 433.6 around 433.7
        {508, 21}, {804, 13}, {1023, 9}, // 220.2, 139.1, 109.3
    };
    for (const auto& [divisor, index] : cases) {
        EXPECT_EQ(coco_index_by_divisor[divisor], index) << "divisor " << divisor;
    }
    EXPECT_EQ(coco_index_by_divisor[0], 0);
    // Noise shifted at 111,860 / d Hz plays a fifteenth of that: 466.1, 233.0, then 116.5 and
    // 74.6 Hz, then moved up: 24.9 Hz x 4 = 99.4 Hz, 7.29 Hz x 16 = 116.6 Hz.
    const std::pair<unsigned, int> noise_cases[] = {{16, 34}, {32, 22}, {64, 10},
                                                    {100, 2}, {300, 7}, {1023, 10}};
    for (const auto& [divider, index] : noise_cases) {
        EXPECT_EQ(coco_noise_index_by_divider[divider], index) << "divider " << divider;
    }
}

TEST(StreamInTune, EveryDivisorIsNearestInCentsOnTheCoco) {
    // By logarithms, a way apart from the table's integer squares. No divisor lies within
    // 10^-9 octaves of a mean, so doubles decide each one.
    for (unsigned divisor = 1; divisor < DIVISOR_COUNT; ++divisor) {
        double frequency = static_cast<double>(TONE_CLOCK) / divisor;
        while (frequency > coco::frequency(coco::LAST_INDEX)) {
            frequency /= 2;
        }
        std::size_t best = 0;
        double best_distance = std::numeric_limits<double>::max();
        for (std::uint8_t i = 0; i <= coco::LAST_INDEX; ++i) {
            const double distance = std::abs(std::log2(frequency / coco::frequency(i)));
            ASSERT_GT(std::abs(distance - best_distance), 1e-9) << "divisor " << divisor;
            if (distance < best_distance) {
                best = i;
                best_distance = distance;
            }
        }
        ASSERT_EQ(coco_index_by_divisor[divisor], best) << "divisor " << divisor;
    }
}

TEST(StreamInTune, CocoTiesGoToTheLowerIndexAndOctavesMoveIntoRange) {
    // Index i plays CPU_HZ_TIMES_2 / (4 h_i) Hz: a square of C^2 / (16 h_i h_j) lies exactly
    // between i and j in cents.
    constexpr std::uint64_t c_square = coco::CPU_HZ_TIMES_2 * coco::CPU_HZ_TIMES_2;
    const auto h = [](int i) { return std::uint64_t{coco::half_period_cycles(i)}; };
    for (int i = 0; i < coco::LAST_INDEX; ++i) {
        const std::uint64_t mean_den = 16 * h(i) * h(i + 1);
        EXPECT_EQ(coco::nearest_index(c_square, mean_den), i) << i;
        EXPECT_EQ(coco::nearest_index(c_square * 4 + 1, mean_den * 4), i + 1) << i;
        EXPECT_EQ(coco::nearest_index(c_square * 4 - 1, mean_den * 4), i) << i;
    }
    // The range's ends stay; an octave past either end comes back onto it, a shade past moves
    // a whole octave.
    const std::uint64_t top = 16 * h(coco::LAST_INDEX) * h(coco::LAST_INDEX);
    const std::uint64_t bottom = 16 * h(0) * h(0);
    EXPECT_EQ(coco::nearest_index(c_square, top), coco::LAST_INDEX);
    EXPECT_EQ(coco::nearest_index(c_square * 4, top), coco::LAST_INDEX);
    EXPECT_EQ(coco::nearest_index(c_square * 16 + 1, top * 16), 48); // 1,016.9 Hz
    EXPECT_EQ(coco::nearest_index(c_square, bottom), 0);
    EXPECT_EQ(coco::nearest_index(c_square, bottom * 4), 0);
    EXPECT_EQ(coco::nearest_index(c_square * 16 - 1, bottom * 16), 12); // 133.5 Hz
    EXPECT_EQ(coco::nearest_index(0, 1), 0);
}

TEST(StreamInTune, NearestCount) {
    // Units of 100 cycles: c units in ceil(c / 255) records cost 100 c + 86 ceil(c / 255).
    struct count_case {
        const char* name;
        std::uint64_t played;     // cycles
        std::uint64_t target_num; // target_num / target_den cycles
        std::uint64_t target_den;
        std::uint64_t count;
    };
    const count_case cases[] = {
        {"ahead already", 500, 400, 1, 0},
        {"one unit and its record, 186 cycles, nearer than none", 0, 100, 1, 1},
        {"a tie between none and one goes to none", 0, 186, 2, 0},
        {"two units: 286 cycles", 0, 300, 1, 2},
        {"a tie between 2 and 3 units", 0, 336, 1, 2},
        {"half a cycle past it", 0, 673, 2, 3},
        {"255 units in one record, after what was played", 1000, 1000 + 25'586, 1, 255},
        {"the 256th unit costs a record more: a tie", 0, 25'679, 1, 255},
        {"and is taken past half of that", 0, 25'680, 1, 256},
        {"two whole records and one unit", 0, 2 * 25'586 + 186, 1, 511},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(coco::nearest_count(c.played, c.target_num, c.target_den, 100), c.count)
            << c.name;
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
    // Every rest plays at index 0, a silenced tone too.
    const auto m = fixture::model({{tone(6, 254), tone(6, 254, 14), tone(6, 254, 15), tone(6, 0, 0),
                                    tone(6, 1023), tone(6, 1)}});
    EXPECT_EQ(run(m, TUNE_V3), (std::vector<out_note>{{33, ON, 6, 254},
                                                      {33, ON, 7, 254},
                                                      {0, OFF, 6, 254},
                                                      {0, OFF, 7, 0},
                                                      {9, ON, 6, 1023},
                                                      {57, ON, 6, 1}}));
}

struct count_case {
    const char* name;
    std::vector<record> first;
    std::vector<std::pair<int, int>> v2; // index and count of each note
    std::vector<std::pair<int, int>> v3;
};

std::vector<std::pair<int, int>> counts_of(const std::vector<out_note>& notes) {
    std::vector<std::pair<int, int>> out;
    out.reserve(notes.size());
    for (const out_note& n : notes) {
        out.emplace_back(n.index, n.units);
    }
    return out;
}

TEST(StreamInTune, CountsKeepTheOriginalsTime) {
    // A unit at index 33 (divisor 254) is 152,621 cycles in v2.023 and 28,125 in v2.072, at
    // index 0 134,053 and 26,821, at 45 (127) 70,213 and 12,899; each record costs 86 more.
    // 60 ticks, 1,789,772.5 cycles: 12 units (1,831,538) rather than 11 (1,678,917), and 64
    // (1,800,086) rather than 63 (1,771,961).
    const count_case cases[] = {
        {"a second", {tone(60, 254)}, {{33, 12}}, {{33, 64}}},
        {"a first blip takes a unit, and what follows keeps the total",
         {tone(1, 254), tone(12, 254), tone(30, 0), tone(6, 127)},
         {{33, 1}, {33, 2}, {0, 6}, {45, 1}},
         {{33, 1}, {33, 13}, {0, 33}, {45, 6}}},
        {"a note the stream is ahead of is left out",
         {tone(1, 127), tone(1, 127), tone(1, 127), tone(30, 0), tone(6, 254)},
         {{45, 1}, {0, 6}, {33, 1}},
         {{45, 1}, {45, 1}, {45, 1}, {0, 33}, {33, 7}}},
        {"the first sounding note after a rest",
         {tone(3, 0), tone(1, 254, 15), tone(1, 254)},
         {{0, 1}, {33, 1}},
         {{0, 3}, {0, 1}, {33, 1}}},
    };
    for (const auto& c : cases) {
        const auto m = fixture::model({c.first});
        EXPECT_EQ(counts_of(run(m, TUNE_V2)), c.v2) << c.name;
        EXPECT_EQ(counts_of(run(m, TUNE_V3)), c.v3) << c.name;
    }
}

TEST(StreamMelody, RunningTotalRounding) {
    // The melody with the default pitches keeps its time by the running total of ticks.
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
        EXPECT_EQ(units_of(run(m, MELODY_V2)), c.units) << c.name;
        // With v3 each note keeps its ticks (rows with a longer one are split, below).
        std::vector<int> v3;
        for (const std::uint16_t t : c.ticks) {
            if (t > 0) {
                v3.push_back(t);
            }
        }
        if (std::all_of(v3.begin(), v3.end(),
                        [](int t) { return t <= static_cast<int>(coco::MAX_RECORD_COUNT); })) {
            EXPECT_EQ(units_of(run(m, MELODY_V3)), v3) << c.name;
        }
    }
}

TEST(StreamInTune, LongNotesSplitAt255) {
    struct split_case {
        std::uint16_t ticks;
        bool v3;
        std::vector<int> units;
    };
    // A rest at index 0: 26,821 cycles a unit in v2.072, 134,053 in v2.023.
    const split_case cases[] = {
        {255, true, {255, 29}},   {256, true, {255, 30}},   {510, true, {255, 255, 57}},
        {1533, false, {255, 86}}, {1526, false, {255, 85}},
    };
    for (const auto& c : cases) {
        const auto m = fixture::model({{tone(c.ticks, 254, 15)}});
        const auto notes = run(m, c.v3 ? TUNE_V3 : TUNE_V2);
        EXPECT_EQ(units_of(notes), c.units) << c.ticks;
        for (const out_note& n : notes) {
            EXPECT_EQ(n, (out_note{0, OFF, n.units, 254}));
        }
    }
    // 1,092 s at index 33: 69,505 units in 273 records, and 12,808 in 51.
    const auto longest = make_stream(fixture::model({{tone(65534, 254)}}), TUNE_V3);
    EXPECT_EQ(longest.size(), 273U);
    EXPECT_EQ(total_units(longest), 69505U);
    const auto longest_v2 = make_stream(fixture::model({{tone(65534, 254)}}), TUNE_V2);
    EXPECT_EQ(longest_v2.size(), 51U);
    EXPECT_EQ(total_units(longest_v2), 12808U);
}

TEST(StreamInTune, NoiseBecomesARestOfItsTime) {
    const auto m = fixture::model({{tone(12, 254), noise(9), noise(0), tone(9, 127)}});
    EXPECT_EQ(run(m, TUNE_V3),
              (std::vector<out_note>{{33, ON, 13, 254}, {0, OFF, 10, 0}, {45, ON, 9, 127}}));
    EXPECT_EQ(run(m, TUNE_V2),
              (std::vector<out_note>{{33, ON, 2, 254}, {0, OFF, 2, 0}, {45, ON, 2, 127}}));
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
    EXPECT_EQ(run(m, {.interpreter = interpreter::v2_072, .in_tune = true, .melody = true}),
              (std::vector<out_note>{{33, ON, 13, 254}}));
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
    // -t keeps the time on the Coco within half a unit (at most 18.9 ms) and a record.
    coco::play_clock clock(coco::interpreter::v2_072);
    for (const stream_note& n : tune) {
        clock.add(n.note);
    }
    EXPECT_NEAR(clock.seconds(), static_cast<double>(ticks) / TICKS_PER_SECOND, 0.01);
    EXPECT_EQ(total_units(v2), (ticks + 3) / 6);
    // Every record is a piece of the voice with divisor 100: 257 notes of 255 ticks.
    EXPECT_EQ(v3.size(), RECORDS * 257);
}

} // namespace
} // namespace voxpak::sound
