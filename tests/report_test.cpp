#include "report/figures.hpp"
#include "report/text.hpp"
#include "sound_fixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace voxpak {
namespace {

using fixture::noise;
using fixture::tone;
using report::clock_text;
using report::doubt_text;
using sound::sound_model;
using sound::stream_options;

report::figures figures_for(const sound_model& m, const stream_options& options) {
    const sound::note_stream notes(m, options);
    const report::stream_figures measured = report::measure_stream(notes, options.interpreter);
    return report::figures_of(m, measured, notes.source(), options.keep_clock);
}

std::string report(const sound_model& m, const stream_options& options) {
    return report::report_text(figures_for(m, options));
}

// A4 by divisor 254 (440.4 Hz) for 12 ticks, then divisor 805 (139.0 Hz) for 24, then a rest.
const auto WORKED = fixture::model({
    {tone(12, 254), tone(24, 805), tone(12, 0, 15)},
    {tone(20, 100), tone(6, 0)},
    {tone(30, 300)},
    {noise(60), noise(60), noise(0)},
});

TEST(Report, DefaultMapping) {
    // The Coco plays the default indices 20 and 0 at 211.4 and 66.8 Hz, 1,271 and 1,269 cents
    // flat. 2 units at index 20 and 6 at index 0 in 3 records take 1,109,485 cycles.
    EXPECT_EQ(report(WORKED, {}),
              "  voice 1: 3 notes, 0.80 s -> 3 notes, 0.62 s\n"
              "  not converted: voice 2 2 notes, voice 3 1 note, voice 4 (noise) 3 notes\n"
              "  pitch: 2 of 2 sounding notes more than 50 cents off, the worst 1271 cents\n"
              "  on the Coco: the game stops 0.62 s; the clock gains 48 s\n");
    // -k: the end marker's word is the playing time, rounded; the stream is the same.
    std::string kept = report(WORKED, {});
    kept.replace(kept.size() - std::string("48 s\n").size(), std::string::npos, "1 s\n");
    EXPECT_EQ(report(WORKED, {.keep_clock = true}), kept);
}

TEST(Report, InTune) {
    // The Coco's indices 33 (445.7 Hz) and 13 (143.0 Hz): 20.6 and 28.7 cents sharp. Their
    // counts 2, 5 and 3 take 0.82 s on the Coco.
    EXPECT_EQ(
        report(WORKED, {.interpreter = interpreter::v2_023, .in_tune = true, .melody = false}),
        "  voice 1: 3 notes, 0.80 s -> 3 notes, 0.82 s\n"
        "  not converted: voice 2 2 notes, voice 3 1 note, voice 4 (noise) 3 notes\n"
        "  pitch: 0 of 2 sounding notes more than 50 cents off, the worst 29 cents\n"
        "  on the Coco: the game stops 0.82 s; the clock gains 48 s\n");
}

TEST(Report, TimesCountEveryRecordAndTheStreamsUnits) {
    // Voice 1: 0 ticks (written as 1 unit by default), 7, a dropped noise record of 65,534,
    // and 300 ticks of which the default keeps the low byte (44).
    const auto m = fixture::model({{tone(0, 254), tone(7, 254), noise(65534), tone(300, 0)}});
    EXPECT_EQ(report(m, {}),
              "  voice 1: 4 notes, 1097.35 s -> 3 notes, 0.69 s\n"
              "  not converted: voice 2 0 notes, voice 3 0 notes, voice 4 (noise) 0 notes\n"
              "  pitch: 2 of 2 sounding notes more than 50 cents off, the worst 1271 cents\n"
              "  on the Coco: the game stops 0.69 s; the clock gains 48 s\n"
              "  warning: the sound lasts 18:17, probably not a sound\n");
    EXPECT_EQ(report(m, {.interpreter = interpreter::v2_072}),
              "  voice 1: 4 notes, 1097.35 s -> 3 notes, 0.79 s\n"
              "  not converted: voice 2 0 notes, voice 3 0 notes, voice 4 (noise) 0 notes\n"
              "  pitch: 2 of 2 sounding notes more than 50 cents off, the worst 1271 cents\n"
              "  on the Coco: the game stops 0.79 s; the clock gains 48 s\n"
              "  warning: the sound lasts 18:17, probably not a sound\n");
    // In tune the stream keeps the original's 7 + 65,534 + 300 ticks on the Coco, in 289
    // records of units shorter than 1/60 s, and the clock word keeps the game's clock.
    EXPECT_EQ(report(m, {.interpreter = interpreter::v2_072,
                         .in_tune = true,
                         .melody = false,
                         .keep_clock = true}),
              "  voice 1: 4 notes, 1097.35 s -> 289 notes, 1097.35 s\n"
              "  not converted: voice 2 0 notes, voice 3 0 notes, voice 4 (noise) 0 notes\n"
              "  pitch: 0 of 1 sounding note more than 50 cents off, the worst 21 cents\n"
              "  on the Coco: the game stops 1097.35 s; the clock gains 1097 s\n"
              "  warning: the sound lasts 18:17, probably not a sound\n");
}

TEST(Report, Melody) {
    // Voice 2's divisor 100 for 20 ticks, voice 3's 300 to tick 30, voice 1's 805 to 36, a
    // rest to 48. Each note is measured against the divisor it came from.
    const stream_options melody{
        .interpreter = interpreter::v2_023, .in_tune = false, .melody = true};
    EXPECT_EQ(report(WORKED, melody),
              "  voices 1-3: 6 notes, 0.80 s -> 4 notes, 0.65 s\n"
              "  not converted: voice 4 (noise) 3 notes\n"
              "  pitch: 3 of 3 sounding notes more than 50 cents off, the worst 1269 cents\n"
              "  on the Coco: the game stops 0.65 s; the clock gains 48 s\n");
    EXPECT_EQ(report(WORKED, {.interpreter = interpreter::v2_072, .in_tune = true, .melody = true}),
              "  voices 1-3: 6 notes, 0.80 s -> 4 notes, 0.80 s\n"
              "  not converted: voice 4 (noise) 3 notes\n"
              "  pitch: 0 of 3 sounding notes more than 50 cents off, the worst 29 cents\n"
              "  on the Coco: the game stops 0.80 s; the clock gains 48 s\n");
}

TEST(Report, NoSoundingNote) {
    const auto m = fixture::model({{tone(12, 254, 15), tone(12, 0)}});
    EXPECT_EQ(report(m, {}),
              "  voice 1: 2 notes, 0.40 s -> 2 notes, 0.32 s\n"
              "  not converted: voice 2 0 notes, voice 3 0 notes, voice 4 (noise) 0 notes\n"
              "  pitch: no sounding note\n"
              "  on the Coco: the game stops 0.32 s; the clock gains 48 s\n");
}

// A count of one names one note, one cent: divisor 375 (298.3 Hz) is 1.1 cents sharp of the
// Coco's index 26 (298.1 Hz).
TEST(Report, NumbersInWordsAgree) {
    const auto m = fixture::model({{tone(12, 375)}, {tone(6, 100)}, {tone(6, 100)}, {noise(6)}});
    EXPECT_EQ(report(m, {.interpreter = interpreter::v2_072, .in_tune = true, .melody = false}),
              "  voice 1: 1 note, 0.20 s -> 1 note, 0.20 s\n"
              "  not converted: voice 2 1 note, voice 3 1 note, voice 4 (noise) 1 note\n"
              "  pitch: 0 of 1 sounding note more than 50 cents off, the worst 1 cent\n"
              "  on the Coco: the game stops 0.20 s; the clock gains 48 s\n");
}

// A stream of the noise voice says so on its pitch line, which measures each note against the
// noise's own pitch, its shift rate / 15: periodic noise at rate 0 (466.1 Hz) as index 34
// (472.0 Hz, 21 cents sharp), white noise at rate 2 (116.5 Hz) as index 10 (118.9 Hz, 36).
TEST(Report, NoiseVoice) {
    const auto m = fixture::model({{}, {}, {}, {noise(30, false, 0), noise(30, true, 2)}});
    EXPECT_EQ(
        report(
            m,
            {.interpreter = interpreter::v2_072, .in_tune = true, .melody = false, .noise = true}),
        "  voice 4 (noise): 2 notes, 1.00 s -> 2 notes, 1.00 s\n"
        "  not converted: voice 1 0 notes, voice 2 0 notes, voice 3 0 notes\n"
        "  pitch: noise played as tones; 0 of 2 sounding notes more than 50 cents off, the "
        "worst 36 cents\n"
        "  on the Coco: the game stops 1.00 s; the clock gains 48 s\n");
}

TEST(Report, SilentStreamWarning) {
    struct warning_case {
        const char* name;
        fixture::held_model model;
        stream_options options;
        bool warned;
    };
    const std::string warning = "  warning: the note stream is silent, but the resource is not\n";
    const stream_options melody{
        .interpreter = interpreter::v2_023, .in_tune = false, .melody = true};
    const warning_case cases[] = {
        {"voice 2 sounds", fixture::model({{tone(12, 254, 15)}, {tone(1, 254, 14)}}), {}, true},
        {"no voice 1, voice 3 sounds", fixture::model({{}, {}, {tone(12, 1)}}), {}, true},
        {"the noise voice sounds", fixture::model({{tone(12, 0)}, {}, {}, {noise(12)}}), {}, true},
        {"the noise voice needs no divisor", fixture::model({{}, {}, {}, {tone(12, 0)}}), {}, true},
        {"melody: only the noise voice sounds",
         fixture::model({{tone(12, 254, 15)}, {}, {}, {noise(12)}}), melody, true},
        {"the stream sounds", fixture::model({{tone(12, 254)}, {tone(12, 254)}}), {}, false},
        {"melody sounds from voice 2", fixture::model({{tone(12, 254, 15)}, {tone(12, 254)}}),
         melody, false},
        {"a sounding record of 0 ticks", fixture::model({{}, {tone(0, 254)}}), {}, false},
        {"a tone rest", fixture::model({{}, {tone(12, 0)}}), {}, false},
        {"everything silenced",
         fixture::model({{tone(12, 254, 15)}, {tone(12, 254, 15)}, {}, {noise(12, 15)}}),
         {},
         false},
        {"an empty resource", fixture::model({}), {}, false},
    };
    for (const auto& c : cases) {
        const std::string text = report(c.model, c.options);
        const bool warned =
            text.size() >= warning.size() && text.substr(text.size() - warning.size()) == warning;
        EXPECT_EQ(warned, c.warned) << c.name << ":\n" << text;
    }
}

// The page's table shows these words of the report in columns of their own.
TEST(Report, ColumnsAreTheReportsWords) {
    struct columns_case {
        fixture::held_model model;
        stream_options options;
        report::columns columns;
    };
    const std::string silent = "the note stream is silent, but the resource is not";
    const columns_case cases[] = {
        {WORKED, {}, {"voice 1", "voice 2 2 notes, voice 3 1 note, voice 4 (noise) 3 notes", {}}},
        {WORKED, {.melody = true}, {"voices 1-3", "voice 4 (noise) 3 notes", {}}},
        {fixture::model({{}, {}, {}, {noise(30)}}),
         {.noise = true},
         {"voice 4 (noise)", "voice 1 0 notes, voice 2 0 notes, voice 3 0 notes", {}}},
        {fixture::model({{tone(12, 0)}, {tone(12, 254)}, {tone(1, 254)}}),
         {},
         {"voice 1", "voice 2 1 note, voice 3 1 note, voice 4 (noise) 0 notes", {silent}}},
        {fixture::model({{tone(12, 0), tone(65534, 0)}, {tone(12, 254)}}),
         {},
         {"voice 1",
          "voice 2 1 note, voice 3 0 notes, voice 4 (noise) 0 notes",
          {silent, "the sound lasts 18:12, probably not a sound"}}},
    };
    for (const columns_case& c : cases) {
        const report::columns got = report::columns_of(figures_for(c.model, c.options));
        EXPECT_EQ(got.converted, c.columns.converted);
        EXPECT_EQ(got.left_out, c.columns.left_out);
        EXPECT_EQ(got.warnings, c.columns.warnings) << c.columns.left_out;
    }
}

TEST(Doubt, ClockAndReasons) {
    const struct {
        std::uint64_t seconds;
        const char* text;
    } clocks[] = {{0, "0:00"},       {59, "0:59"},         {600, "10:00"},       {3599, "59:59"},
                  {3600, "1:00:00"}, {205010, "56:56:50"}, {360000, "100:00:00"}};
    for (const auto& c : clocks) {
        EXPECT_EQ(clock_text(c.seconds), c.text);
    }
    const std::uint64_t ticks = std::uint64_t{1200} * sound::TICKS_PER_SECOND;
    EXPECT_EQ(doubt_text({.ticks = ticks, .too_long = true}), "lasts 20:00");
    EXPECT_EQ(doubt_text({.ticks = ticks, .too_long = true, .partial = true}),
              "lasts at least 20:00");
    EXPECT_EQ(doubt_text({.offsets_misfit = true}), "has voice offsets that do not fit it");
    EXPECT_EQ(doubt_text({.ticks = ticks, .too_long = true, .offsets_misfit = true}),
              "lasts 20:00 and has voice offsets that do not fit it");
    // Ten minutes is a sound's; a tick more is not.
    const auto lasting = [](std::uint16_t ticks) {
        return fixture::model({std::vector<sound::record>(10, fixture::tone(ticks, 254))});
    };
    EXPECT_FALSE(sound::doubt_of(lasting(3600)).any());
    EXPECT_TRUE(sound::doubt_of(lasting(3601)).too_long);
}

} // namespace
} // namespace voxpak
