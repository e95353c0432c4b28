// Names in any language, in every mode. On Linux they are bytes like any other; voxpak.exe
// must take them from its arguments and its directory listings without the ANSI code page,
// which holds none of these, and print them as UTF-8.
#include "process.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

namespace voxpak::e2e {
namespace {

namespace fs = std::filesystem;

// Cyrillic, Greek, Latin with an accent, CJK, and an emoji outside the Basic Multilingual
// Plane (a surrogate pair in UTF-16).
const std::array<std::string, 5> NAMES = {"звук", "ήχος", "música", "音", "🎵"};

const std::string DONE = "Done!\n\n";

std::string converting(const std::string& in, const std::string& out) {
    return "Converting " + in + " -> " + out + "\n";
}

class Names : public E2E {
  protected:
    void SetUp() override {
        // Wine hands the Unix arguments and file names to the program in the encoding of
        // the locale, which these names need to be UTF-8 (the C locale would be ASCII).
        if (windows_target()) {
            ASSERT_EQ(setenv("LC_ALL", "C.UTF-8", 1), 0);
        }
        E2E::SetUp();
    }
    static std::string in_dir(const std::string& dir, const std::string& entry) {
        return dir + sep() + entry;
    }
};

TEST_F(Names, SingleFileModeOpensCreatesAndComparesThem) {
    for (const std::string& name : NAMES) {
        SCOPED_TRACE(name);
        fs::create_directory(path(name));
        write(name + "/sound.1", WORKED);
        const std::string in = in_dir(name, "sound.1");

        expect_run(run({in}), BANNER + converting(in, in + ".cc3") + DONE, "", 0);
        EXPECT_EQ(read(name + "/sound.1.cc3"), WORKED_V2);

        const std::string out = in_dir(name, name + ".cc3");
        expect_run(run({"-v3", in, out}), BANNER + converting(in, out) + DONE, "", 0);
        EXPECT_EQ(read(name + "/" + name + ".cc3"), WORKED_V3);

        // The same file under another spelling of its path is still found to be the input.
        expect_run(run({in, in_dir(name, "." + sep() + "sound.1")}), BANNER,
                   "Error opening output file: input and output are the same file\n", 1);
        EXPECT_EQ(read(name + "/sound.1"), WORKED);

        expect_run(run({in_dir(name, name)}), BANNER,
                   "Error opening input file: " + runtime_text("ENOENT") + "\n", 1);
    }
}

TEST_F(Names, BatchModeListsThem) {
    for (const std::string& name : NAMES) {
        SCOPED_TRACE(name);
        const std::string out = "out" + name;
        fs::create_directory(path(name));
        std::vector<std::string> files = {"sound.1", "Sound." + name};
        for (const std::string& file : files) {
            write(name + "/" + file, WORKED);
        }
        write(name + "/" + name + ".1", WORKED); // not a sound.* name
        const std::string subdirectory = "sound." + name + ".old";
        fs::create_directory(path(name + "/" + subdirectory));

        // Byte-wise order of the UTF-8 names, whatever order the listing gives.
        std::vector<std::string> matches = files;
        matches.push_back(subdirectory);
        std::sort(matches.begin(), matches.end());
        std::string lines = BANNER;
        for (const std::string& m : matches) {
            lines += m == subdirectory ? "Skipping directory " + m + ".\n"
                                       : converting(in_dir(name, m), in_dir(out, m));
        }
        expect_run(run({"-b", name, out}), lines + DONE, "", 0);
        for (const std::string& file : files) {
            EXPECT_EQ(read(out + "/" + file), WORKED_V2) << file;
        }
        EXPECT_FALSE(exists(out + "/" + name + ".1"));

        // From inside the directory, with the current directory as the source.
        const std::string entry = "Sound." + name;
        fs::remove(path(name + "/sound.1"));
        fs::remove(path(name + "/" + subdirectory));
        expect_run(run({"-V3", "-B", name}, name),
                   BANNER + converting(entry, in_dir(name, entry)) + DONE, "", 0);
        EXPECT_EQ(read(name + "/" + name + "/" + entry), WORKED_V3);
    }
}

TEST_F(Names, GameModeReadsAGameDirectoryNamedSo) {
    // One sound, number 0: its SNDDIR entry is VOL 0 (high 4 bits), offset 0 (20 bits).
    const bytes snddir = {0x00, 0x00, 0x00};
    // In VOL.0 at offset 0: the header 12 34, VOL number 0, the 16-bit length, then the
    // resource.
    bytes vol = {0x12, 0x34, 0x00, static_cast<std::uint8_t>(WORKED.size()), 0x00};
    std::copy(WORKED.begin(), WORKED.end(), std::back_inserter(vol));

    for (const std::string& name : NAMES) {
        SCOPED_TRACE(name);
        fs::create_directory(path(name));
        write(name + "/SNDDIR", snddir);
        write(name + "/VOL.0", vol);
        const std::string out = name + ".out";

        expect_run(run({"-g", name, out}),
                   BANNER + "Converting sound 0 of " + in_dir(name, "VOL.0") + " -> " +
                       in_dir(out, "sound.0") + "\n" + DONE,
                   "", 0);
        EXPECT_EQ(read(out + "/sound.0"), WORKED_V2);
    }
}

} // namespace
} // namespace voxpak::e2e
