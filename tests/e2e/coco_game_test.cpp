#include "../support/lzw_encoder.hpp"
#include "coco_game_fixture.hpp"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace voxpak::e2e::coco_game {
namespace {

namespace fs = std::filesystem;

// A version 2 game for both interpreters: every resource keeps its number and VOL file, the
// logics, pictures and views their bytes, and each sound is game mode's stream with its time.
TEST_F(CocoGame, WritesAVersionTwoGameForBothInterpreters) {
    const bytes logic0 = body(1, 40);
    const bytes picture1 = body(2, 300);
    const bytes shared = body(3, 9);
    const bytes view0 = body(4, 70);
    const bytes sound2 = varied_tune(50);
    // VOL.0: logic 0, garbage, sound 0, picture 1. VOL.1: garbage, sound 2, then logics 1 and
    // 3 at one offset, and view 0 before them all in the directory but last in the file.
    const bytes vol0 = cat({packed(0, logic0), body(9, 3), packed(0, WORKED), packed(0, picture1)});
    const std::size_t s0 = packed(0, logic0).size() + 3;
    const std::size_t p1 = s0 + packed(0, WORKED).size();
    const std::size_t s2 = 2;
    const std::size_t l1 = s2 + packed(1, sound2).size();
    const std::size_t v0 = l1 + packed(1, shared).size();
    write("game/VOL.0", vol0);
    write("game/vol.1", cat({body(8, 2), packed(1, sound2), packed(1, shared), packed(1, view0)}));
    write("game/LOGDIR", cat({entry(0, 0), entry(1, l1), ABSENT, entry(1, l1)}));
    write("game/picdir", cat({ABSENT, entry(0, p1), ABSENT}));
    write("game/VIEWDIR", entry(1, v0));
    write("game/SNDDIR", cat({entry(0, s0), ABSENT, entry(1, s2), {0xFF}}));
    write("game/WORDS.TOK", body(5, 30));
    write("game/object", OBJECT);

    for (const bool v3 : {false, true}) {
        SCOPED_TRACE(v3 ? "-v3" : "v2.023");
        const std::string o = v3 ? "out3" : "out";
        const std::vector<std::string> v3_arg =
            v3 ? std::vector<std::string>{"-v3"} : std::vector<std::string>{};
        std::vector<std::string> args = v3_arg;
        args.insert(args.end(), {"-c", "game", o});
        const std::string lines = BANNER + converting(0, "VOL.0", o, 0) +
                                  converting(2, "vol.1", o, 1) + writing(o, {0, 1}, v3) +
                                  "Done!\n\n";
        expect_run(run(args), lines, "", 0);

        std::vector<std::string> reference = v3_arg;
        reference.insert(reference.end(), {"-g", "game", "ref" + o});
        ASSERT_EQ(run(reference).status, 0);
        const bytes stream0 = clocked(read("ref" + o + "/sound.0"), v3);
        const bytes stream2 = clocked(read("ref" + o + "/sound.2"), v3);
        const coco_header form = v3 ? coco_header::v2_072 : coco_header::v2_023;
        EXPECT_EQ(read_table(o, resource_kind::logic, form),
                  (coco_table{plain(0, logic0), plain(1, shared), std::nullopt, plain(1, shared)}));
        EXPECT_EQ(read_table(o, resource_kind::picture, form),
                  (coco_table{std::nullopt, plain(0, picture1), std::nullopt}));
        EXPECT_EQ(read_table(o, resource_kind::view, form), (coco_table{plain(1, view0)}));
        EXPECT_EQ(read_table(o, resource_kind::sound, form),
                  (coco_table{plain(0, stream0), std::nullopt, plain(1, stream2)}));
        EXPECT_EQ(read(o + "/words.tok"), body(5, 30));
        EXPECT_EQ(read(o + "/object"), OBJECT);
        EXPECT_EQ(read(o + "/toc"), one_disk_toc({0, 1}));
        expect_loads(o, form);
        if (!v3) {
            // The resources one after the other in the order of the source, gaps dropped,
            // logics 1 and 3 one resource; the worked example's stream plays for 0.54 s.
            EXPECT_EQ(stream0, cat({bytes(WORKED_V2.begin(), WORKED_V2.end() - 2), {0x00, 0x01}}));
            EXPECT_EQ(read(o + "/vol.0"),
                      cat({packed(0, logic0), packed(0, stream0), packed(0, picture1)}));
            EXPECT_EQ(read(o + "/vol.1"),
                      cat({packed(1, stream2), packed(1, shared), packed(1, view0)}));
            EXPECT_EQ(read(o + "/logDir"), cat({entry(0, 0), entry(1, packed(1, stream2).size()),
                                                ABSENT, entry(1, packed(1, stream2).size())}));
        }
    }

    // A second run replaces the game's files, and leaves every other file alone.
    const bytes first_vol = read("out/vol.0");
    const bytes first_dir = read("out/sndDir");
    write("out/vol.0", body(7, 5));
    write("out/notes.txt", body(7, 6));
    expect_run(run({"-c", "game", "out"}),
               BANNER + converting(0, "VOL.0", "out", 0) + converting(2, "vol.1", "out", 1) +
                   writing("out", {0, 1}) + "Done!\n\n",
               "", 0);
    EXPECT_EQ(read("out/vol.0"), first_vol);
    EXPECT_EQ(read("out/sndDir"), first_dir);
    EXPECT_EQ(read("out/notes.txt"), body(7, 6));
}

// A version 3 game needs -v3; with it, logics, pictures and views keep their stored bytes and
// compression, and the sounds are expanded, converted and stored as they are.
TEST_F(CocoGame, WritesAVersionThreeGameForTheV2072InterpreterOnly) {
    const bytes logic0 = body(1, 500);
    const bytes logic0_lzw = test::lzw_compress(logic0);
    const bytes picture1 = body(2, 12); // picture compression: 12 bytes stand for 40
    const bytes view0 = body(3, 33);
    const bytes sound0 = varied_tune(300);
    const bytes sound0_lzw = test::lzw_compress(sound0);
    const bytes vol0 =
        cat({packed7(0x00, logic0.size(), logic0_lzw), packed7(0x80, 40, picture1),
             packed7(0x00, view0.size(), view0), packed7(0x00, sound0.size(), sound0_lzw)});
    const std::size_t p1 = packed7(0, logic0.size(), logic0_lzw).size();
    const std::size_t v0 = p1 + packed7(0x80, 40, picture1).size();
    const std::size_t s0 = v0 + packed7(0, view0.size(), view0).size();
    write("game/KQ4VOL.0", vol0);
    write("game/KQ4VOL.2", packed7(0x02, WORKED.size(), WORKED));
    const bytes logic_table = entry(0, 0);
    const bytes picture_table = cat({ABSENT, entry(0, p1)});
    const bytes view_table = entry(0, v0);
    const std::size_t logic_at = 8;
    const std::size_t picture_at = logic_at + logic_table.size();
    const std::size_t view_at = picture_at + picture_table.size();
    const std::size_t sound_at = view_at + view_table.size();
    write("game/KQ4DIR", cat({le16(logic_at), le16(picture_at), le16(view_at), le16(sound_at),
                              logic_table, picture_table, view_table, entry(0, s0), entry(2, 0)}));
    write("game/words.tok", body(5, 30));
    write("game/OBJECT", PLAIN_OBJECT);

    expect_run(run({"-c", "game", "out"}), BANNER,
               "Error reading " + game("KQ4DIR") +
                   ": a version 3 game's resources are compressed, which only the v2.072 "
                   "interpreter reads: give -v3\n",
               1);
    EXPECT_FALSE(exists("out"));

    expect_run(run({"-v3", "-C", "game", "out"}),
               BANNER + converting(0, "KQ4VOL.0", "out", 0) + converting(1, "KQ4VOL.2", "out", 2) +
                   writing("out", {0, 2}, true) + "Done!\n\n",
               "", 0);
    ASSERT_EQ(run({"-v3", "-g", "game", "ref"}).status, 0);
    const coco_header form = coco_header::v2_072;
    EXPECT_EQ(read_table("out", resource_kind::logic, form),
              (coco_table{coco_body{0, false, logic0.size(), logic0_lzw}}));
    EXPECT_EQ(read_table("out", resource_kind::picture, form),
              (coco_table{std::nullopt, coco_body{0, true, 40, picture1}}));
    EXPECT_EQ(read_table("out", resource_kind::view, form), (coco_table{plain(0, view0)}));
    EXPECT_EQ(read_table("out", resource_kind::sound, form),
              (coco_table{plain(0, clocked(read("ref/sound.0"), true)),
                          plain(2, clocked(read("ref/sound.1"), true))}));
    EXPECT_FALSE(exists("out/vol.1"));
    EXPECT_EQ(read("out/object"), OBJECT); // encrypted, as the interpreter reads it
    EXPECT_EQ(read("out/toc"), one_disk_toc({0, 2}));
    expect_loads("out", form);
}

// The bundled example's records take 7,504,015 cycles of the v2.023 interpreter (4.19 s), and
// its word keeps the game's clock by 4 s; v2.072 plays it for 5 s.
TEST_F(CocoGame, TheWordAfterTheEndMarkIsThePlayingTime) {
    fs::copy_file(fs::path(VOXPAK_SOURCE_DIR) / "examples" / "sound.1", path("sound.1"));
    const bytes example = read("sound.1");
    write("game/VOL.0", packed(0, example));
    write("game/SNDDIR", entry(0, 0));
    for (const char* name : {"LOGDIR", "PICDIR", "VIEWDIR", "WORDS.TOK"}) {
        write(std::string("game/") + name, {});
    }
    write("game/OBJECT", OBJECT);
    for (const bool v3 : {false, true}) {
        const std::string o = v3 ? "out3" : "out";
        ASSERT_EQ(run(v3 ? std::vector<std::string>{"-v3", "-c", "game", o}
                         : std::vector<std::string>{"-c", "game", o})
                      .status,
                  0);
        const bytes vol = read(o + "/vol.0");
        ASSERT_GE(vol.size(), 3U);
        EXPECT_EQ(bytes(vol.end() - 3, vol.end()),
                  (bytes{0xFF, 0x00, static_cast<std::uint8_t>(v3 ? 5 : 4)}));
    }
}

// -i prints game mode's report; -w and -p write what game mode writes beside each stream into
// look/, beside the stream as the game has it, and the page there. The game's streams end in
// their playing time, as with -k, and the report's clock gains that word.
TEST_F(CocoGame, ReportPreviewsAndPicturesAreGameModesInLook) {
    const bytes sound1 = varied_tune(40);
    write("game/VOL.0", packed(0, sound1));
    write("game/SNDDIR", cat({ABSENT, entry(0, 0)}));
    write("game/LOGDIR", {});
    write("game/PICDIR", {});
    write("game/VIEWDIR", {});
    write("game/WORDS.TOK", {});
    write("game/OBJECT", OBJECT);
    const std::vector<std::string> extras = {"-t", "-m", "-i", "-w", "-p"};
    std::vector<std::string> args = extras;
    args.insert(args.end(), {"-k", "-g", "game", "ref"});
    const run_result reference = run(args);
    ASSERT_EQ(reference.status, 0) << reference.err;
    // Game mode's lines, with look/ for its output directory and the stream's line as -c has it.
    std::string lines = reference.out;
    std::erase(lines, '\r');
    const std::string look = out("out", "look") + sep();
    for (std::size_t at; (at = lines.find("ref" + sep())) != std::string::npos;) {
        lines.replace(at, 4, look);
    }
    const std::string stream_line = "-> " + look + "sound.1\n";
    lines.replace(lines.find(stream_line), stream_line.size(), "-> " + out("out", "vol.0") + "\n");
    const std::string page_line = "Writing " + look + "index.html\n";
    lines.insert(lines.find(page_line), writing("out", {0}));

    args = extras;
    args.insert(args.end(), {"-c", "game", "out"});
    expect_run(run(args), lines, "", 0);
    const bytes stream = read("ref/sound.1");
    EXPECT_EQ(stream, clocked(stream, false));
    EXPECT_EQ(read_table("out", resource_kind::sound, coco_header::v2_023),
              (coco_table{std::nullopt, plain(0, stream)}));
    EXPECT_EQ(read("out/look/sound.1"), stream);
    for (const char* name : {"sound.1.coco.wav", "sound.1.agi.wav", "sound.1.svg"}) {
        EXPECT_EQ(read(std::string("out/look/") + name), read(std::string("ref/") + name)) << name;
    }
    // The pages differ in the line that names the command alone.
    const auto page = [this](const std::string& file) {
        const bytes b = read(file);
        std::string text(b.begin(), b.end());
        const std::size_t at = text.find("<p class=\"run\">");
        return at == std::string::npos ? text : text.erase(at, text.find("</p>\n", at) + 5 - at);
    };
    EXPECT_EQ(page("out/look/index.html"), page("ref/index.html"));
}

} // namespace
} // namespace voxpak::e2e::coco_game
