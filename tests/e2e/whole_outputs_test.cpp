// Outputs that are whole or not there at all, and outputs of one run that never write over
// each other: earlier previews among a batch's resources, links between outputs, failed
// runs, signals, two runs at once, and output directories that cannot be made.
#include "whole_support.hpp"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace voxpak::e2e {
namespace {

namespace fs = std::filesystem;

const std::string WRITTEN = "Error opening output file: it is a file that this run has already "
                            "written\n";
const std::string SAME = "Error opening output file: input and output are the same file\n";

std::string converting(const std::string& in, const std::string& out) {
    return "Converting " + in + " -> " + out + "\n";
}

// Previews of an earlier run among a batch's resources would be converted over the previews
// of the same names that this run writes.
TEST_F(Whole, BatchWithPreviewsSkipsEarlierPreviews) {
    fs::create_directory(path("src"));
    write("src/sound.1", WORKED);
    write("src/sound.1.coco.wav", WORKED);
    write("src/SOUND.2.AGI.WAV", WORKED);
    const std::string s = sep();
    const run_result r = run({"-b", "-w", "src", "out"});
    expect_run(r,
               BANNER + "Skipping preview SOUND.2.AGI.WAV.\n" +
                   converting("src" + s + "sound.1", "out" + s + "sound.1") + "  Writing out" + s +
                   "sound.1.coco.wav\n" + "  Writing out" + s + "sound.1.agi.wav\n" +
                   "Skipping preview sound.1.coco.wav.\n" + "Done!\n\n",
               "", 0);
    EXPECT_EQ(read("out/sound.1"), WORKED_V2);
    const bytes preview = read("out/sound.1.coco.wav");
    EXPECT_EQ(std::string(preview.begin(), preview.begin() + 4), "RIFF");
    EXPECT_EQ(names_in(path("out")),
              (std::set<std::string>{"sound.1", "sound.1.coco.wav", "sound.1.agi.wav"}));
    // Without -w they are resources like any other, as they always were.
    expect_run(run({"-b", "src", "plain"}),
               BANNER + converting("src" + s + "SOUND.2.AGI.WAV", "plain" + s + "SOUND.2.AGI.WAV") +
                   converting("src" + s + "sound.1", "plain" + s + "sound.1") +
                   converting("src" + s + "sound.1.coco.wav", "plain" + s + "sound.1.coco.wav") +
                   "Done!\n\n",
               "", 0);
}

struct linked_outputs_case {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> links; // name, target
    std::string err;
};

// Outputs of one sound that name one file, or name its input, are refused before the first is
// opened: nothing is written.
TEST_F(Whole, OutputsOfOneSoundThatNameOneFileWriteNothing) {
    if (windows_target()) {
        GTEST_SKIP() << "symbolic links are made the Linux way";
    }
    const linked_outputs_case cases[] = {
        {"a preview linked to the stream to come",
         {"-w", "in", "out.cc3"},
         {{"out.cc3.agi.wav", "out.cc3"}},
         WRITTEN},
        {"two previews linked to one file to come",
         {"-w", "in", "out.cc3"},
         {{"out.cc3.coco.wav", "t"}, {"out.cc3.agi.wav", "./t"}},
         WRITTEN},
        {"a preview that is the input", {"-w", "out.cc3.coco.wav", "out.cc3"}, {}, SAME},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& name : names_in(path(""))) {
            fs::remove(path(name));
        }
        write("in", WORKED);
        write("out.cc3.coco.wav", WORKED);
        for (const auto& [name, target] : c.links) {
            fs::remove(path(name));
            fs::create_symlink(target, path(name));
        }
        const std::set<std::string> before = names_in(path(""));
        expect_run(run(c.args), BANNER, c.err, 1);
        EXPECT_EQ(names_in(path("")), before);
    }
    // The same with the stream there already: it keeps its bytes.
    write("out.cc3", {1, 2, 3});
    fs::remove(path("out.cc3.coco.wav"));
    fs::create_symlink("out.cc3", path("out.cc3.coco.wav"));
    expect_run(run({"-w", "in", "out.cc3"}), BANNER, WRITTEN, 1);
    EXPECT_EQ(read("out.cc3"), bytes({1, 2, 3}));
}

// An output that names a file the run has written is refused: a batch's second stream linked
// to its first, and (Windows) a second name that differs from the first in case alone.
TEST_F(Whole, OutputThatIsAFileTheRunWroteIsRefused) {
    const std::string s = sep();
    fs::create_directory(path("src"));
    write("src/SOUND.A", WORKED);
    write("src/sound.b", long_notes(3, 300));
    if (windows_target()) {
        write("src/sound.a", long_notes(2, 600));
        expect_run(run({"-b", "src", "out"}),
                   BANNER + converting("src" + s + "SOUND.A", "out" + s + "SOUND.A"), WRITTEN, 1);
        EXPECT_EQ(read("out/SOUND.A"), WORKED_V2);
        return;
    }
    fs::create_directory(path("out"));
    fs::create_symlink("SOUND.A", path("out/sound.b"));
    expect_run(run({"-b", "src", "out"}), BANNER + converting("src/SOUND.A", "out/SOUND.A"),
               WRITTEN, 1);
    EXPECT_EQ(read("out/SOUND.A"), WORKED_V2);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(path("out/sound.b"))));
}

// A run that fails leaves an earlier output as it was, and nothing of its own.
TEST_F(Whole, FailedRunKeepsTheEarlierOutput) {
    LINUX_ONLY();
    write("long", long_notes(100'000, 12)); // 400 KB of notes
    const bytes earlier = {1, 2, 3, 4};
    struct disk {
        const char* what;
        std::string dir;
        std::string reason;
        long file_limit;
    };
    std::vector<disk> disks = {{"a file size limit", "", runtime_text("EFBIG"), 100'000}};
    fs::create_directory(path("full"));
    // A full disk: a small file system, where root may mount one.
    if (mount("tmpfs", path("full").c_str(), "tmpfs", 0, "size=128k") == 0) {
        disks.push_back({"a full disk", "full", runtime_text("ENOSPC"), 0});
    }
    for (const disk& d : disks) {
        SCOPED_TRACE(d.what);
        const std::string out = d.dir.empty() ? "out.cc3" : d.dir + "/out.cc3";
        write(out, earlier);
        expect_run(run_with({"long", out}, launch{.file_limit = d.file_limit}),
                   BANNER + converting("long", out),
                   LONG_WARNING + "Error writing output file: " + d.reason + "\n", 1);
        EXPECT_EQ(read(out), earlier);
    }
    if (disks.size() > 1) {
        EXPECT_EQ(names_in(path("full")), std::set<std::string>{"out.cc3"});
        umount(path("full").c_str());
    }
    EXPECT_EQ(names_in(path("")), (std::set<std::string>{"full", "long", "out.cc3"}));
}

// An existing output, and the target of an output that is a link, are replaced whole: the
// file keeps its permission bits, the link stays a link, and no other file is left.
TEST_F(Whole, ReplacedOutputKeepsItsPermissionsAndItsLink) {
    LINUX_ONLY();
    write("in", WORKED);
    write("out.cc3", {9});
    fs::permissions(path("out.cc3"),
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_directory(path("d"));
    write("d/t", {9});
    fs::permissions(path("d/t"), fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink("d/t", path("l"));
    for (const char* out : {"out.cc3", "l"}) {
        expect_run(run({"in", out}), BANNER + converting("in", out) + "Done!\n\n", "", 0);
    }
    EXPECT_EQ(read("out.cc3"), WORKED_V2);
    EXPECT_EQ(fs::status(path("out.cc3")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(read("d/t"), WORKED_V2);
    EXPECT_EQ(fs::status(path("d/t")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(path("l"))));
    EXPECT_EQ(names_in(path("")), (std::set<std::string>{"d", "in", "l", "out.cc3"}));
    EXPECT_EQ(names_in(path("d")), std::set<std::string>{"t"});
}

// A user who may write a file but not its directory: the file is written in place, as no
// file can be made beside it; one who may not write the file is refused with the reason.
TEST_F(Whole, OutputInADirectoryThatIsNotWritableIsWrittenInPlace) {
    LINUX_ONLY();
    open_to_everyone();
    write("in", WORKED);
    fs::create_directory(path("ro"));
    write("ro/out", {9});
    write("ro/kept", {9});
    fs::permissions(path("in"), fs::perms::all);
    fs::permissions(path("ro/out"), fs::perms::all);
    fs::permissions(path("ro/kept"),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(path("ro"), fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
    if (geteuid() != 0) {
        fs::permissions(path("ro"), fs::perms::owner_write, fs::perm_options::remove);
    }
    EXPECT_EQ(run_unprivileged({"in", "ro/out"}), std::make_pair(0, std::string()));
    EXPECT_EQ(read("ro/out"), WORKED_V2);
    EXPECT_EQ(run_unprivileged({"in", "ro/kept"}),
              std::make_pair(1, std::string("Error opening output file: Permission denied\n")));
    EXPECT_EQ(read("ro/kept"), bytes{9});
    EXPECT_EQ(names_in(path("ro")), (std::set<std::string>{"kept", "out"}));
    fs::permissions(path("ro"), fs::perms::owner_write, fs::perm_options::add);
}

// A signal while a long preview is written, over an earlier preview and as a new file: the
// run ends by that signal, the preview keeps its earlier bytes or is not there, and the
// outputs before it are whole.
TEST_F(Whole, SignalWhileWritingAPreviewLeavesNoTornFile) {
    LINUX_ONLY();
    write("long", long_notes(4, 65'534));
    // The outputs before the long preview, which the reference run cannot write.
    fs::create_directories(path("ref/long.cc3.agi.wav"));
    write("ref/long", long_notes(4, 65'534));
    ASSERT_EQ(run({"-w", "long"}, "ref").status, 1);
    const bytes earlier = {'o', 'l', 'd'};
    const struct {
        int signal;
        bool earlier_preview;
    } rounds[] = {{SIGINT, true}, {SIGTERM, true}, {SIGHUP, true}, {SIGINT, false}};
    for (const auto& round : rounds) {
        SCOPED_TRACE(testing::Message()
                     << "signal " << round.signal << ", earlier preview " << round.earlier_preview);
        for (const char* name : {"long.cc3", "long.cc3.coco.wav", "long.cc3.agi.wav"}) {
            fs::remove(path(name));
        }
        if (round.earlier_preview) {
            write("long.cc3.agi.wav", earlier);
        }
        background run_now(path(""), {"-w", "long"});
        // Until the original's preview, the long one after the note stream's, is well on its
        // way: the file the run writes, whatever its name or none, is past the 1.5 MB of the
        // other.
        const fs::path fds = "/proc/" + std::to_string(run_now.pid()) + "/fd";
        bool writing = false;
        for (int i = 0; i < 20'000 && !writing; ++i) {
            std::error_code ec;
            for (fs::directory_iterator it(fds, ec), end; !ec && it != end; it.increment(ec)) {
                std::error_code size_ec;
                writing = writing || (exists("long.cc3.coco.wav") &&
                                      fs::file_size(it->path(), size_ec) > 2'000'000 && !size_ec);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ASSERT_TRUE(writing);
        run_now.signal_it(round.signal);
        EXPECT_EQ(run_now.finish(), 128 + round.signal);
        std::set<std::string> names = {"long", "long.cc3", "long.cc3.coco.wav", "ref"};
        if (round.earlier_preview) {
            names.insert("long.cc3.agi.wav");
            EXPECT_EQ(read("long.cc3.agi.wav"), earlier);
        }
        EXPECT_EQ(names_in(path("")), names);
        EXPECT_EQ(read("long.cc3"), read("ref/long.cc3"));
        EXPECT_EQ(read("long.cc3.coco.wav"), read("ref/long.cc3.coco.wav"));
    }
}

// Two runs write the same outputs in one directory at once: every file there afterwards is
// one run's whole file.
TEST_F(Whole, TwoRunsIntoOneDirectoryLeaveWholeFiles) {
    LINUX_ONLY();
    const bytes a = long_notes(1, 15'000);
    const bytes b = long_notes(2, 9'000);
    fs::create_directories(path("out"));
    for (const char* side : {"a", "b"}) {
        write(side, side == std::string("a") ? a : b);
        fs::create_directory(path(std::string("ref_") + side));
        ASSERT_EQ(run({"-w", side, std::string("ref_") + side + "/x"}).status, 0);
    }
    const std::set<std::string> names = {"x", "x.coco.wav", "x.agi.wav"};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        background first(path(""), {"-w", "a", "out/x"});
        background second(path(""), {"-w", "b", "out/x"});
        EXPECT_EQ(first.finish(), 0);
        EXPECT_EQ(second.finish(), 0);
        EXPECT_EQ(names_in(path("out")), names);
        for (const std::string& name : names) {
            const bytes got = read("out/" + name);
            EXPECT_TRUE(got == read("ref_a/" + name) || got == read("ref_b/" + name))
                << name << " is neither run's whole file (" << got.size() << " bytes)";
        }
    }
}

// An output directory that cannot be made: its outputs fail with the reason it could not.
TEST_F(Whole, OutputDirectoryThatCannotBeMadeGivesTheReason) {
    LINUX_ONLY();
    open_to_everyone();
    fs::create_directory(path("src"));
    write("src/sound.1", WORKED);
    fs::permissions(path("src"), fs::perms::all);
    fs::permissions(path("src/sound.1"), fs::perms::all);
    fs::create_directory(path("locked"));
    fs::permissions(path("locked"), fs::perms::owner_read | fs::perms::owner_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
    EXPECT_EQ(run_unprivileged({"-b", "src", "locked/out"}),
              std::make_pair(1, std::string("Error opening output file: Permission denied\n")));
    fs::create_directory(path("ro"));
    if (mount("tmpfs", path("ro").c_str(), "tmpfs", MS_RDONLY, "size=16k") != 0) {
        GTEST_SKIP() << "no read-only file system can be mounted here";
    }
    const run_result r = run({"-b", "src", "ro/out"});
    umount(path("ro").c_str());
    expect_run(r, BANNER, "Error opening output file: Read-only file system\n", 1);
}

} // namespace
} // namespace voxpak::e2e
