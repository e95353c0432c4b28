#include "process.hpp"

#include <filesystem>
#include <string>

namespace voxpak::e2e {
namespace {

namespace fs = std::filesystem;

const bytes ABSENT = {0xFF, 0xFF, 0xFF};

// A resource with one note of `ticks` after its 2-byte header.
bytes resource(std::uint8_t ticks) {
    return {0x02, 0x00, ticks, 0x00, 0x0F, 0x8E, 0x90, 0xFF, 0xFF};
}

bytes cat(std::initializer_list<bytes> parts) {
    bytes out;
    for (const bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// A resource as a VOL file holds it: its 5-byte header, then its bytes.
bytes packed(std::uint8_t vol, const bytes& res) {
    return cat({{0x12, 0x34, vol, static_cast<std::uint8_t>(res.size()),
                 static_cast<std::uint8_t>(res.size() >> 8)},
                res});
}

bytes entry(unsigned vol, unsigned offset) {
    return {static_cast<std::uint8_t>((vol << 4) | (offset >> 16)),
            static_cast<std::uint8_t>(offset >> 8), static_cast<std::uint8_t>(offset)};
}

class Game : public E2E {
  protected:
    void SetUp() override {
        E2E::SetUp();
        fs::create_directory(path("game"));
    }
    static std::string game(const std::string& name) { return "game" + sep() + name; }
    static std::string out(const std::string& name) { return "out" + sep() + name; }
    static std::string converting(unsigned n, const std::string& vol) {
        return "Converting sound " + std::to_string(n) + " of " + game(vol) + " -> " +
               out("sound." + std::to_string(n)) + "\n";
    }
};

TEST_F(Game, ConvertsEverySoundAsBatchModeConvertsItsFile) {
    const bytes r0 = resource(0x0C);
    const bytes r2 = WORKED;
    const bytes r3 = resource(0x30);
    const std::size_t second = packed(0, r0).size();
    write("game/VOL.0", cat({packed(0, r0), packed(0, r3)}));
    write("game/vol.1", cat({bytes(7, 0xAA), packed(1, r2)}));
    write("game/snddir",
          cat({entry(0, 0), ABSENT, entry(1, 7), entry(0, static_cast<unsigned>(second))}));

    expect_run(run({"-V3", "-G", "game", "out"}),
               BANNER + converting(0, "VOL.0") + converting(2, "vol.1") + converting(3, "VOL.0") +
                   "Done!\n\n",
               "", 0);
    EXPECT_FALSE(exists("out/sound.1"));

    // The same resources exported as files convert to the same bytes in batch mode.
    fs::create_directory(path("files"));
    write("files/sound.0", r0);
    write("files/sound.2", r2);
    write("files/sound.3", r3);
    ASSERT_EQ(run({"-v3", "-b", "files", "batch"}).status, 0);
    for (const auto* name : {"sound.0", "sound.2", "sound.3"}) {
        EXPECT_EQ(read(std::string("out/") + name), read(std::string("batch/") + name)) << name;
    }
    EXPECT_EQ(read("out/sound.2"), WORKED_V3);
}

TEST_F(Game, BadEntriesAreReportedAndSkipped) {
    const bytes good = packed(0, WORKED);
    write("game/VOL.0", cat({good,
                             {0x12, 0x34, 0x01, 0x00, 0x00},
                             {0x56, 0x78, 0x00, 0x00, 0x00},
                             {0x12, 0x34, 0x00, 0x40, 0x00, 0x01}}));
    const auto at = [&](std::size_t k) { return static_cast<unsigned>(good.size() + 5 * k); };
    write("game/SNDDIR", cat({entry(0, at(0)),
                              entry(0, at(1)),
                              entry(0, at(2)),
                              entry(0, 0x10000),
                              entry(5, 0),
                              entry(0, 0),
                              {0xFF}}));
    const std::string skipping = "Skipping sound ";
    expect_run(run({"-g", "game", "out"}), BANNER + converting(5, "VOL.0") + "Done!\n\n",
               skipping + "0: the resource header at offset 0x00019 of VOL.0 names VOL.1\n" +
                   skipping + "1: no resource header (12 34) at offset 0x0001E of VOL.0\n" +
                   skipping +
                   "2: the resource of 64 bytes at offset 0x00023 of VOL.0 runs past the end of "
                   "the file\n" +
                   skipping + "3: offset 0x10000 is past the end of VOL.0 (41 bytes)\n" + skipping +
                   "4: Error opening " + game("VOL.5") + ": " + runtime_text("ENOENT") + "\n",
               1);
    EXPECT_EQ(read("out/sound.5"), WORKED_V2);
}

TEST_F(Game, MissingSoundDirectoryEndsTheRun) {
    write("game/VOL.0", packed(0, WORKED));
    expect_run(run({"-g", "game", "out"}), BANNER,
               "Error opening " + game("SNDDIR") + ": " + runtime_text("ENOENT") + "\n", 1);
    EXPECT_FALSE(exists("out"));
}

TEST_F(Game, VersionThreeGamesAreNotRead) {
    write("game/KQ4DIR", bytes(8, 0));
    write("game/KQ4VOL.0", bytes(8, 0));
    expect_run(run({"-g", "game", "out"}), BANNER,
               "Error reading game " + game("KQ4DIR") +
                   ": version 3 games, with one combined directory file, are not supported\n",
               1);
    EXPECT_FALSE(exists("out"));
}

TEST_F(Game, ArgumentErrors) {
    const std::string not_enough = BANNER + "Not enough parameters\n\n" + USAGE;
    const std::string exclusive = BANNER + "Options -b and -g exclude each other\n\n" + USAGE;
    expect_run(run({"-g"}), not_enough, "", 0);
    expect_run(run({"-g", "game"}), not_enough, "", 0);
    expect_run(run({"-b", "-g", "game", "out"}), exclusive, "", 0);
    expect_run(run({"-G", "-v3", "-B", "game", "out"}), exclusive, "", 0);
    expect_run(run({"-g", "game", ""}), BANNER + "Empty output directory\n\n" + USAGE, "", 0);
    EXPECT_FALSE(exists("out"));
}

} // namespace
} // namespace voxpak::e2e
