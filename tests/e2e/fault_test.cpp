#include "../sound_fixture.hpp"
#include "process.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>

namespace voxpak::e2e {
namespace {

namespace fs = std::filesystem;

std::string converting(const std::string& in, const std::string& out) {
    return "Converting " + in + " -> " + out + "\n";
}

// A voice of 12-tick notes past the 128 KiB that the default conversion looks at first: 26,212
// of them there, 87 minutes.
const std::string LONG_WARNING = "Warning: long lasts at least 1:27:22, probably not a sound\n";

TEST_F(E2E, WriteFailureIsReportedAndTheDeviceLeftAlone) {
    if (windows_target()) {
        GTEST_SKIP() << "/dev/full is a Linux device";
    }
    write("sound.1", WORKED);
    expect_run(run({"sound.1", "/dev/full"}), BANNER + converting("sound.1", "/dev/full"),
               "Error writing output file: " + runtime_text("ENOSPC") + "\n", 1);
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

// The first block is written and a later one fails: the failure is reported, not a signal that
// ends the process, and the partial output removed.
TEST_F(E2E, WriteFailureInALongVoiceIsReported) {
    if (windows_target()) {
        GTEST_SKIP() << "file size limits are set the Linux way";
    }
    bytes records;
    const bytes record = {0x0C, 0x00, 0x0F, 0x8E, 0x90};
    for (int i = 0; i < 400'000; ++i) { // 2 MB of notes, 1.6 MB converted
        records.insert(records.end(), record.begin(), record.end());
    }
    write("long", fixture::one_voice(records));
    // What the first 128 KiB of the voice lasts is warning enough.
    expect_run(run_with_file_limit({"long", "long.cc3"}, 1'000'000),
               BANNER + converting("long", "long.cc3"),
               LONG_WARNING + "Error writing output file: " + runtime_text("EFBIG") + "\n", 1);
    EXPECT_FALSE(exists("long.cc3"));
}

TEST_F(E2E, OutputThatIsADirectoryIsReported) {
    write("sound.1", WORKED);
    fs::create_directory(path("adir"));
    expect_run(run({"sound.1", "adir"}), BANNER,
               "Error opening output file: " + runtime_text("directory opened") + "\n", 1);
    EXPECT_TRUE(fs::is_directory(path("adir")));
}

// Linux opens a directory for reading; it is refused before the output is touched.
TEST_F(E2E, InputThatIsADirectoryIsRefusedBeforeTheOutputIsOpened) {
    fs::create_directory(path("adir"));
    write("existing.cc3", WORKED_V2);
    expect_run(run({"adir", "existing.cc3"}), BANNER,
               "Error opening input file: " + runtime_text("directory opened") + "\n", 1);
    EXPECT_EQ(read("existing.cc3"), WORKED_V2);
    expect_run(run({"adir"}), BANNER,
               "Error opening input file: " + runtime_text("directory opened") + "\n", 1);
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
    // Its voices 2-4 read from the records that its offsets point into.
    expect_run(r, BANNER + converting("big", "big.cc3") + "Done!\n\n",
               "Warning: big lasts at least 4860:17:45, probably not a sound\n", 0);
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

// The faults below concern the process's streams, links and signals the Linux way.
class Fault : public E2E {
  protected:
    void SetUp() override {
        if (windows_target()) {
            GTEST_SKIP() << "a Linux case";
        }
        E2E::SetUp();
    }
    // src/sound.1 to src/sound.<count>, each the worked example.
    void make_batch(int count) const {
        fs::create_directory(path("src"));
        for (int i = 1; i <= count; ++i) {
            write("src/sound." + std::to_string(i), WORKED);
        }
    }
    void expect_batch_converted(int count) const {
        for (int i = 1; i <= count; ++i) {
            EXPECT_EQ(read("out/sound." + std::to_string(i)), WORKED_V2) << i;
        }
    }
    static std::string batch_lines(int from, int to) {
        std::string lines;
        for (int i = from; i <= to; ++i) {
            const std::string name = "sound." + std::to_string(i);
            lines += converting("src/" + name, "out/" + name);
        }
        return lines;
    }
};

// With the standard streams closed, the files opened would get their descriptors and the
// console's lines would be flushed into a note stream; the outputs are those of any run.
TEST_F(Fault, ClosedStandardStreamsAreNotTakenByFiles) {
    make_batch(3);
    launch how{.out = launch::out_stream::closed, .close_stdin = true};
    expect_run(run_with({"-b", "src", "out"}, how), "",
               "Error writing standard output: Bad file descriptor\n", 1);
    expect_batch_converted(3);
    write("one", WORKED);
    expect_run(run_with({"one", "one.cc3"}, how), "",
               "Error writing standard output: Bad file descriptor\n", 1);
    EXPECT_EQ(read("one.cc3"), WORKED_V2);
}

TEST_F(Fault, ConsoleThatCannotBeWrittenFailsTheRun) {
    make_batch(2);
    const launch full{.out = launch::out_stream::to_file, .out_path = "/dev/full"};
    expect_run(run_with({"-b", "src", "out"}, full), "",
               "Error writing standard output: " + runtime_text("ENOSPC") + "\n", 1);
    expect_batch_converted(2);
    // A run that failed already keeps its own report.
    expect_run(run_with({"missing"}, full), "",
               "Error opening input file: " + runtime_text("ENOENT") + "\n", 1);
    // The usage text is a run that ends well, too.
    expect_run(run_with({}, full), "",
               "Error writing standard output: " + runtime_text("ENOSPC") + "\n", 1);
}

// A reader that went away (`voxpak -b src out | head -n 3`) no longer ends the process by a
// signal midway through a file.
TEST_F(Fault, ConsoleReaderThatWentAwayFailsTheRunAfterEveryFile) {
    make_batch(40);
    expect_run(run_with({"-b", "src", "out"}, launch{.out = launch::out_stream::broken_pipe}), "",
               "Error writing standard output: Broken pipe\n", 1);
    expect_batch_converted(40);
}

TEST_F(Fault, OutputThatIsTheConsoleFileIsRefused) {
    write("sound.1", WORKED);
    expect_run(run_with({"sound.1", "/dev/stdout"},
                        launch{.out = launch::out_stream::to_file, .out_path = "f"}),
               BANNER, "Error opening output file: it is the file that the console is written to\n",
               1);
    fs::create_symlink("f", path("to_f"));
    expect_run(
        run_with({"sound.1", "to_f"}, launch{.out = launch::out_stream::to_file, .out_path = "f"}),
        BANNER, "Error opening output file: it is the file that the console is written to\n", 1);
}

// An output linked to another input of the batch, one converted earlier or later.
TEST_F(Fault, OutputLinkedToAnyInputOfTheBatchIsRefused) {
    make_batch(3);
    fs::create_directory(path("out"));
    fs::create_hard_link(path("src/sound.1"), path("out/sound.2"));
    expect_run(run({"-b", "src", "out"}), BANNER + batch_lines(1, 1),
               "Error opening output file: input and output are the same file\n", 1);
    EXPECT_EQ(read("src/sound.1"), WORKED);
    fs::remove(path("out/sound.1"));
    fs::remove(path("out/sound.2"));
    fs::create_symlink("../src/sound.3", path("out/sound.1"));
    expect_run(run({"-b", "src", "out"}), BANNER,
               "Error opening output file: input and output are the same file\n", 1);
    EXPECT_EQ(read("src/sound.3"), WORKED);
}

// A failed write through a link leaves the link's target as it was, and the link a link.
TEST_F(Fault, FailedWriteThroughALinkKeepsTheTargetAndTheLink) {
    bytes records;
    const bytes record = {0x0C, 0x00, 0x0F, 0x8E, 0x90};
    for (int i = 0; i < 100'000; ++i) {
        records.insert(records.end(), record.begin(), record.end());
    }
    write("long", fixture::one_voice(records));
    write("t", WORKED_V2);
    fs::create_symlink("t", path("l"));
    expect_run(run_with({"long", "l"}, launch{.file_limit = 100'000}),
               BANNER + converting("long", "l"),
               LONG_WARNING + "Error writing output file: " + runtime_text("EFBIG") + "\n", 1);
    EXPECT_EQ(read("t"), WORKED_V2);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(path("l"))));
    EXPECT_EQ(std::distance(fs::directory_iterator(path("")), fs::directory_iterator()), 3);
}

// The listing of a source directory fails after 100 entries: nothing is converted.
TEST_F(Fault, ListingThatFailsMidwayEndsTheBatchBeforeAnyConversion) {
    make_batch(150);
    expect_run(run_with({"-b", "src", "out"}, launch{.env = {"LD_PRELOAD=" VOXPAK_READDIR_FAULT,
                                                             "VOXPAK_READDIR_ENTRIES=100"}}),
               BANNER, "Error reading source directory: Input/output error\n", 1);
    EXPECT_FALSE(exists("out"));
}

// A FIFO among the matches would block the batch for ever.
TEST_F(Fault, SpecialFilesAreSkippedInBatchMode) {
    make_batch(3);
    fs::remove(path("src/sound.2"));
    ASSERT_EQ(mkfifo(path("src/sound.2").c_str(), 0600), 0);
    expect_run(run({"-b", "src", "out"}),
               BANNER + batch_lines(1, 1) + "Skipping special file sound.2.\n" + batch_lines(3, 3) +
                   "Done!\n\n",
               "", 0);
    EXPECT_FALSE(exists("out/sound.2"));
}

// Memory that runs out. Everything a conversion needs is allocated before its output is
// opened, so an existing output keeps its bytes and no partial file is left.
TEST_F(Fault, MemoryThatRunsOutLeavesOutputsAlone) {
    if (ADDRESS_SANITIZED) {
        GTEST_SKIP() << "AddressSanitizer's own allocator is not the one a preload replaces";
    }
    write("sound.1", WORKED);
    const bytes kept(100, 0x55);
    write("out", kept);
    const launch low{.env = {"LD_PRELOAD=" VOXPAK_ALLOC_FAULT, "VOXPAK_ALLOC_LIMIT=65536"}};
    const std::string out_of_memory = "Error: std::bad_alloc\n";
    expect_run(run_with({"sound.1", "out"}, low), BANNER, out_of_memory, 1);
    EXPECT_EQ(read("out"), kept);
    // Enough to read the resource, not for the buffers of the previews.
    const launch less{.env = {"LD_PRELOAD=" VOXPAK_ALLOC_FAULT, "VOXPAK_ALLOC_LIMIT=100000"}};
    expect_run(run_with({"-w", "-i", "sound.1", "out"}, less), BANNER, out_of_memory, 1);
    EXPECT_EQ(read("out"), kept);
    make_batch(2);
    expect_run(run_with({"-b", "src", "batch"}, low), BANNER, out_of_memory, 1);
    EXPECT_TRUE(fs::is_empty(path("batch")));
}

} // namespace
} // namespace voxpak::e2e
