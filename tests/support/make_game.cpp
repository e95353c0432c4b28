// Makes a version 3 game of made-up resources, for measuring -c: make_game DIR SOUNDS writes
// DIR/BGDIR, DIR/BGVOL.0 to BGVOL.3, DIR/WORDS.TOK and DIR/OBJECT. The logics and views are
// LZW-compressed by the tests' encoder, the pictures stored as picture-compressed bytes, the
// sounds compressed, of four voices of notes; the same arguments make the same bytes.
#include "lzw_encoder.hpp"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using bytes = std::vector<std::uint8_t>;

// Every kind but sounds has this many resources, as a game of its size has.
constexpr unsigned OTHERS = 100;
constexpr unsigned VOLS = 4;
constexpr std::size_t DIRECTORY_HEADER = 8;

// A linear congruential generator (Knuth's MMIX constants), so that runs repeat.
class numbers {
  public:
    unsigned below(unsigned n) {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<unsigned>((state_ >> 33) % n);
    }

  private:
    std::uint64_t state_ = 1;
};

void le16(bytes& out, std::size_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Bytes that compress about as a logic or a view does: runs and repeats among noise.
bytes body(numbers& r, std::size_t size) {
    bytes b;
    while (b.size() < size) {
        if (r.below(3) == 0 && b.size() > 16) {
            const std::size_t from = b.size() - 1 - r.below(16);
            for (unsigned k = r.below(12) + 2; k > 0 && b.size() < size; --k) {
                b.push_back(b[from + (k % (b.size() - from))]);
            }
        } else {
            b.push_back(static_cast<std::uint8_t>(r.below(64)));
        }
    }
    return b;
}

// A sound of four voices: three tone voices and the noise voice.
bytes sound(numbers& r) {
    std::array<bytes, 4> voices;
    for (std::size_t v = 0; v < voices.size(); ++v) {
        for (unsigned n = r.below(120) + 10; n > 0; --n) {
            const unsigned divisor = r.below(1000) + 20;
            const auto channel = static_cast<std::uint8_t>(v << 5);
            le16(voices[v], r.below(30) + 1);
            voices[v].push_back(static_cast<std::uint8_t>(divisor >> 4));
            voices[v].push_back(static_cast<std::uint8_t>(0x80 | channel | (divisor & 0x0F)));
            voices[v].push_back(static_cast<std::uint8_t>(0x90 | channel | r.below(16)));
        }
        voices[v].insert(voices[v].end(), {0xFF, 0xFF});
    }
    bytes out;
    std::size_t at = DIRECTORY_HEADER;
    for (const bytes& v : voices) {
        le16(out, at);
        at += v.size();
    }
    for (const bytes& v : voices) {
        out.insert(out.end(), v.begin(), v.end());
    }
    return out;
}

void put(const std::string& path, const bytes& b) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// An object file of `items` items, named "item0", "item1", ..., as a PC game stores it:
// encrypted with the interpreter's key. Its offsets count from the first item, at byte 3.
bytes object_file(unsigned items) {
    constexpr std::size_t ITEM_SIZE = 3;
    bytes names;
    bytes object;
    le16(object, std::size_t{items} * ITEM_SIZE);
    object.push_back(0);
    for (unsigned i = 0; i < items; ++i) {
        le16(object, std::size_t{items} * ITEM_SIZE + names.size());
        object.push_back(static_cast<std::uint8_t>(i));
        const std::string name = "item" + std::to_string(i);
        names.insert(names.end(), name.begin(), name.end());
        names.push_back(0);
    }
    object.insert(object.end(), names.begin(), names.end());
    const std::string key = "Avis Durgan";
    for (std::size_t i = 0; i < object.size(); ++i) {
        object[i] ^= static_cast<std::uint8_t>(key[i % key.size()]);
    }
    return object;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: make_game DIR SOUNDS\n", stderr);
        return 2;
    }
    const std::string dir = argv[1];
    const auto sounds = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
    numbers r;
    std::array<bytes, VOLS> vols;
    std::array<bytes, 4> tables;
    for (unsigned kind = 0; kind < tables.size(); ++kind) {
        const unsigned count = kind == 3 ? sounds : OTHERS;
        for (unsigned n = 0; n < count; ++n) {
            const unsigned v = r.below(VOLS);
            bytes& vol = vols[v];
            const std::size_t at = vol.size();
            tables[kind].insert(tables[kind].end(),
                                {static_cast<std::uint8_t>((v << 4) | (at >> 16)),
                                 static_cast<std::uint8_t>((at >> 8) & 0xFF),
                                 static_cast<std::uint8_t>(at & 0xFF)});
            const bytes res = kind == 3 ? sound(r) : body(r, 1000 + r.below(6000));
            vol.insert(vol.end(), {0x12, 0x34});
            if (kind == 1) {
                // A picture: its own compression, which -c copies as it is.
                vol.push_back(static_cast<std::uint8_t>(0x80 | v));
                le16(vol, res.size() + res.size() / 3);
                le16(vol, res.size());
                vol.insert(vol.end(), res.begin(), res.end());
            } else {
                const bytes stored = voxpak::test::lzw_compress(res);
                vol.push_back(static_cast<std::uint8_t>(v));
                le16(vol, res.size());
                le16(vol, stored.size());
                vol.insert(vol.end(), stored.begin(), stored.end());
            }
        }
    }
    bytes directory;
    std::size_t at = DIRECTORY_HEADER;
    for (const bytes& t : tables) {
        le16(directory, at);
        at += t.size();
    }
    for (const bytes& t : tables) {
        directory.insert(directory.end(), t.begin(), t.end());
    }
    put(dir + "/BGDIR", directory);
    for (unsigned v = 0; v < VOLS; ++v) {
        put(dir + "/BGVOL." + std::to_string(v), vols[v]);
    }
    put(dir + "/WORDS.TOK", body(r, 9000));
    put(dir + "/OBJECT", object_file(OTHERS));
    return 0;
}
