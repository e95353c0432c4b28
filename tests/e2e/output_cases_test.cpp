// Outputs under hostile conditions: paths that cannot be opened, file systems out of room,
// paths at the system's length limit, directories that refuse a rename, signals while a file
// is written in place, several runs at once, and links that loop or lead back.
#include "whole_support.hpp"

#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace voxpak::e2e {
namespace {

namespace fs = std::filesystem;

std::string converting(const std::string& in, const std::string& out) {
    return "Converting " + in + " -> " + out + "\n";
}

std::string open_failed(const std::string& reason) {
    return "Error opening output file: " + reason + "\n";
}

// A file system of its own below the work directory, where root may mount one; unmounted at
// the end of the test.
class mounted {
  public:
    mounted(const fs::path& dir, const std::string& options) : dir_(dir) {
        fs::create_directories(dir);
        ok_ = mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    mounted(const mounted&) = delete;
    mounted& operator=(const mounted&) = delete;
    ~mounted() {
        if (ok_) {
            umount2(dir_.c_str(), MNT_DETACH);
        }
    }
    bool ok() const { return ok_; }

  private:
    fs::path dir_;
    bool ok_ = false;
};

// An output that opening would not open is refused with the reason that opening gives,
// before the "Converting" line, and nothing is left behind.
TEST_F(Whole, OutputThatCannotBeOpenedIsRefusedWithTheReason) {
    write("sound.1", WORKED);
    fs::create_directory(path("src"));
    write("src/SOUND.001", WORKED);
    write("afile", {7});
    struct open_case {
        const char* what;
        std::vector<std::string> args;
        std::string reason;
        bool linux_only;
    };
    const open_case cases[] = {
        {"an empty name", {"sound.1", ""}, runtime_text("ENOENT"), false},
        {"an empty name, with -i", {"-i", "sound.1", ""}, runtime_text("ENOENT"), false},
        {"a name longer than the file system takes",
         {"sound.1", std::string(300, 'n')},
         runtime_text("ENAMETOOLONG"),
         true},
        {"a batch's output directory that is a file",
         {"-b", "src", "afile"},
         "Not a directory",
         true},
        {"a symbolic link that loops",
         {"sound.1", "self"},
         "Too many levels of symbolic links",
         true},
    };
    if (!windows_target()) {
        fs::create_symlink("self", path("self"));
    }
    const std::set<std::string> before = names_in(path(""));
    for (const open_case& c : cases) {
        if (c.linux_only && windows_target()) {
            continue;
        }
        SCOPED_TRACE(c.what);
        expect_run(run(c.args), BANNER, open_failed(c.reason), 1);
        EXPECT_EQ(names_in(path("")), before);
    }
    EXPECT_EQ(read("afile"), bytes{7});
    if (!windows_target()) {
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(path("self"))));
    }
}

// No temporary file can be made for want of inodes: the run fails as a full disk fails it,
// and the earlier output stays whole instead of being written in place.
TEST_F(Whole, NoRoomForATemporaryFileKeepsTheEarlierOutput) {
    LINUX_ONLY();
    write("long", long_notes(100'000, 12)); // 400 KB of notes
    const bytes earlier = {1, 2, 3, 4};
    // The root directory and the earlier output take both inodes.
    const mounted disk(path("full"), "size=64k,nr_inodes=2");
    if (!disk.ok()) {
        GTEST_SKIP() << "no file system can be mounted here";
    }
    write("full/out", earlier);
    // The default conversion warns as it reads; -t once the stream is written, as it is not.
    for (const auto& [args, warning] :
         {std::pair{std::vector<std::string>{"long", "full/out"}, LONG_WARNING},
          std::pair{std::vector<std::string>{"-t", "long", "full/out"}, std::string()}}) {
        expect_run(run(args), BANNER + converting("long", "full/out"),
                   warning + "Error writing output file: " + runtime_text("ENOSPC") + "\n", 1);
        EXPECT_EQ(read("full/out"), earlier);
        EXPECT_EQ(names_in(path("full")), std::set<std::string>{"out"});
    }
}

// An output path of 4,088 bytes, which the system opens, but beside which a temporary name
// makes a path too long: it is still replaced by a whole new file, which a hard link to the
// earlier file shows, as it keeps the earlier bytes.
TEST_F(Whole, OutputAtThePathLengthLimitIsReplacedWhole) {
    LINUX_ONLY();
    write("in", WORKED);
    constexpr std::size_t PATH_LENGTH = 4088;
    const std::string part(200, 'd');
    std::string dir;
    int at = open(path("").c_str(), O_PATH | O_DIRECTORY);
    ASSERT_GE(at, 0);
    constexpr std::size_t NAME_MAX_LENGTH = 255; // the longest name of Linux's file systems
    while (PATH_LENGTH - dir.size() > NAME_MAX_LENGTH) {
        ASSERT_EQ(mkdirat(at, part.c_str(), 0755), 0);
        const int next = openat(at, part.c_str(), O_PATH | O_DIRECTORY);
        close(at);
        at = next;
        ASSERT_GE(at, 0);
        dir += part + "/";
    }
    // The last directory takes all but one byte of the rest: a one-byte name, which a
    // temporary name beside would make 24 bytes longer.
    const std::string last(PATH_LENGTH - dir.size() - 2, 'l');
    ASSERT_EQ(mkdirat(at, last.c_str(), 0755), 0);
    const int inner = openat(at, last.c_str(), O_PATH | O_DIRECTORY);
    close(at);
    at = inner;
    ASSERT_GE(at, 0);
    dir += last + "/";
    const std::string name = "o";
    const std::string out = dir + name;
    ASSERT_EQ(out.size(), PATH_LENGTH);
    const int earlier = openat(at, name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(earlier, 0);
    ASSERT_EQ(::write(earlier, "old", 3), 3);
    close(earlier);
    ASSERT_EQ(linkat(at, name.c_str(), AT_FDCWD, path("kept").c_str(), 0), 0);
    const run_result r = run({"in", out});
    expect_run(r, BANNER + converting("in", out) + "Done!\n\n", "", 0);
    bytes got(64);
    const int written = openat(at, name.c_str(), O_RDONLY);
    ASSERT_GE(written, 0);
    got.resize(static_cast<std::size_t>(::read(written, got.data(), got.size())));
    close(written);
    EXPECT_EQ(got, WORKED_V2);
    EXPECT_EQ(read("kept"), bytes({'o', 'l', 'd'}));
    // Nothing else beside it: no temporary file stayed.
    const int listed = openat(at, ".", O_RDONLY | O_DIRECTORY);
    close(at);
    ASSERT_GE(listed, 0);
    DIR* entries = fdopendir(listed);
    ASSERT_NE(entries, nullptr);
    std::set<std::string> names;
    while (const dirent* e = readdir(entries)) {
        names.insert(e->d_name);
    }
    closedir(entries);
    EXPECT_EQ(names, (std::set<std::string>{".", "..", name}));
}

// A sticky directory (/tmp) refuses a rename over another owner's file, which that user may
// write all the same: it is written in place. A failure then empties it, as it is torn.
TEST_F(Whole, OutputThatAStickyDirectoryKeepsIsWrittenInPlace) {
    LINUX_ONLY();
    if (geteuid() != 0) {
        GTEST_SKIP() << "another owner's file is made by root";
    }
    open_to_everyone();
    write("in", WORKED);
    write("long", long_notes(100'000, 12));
    fs::create_directory(path("tmp"));
    fs::permissions(path("tmp"), fs::perms::all | fs::perms::sticky_bit);
    for (const char* name : {"tmp/out", "tmp/big"}) {
        write(name, {9});
        fs::permissions(path(name), fs::perms::owner_read | fs::perms::owner_write |
                                        fs::perms::group_read | fs::perms::group_write |
                                        fs::perms::others_read | fs::perms::others_write);
    }
    fs::permissions(path("in"), fs::perms::all);
    fs::permissions(path("long"), fs::perms::all);
    EXPECT_EQ(run_unprivileged({"in", "tmp/out"}), std::make_pair(0, std::string()));
    EXPECT_EQ(read("tmp/out"), WORKED_V2);
    EXPECT_EQ(fs::status(path("tmp/out")).permissions() & fs::perms::others_write,
              fs::perms::others_write);
    // A file size limit cuts the long one short: the torn file is not left.
    struct rlimit limit {};
    getrlimit(RLIMIT_FSIZE, &limit);
    const struct rlimit small = {100'000, limit.rlim_max};
    setrlimit(RLIMIT_FSIZE, &small);
    const auto failed = run_unprivileged({"long", "tmp/big"});
    setrlimit(RLIMIT_FSIZE, &limit);
    EXPECT_EQ(failed, std::make_pair(1, LONG_WARNING + "Error writing output file: " +
                                            runtime_text("EFBIG") + "\n"));
    // Its name is the other owner's to remove: it is emptied instead.
    EXPECT_EQ(read("tmp/big"), bytes{});
}

// A signal while an output is written in place, in a directory where no file can be made:
// the torn file is emptied (the directory keeps its name), the outputs before it stay whole.
TEST_F(Whole, SignalWhileWritingInPlaceRemovesTheTornFile) {
    LINUX_ONLY();
    if (geteuid() != 0) {
        GTEST_SKIP() << "the directory is made unwritable for another user";
    }
    open_to_everyone();
    write("long", long_notes(4, 65'534));
    fs::permissions(path("long"), fs::perms::all);
    fs::create_directories(path("ref/long.cc3.agi.wav"));
    write("ref/long", long_notes(4, 65'534));
    ASSERT_EQ(run({"-w", "long"}, "ref").status, 1);
    fs::create_directory(path("ro"));
    const std::vector<std::string> names = {"long.cc3", "long.cc3.coco.wav", "long.cc3.agi.wav"};
    for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal_number);
        fs::permissions(path("ro"), fs::perms::all);
        for (const std::string& name : names) {
            write("ro/" + name, {9});
            fs::permissions(path("ro/" + name), fs::perms::all);
        }
        fs::permissions(path("ro"), fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
        background run_now(path("ro"), {"-w", "../long", "long.cc3"}, unprivileged());
        bool writing = false;
        for (int i = 0; i < 20'000 && !writing; ++i) {
            std::error_code ec;
            writing = fs::file_size(path("ro/long.cc3.agi.wav"), ec) > 2'000'000 && !ec;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ASSERT_TRUE(writing);
        run_now.signal_it(signal_number);
        EXPECT_EQ(run_now.finish(), 128 + signal_number);
        // Its name cannot be removed from the directory: it is emptied instead.
        EXPECT_EQ(read("ro/long.cc3.agi.wav"), bytes{});
        EXPECT_EQ(read("ro/long.cc3"), read("ref/long.cc3"));
        EXPECT_EQ(read("ro/long.cc3.coco.wav"), read("ref/long.cc3.coco.wav"));
    }
    fs::permissions(path("ro"), fs::perms::all);
}

// Batches into one directory at once: one run's rename frees a file's number, which the
// system gives to a file that another run makes next. None of them takes such a file for one
// of its own, and every file is whole.
TEST_F(Whole, BatchesIntoOneDirectoryAtOnceAllSucceed) {
    LINUX_ONLY();
    constexpr int RESOURCES = 3000;
    constexpr int RUNS = 3;
    fs::create_directory(path("many"));
    for (int i = 0; i < RESOURCES; ++i) {
        write("many/sound." + std::to_string(i), WORKED);
    }
    fs::create_directory(path("out"));
    write("out/index", {1}); // the directory is not empty: every name is looked at first
    std::vector<std::unique_ptr<background>> runs;
    runs.reserve(RUNS);
    for (int i = 0; i < RUNS; ++i) {
        runs.push_back(std::make_unique<background>(path(""),
                                                    std::vector<std::string>{"-b", "many", "out"},
                                                    0, path("err" + std::to_string(i))));
    }
    for (int i = 0; i < RUNS; ++i) {
        EXPECT_EQ(runs[static_cast<std::size_t>(i)]->finish(), 0) << i;
        EXPECT_EQ(read("err" + std::to_string(i)), bytes{});
    }
    EXPECT_EQ(names_in(path("out")).size(), std::size_t{RESOURCES} + 1);
    for (int i = 0; i < RESOURCES; ++i) {
        ASSERT_EQ(read("out/sound." + std::to_string(i)), WORKED_V2) << i;
    }
}

// The same for two single runs that write a sound's four outputs at once.
TEST_F(Whole, SingleRunsWithAllOutputsAtOnceAllSucceed) {
    LINUX_ONLY();
    constexpr int PAIRS = 100;
    write("in", long_notes(1, 2)); // previews of a few samples
    fs::create_directory(path("ref"));
    ASSERT_EQ(run({"-w", "-p", "in", "ref/x"}).status, 0);
    fs::create_directory(path("out"));
    for (int pair = 0; pair < PAIRS; ++pair) {
        background first(path(""), {"-w", "-p", "in", "out/x"}, 0, path("err1"));
        background second(path(""), {"-w", "-p", "in", "out/x"}, 0, path("err2"));
        ASSERT_EQ(first.finish(), 0) << pair;
        ASSERT_EQ(second.finish(), 0) << pair;
    }
    EXPECT_EQ(names_in(path("out")), names_in(path("ref")));
    for (const std::string& name : names_in(path("ref"))) {
        EXPECT_EQ(read("out/" + name), read("ref/" + name)) << name;
    }
}

// A sound's outputs that name one file through a link to a directory: the files they would
// create are compared, not their spellings, and nothing is written.
TEST_F(Whole, OutputsThatMeetThroughADirectoryLinkWriteNothing) {
    LINUX_ONLY();
    write("in", WORKED);
    fs::create_directory_symlink(".", path("dl"));
    fs::create_symlink("dl/o", path("o.coco.wav"));
    const std::set<std::string> before = names_in(path(""));
    expect_run(run({"-w", "in", "o"}), BANNER,
               open_failed("it is a file that this run has already written"), 1);
    EXPECT_EQ(names_in(path("")), before);
}

// A file that gives its size as 0 but holds bytes, as /proc's do, is read to its end:
// /proc/self/cmdline, whose first argument, the program's name as the run is started, is a
// resource with notes.
TEST_F(Whole, InputThatReportsNoSizeIsReadToItsEnd) {
    LINUX_ONLY();
    const char* bin = std::getenv("VOXPAK_BIN");
    const std::string program = bin != nullptr && *bin != '\0' ? bin : VOXPAK_DEFAULT_BIN;
    // The first voice at offset 0x0102, after the header and filler, holds notes of 0x0101
    // ticks; no byte of it is 0, which would end the argument.
    std::string name = "\x02\x01" + std::string(0x0102 - 2, 'x');
    for (int i = 0; i < 300; ++i) {
        name += "\x01\x01\x0F\x8E\x90";
    }
    name += "\xFF\xFF";
    bytes cmdline;
    for (const std::string& arg : {name, std::string("/proc/self/cmdline"), std::string("o")}) {
        cmdline.insert(cmdline.end(), arg.begin(), arg.end());
        cmdline.push_back(0);
    }
    write("copy", cmdline);
    ASSERT_EQ(run({"copy", "ref"}).status, 0);
    ASSERT_GT(read("ref").size(), std::size_t{300});
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<std::string> args = {name, "/proc/self/cmdline", "o"};
        std::vector<char*> argv;
        argv.reserve(args.size() + 1);
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        const int null = open("/dev/null", O_RDWR);
        if (null < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0 || chdir(path("").c_str()) != 0) {
            _exit(127);
        }
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(read("o"), read("ref"));
}

} // namespace
} // namespace voxpak::e2e
