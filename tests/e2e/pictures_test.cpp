// The pictures and the page of -p, end to end: a piano roll beside every note stream in every
// mode, and the page of a batch or game run with its links and skipped lines.
#include "../sound_fixture.hpp"
#include "coco/player.hpp"
#include "process.hpp"
#include "whole_support.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace voxpak::e2e {
namespace {

namespace fs = std::filesystem;
using fixture::noise_bytes;
using fixture::record_bytes;

// A4 in voice 1 for 12 ticks then a rest; voice 2 an octave up, attenuation 3, for 30 ticks;
// periodic noise at rate 1 for 20 ticks; a silenced record in voice 3 is not drawn.
const bytes TRIO = fixture::resource({
    {record_bytes(12, 254, 0), record_bytes(6, 0, 0)},
    {record_bytes(30, 127, 3)},
    {record_bytes(40, 300, 15)},
    {noise_bytes(20, 0x1, 0)},
});

std::string text_of(const bytes& b) {
    return {b.begin(), b.end()};
}

// A page without the line that names the command which made it.
std::string without_heading(std::string page) {
    const std::size_t at = page.find("<p class=\"run\">");
    if (at != std::string::npos) {
        page.erase(at, page.find("</p>\n", at) + 5 - at);
    }
    return page;
}

// The rects that carry notes, by voice, each as its data attributes in order.
std::multimap<std::string, std::string> notes_of(const std::string& svg) {
    std::multimap<std::string, std::string> notes;
    const std::string mark = "<rect data-voice=\"";
    for (std::size_t at = svg.find(mark); at != std::string::npos; at = svg.find(mark, at + 1)) {
        const std::size_t voice_end = svg.find('"', at + mark.size());
        const std::string voice = svg.substr(at + mark.size(), voice_end - at - mark.size());
        std::string data;
        for (std::size_t a = svg.find(" data-", voice_end); a < svg.find('>', at);
             a = svg.find(" data-", a + 1)) {
            data += (data.empty() ? "" : " ") +
                    svg.substr(a + 1, svg.find('"', svg.find('"', a) + 1) - a);
        }
        notes.emplace(voice, data);
    }
    return notes;
}

// A stream rect's data attributes.
struct stream_rect {
    std::uint64_t start;
    std::uint64_t ticks;
    std::uint64_t start_cycles;
    std::uint64_t cycles;
    std::uint64_t index;
    unsigned note;
    bool operator==(const stream_rect&) const = default;
};

void PrintTo(const stream_rect& r, std::ostream* os) {
    *os << "{" << r.start << "+" << r.ticks << " (cycles " << r.start_cycles << "+" << r.cycles
        << ") at " << r.index << " note " << r.note << "}";
}

// The tick of 1/60 s nearest to a time on the Coco, in cycles at 1,789,772.5 Hz.
std::uint64_t tick_of(std::uint64_t cycles) {
    return static_cast<std::uint64_t>(std::llround(static_cast<double>(cycles) * 60 / 1789772.5));
}

std::vector<stream_rect> stream_rects_of(const std::string& svg) {
    std::vector<stream_rect> rects;
    const std::string mark = "<rect data-voice=\"stream\"";
    for (std::size_t at = svg.find(mark); at != std::string::npos; at = svg.find(mark, at + 1)) {
        const std::string tag = svg.substr(at, svg.find('>', at) - at);
        const auto value = [&](const std::string& name) -> std::uint64_t {
            const std::size_t v = tag.find(" " + name + "=\"");
            return v == std::string::npos ? ~std::uint64_t{0}
                                          : std::stoull(tag.substr(v + name.size() + 3));
        };
        rects.push_back({value("data-start"), value("data-ticks"), value("data-start-cycles"),
                         value("data-cycles"), value("data-index"),
                         static_cast<unsigned>(value("data-note"))});
    }
    return rects;
}

// The note records of a stream's bytes, its end marker left out.
std::vector<std::array<std::uint8_t, 4>> records_of(const bytes& stream) {
    std::vector<std::array<std::uint8_t, 4>> records;
    for (std::size_t at = 0; at + 4 <= stream.size() && stream[at] != 0xFF; at += 4) {
        records.push_back({stream[at], stream[at + 1], stream[at + 2], stream[at + 3]});
    }
    return records;
}

TEST_F(E2E, StreamRectsAreTheStreamsNotesWithTheirPitchIndex) {
    // Voice 1: 600 ticks of A4, a silenced note, 1509 ticks then 40 of one divisor, a fifth
    // for 300 ticks; voice 2 lies above it for a while, for -m.
    write("long",
          fixture::resource({
              {record_bytes(600, 254, 0), record_bytes(12, 254, 15), record_bytes(1509, 127, 0),
               record_bytes(40, 127, 0), record_bytes(300, 169, 2)},
              {record_bytes(700, 0, 15), record_bytes(900, 100, 0)},
          }));
    struct mode_case {
        std::vector<std::string> options;
        coco::interpreter player;
    };
    const std::vector<mode_case> cases = {{{}, coco::interpreter::v2_023},
                                          {{"-v3"}, coco::interpreter::v2_072},
                                          {{"-t"}, coco::interpreter::v2_023},
                                          {{"-t", "-v3"}, coco::interpreter::v2_072},
                                          {{"-m", "-t", "-v3"}, coco::interpreter::v2_072}};
    for (const mode_case& c : cases) {
        std::vector<std::string> args = c.options;
        SCOPED_TRACE(testing::PrintToString(args));
        args.insert(args.end(), {"-p", "long"});
        expect_run(run(args),
                   BANNER + "Converting long -> long.cc3\n  Writing long.cc3.svg\nDone!\n\n", "",
                   0);
        const auto records = records_of(read("long.cc3"));
        const auto cycles_of = [&](std::size_t r) {
            const auto& b = records[r];
            return coco::record_cycles({b[0], b[1], b[2], b[3]}, c.player);
        };
        // Each rect is the records from its data-index on that its cycles cover, as the
        // player of the interpreter times them: all of its note and of volume on, every one
        // but the last 255 units long; the record after it does not go on with it. Together
        // they are every record of volume on. Its ticks are the nearest to its start and end.
        std::size_t next = 0;
        std::uint64_t covered = 0;
        std::uint64_t cycles_before = 0;
        const auto rects = stream_rects_of(text_of(read("long.cc3.svg")));
        for (const stream_rect& rect : rects) {
            SCOPED_TRACE(testing::PrintToString(rect));
            ASSERT_GE(rect.index, next);
            ASSERT_LT(rect.index, records.size());
            for (; next < rect.index; ++next) {
                EXPECT_EQ(records[next][1], 0) << "a record of volume on outside every rect";
                cycles_before += cycles_of(next);
            }
            EXPECT_EQ(rect.start_cycles, cycles_before);
            std::uint64_t cycles = 0;
            for (; cycles < rect.cycles; ++next) {
                ASSERT_LT(next, records.size());
                ASSERT_TRUE(next == rect.index || records[next - 1][3] == 255);
                EXPECT_EQ(records[next][0], rect.note);
                EXPECT_NE(records[next][1], 0);
                cycles += cycles_of(next);
                ++covered;
            }
            EXPECT_EQ(cycles, rect.cycles);
            EXPECT_EQ(rect.start, tick_of(cycles_before));
            EXPECT_EQ(rect.ticks, tick_of(cycles_before + cycles) - tick_of(cycles_before));
            cycles_before += cycles;
            const bool goes_on = next < records.size() && records[next - 1][3] == 255 &&
                                 records[next][0] == rect.note && records[next][1] != 0;
            EXPECT_FALSE(goes_on) << "record " << next << " goes on with the rect";
        }
        std::uint64_t heard = 0;
        for (const auto& r : records) {
            heard += r[1] != 0 ? 1 : 0;
        }
        EXPECT_EQ(covered, heard);
    }
    // In tune and in ticks. The v2.072 player's unit is W (7 N + 20) + 13 cycles: 28,125 for
    // A4's index 33, 26,821 for the rests' index 0, 29,419 for divisor 127's index 45, 28,363
    // for the fifth's index 40; each record costs 86 cycles more, and a tick is 1,789,772.5 /
    // 60 cycles. A4's 600 ticks are 636 units (3 records); the rest 14; the 1509 ticks of
    // divisor 127 1530 units, 6 records of 255, so its 40 ticks after them are one held note
    // (the stream cannot tell them from one); the fifth 316 units. Each note ends on the
    // original's tick.
    const std::vector<stream_rect> in_tune = {
        {0, 600, 0, 636 * 28125 + 3 * 86, 0, 33},
        {612, 1549, 636 * 28125 + 14 * 26821 + 4 * 86, 1570 * 29419 + 7 * 86, 4, 45},
        {2161, 300, 636 * 28125 + 14 * 26821 + 1570 * 29419 + 11 * 86, 316 * 28363 + 2 * 86, 11,
         40}};
    run({"-t", "-v3", "-p", "long"});
    EXPECT_EQ(stream_rects_of(text_of(read("long.cc3.svg"))), in_tune);
}

// A resource of 64 KiB whose every note is as long as a record can say: in tune and in ticks
// each is some 260-273 stream records, and still one rect.
TEST_F(E2E, ThePictureOfTheLongestNotesStaysSmall) {
    constexpr std::size_t RESOURCE_BYTES = std::size_t{64} * 1024;
    constexpr std::uint16_t LONGEST = 65534; // 65535 would end the voice
    // The header, voice 1's 5-byte records and their end, and the ends of the three empty
    // voices, each FF FF.
    constexpr std::size_t RECORD_BYTES = 5;
    constexpr std::size_t END_BYTES = 2;
    constexpr std::size_t NOTES =
        (RESOURCE_BYTES - sound::HEADER_SIZE - sound::VOICE_COUNT * END_BYTES) / RECORD_BYTES;
    constexpr std::size_t STREAM_RECORD_BYTES = 4;
    constexpr std::size_t STREAM_END_BYTES = 3;
    std::vector<bytes> voice;
    for (std::size_t i = 0; i < NOTES; ++i) {
        voice.push_back(record_bytes(LONGEST, i % 2 == 0 ? 254 : 127, 0));
    }
    const bytes resource = fixture::resource({voice});
    ASSERT_EQ(resource.size(), RESOURCE_BYTES);
    write("long", resource);
    // Where the test can, the picture cannot grow past the bound at all.
    constexpr long BOUND = 32L * 1024 * 1024;
    const std::vector<std::string> args = {"-p", "-t", "-v3", "long"};
    expect_run(windows_target() ? run(args) : run_with_file_limit(args, BOUND),
               BANNER + "Converting long -> long.cc3\n  Writing long.cc3.svg\nDone!\n\n",
               "Warning: long lasts 3975:43:45, probably not a sound\n", 0);
    const bytes stream = read("long.cc3");
    const auto records = records_of(stream);
    ASSERT_EQ(stream.size(), records.size() * STREAM_RECORD_BYTES + STREAM_END_BYTES);
    const std::string svg = text_of(read("long.cc3.svg"));
    EXPECT_LT(svg.size(), static_cast<std::size_t>(BOUND));
    const auto rects = stream_rects_of(svg);
    ASSERT_EQ(rects.size(), NOTES);
    // Divisor 254 plays as index 33, 127 as 45, whose v2.072 units are 14 x 2008 + 13 and
    // 29 x 1014 + 13 cycles; each record costs 86 more. A rect is all the records of its note,
    // in records of 255 units but the last, and -t keeps each note's start within a tick of
    // the original's.
    constexpr std::array<unsigned, 2> INDEX = {33, 45};
    constexpr std::array<std::uint64_t, 2> UNIT = {28125, 29419};
    constexpr std::uint64_t RECORD = 86;
    std::uint64_t cycles = 0;
    for (std::size_t i = 0; i < NOTES; ++i) {
        SCOPED_TRACE(i);
        const stream_rect& rect = rects[i];
        ASSERT_EQ(rect.note, INDEX.at(i % 2));
        ASSERT_EQ(rect.start_cycles, cycles);
        const std::uint64_t end = i + 1 < NOTES ? rects[i + 1].index : records.size();
        ASSERT_LT(rect.index, end);
        for (std::uint64_t r = rect.index; r < end; ++r) {
            ASSERT_EQ(records[r][0], rect.note) << r;
        }
        const std::uint64_t count = end - rect.index;
        ASSERT_EQ((rect.cycles - count * RECORD) % UNIT.at(i % 2), 0U);
        const std::uint64_t units = (rect.cycles - count * RECORD) / UNIT.at(i % 2);
        ASSERT_GT(units, (count - 1) * 255);
        ASSERT_LE(units, count * 255);
        ASSERT_LE(rect.start, i * LONGEST + 1);
        ASSERT_GE(rect.start + 1, i * LONGEST);
        ASSERT_EQ(rect.start, tick_of(cycles));
        cycles += rect.cycles;
        ASSERT_EQ(rect.start + rect.ticks, tick_of(cycles));
    }
}

TEST_F(E2E, PictureBesideTheStreamInSingleFileMode) {
    write("trio", TRIO);
    expect_run(run({"-p", "trio"}),
               BANNER + "Converting trio -> trio.cc3\n  Writing trio.cc3.svg\nDone!\n\n", "", 0);
    // The stream is the default one: A4 maps to index 20 for 2 units, then the rest. The
    // v2.023 player makes them 2 x (36 x (7 x 602 + 20) + 13) + 86 cycles, 10.2 ticks.
    EXPECT_EQ(read("trio.cc3"),
              bytes({0x14, 0x3F, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0xFF, 0x00, 0x30}));
    const std::string svg = text_of(read("trio.cc3.svg"));
    EXPECT_EQ(svg.rfind("<?xml", 0), 0U);
    EXPECT_NE(svg.find("<svg xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos);
    const auto notes = notes_of(svg);
    const std::multimap<std::string, std::string> expected = {
        {"1", "data-start=\"0\" data-ticks=\"12\" data-divisor=\"254\""},
        {"2", "data-start=\"0\" data-ticks=\"30\" data-divisor=\"127\""},
        {"4", "data-start=\"0\" data-ticks=\"20\" data-rate=\"1\" data-white=\"0\""},
        {"stream", "data-start=\"0\" data-ticks=\"10\" data-start-cycles=\"0\" "
                   "data-cycles=\"304960\" data-index=\"0\" data-note=\"20\""},
    };
    EXPECT_EQ(notes, expected) << svg;
    EXPECT_FALSE(exists("index.html"));
}

// A batch file named with every character that HTML or a URL gives a meaning to.
TEST_F(E2E, PageOfABatchEscapesNamesAndLinks) {
    if (windows_target()) {
        GTEST_SKIP() << "Windows names cannot hold <, \", ? or |";
    }
    fs::create_directory(path("src"));
    const std::string hostile = "sound.<q-probe>&\"x' #%?.1";
    write("src/" + hostile, TRIO);
    write("src/sound.2", TRIO);
    const run_result r = run({"-p", "-w", "-b", "src", "out"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Writing out/index.html\nDone!\n\n"), std::string::npos) << r.out;
    for (const auto& name : {hostile, std::string("sound.2")}) {
        for (const auto* suffix : {"", ".svg", ".coco.wav", ".agi.wav"}) {
            EXPECT_TRUE(exists("out/" + name + suffix)) << name << suffix;
        }
    }
    const std::string page = text_of(read("out/index.html"));
    EXPECT_NE(page.find("sound.&lt;q-probe&gt;&amp;&quot;x&#39; #%?.1"), std::string::npos) << page;
    EXPECT_NE(page.find("data=\"sound.%3Cq-probe%3E%26%22x%27%20%23%25%3F.1.svg\""),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("src=\"sound.%3Cq-probe%3E%26%22x%27%20%23%25%3F.1.coco.wav\""),
              std::string::npos);
    EXPECT_EQ(page.find(hostile), std::string::npos);
}

TEST_F(E2E, PageOfAGameListsWhatWasSkipped) {
    fs::create_directory(path("game"));
    // The 5-byte header of a version 2 VOL file: 12 34, the VOL number, the length.
    bytes vol(5 + TRIO.size());
    vol[0] = 0x12;
    vol[1] = 0x34;
    vol[3] = static_cast<std::uint8_t>(TRIO.size());
    std::copy(TRIO.begin(), TRIO.end(), vol.begin() + 5);
    write("game/VOL.0", vol);
    // Sound 0 is TRIO; sound 1 lies in a VOL file that is not there.
    write("game/SNDDIR", {0x00, 0x00, 0x00, 0x10, 0x00, 0x00});
    const std::string s = sep();
    const std::string skipped =
        "Skipping sound 1: Error opening game" + s + "VOL.1: " + runtime_text("ENOENT");
    expect_run(run({"-p", "-i", "-g", "game", "out"}),
               BANNER + "Converting sound 0 of game" + s + "VOL.0 -> out" + s + "sound.0\n" +
                   "  voice 1: 2 notes, 0.30 s -> 2 notes, 0.25 s\n"
                   "  not converted: voice 2 1 note, voice 3 1 note, voice 4 (noise) 1 note\n"
                   "  pitch: 1 of 1 sounding note more than 50 cents off, the worst 1271 cents\n"
                   "  on the Coco: the game stops 0.25 s; the clock gains 48 s\n"
                   "  Writing out" +
                   s + "sound.0.svg\nWriting out" + s + "index.html\nDone!\n\n",
               skipped + "\n", 1);
    const std::string page = text_of(read("out/index.html"));
    EXPECT_NE(page.find("<title>"), std::string::npos);
    EXPECT_NE(page.find("game"), std::string::npos);
    EXPECT_NE(page.find("<object data=\"sound.0.svg\""), std::string::npos);
    EXPECT_EQ(page.find("<audio controls"), std::string::npos) << "no previews without -w";
    // The original's playing is in the page, compact: 11,025 mu-law bytes a second.
    EXPECT_NE(page.find("<audio class=\"original\" preload=\"auto\" src=\"data:audio/wav;base64,"
                        "UklGR"),
              std::string::npos);
    EXPECT_NE(page.find("1 of 1 sounding note more than 50 cents off"), std::string::npos);
    // The table's figures as numbers: time, notes, notes off, worst cents, the clock word.
    EXPECT_NE(page.find("<td data-value=\"0.25\">0.25</td><td data-value=\"2\">2</td><td "
                        "data-value=\"1\">1 of 1</td><td data-value=\"1271\">1271</td><td "
                        "data-value=\"48\">48</td>"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("<a href=\"#sound-0\">0</a>"), std::string::npos);
    EXPECT_NE(page.find("<section id=\"sound-0\">"), std::string::npos);
    EXPECT_NE(page.find("Skipping sound 1: Error opening game"), std::string::npos) << page;
}

// Names one byte apart, of which the byte is not UTF-8, and a name that an override would
// show backwards.
TEST_F(E2E, PageShowsBytesThatAreNotTextAndBidirectionalControlsOfNames) {
    if (windows_target()) {
        GTEST_SKIP() << "Windows names are UTF-16, which holds no bad byte";
    }
    fs::create_directory(path("src"));
    const std::string rlo = "sound.\xE2\x80\xAE"
                            "1.x";
    for (const std::string& name : {rlo, std::string("sound.\xFE"), std::string("sound.\xFF")}) {
        write("src/" + name, TRIO);
    }
    std::string out = BANNER;
    for (const std::string& name : {rlo, std::string("sound.\xFE"), std::string("sound.\xFF")}) {
        out += "Converting src/" + name + " -> out/" + name + "\n  Writing out/" + name + ".svg\n";
    }
    expect_run(run({"-p", "-b", "src", "out"}), out + "Writing out/index.html\nDone!\n\n", "", 0);
    const std::string page = text_of(read("out/index.html"));
    const std::string fe = "sound.<span class=\"esc\">\\xFE</span>";
    const std::string ff = "sound.<span class=\"esc\">\\xFF</span>";
    const std::string reversed = "sound.<span class=\"esc\">\\u202E</span>1.x";
    for (const std::string& name : {fe, ff, reversed}) {
        EXPECT_NE(page.find("<h2>" + name + "</h2>"), std::string::npos) << name;
    }
    EXPECT_NE(page.find("<object data=\"sound.%E2%80%AE1.x.svg\""), std::string::npos);
    EXPECT_NE(page.find("<object data=\"sound.%FE.svg\""), std::string::npos);
    EXPECT_NE(page.find("<object data=\"sound.%FF.svg\""), std::string::npos);
    // None of the bytes is left raw in the page.
    EXPECT_EQ(page.find_first_of("\xFE\xFF"), std::string::npos);
    EXPECT_EQ(page.find("\xE2\x80\xAE"), std::string::npos);
}

// A run that ends early on an error writes no page.
TEST_F(E2E, RunThatEndsEarlyWritesNoPage) {
    fs::create_directory(path("src"));
    write("src/sound.1", TRIO);
    write("src/sound.2", TRIO);
    fs::create_directories(path("out/sound.2.svg"));
    const run_result r = run({"-p", "-b", "src", "out"});
    EXPECT_EQ(r.status, 1);
    // Nor is anything left of what kept the page's parts.
    EXPECT_EQ(names_in(path("out")),
              (std::set<std::string>{"sound.1", "sound.1.svg", "sound.2", "sound.2.svg"}));
}

// A page that cannot be written whole, here past a file size limit that each sound's files
// keep within, fails as a failed write does once every sound is converted. The earlier page
// stays as it was, and nothing of the run's own is left beside it.
TEST_F(E2E, PageThatCannotBeWrittenWholeKeepsTheEarlierPage) {
    if (windows_target()) {
        GTEST_SKIP() << "file size limits are set the Linux way";
    }
    constexpr int SOUNDS = 200; // a page of about 160 KB
    constexpr long LIMIT = 100'000;
    fs::create_directory(path("src"));
    std::set<std::string> outputs = {"index.html"};
    for (int i = 0; i < SOUNDS; ++i) {
        const std::string name = "sound." + std::to_string(1000 + i);
        write("src/" + name, TRIO);
        outputs.insert({name, name + ".svg"});
    }
    const bytes earlier = {'o', 'l', 'd'};
    fs::create_directory(path("out"));
    write("out/index.html", earlier);
    const run_result r = run_with_file_limit({"-p", "-i", "-b", "src", "out"}, LIMIT);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error writing output file: " + runtime_text("EFBIG") + "\n");
    const std::string last = "  Writing out/sound." + std::to_string(1000 + SOUNDS - 1) + ".svg\n";
    EXPECT_EQ(r.out.substr(r.out.size() - std::min(r.out.size(), last.size())), last);
    EXPECT_EQ(read("out/index.html"), earlier);
    EXPECT_EQ(names_in(path("out")), outputs);
}

// Where no file can be made without a name, the page's parts go to files whose temporary
// names are removed as soon as they are made: the page is the same, and no name is left.
TEST_F(E2E, PageIsTheSameWhereNoFileIsMadeWithoutAName) {
    if (windows_target()) {
        GTEST_SKIP() << "the library is preloaded the Linux way";
    }
    if (ADDRESS_SANITIZED) {
        GTEST_SKIP() << "AddressSanitizer's runtime must come before a preloaded library";
    }
    fs::create_directory(path("src"));
    write("src/sound.1", TRIO);
    write("src/sound.2", TRIO);
    fs::create_directory(path("src/sound.3"));
    ASSERT_EQ(run({"-p", "-i", "-b", "src", "unnamed"}).status, 0);
    const run_result r = run_with({"-p", "-i", "-b", "src", "named"},
                                  launch{.env = {"LD_PRELOAD=" VOXPAK_TMPFILE_FAULT}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(without_heading(text_of(read("named/index.html"))),
              without_heading(text_of(read("unnamed/index.html"))));
    EXPECT_EQ(names_in(path("named")), names_in(path("unnamed")));
}

// The page of a batch is put together on disk from parts kept as the run goes, so memory
// holds no more than the run keeps of every sound without -p (the listing's names, the keys
// of the files written). These 20,000 resources make a 15.6 MB page; the page held whole in
// memory took the run to 38 MB, its parts on disk leave it at 8 MB.
TEST_F(E2E, MemoryStaysBoundedWhateverTheNumberOfSoundsOfAPage) {
    if (windows_target()) {
        GTEST_SKIP() << "peak memory is read the Linux way";
    }
    if (ADDRESS_SANITIZED) {
        GTEST_SKIP() << "AddressSanitizer's shadow memory is no measure of the program's";
    }
    constexpr int SOUNDS = 20'000;
    constexpr long BOUND_KIB = 16L * 1024;
    fs::create_directory(path("src"));
    for (int i = 0; i < SOUNDS; ++i) {
        write("src/sound." + std::to_string(i), TRIO);
    }
    const run_result r = run({"-b", "-i", "-p", "src", "out"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_LT(r.peak_kib, BOUND_KIB);
    const std::string page = text_of(read("out/index.html"));
    EXPECT_NE(page.find("<p>20000 note streams written, 0 skipped"), std::string::npos);
    EXPECT_NE(page.find("<section id=\"file-20000\">"), std::string::npos);
    EXPECT_EQ(page.substr(page.size() - 8), "</html>\n");
}

} // namespace
} // namespace voxpak::e2e
