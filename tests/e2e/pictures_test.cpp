// The pictures and the page of -p, end to end: a piano roll beside every note stream in every
// mode, and the page of a batch or game run with its links and skipped lines.
#include "../sound_fixture.hpp"
#include "process.hpp"

#include <filesystem>
#include <map>
#include <string>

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

TEST_F(E2E, PictureBesideTheStreamInSingleFileMode) {
    write("trio", TRIO);
    expect_run(run({"-p", "trio"}),
               BANNER + "Converting trio -> trio.cc3\n  Writing trio.cc3.svg\nDone!\n\n", "", 0);
    // The stream is the default one: A4 maps to index 20 for 2 units, then the rest.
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
        {"stream", "data-start=\"0\" data-ticks=\"12\" data-index=\"0\""},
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
    EXPECT_NE(page.find("src=\"sound.%3Cq-probe%3E%26%22x%27%20%23%25%3F.1.svg\""),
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
                   "  voice 1: 2 notes, 0.30 s -> 2 notes, 0.30 s\n"
                   "  not converted: voice 2 1 notes, voice 3 1 notes, voice 4 (noise) 1 notes\n"
                   "  pitch: 1 of 1 sounding notes more than 50 cents off, the worst 103 cents\n"
                   "  on the Coco: 0.25 s, the game stopped; 1 of 1 sounding notes more than 50 "
                   "cents off, the worst 1271 cents; the clock gains 48 s\n"
                   "  Writing out" +
                   s + "sound.0.svg\nWriting out" + s + "index.html\nDone!\n\n",
               skipped + "\n", 1);
    const std::string page = text_of(read("out/index.html"));
    EXPECT_NE(page.find("<title>"), std::string::npos);
    EXPECT_NE(page.find("game"), std::string::npos);
    EXPECT_NE(page.find("src=\"sound.0.svg\""), std::string::npos);
    EXPECT_EQ(page.find("<audio"), std::string::npos) << "no previews without -w";
    EXPECT_NE(page.find("1 of 1 sounding notes more than 50 cents off"), std::string::npos);
    EXPECT_NE(page.find("<th>On the Coco</th>"), std::string::npos);
    EXPECT_NE(page.find("<td>0.25 s, the game stopped;"), std::string::npos);
    EXPECT_NE(page.find("Skipping sound 1: Error opening game"), std::string::npos) << page;
}

// A run that ends early on an error writes no page.
TEST_F(E2E, RunThatEndsEarlyWritesNoPage) {
    fs::create_directory(path("src"));
    write("src/sound.1", TRIO);
    write("src/sound.2", TRIO);
    fs::create_directories(path("out/sound.2.svg"));
    const run_result r = run({"-p", "-b", "src", "out"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(exists("out/sound.1.svg"));
    EXPECT_FALSE(exists("out/index.html"));
}

} // namespace
} // namespace voxpak::e2e
