#include "coco/player.hpp"
#include "picture/svg.hpp"
#include "sound_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace voxpak::picture {
namespace {

using fixture::noise;
using fixture::tone;
using sound::stream_options;

// An element of the parsed picture.
struct element {
    std::string name;
    std::map<std::string, std::string> attributes;
    std::string text; // its own text, without its children's
    std::vector<std::size_t> children;
};

// A small XML reader for what the picture writes: a declaration, elements, attributes in
// double quotes, text and the five predefined entities. It fails the test on anything
// malformed, so that reading a picture checks that it is well-formed.
class reader {
  public:
    explicit reader(std::string_view text) : text_(text) {}

    std::vector<element> read() {
        std::vector<element> elements;
        skip_space();
        if (text_.substr(at_, 5) == "<?xml") {
            at_ = text_.find("?>", at_);
            EXPECT_NE(at_, std::string_view::npos) << "unended declaration";
            at_ = at_ == std::string_view::npos ? text_.size() : at_ + 2;
        }
        skip_space();
        read_element(elements);
        skip_space();
        EXPECT_EQ(at_, text_.size()) << "text after the root: " << text_.substr(at_, 40);
        return elements;
    }

  private:
    void skip_space() {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_])) != 0) {
            ++at_;
        }
    }
    bool take(char c) {
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    std::string name() {
        const std::size_t from = at_;
        while (at_ < text_.size() &&
               (std::isalnum(static_cast<unsigned char>(text_[at_])) != 0 || text_[at_] == '-' ||
                text_[at_] == ':' || text_[at_] == '_')) {
            ++at_;
        }
        EXPECT_GT(at_, from) << "a name expected at " << text_.substr(from, 40);
        return std::string(text_.substr(from, at_ - from));
    }
    // Text up to `end`, its entities replaced.
    std::string characters(char end) {
        std::string out;
        while (at_ < text_.size() && text_[at_] != end) {
            const char c = text_[at_];
            EXPECT_NE(c, '<') << "a '<' in text or a value";
            EXPECT_FALSE(end == '"' && c == '>') << "a '>' in a value";
            if (c != '&') {
                out += c;
                ++at_;
                continue;
            }
            const std::size_t semicolon = text_.find(';', at_);
            const std::string_view ref =
                text_.substr(at_, semicolon == std::string_view::npos ? 1 : semicolon - at_ + 1);
            static const std::map<std::string_view, char> ENTITIES = {
                {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
            const auto found = ENTITIES.find(ref);
            EXPECT_NE(found, ENTITIES.end()) << "a bare '&': " << ref;
            out += found == ENTITIES.end() ? '&' : found->second;
            at_ += ref.size();
        }
        return out;
    }
    std::size_t read_element(std::vector<element>& elements) {
        const std::size_t index = elements.size();
        elements.emplace_back();
        EXPECT_TRUE(take('<')) << "an element expected at " << text_.substr(at_, 40);
        elements[index].name = name();
        for (;;) {
            skip_space();
            if (take('/')) {
                EXPECT_TRUE(take('>'));
                return index;
            }
            if (take('>') || at_ >= text_.size()) {
                break;
            }
            const std::string attribute = name();
            EXPECT_TRUE(take('=') && take('"')) << "attribute " << attribute;
            std::string value = characters('"');
            EXPECT_TRUE(take('"')) << "unended value of " << attribute;
            EXPECT_TRUE(elements[index].attributes.emplace(attribute, std::move(value)).second)
                << "attribute " << attribute << " twice";
        }
        for (;;) {
            elements[index].text += characters('<');
            if (at_ >= text_.size()) {
                ADD_FAILURE() << "unended element " << elements[index].name;
                return index;
            }
            if (text_.substr(at_, 2) == "</") {
                at_ += 2;
                EXPECT_EQ(name(), elements[index].name) << "mismatched end tag";
                EXPECT_TRUE(take('>'));
                return index;
            }
            const std::size_t child = read_element(elements);
            elements[index].children.push_back(child);
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

// A drawn note, as the picture's data attributes give it.
struct note {
    std::string voice;
    std::uint64_t start;
    std::uint64_t ticks;
    // data-divisor of a tone, data-rate and data-white of noise; data-index, data-note,
    // data-start-cycles and data-cycles of the stream.
    std::map<std::string, std::string> data;
    bool operator==(const note&) const = default;
};

void PrintTo(const note& n, std::ostream* os) {
    *os << "{" << n.voice << " " << n.start << "+" << n.ticks;
    for (const auto& [key, value] : n.data) {
        *os << " " << key << "=" << value;
    }
    *os << "}";
}

note tone_note(int voice, std::uint64_t start, std::uint64_t ticks, unsigned divisor) {
    return {std::to_string(voice), start, ticks, {{"data-divisor", std::to_string(divisor)}}};
}
note noise_note(std::uint64_t start, std::uint64_t ticks, unsigned rate, bool white) {
    return {"4",
            start,
            ticks,
            {{"data-rate", std::to_string(rate)}, {"data-white", white ? "1" : "0"}}};
}
// A stream note that starts `start` cycles into the stream and lasts `cycles` on the Coco: its
// ticks are the nearest to its start and to its end, at 1,789,772.5 cycles a second.
note stream_note(std::uint64_t start, std::uint64_t cycles, std::uint64_t index, unsigned pitch) {
    const auto tick = [](std::uint64_t c) {
        return static_cast<std::uint64_t>(std::llround(static_cast<double>(c) * 60 / 1789772.5));
    };
    return {"stream",
            tick(start),
            tick(start + cycles) - tick(start),
            {{"data-start-cycles", std::to_string(start)},
             {"data-cycles", std::to_string(cycles)},
             {"data-index", std::to_string(index)},
             {"data-note", std::to_string(pitch)}}};
}

struct picture {
    std::string text;
    std::vector<std::string> pieces;
    std::vector<element> elements;

    [[nodiscard]] const element& root() const { return elements.at(0); }

    // Every element that carries data-voice; each must be a rect with a title.
    [[nodiscard]] std::vector<note> notes() const {
        std::vector<note> out;
        for (const element& e : elements) {
            const auto voice = e.attributes.find("data-voice");
            if (voice == e.attributes.end()) {
                continue;
            }
            EXPECT_EQ(e.name, "rect");
            EXPECT_EQ(e.children.size(), 1U);
            if (e.children.size() == 1) {
                EXPECT_EQ(elements.at(e.children[0]).name, "title");
            }
            note n{voice->second,
                   std::stoull(e.attributes.at("data-start")),
                   std::stoull(e.attributes.at("data-ticks")),
                   {}};
            for (const auto& [key, value] : e.attributes) {
                if (key.starts_with("data-") && key != "data-voice" && key != "data-start" &&
                    key != "data-ticks") {
                    n.data.emplace(key, value);
                }
            }
            out.push_back(n);
        }
        return out;
    }
    // The title of the n-th note.
    [[nodiscard]] std::string title(std::size_t n) const {
        for (const element& e : elements) {
            if (e.attributes.contains("data-voice") && n-- == 0) {
                return elements.at(e.children.at(0)).text;
            }
        }
        return {};
    }
    [[nodiscard]] const element& note_element(std::size_t n) const {
        for (const element& e : elements) {
            if (e.attributes.contains("data-voice") && n-- == 0) {
                return e;
            }
        }
        return elements.at(0);
    }
};

picture draw(const sound::sound_model& model, const stream_options& options = {}) {
    picture p;
    const sound::note_stream notes(model, options);
    EXPECT_TRUE(write_svg(model, notes, options.interpreter, [&](std::string_view piece) {
        p.pieces.emplace_back(piece);
        p.text += piece;
        return true;
    }));
    p.elements = reader(p.text).read();
    return p;
}

double number(const element& e, const std::string& attribute) {
    return std::stod(e.attributes.at(attribute));
}

TEST(Picture, TheRootIsAnSvgDocumentWithItsSize) {
    const picture p = draw(fixture::model({{tone(30, 254)}}));
    const element& svg = p.root();
    EXPECT_EQ(svg.name, "svg");
    EXPECT_EQ(svg.attributes.at("xmlns"), "http://www.w3.org/2000/svg");
    const double width = number(svg, "width");
    const double height = number(svg, "height");
    EXPECT_GT(width, 0);
    EXPECT_GT(height, 0);
    EXPECT_EQ(svg.attributes.at("viewBox"),
              "0 0 " + svg.attributes.at("width") + " " + svg.attributes.at("height"));
}

TEST(Picture, ToneVoicesShowTheirSoundingRecordsOnly) {
    // Left out: 0 ticks, attenuation 15, divisor 0 and a noise-register record; each still
    // moves the start of the records after it.
    const auto m = fixture::model({
        {tone(10, 254), tone(0, 300), tone(5, 254, 15), tone(7, 0), noise(4), tone(20, 1023, 14)},
        {tone(3, 1), noise(60, false, 2)},
        {tone(65534, 500, 2), tone(1, 2)},
    });
    const std::vector<note> expected = {
        tone_note(1, 0, 10, 254),    tone_note(1, 26, 20, 1023), tone_note(2, 0, 3, 1),
        tone_note(3, 0, 65534, 500), tone_note(3, 65534, 1, 2),
    };
    std::vector<note> voices;
    for (const note& n : draw(m).notes()) {
        if (n.voice != "stream") {
            voices.push_back(n);
        }
    }
    EXPECT_EQ(voices, expected);
}

TEST(Picture, TheNoiseVoiceShowsRateAndWhiteBitOfEverySoundingRecord) {
    // Every record of voice 4 counts as noise, a tone-register one too (low nibble 0b0110:
    // white, rate 2); silent and 0-tick records are left out.
    const auto m = fixture::model({{},
                                   {},
                                   {},
                                   {noise(6, true, 0), noise(6, false, 1, 3), noise(6, true, 2, 15),
                                    noise(0, false, 3), noise(12, false, 3, 14), tone(9, 0b0110)}});
    EXPECT_EQ(draw(m).notes(),
              (std::vector<note>{noise_note(0, 6, 0, true), noise_note(6, 6, 1, false),
                                 noise_note(18, 12, 3, false), noise_note(30, 9, 2, true)}));
}

TEST(Picture, StreamNotesAreThoseOfVolumeOnWithTheirIndexAndTicks) {
    const auto m = fixture::model({
        {tone(12, 254), tone(9, 0), tone(7, 805), tone(300, 254), tone(6, 300, 15), tone(2, 400)},
        {tone(40, 100)},
    });
    const std::vector<stream_options> cases = {
        {},
        {.interpreter = interpreter::v2_072},
        {.interpreter = interpreter::v2_023, .in_tune = true, .melody = false},
        {.interpreter = interpreter::v2_072, .in_tune = true, .melody = true},
    };
    for (const stream_options& options : cases) {
        SCOPED_TRACE(testing::Message()
                     << "v3 " << (options.interpreter == interpreter::v2_072) << " in tune "
                     << options.in_tune << " melody " << options.melody);
        // What the picture must show of the stream, from the stream itself, timed by the
        // player of the interpreter chosen: a record that goes on with the note of one of
        // coco::MAX_RECORD_COUNT before it adds to that one's rect.
        struct run {
            std::uint64_t start;
            std::uint64_t cycles;
            std::size_t index;
            unsigned pitch;
        };
        std::vector<run> runs;
        std::uint64_t start = 0;
        const auto stream = sound::make_stream(m, options);
        for (std::size_t i = 0; i < stream.size(); ++i) {
            const sound::stream_note& r = stream[i];
            const std::uint64_t cycles = coco::record_cycles(r.note, options.interpreter);
            const bool goes_on = i > 0 && stream[i - 1].note.duration == coco::MAX_RECORD_COUNT &&
                                 stream[i - 1].note.index == r.note.index &&
                                 stream[i - 1].note.volume == r.note.volume &&
                                 stream[i - 1].divisor == r.divisor;
            if (r.note.volume == VOLUME_ON && goes_on) {
                runs.back().cycles += cycles;
            } else if (r.note.volume == VOLUME_ON) {
                runs.push_back({start, cycles, i, r.note.index});
            }
            start += cycles;
        }
        std::vector<note> expected;
        expected.reserve(runs.size());
        for (const run& r : runs) {
            expected.push_back(stream_note(r.start, r.cycles, r.index, r.pitch));
        }
        ASSERT_LT(expected.size(), stream.size()); // some rest is left out
        ASSERT_GT(expected.size(), 1U);
        std::vector<note> shown;
        for (const note& n : draw(m, options).notes()) {
            if (n.voice == "stream") {
                shown.push_back(n);
            }
        }
        EXPECT_EQ(shown, expected);
    }
}

TEST(Picture, AStreamNoteSplitIntoRecordsIsOneRect) {
    // In tune and in ticks on the Coco: divisor 254 (440.4 Hz) and 255 play as index 33, 127
    // (880.8 Hz) as 45, a rest at index 0. A unit of the v2.072 player is W half-periods of
    // 7 N + 20 cycles, and 13: index 33 14 x 2008 + 13, 45 29 x 1014 + 13, 0 2 x 13404 + 13.
    // Each record costs 86 cycles more. -t gives each note the count that keeps the
    // original's time, in records of at most 255.
    constexpr std::uint64_t UNIT_33 = 28125;
    constexpr std::uint64_t UNIT_45 = 29419;
    constexpr std::uint64_t UNIT_0 = 26821;
    constexpr std::uint64_t RECORD = 86;
    struct split_case {
        std::vector<sound::record> voice;
        std::vector<note> rects;
        std::string first_title; // up to its pitch
    };
    const std::vector<split_case> cases = {
        // 65534 ticks are 69,505 units: 272 records of 255 and one of 145, across the
        // picture's reads of 256; 65534 ticks on the Coco too.
        {{tone(65534, 254)},
         {stream_note(0, 69505 * UNIT_33 + 273 * RECORD, 0, 33)},
         "stream notes 0-272: "},
        // 240 ticks are exactly 255 units, one record, and the next note starts a rect of its
        // own.
        {{tone(240, 254), tone(10, 127)},
         {stream_note(0, 255 * UNIT_33 + RECORD, 0, 33),
          stream_note(255 * UNIT_33 + RECORD, 10 * UNIT_45 + RECORD, 1, 45)},
         "stream note 0: "},
        // A rest between two long notes of one pitch keeps them apart: 318 units in two
        // records, the rest's 284 in two; the first record after it is the second rect's
        // place.
        {{tone(300, 254), tone(255, 254, 15), tone(600, 254)},
         {stream_note(0, 318 * UNIT_33 + 2 * RECORD, 0, 33),
          stream_note(318 * UNIT_33 + 284 * UNIT_0 + 4 * RECORD, 636 * UNIT_33 + 3 * RECORD, 4,
                      33)},
         "stream notes 0-1: "},
        // The same index from another divisor is another note of the original, even after a
        // whole number of records: 481 ticks are 510 units, two records of 255, then 21.
        {{tone(481, 254), tone(20, 255)},
         {stream_note(0, 510 * UNIT_33 + 2 * RECORD, 0, 33),
          stream_note(510 * UNIT_33 + 2 * RECORD, 21 * UNIT_33 + RECORD, 2, 33)},
         "stream notes 0-1: "},
        // Two notes of one divisor, the first a whole number of records long, cannot be told
        // from one long note: one rect.
        {{tone(481, 254), tone(20, 254)},
         {stream_note(0, 531 * UNIT_33 + 3 * RECORD, 0, 33)},
         "stream notes 0-2: "},
    };
    for (const split_case& c : cases) {
        SCOPED_TRACE(c.voice.front().ticks);
        const picture p =
            draw(fixture::model({c.voice}), {.interpreter = interpreter::v2_072, .in_tune = true});
        std::vector<note> shown;
        std::size_t first = 0;
        for (const note& n : p.notes()) {
            first += n.voice == "stream" ? 0 : 1;
            if (n.voice == "stream") {
                shown.push_back(n);
            }
        }
        EXPECT_EQ(shown, c.rects);
        EXPECT_EQ(p.title(first).substr(0, c.first_title.size()), c.first_title);
    }
}

TEST(Picture, TitlesGiveVoicePitchNameTimesAndAttenuation) {
    // Divisor 254 is 440.4 Hz, 2 cents above A4; rate 1 noise shifts at 3496 Hz, a period of
    // 15 shifts: 233.0 Hz, A#3. The default stream plays index 20 for 5 units, which the
    // v2.023 player makes 1,789,772.5 / (2 (7 x 602 + 20)) = 211.4 Hz for 5 x (36 x 4234 + 13)
    // + 99 cycles, 0.43 s.
    const auto m = fixture::model({{tone(30, 254, 3)}, {}, {}, {noise(90, false, 1, 7)}});
    const picture p = draw(m);
    EXPECT_EQ(p.title(0), "voice 1: 440.4 Hz, A4 +2 cents; from 0.00 s for 0.50 s; attenuation 3");
    EXPECT_EQ(p.title(1), "voice 4: periodic noise, rate 1: 233.0 Hz, A#3 +0 cents; from 0.00 s "
                          "for 1.50 s; attenuation 7");
    EXPECT_EQ(p.title(2),
              "stream note 0: index 20 at 211.4 Hz, G#3 +31 cents; from 0.00 s for 0.43 s on the "
              "Coco; volume 63, attenuation 0");
}

TEST(Picture, RateThreeNoiseTitlesFollowVoiceThree) {
    // Voice 3's divisor where each noise record starts: its record of 0 ticks never plays,
    // then 40 (186.4 Hz over the 15 shifts of a period), from tick 30 on 80, an octave lower.
    const auto m = fixture::model({{},
                                   {},
                                   {tone(0, 99), tone(30, 40), tone(30, 80)},
                                   {noise(30, false, 3), noise(30, true, 3)}});
    const picture p = draw(m);
    EXPECT_EQ(p.title(2), "voice 4: periodic noise, rate 3 (voice 3's divisor 40): 186.4 Hz, F#3 "
                          "+13 cents; from 0.00 s for 0.50 s; attenuation 0");
    EXPECT_EQ(p.title(3), "voice 4: white noise, rate 3 (voice 3's divisor 80): 93.2 Hz, F#2 "
                          "+13 cents; from 0.50 s for 0.50 s; attenuation 0");
    const auto alone = fixture::model({{}, {}, {}, {noise(6, true, 3)}});
    EXPECT_EQ(draw(alone).title(0), "voice 4: white noise, rate 3 (voice 3's divisor 0); from "
                                    "0.00 s for 0.10 s; attenuation 0");
}

TEST(Picture, NotesArePlacedByTimeAndPitch) {
    // Voice 1 rises a fifth after a second, voice 2 sounds an octave below it at the same time;
    // the stream starts with voice 1.
    const auto m = fixture::model({{tone(60, 254), tone(60, 169)}, {tone(30, 0), tone(90, 508)}});
    const picture p =
        draw(m, {.interpreter = interpreter::v2_072, .in_tune = true, .melody = false});
    const element& a4 = p.note_element(0);
    const element& e5 = p.note_element(1);
    const element& a3 = p.note_element(2);
    const element& stream_a4 = p.note_element(3);
    // One time scale: the x of a start and the width of a length.
    const double px_per_tick = number(a4, "width") / 60;
    constexpr double ROUNDING = 0.02;
    EXPECT_NEAR(number(e5, "x") - number(a4, "x"), 60 * px_per_tick, ROUNDING);
    EXPECT_NEAR(number(a3, "x") - number(a4, "x"), 30 * px_per_tick, ROUNDING);
    EXPECT_NEAR(number(a3, "width"), 90 * px_per_tick, ROUNDING);
    EXPECT_EQ(number(stream_a4, "x"), number(a4, "x"));
    // The stream's note lasts its cycles on the Coco, on the same scale.
    const double stream_ticks = number(stream_a4, "data-cycles") * 60 / 1789772.5;
    EXPECT_NEAR(number(stream_a4, "width"), stream_ticks * px_per_tick, ROUNDING);
    // Log frequency: a fifth up is 7 semitones, an octave 12. The stream's note is drawn at
    // the frequency the player makes: -t's index 33, 1,789,772.5 / (2 (7 x 284 + 20)) =
    // 445.66 Hz, 20.6 cents above the record's 440.39 Hz.
    const double semitone = number(a4, "height");
    EXPECT_NEAR(number(a4, "y") - number(e5, "y"), 7 * semitone, semitone / 10);
    EXPECT_NEAR(number(a3, "y") - number(a4, "y"), 12 * semitone, semitone / 10);
    EXPECT_NEAR(number(a4, "y") - number(stream_a4, "y"), 0.206 * semitone, semitone / 100);
    // Everything inside the picture.
    for (const element* e : {&a4, &e5, &a3, &stream_a4}) {
        EXPECT_GE(number(*e, "x"), 0);
        EXPECT_LE(number(*e, "x") + number(*e, "width"), number(p.root(), "width"));
        EXPECT_GE(number(*e, "y"), 0);
        EXPECT_LE(number(*e, "y") + number(*e, "height"), number(p.root(), "height"));
    }
}

TEST(Picture, TheTimeAxisCoversTheLongerOfTheOriginalAndTheStream) {
    // Every note of one tick is a unit of the v2.023 player, about 0.085 s: the stream plays
    // 40 notes for 3.4 s of the original's 0.67 s. With a long note of voice 2 beside them,
    // the original is the longer.
    const std::vector<sound::record> blips(40, tone(1, 254));
    for (const std::uint16_t voice_2 : {0, 600}) {
        SCOPED_TRACE(voice_2);
        const picture p = draw(fixture::model({blips, {tone(voice_2, 127)}}));
        // The plot ends 30 px from the right, rounded up to a whole width, where the longer
        // side ends.
        double end = 0;
        for (std::size_t i = 0; i < p.notes().size(); ++i) {
            const element& e = p.note_element(i);
            end = std::max(end, number(e, "x") + number(e, "width"));
        }
        const double right = number(p.root(), "width") - 30;
        EXPECT_LE(end, right + 0.01);
        EXPECT_GT(end, right - 1);
    }
}

TEST(Picture, AnEffectAndALongTuneKeepTheWidthBounded) {
    struct length_case {
        std::uint16_t ticks;
        unsigned notes;
    };
    // 0.3 s in one note, 45 s in 450 notes, and 10 notes of 18 minutes.
    for (const length_case c : {length_case{18, 1}, length_case{6, 450}, length_case{65534, 10}}) {
        SCOPED_TRACE(c.ticks * c.notes);
        // Then a note of one tick, which must still show.
        std::vector<sound::record> voice(c.notes, tone(c.ticks, 254));
        voice.push_back(tone(1, 300));
        const picture p = draw(fixture::model({voice}));
        const double width = number(p.root(), "width");
        EXPECT_GE(width, 800);
        EXPECT_LE(width, 2600);
        // The sound fills most of the width, and no note is lost below a pixel.
        const element& last = p.note_element(c.notes);
        EXPECT_GT(number(last, "x") + number(last, "width"), width / 2);
        EXPECT_GE(number(last, "width"), 1);
    }
}

TEST(Picture, ComesInPiecesOfBoundedSizeAndAFewHundredBytesANote) {
    // Every voice at its widest numbers: the longest ticks (65535 ends a voice), far starts,
    // all attenuations.
    std::vector<std::vector<sound::record>> voices(sound::VOICE_COUNT);
    constexpr unsigned NOTES = 2000;
    for (unsigned i = 0; i < NOTES; ++i) {
        const auto attenuation = static_cast<std::uint8_t>(i % 15);
        voices[0].push_back(tone(65534, static_cast<std::uint16_t>(1 + i % 1023), attenuation));
        voices[1].push_back(tone(65534, 1023, attenuation));
        voices[2].push_back(tone(1, 1));
        voices[3].push_back(noise(65534, i % 2 == 0, static_cast<std::uint8_t>(i % 4), 14));
    }
    const picture p = draw(fixture::model(voices), {.interpreter = interpreter::v2_072});
    const std::size_t notes = p.notes().size();
    ASSERT_EQ(notes, 5 * NOTES);
    EXPECT_LE(p.text.size(), FIXED_BYTES + NOTE_BYTES * notes);
    ASSERT_GT(p.pieces.size(), 2U);
    for (const std::string& piece : p.pieces) {
        EXPECT_LE(piece.size(), PIECE_BYTES + NOTE_BYTES);
    }
}

TEST(Picture, StopsWhenTheSinkFails) {
    std::vector<std::vector<sound::record>> voices(1, std::vector(1000, tone(6, 254)));
    const auto m = fixture::model(voices);
    int calls = 0;
    EXPECT_FALSE(
        write_svg(m, sound::note_stream(m, {}), interpreter::v2_023, [&](std::string_view) {
            ++calls;
            return false;
        }));
    EXPECT_EQ(calls, 1);
}

TEST(Picture, AnEmptySoundIsAPictureWithoutNotes) {
    const picture p = draw(fixture::held_model());
    EXPECT_EQ(p.root().name, "svg");
    EXPECT_TRUE(p.notes().empty());
}

} // namespace
} // namespace voxpak::picture
