// What the end-to-end tests of -c share: the bytes of the games they build, the note streams
// they expect, and the fixture that reads a Coco game back with the project's own reader.
#pragma once

#include "../sound_fixture.hpp"
#include "../support/coco_loader.hpp"
#include "coco/player.hpp"
#include "game/coco_game.hpp"
#include "process.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace voxpak::e2e::coco_game {

using game::coco_header;
using game::resource_kind;

inline const bytes ABSENT = {0xFF, 0xFF, 0xFF};

inline bytes cat(std::initializer_list<bytes> parts) {
    bytes out;
    for (const bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

inline bytes le16(std::size_t value) {
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
}

inline bytes entry(unsigned vol, std::size_t offset) {
    return {static_cast<std::uint8_t>((vol << 4) | (offset >> 16)),
            static_cast<std::uint8_t>(offset >> 8), static_cast<std::uint8_t>(offset)};
}

// A resource after a 5-byte header (a version 2 VOL file, and the v2.023 interpreter's).
inline bytes packed(unsigned vol, const bytes& body) {
    return cat({{0x12, 0x34, static_cast<std::uint8_t>(vol)}, le16(body.size()), body});
}

// After a 7-byte header: 12 34, the VOL byte, the length, the stored length.
inline bytes packed7(std::uint8_t vol_byte, std::size_t length, const bytes& stored) {
    return cat({{0x12, 0x34, vol_byte}, le16(length), le16(stored.size()), stored});
}

// Some bytes that stand for a logic, picture or view: the Coco copies them as they are.
inline bytes body(std::uint8_t seed, std::size_t size) {
    bytes b(size);
    for (std::size_t i = 0; i < size; ++i) {
        b[i] = static_cast<std::uint8_t>(seed + i * 7);
    }
    return b;
}

using fixture::varied_tune;

// An object file of two items, "?" and "key", as it reads once decrypted.
inline const bytes PLAIN_OBJECT = {0x06, 0x00, 0x00, 0x06, 0x00, 0x00, 0x08, 0x00,
                                   0x01, '?',  0x00, 'k',  'e',  'y',  0x00};

// XOR with "Avis Durgan", the key repeating.
inline bytes avis(bytes b) {
    const std::string key = "Avis Durgan";
    for (std::size_t i = 0; i < b.size(); ++i) {
        b[i] ^= static_cast<std::uint8_t>(key[i % key.size()]);
    }
    return b;
}
inline const bytes OBJECT = avis(PLAIN_OBJECT);

// The toc of a game on one disk: disk 1, side 1, and its VOLs, the last with bit 7 set.
inline bytes one_disk_toc(const bytes& vols) {
    bytes toc = cat({{0x01, 0x00, 0x02, 0x01, 0x01}, vols});
    toc.back() |= 0x80;
    return toc;
}

// A sound of `notes` notes of 65,534 ticks each (FF FF would end the voice): with -t -v3, 267
// records a note.
inline bytes long_notes(unsigned notes) {
    return fixture::resource({std::vector<bytes>(notes, {0xFE, 0xFF, 0x05, 0x8A, 0x90})});
}

// The playing time, in whole seconds rounded to the nearest, of a stream's records as the
// interpreter plays them: per record count x (W half-periods of 7N + 20 cycles, + 13), + 86.
inline std::uint16_t seconds_of(const bytes& stream, bool v3) {
    const auto& w = v3 ? coco::WCOUNT_V2_072 : coco::WCOUNT_V2_023;
    std::uint64_t cycles = 0;
    for (std::size_t at = 0; at + 4 <= stream.size() && stream[at] != 0xFF; at += 4) {
        const std::size_t i = stream[at];
        const std::uint64_t count = (std::uint64_t{stream[at + 2]} << 8) | stream[at + 3];
        cycles += count * (w[i] * (7 * std::uint64_t{coco::NDELAY[i]} + 20) + 13) + 86;
    }
    return static_cast<std::uint16_t>((cycles * 2 + 1789772) / 3579545);
}

// A note stream of game mode with the word of its playing time after its end mark.
inline bytes clocked(bytes stream, bool v3) {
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

inline void PrintTo(const coco_body& b, std::ostream* os) {
    *os << "vol " << b.vol << (b.picture ? " picture" : "") << " length " << b.length << ", "
        << b.stored.size() << " bytes";
}

// A body as the tests expect it: uncompressed unless `length` says otherwise.
inline coco_body plain(unsigned vol, const bytes& stored) {
    return {vol, false, stored.size(), stored};
}

class CocoGame : public E2E {
  protected:
    void SetUp() override {
        E2E::SetUp();
        std::filesystem::create_directory(path("game"));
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
    // A game of logic 0 in VOL.0, with the other tables empty, words.tok and `object`.
    void small_game(const bytes& object) const {
        write("game/VOL.0", packed(0, body(1, 10)));
        write("game/LOGDIR", entry(0, 0));
        write("game/PICDIR", {});
        write("game/VIEWDIR", {});
        write("game/SNDDIR", {});
        write("game/WORDS.TOK", body(5, 8));
        write("game/OBJECT", object);
    }

    // The "Writing" lines of the directories, the vol.N files, the copied files and the toc.
    static std::string
    writing(const std::string& dir, std::initializer_list<unsigned> vols, bool v3 = false,
            std::initializer_list<const char*> copied = {"words.tok", "object"}) {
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
        return lines + "Writing " + out(dir, "toc") + " (one disk, for the " +
               (v3 ? "v2.072" : "v2.023") + " interpreter)\n";
    }

    // The game in `dir` as the interpreter's loader reads it.
    test::coco_load load(const std::string& dir, coco_header form) const {
        return test::load_coco_game({path(dir)}, form);
    }

    // Every entry of a table of the Coco game in `dir`, read back as the interpreter's loader
    // reads it; a resource it cannot load fails the test.
    coco_table read_table(const std::string& dir, resource_kind kind, coco_header form) const {
        const test::coco_load loaded = load(dir, form);
        const std::string kind_name = game::kind_name(kind);
        for (const std::string& problem : loaded.problems) {
            EXPECT_FALSE(problem.starts_with(kind_name + " ")) << problem;
        }
        coco_table bodies;
        for (const auto& r : loaded.tables[static_cast<std::size_t>(kind)]) {
            if (r) {
                EXPECT_EQ(r->disk, 1U);
                bodies.emplace_back(coco_body{r->vol, r->picture, r->length, r->stored});
            } else {
                bodies.emplace_back();
            }
        }
        return bodies;
    }

    // The game in `dir` loads whole: its toc, every resource and its object file.
    void expect_loads(const std::string& dir, coco_header form) const {
        const test::coco_load loaded = load(dir, form);
        EXPECT_EQ(loaded.problems, std::vector<std::string>{});
        EXPECT_TRUE(test::valid_object(loaded.object));
    }
};

} // namespace voxpak::e2e::coco_game
