#include "../support/lzw_encoder.hpp"
#include "coco/player.hpp"
#include "game/coco_game.hpp"
#include "process.hpp"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace voxpak::e2e {
namespace {

namespace fs = std::filesystem;
using game::coco_header;
using game::resource_kind;

const bytes ABSENT = {0xFF, 0xFF, 0xFF};

bytes cat(std::initializer_list<bytes> parts) {
    bytes out;
    for (const bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

bytes le16(std::size_t value) {
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
}

bytes entry(unsigned vol, std::size_t offset) {
    return {static_cast<std::uint8_t>((vol << 4) | (offset >> 16)),
            static_cast<std::uint8_t>(offset >> 8), static_cast<std::uint8_t>(offset)};
}

// A resource after a 5-byte header (a version 2 VOL file, and the v2.023 interpreter's).
bytes packed(unsigned vol, const bytes& body) {
    return cat({{0x12, 0x34, static_cast<std::uint8_t>(vol)}, le16(body.size()), body});
}

// After a 7-byte header: 12 34, the VOL byte, the length, the stored length.
bytes packed7(std::uint8_t vol_byte, std::size_t length, const bytes& stored) {
    return cat({{0x12, 0x34, vol_byte}, le16(length), le16(stored.size()), stored});
}

// Some bytes that stand for a logic, picture or view: the Coco copies them as they are.
bytes body(std::uint8_t seed, std::size_t size) {
    bytes b(size);
    for (std::size_t i = 0; i < size; ++i) {
        b[i] = static_cast<std::uint8_t>(seed + i * 7);
    }
    return b;
}

// A sound resource of `notes` notes of varied tones and lengths, every 17th one noise.
bytes tune(unsigned notes) {
    bytes res = {0x02, 0x00};
    for (unsigned i = 0; i < notes; ++i) {
        const auto divisor = static_cast<std::uint8_t>(0x10 + i % 40);
        const std::uint8_t reg = i % 17 == 0 ? 0xE0 : 0x80;
        res.insert(res.end(), {static_cast<std::uint8_t>(1 + i % 9), 0x00, 0x00,
                               static_cast<std::uint8_t>(reg | (divisor & 0x0F)),
                               static_cast<std::uint8_t>(0x90 + i % 3)});
    }
    res.insert(res.end(), {0xFF, 0xFF});
    return res;
}

// A sound of `notes` notes of 65,534 ticks each (FF FF would end the voice): with -t -v3, 257
// records a note.
bytes long_notes(unsigned notes) {
    bytes res = {0x02, 0x00};
    for (unsigned i = 0; i < notes; ++i) {
        res.insert(res.end(), {0xFE, 0xFF, 0x05, 0x8A, 0x90});
    }
    res.insert(res.end(), {0xFF, 0xFF});
    return res;
}

// The playing time, in whole seconds rounded to the nearest, of a stream's records as the
// interpreter plays them: per record count x (W half-periods of 7N + 20 cycles, + 13), + 99.
std::uint16_t seconds_of(const bytes& stream, bool v3) {
    const auto& w = v3 ? coco::WCOUNT_V2_072 : coco::WCOUNT_V2_023;
    std::uint64_t cycles = 0;
    for (std::size_t at = 0; at + 4 <= stream.size() && stream[at] != 0xFF; at += 4) {
        const std::size_t i = stream[at];
        const std::uint64_t count = (std::uint64_t{stream[at + 2]} << 8) | stream[at + 3];
        cycles += count * (w[i] * (7 * std::uint64_t{coco::NDELAY[i]} + 20) + 13) + 99;
    }
    return static_cast<std::uint16_t>((cycles * 2 + 1789772) / 3579545);
}

// A note stream of game mode with the word of its playing time after its end mark.
bytes clocked(bytes stream, bool v3) {
    const std::uint16_t word = seconds_of(stream, v3);
    stream.resize(stream.size() - 2);
    stream.insert(stream.end(),
                  {static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word)});
    return stream;
}

// What a table entry of the Coco game holds.
struct coco_body {
    unsigned vol = 0;
    bool picture = false;
    std::size_t length = 0;
    bytes stored;
    bool operator==(const coco_body&) const = default;
};
using coco_table = std::vector<std::optional<coco_body>>;

void PrintTo(const coco_body& b, std::ostream* os) {
    *os << "vol " << b.vol << (b.picture ? " picture" : "") << " length " << b.length << ", "
        << b.stored.size() << " bytes";
}

// A body as the tests expect it: uncompressed unless `length` says otherwise.
coco_body plain(unsigned vol, const bytes& stored) {
    return {vol, false, stored.size(), stored};
}

class CocoGame : public E2E {
  protected:
    void SetUp() override {
        E2E::SetUp();
        fs::create_directory(path("game"));
    }
    static std::string game(const std::string& name) { return "game" + sep() + name; }
    static std::string out(const std::string& dir, const std::string& name) {
        return dir + sep() + name;
    }
    static std::string converting(unsigned n, const std::string& vol, const std::string& dir,
                                  unsigned to) {
        return "Converting sound " + std::to_string(n) + " of " + game(vol) + " -> " +
               out(dir, "vol." + std::to_string(to)) + "\n";
    }
    // The "Writing" lines of the directories, the vol.N files and the copied files.
    static std::string writing(const std::string& dir, std::initializer_list<unsigned> vols,
                               std::initializer_list<const char*> copied = {"words.tok",
                                                                            "object"}) {
        std::string lines;
        for (const char* name : {"logDir", "picDir", "viewDir", "sndDir"}) {
            lines += "Writing " + out(dir, name) + "\n";
        }
        for (const unsigned v : vols) {
            lines += "Writing " + out(dir, "vol." + std::to_string(v)) + "\n";
        }
        for (const char* name : copied) {
            lines += "Writing " + out(dir, name) + "\n";
        }
        return lines;
    }

    // Every entry of a table of the Coco game in `dir`, read back as the interpreter reads it.
    coco_table read_table(const std::string& dir, resource_kind kind, coco_header form) const {
        const bytes table = read(
            dir + "/" + std::string(game::COCO_DIRECTORY_NAMES[static_cast<std::size_t>(kind)]));
        const game::directory_table parsed = game::parse_coco_directory(table, form);
        coco_table bodies(parsed.size);
        for (const game::dir_entry& e : parsed.entries) {
            const bytes vol = read(dir + "/vol." + std::to_string(e.vol));
            const game::coco_lookup found = game::find_coco_resource(vol, e, form);
            EXPECT_EQ(found.problem, "") << game::kind_name(kind) << " " << e.sound;
            bodies[e.sound] = coco_body{e.vol, found.picture_compression, found.length,
                                        bytes(found.stored.begin(), found.stored.end())};
        }
        return bodies;
    }
};

// A version 2 game for both interpreters: every resource keeps its number and VOL file, the
// logics, pictures and views their bytes, and each sound is game mode's stream with its time.
TEST_F(CocoGame, WritesAVersionTwoGameForBothInterpreters) {
    const bytes logic0 = body(1, 40);
    const bytes picture1 = body(2, 300);
    const bytes shared = body(3, 9);
    const bytes view0 = body(4, 70);
    const bytes sound2 = tune(50);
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
    write("game/object", body(6, 20));

    for (const bool v3 : {false, true}) {
        SCOPED_TRACE(v3 ? "-v3" : "v2.023");
        const std::string o = v3 ? "out3" : "out";
        const std::vector<std::string> v3_arg =
            v3 ? std::vector<std::string>{"-v3"} : std::vector<std::string>{};
        std::vector<std::string> args = v3_arg;
        args.insert(args.end(), {"-c", "game", o});
        const std::string lines = BANNER + converting(0, "VOL.0", o, 0) +
                                  converting(2, "vol.1", o, 1) + writing(o, {0, 1}) + "Done!\n\n";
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
        EXPECT_EQ(read(o + "/object"), body(6, 20));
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
    const bytes sound0 = tune(300);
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
    write("game/OBJECT", body(6, 20));

    expect_run(run({"-c", "game", "out"}), BANNER,
               "Error reading " + game("KQ4DIR") +
                   ": a version 3 game's resources are compressed, which only the v2.072 "
                   "interpreter reads: give -v3\n",
               1);
    EXPECT_FALSE(exists("out"));

    expect_run(run({"-v3", "-C", "game", "out"}),
               BANNER + converting(0, "KQ4VOL.0", "out", 0) + converting(1, "KQ4VOL.2", "out", 2) +
                   writing("out", {0, 2}) + "Done!\n\n",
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
    EXPECT_EQ(read("out/object"), body(6, 20));
}

// The bundled example's records take 7,504,015 cycles of the v2.023 interpreter (4.19 s), and
// its word keeps the game's clock by 4 s; v2.072 plays it for 5 s.
TEST_F(CocoGame, TheWordAfterTheEndMarkIsThePlayingTime) {
    fs::copy_file(fs::path(VOXPAK_SOURCE_DIR) / "examples" / "sound.1", path("sound.1"));
    const bytes example = read("sound.1");
    write("game/VOL.0", packed(0, example));
    write("game/SNDDIR", entry(0, 0));
    for (const char* name : {"LOGDIR", "PICDIR", "VIEWDIR", "WORDS.TOK", "OBJECT"}) {
        write(std::string("game/") + name, {});
    }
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

// A resource that cannot be read is skipped with game mode's reasons: absent from its table,
// or, for a sound, an empty stream that plays nothing, so that the game never stops at it.
TEST_F(CocoGame, BadResourcesAreSkipped) {
    const bytes logic0 = body(1, 10);
    const bytes vol0 = cat({packed(0, logic0), packed(1, WORKED), body(9, 6), packed(0, WORKED)});
    const std::size_t wrong_vol = packed(0, logic0).size();
    const std::size_t garbage = wrong_vol + packed(1, WORKED).size();
    const std::size_t good = garbage + 6;
    write("game/VOL.0", vol0);
    write("game/LOGDIR", cat({entry(0, 0), entry(0, 0x500)}));
    write("game/PICDIR", entry(3, 0));
    write("game/VIEWDIR", entry(0, garbage));
    write("game/SNDDIR", cat({entry(0, wrong_vol), entry(0, good)}));
    write("game/WORDS.TOK", body(5, 30));
    char where[64];
    std::snprintf(where, sizeof where, " at offset 0x%05zX of VOL.0", garbage);
    char named[64];
    std::snprintf(named, sizeof named, " at offset 0x%05zX of VOL.0", wrong_vol);
    expect_run(run({"-c", "game", "out"}),
               BANNER + converting(1, "VOL.0", "out", 0) + writing("out", {0}, {"words.tok"}) +
                   "Done!\n\n",
               "Skipping logic 1: offset 0x00500 is past the end of VOL.0 (" +
                   std::to_string(vol0.size()) + " bytes)\n" +
                   "Skipping picture 0: Error opening " + game("VOL.3") + ": " +
                   runtime_text("ENOENT") + "\n" + "Skipping view 0: no resource header (12 34)" +
                   where + "\n" + "Skipping sound 0: the resource header" + named +
                   " names VOL.1\n" + "Skipping object: the game has no such file\n",
               1);
    const coco_header form = coco_header::v2_023;
    EXPECT_EQ(read_table("out", resource_kind::logic, form),
              (coco_table{plain(0, logic0), std::nullopt}));
    EXPECT_EQ(read_table("out", resource_kind::picture, form), (coco_table{std::nullopt}));
    EXPECT_EQ(read_table("out", resource_kind::view, form), (coco_table{std::nullopt}));
    EXPECT_EQ(read("out/sndDir"),
              cat({entry(0, packed(0, logic0).size()), entry(0, packed(0, logic0).size() + 8)}));
    EXPECT_EQ(
        read_table("out", resource_kind::sound, form),
        (coco_table{plain(0, {0xFF, 0x00, 0x00}),
                    plain(0, cat({bytes(WORKED_V2.begin(), WORKED_V2.end() - 2), {0x00, 0x01}}))}));
}

// What the format cannot hold ends the run before a file of the game is written.
TEST_F(CocoGame, TheFormatsLimitsEndTheRun) {
    // With -t -v3 each note of 65,534 ticks is 257 records of 4 bytes.
    const std::size_t stream_60 = 60 * 257 * 4 + 3;
    const struct {
        const char* name;
        unsigned sounds;
        unsigned notes;
        std::string problem;
    } cases[] = {
        {"past 1 MiB", 20, 60,
         out("out", "vol.0") + ": sound 17 would start at offset " +
             std::to_string(17 * (stream_60 + 7)) +
             ", past the 1 MiB that a directory entry reaches"},
        {"past 65,535 bytes", 1, 70,
         out("out", "vol.0") + ": sound 0 is 71963 bytes, more than the 65,535 of a resource"},
    };
    write("game/LOGDIR", {});
    write("game/PICDIR", {});
    write("game/VIEWDIR", {});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bytes vol;
        bytes dir;
        std::string lines;
        for (unsigned s = 0; s < c.sounds; ++s) {
            dir = cat({dir, entry(0, vol.size())});
            vol = cat({vol, packed(0, long_notes(c.notes))});
            lines += converting(s, "VOL.0", "out", 0);
        }
        write("game/VOL.0", vol);
        write("game/SNDDIR", dir);
        expect_run(run({"-t", "-v3", "-c", "game", "out"}), BANNER + lines,
                   "Error writing " + c.problem + "\n", 1);
        EXPECT_FALSE(exists("out/sndDir"));
        EXPECT_FALSE(exists("out/vol.0"));
    }
    // The v2.023 interpreter takes every entry of VOL 15 for an absent one.
    write("game/VOL.15", packed(15, body(1, 5)));
    write("game/LOGDIR", entry(15, 0));
    write("game/SNDDIR", {});
    expect_run(run({"-c", "game", "out"}), BANNER,
               "Error writing " + out("out", "logDir") +
                   ": logic 0 is in VOL 15, whose entries the v2.023 interpreter takes for absent "
                   "ones\n",
               1);
    EXPECT_EQ(run({"-v3", "-c", "game", "out"}).status, 1); // words.tok and object missing
    EXPECT_EQ(read_table("out", resource_kind::logic, coco_header::v2_072),
              (coco_table{plain(15, body(1, 5))}));
}

TEST_F(CocoGame, OutputDirectoryInTheGameIsRefused) {
    write("game/VOL.0", packed(0, WORKED));
    write("game/SNDDIR", entry(0, 0));
    write("game/LOGDIR", {});
    write("game/PICDIR", {});
    write("game/VIEWDIR", {});
    fs::create_directory(path("game/sub"));
    const struct {
        std::string dir;
        std::string reason;
    } cases[] = {
        {"game", "it is the game directory"},
        {"game/", "it is the game directory"},
        {"game/sub/../.", "it is the game directory"},
        {"game/look", "it is inside the game directory game"},
        {"game/sub/new", "it is inside the game directory game"},
    };
    for (const auto& c : cases) {
        expect_run(run({"-c", "game", c.dir}), BANNER,
                   "Error opening output directory " + c.dir + ": " + c.reason + "\n", 1);
    }
    EXPECT_FALSE(exists("game/look"));
    EXPECT_FALSE(exists("game/sub/new"));
    EXPECT_FALSE(exists("game/sndDir") || exists("game/vol.0"));
}

// The interpreter opens all four directory files: a version 2 game without one is refused.
TEST_F(CocoGame, MissingDirectoryFileEndsTheRun) {
    write("game/VOL.0", packed(0, WORKED));
    write("game/SNDDIR", entry(0, 0));
    write("game/LOGDIR", {});
    write("game/VIEWDIR", {});
    expect_run(run({"-c", "game", "out"}), BANNER,
               "Error opening " + game("PICDIR") + ": " + runtime_text("ENOENT") + "\n", 1);
    EXPECT_FALSE(exists("out"));
}

TEST_F(CocoGame, ArgumentErrors) {
    const std::string not_enough = BANNER + "Not enough parameters\n\n" + USAGE;
    const auto exclusive = [](const std::string& a, const std::string& b) {
        return BANNER + "Options " + a + " and " + b + " exclude each other\n\n" + USAGE;
    };
    expect_run(run({"-c"}), not_enough, "", 0);
    expect_run(run({"-c", "game"}), not_enough, "", 0);
    expect_run(run({"-b", "-c", "game", "out"}), exclusive("-b", "-c"), "", 0);
    expect_run(run({"-C", "-G", "game", "out"}), exclusive("-g", "-c"), "", 0);
    expect_run(run({"-c", "-g", "-b", "game", "out"}), exclusive("-b", "-g"), "", 0);
    expect_run(run({"-c", "game", ""}), BANNER + "Empty output directory\n\n" + USAGE, "", 0);
    EXPECT_FALSE(exists("out"));
}

// -i prints game mode's report; -w and -p write what game mode writes beside each stream into
// look/, beside the stream as the game has it, and the page there.
TEST_F(CocoGame, ReportPreviewsAndPicturesAreGameModesInLook) {
    const bytes sound1 = tune(40);
    write("game/VOL.0", packed(0, sound1));
    write("game/SNDDIR", cat({ABSENT, entry(0, 0)}));
    write("game/LOGDIR", {});
    write("game/PICDIR", {});
    write("game/VIEWDIR", {});
    write("game/WORDS.TOK", {});
    write("game/OBJECT", {});
    const std::vector<std::string> extras = {"-t", "-m", "-i", "-w", "-p"};
    std::vector<std::string> args = extras;
    args.insert(args.end(), {"-g", "game", "ref"});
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
    const bytes stream = clocked(read("ref/sound.1"), false);
    EXPECT_EQ(read_table("out", resource_kind::sound, coco_header::v2_023),
              (coco_table{std::nullopt, plain(0, stream)}));
    EXPECT_EQ(read("out/look/sound.1"), stream);
    for (const char* name : {"sound.1.coco.wav", "sound.1.agi.wav", "sound.1.svg", "index.html"}) {
        EXPECT_EQ(read(std::string("out/look/") + name), read(std::string("ref/") + name)) << name;
    }
}

} // namespace
} // namespace voxpak::e2e
