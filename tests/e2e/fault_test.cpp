#include "process.hpp"

#include <filesystem>
#include <fstream>
#include <string>

namespace voxpak::e2e {
namespace {

namespace fs = std::filesystem;

std::string converting(const std::string& in, const std::string& out) {
    return "Converting " + in + " -> " + out + "\n";
}

TEST_F(E2E, WriteFailureIsReportedAndTheDeviceLeftAlone) {
    if (windows_target()) {
        GTEST_SKIP() << "/dev/full is a Linux device";
    }
    write("sound.1", WORKED);
    expect_run(run({"sound.1", "/dev/full"}), BANNER + converting("sound.1", "/dev/full"),
               "Error writing output file: " + runtime_text("ENOSPC") + "\n", 1);
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

// The first block is written and a later one fails, on the thread that writes a long voice:
// the failure is still reported, and the partial output removed.
TEST_F(E2E, WriteFailureInALongVoiceIsReported) {
    if (windows_target()) {
        GTEST_SKIP() << "file size limits are set the Linux way";
    }
    bytes resource = {0x02, 0x00};
    const bytes record = {0x0C, 0x00, 0x0F, 0x8E, 0x90};
    for (int i = 0; i < 400'000; ++i) { // 2 MB of notes, 1.6 MB converted
        resource.insert(resource.end(), record.begin(), record.end());
    }
    write("long", resource);
    expect_run(run_with_file_limit({"long", "long.cc3"}, 1'000'000),
               BANNER + converting("long", "long.cc3"),
               "Error writing output file: " + runtime_text("EFBIG") + "\n", 1);
    EXPECT_FALSE(exists("long.cc3"));
}

TEST_F(E2E, OutputThatIsADirectoryIsReported) {
    write("sound.1", WORKED);
    fs::create_directory(path("adir"));
    expect_run(run({"sound.1", "adir"}), BANNER,
               "Error opening output file: " + runtime_text("directory opened") + "\n", 1);
    EXPECT_TRUE(fs::is_directory(path("adir")));
}

TEST_F(E2E, InputThatIsADirectoryIsReported) {
    fs::create_directory(path("adir"));
    const run_result r = run({"adir"});
    if (windows_target()) {
        // Windows' runtime refuses to open a directory at all.
        expect_run(r, BANNER,
                   "Error opening input file: " + runtime_text("directory opened") + "\n", 1);
    } else {
        // Linux opens it; the first read fails, and the partial output is removed.
        expect_run(r, BANNER + converting("adir", "adir.cc3"),
                   "Error reading input file: " + runtime_text("directory opened") + "\n", 1);
    }
    EXPECT_FALSE(exists("adir.cc3"));
}

// Two tones and a noise record, over and over, in a resource without an end mark and with a
// piece of a record at its end: every whole record counts and memory stays flat.
TEST_F(E2E, HugeResourceWithoutEndMarkConvertsInConstantMemory) {
    constexpr std::size_t records = 20'000'000; // 100 MB
    const bytes cycle = {0x0C, 0x00, 0x0F, 0x8E, 0x90, 0x1E, 0x00, 0x00,
                         0x80, 0x9F, 0x0C, 0x00, 0x0F, 0xE5, 0x90};
    const bytes notes = {0x14, 0x3F, 0x00, 0x02, 0x00, 0x00, 0x00, 0x05};
    {
        std::ofstream out(path("big"), std::ios::binary);
        out.write("\x02\x00", 2);
        std::string block;
        constexpr std::size_t cycles_per_block = 1000;
        for (std::size_t i = 0; i < cycles_per_block; ++i) {
            block.append(cycle.begin(), cycle.end());
        }
        const std::size_t block_records = cycles_per_block * 3;
        for (std::size_t i = 0; i < records; i += block_records) {
            const std::size_t n = std::min(block_records, records - i);
            out.write(block.data(), static_cast<std::streamsize>(n * 5));
        }
        out.write("\x0C\x00\x0F", 3);
    }
    write("small", WORKED);
    const run_result baseline = run({"small"});
    const run_result r = run({"big", "big.cc3"});
    expect_run(r, BANNER + converting("big", "big.cc3") + "Done!\n\n", "", 0);
    if (!windows_target()) {
        // A forked child's peak counts the memory of this test process too; a run that
        // held the input would still stand out by a hundred megabytes.
        EXPECT_LT(r.peak_kib, baseline.peak_kib + 8L * 1024) << "the input is held in memory";
    }

    // Of every three records the first two are kept; the last cycle is cut after two.
    static_assert(records % 3 == 2);
    const std::size_t kept = records / 3 * 2 + 2;
    ASSERT_EQ(fs::file_size(path("big.cc3")), kept * 4 + 3);
    std::ifstream in(path("big.cc3"), std::ios::binary);
    std::string expected;
    for (int i = 0; i < 4096; ++i) {
        expected.append(notes.begin(), notes.end());
    }
    std::string got(expected.size(), '\0');
    std::size_t left = kept * 4;
    bool same = true;
    while (left > 0 && same) {
        const std::size_t n = std::min(left, expected.size());
        in.read(got.data(), static_cast<std::streamsize>(n));
        same = in.good() && got.compare(0, n, expected, 0, n) == 0;
        left -= n;
    }
    EXPECT_TRUE(same) << "note records differ " << left << " bytes before the end";
    std::string marker(3, '\0');
    in.read(marker.data(), 3);
    EXPECT_EQ(marker, std::string("\xFF\x00\x30", 3));
}

TEST_F(E2E, BatchStopsAtTheFirstUnopenableOutput) {
    fs::create_directory(path("src"));
    for (const auto* name : {"sound.1", "sound.2", "sound.3"}) {
        write(std::string("src/") + name, WORKED);
    }
    fs::create_directories(path("out/sound.2"));
    const std::string s = sep();
    expect_run(run({"-b", "src", "out"}),
               BANNER + converting("src" + s + "sound.1", "out" + s + "sound.1"),
               "Error opening output file: " + runtime_text("directory opened") + "\n", 1);
    EXPECT_EQ(read("out/sound.1"), WORKED_V2);
    EXPECT_TRUE(fs::is_directory(path("out/sound.2")));
    EXPECT_FALSE(exists("out/sound.3"));
}

} // namespace
} // namespace voxpak::e2e
