#include "process.hpp"

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <map>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace voxpak::e2e {

namespace fs = std::filesystem;

namespace {

// A variable that is set but empty counts as unset, so an empty VOXPAK_BIN still gives the default
// binary.
std::string env_or(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::string(value) : fallback;
}

std::string binary() {
    return env_or("VOXPAK_BIN", VOXPAK_DEFAULT_BIN);
}
std::string runner() {
    return env_or("VOXPAK_RUNNER", "");
}

// A file that can't be opened gives an empty string and no error, so a missing file reads the same
// as an empty one.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

bool windows_target() {
    return runner().find("wine") != std::string::npos;
}

std::string sep() {
    return windows_target() ? "\\" : "/";
}

// For Windows, "Done!\n\n" becomes "Done!\r\n\r\n". Pass text with bare LF only: an existing CR LF
// would get a second CR.
std::string console(const std::string& text) {
    if (!windows_target()) {
        return text;
    }
    std::string crlf;
    for (char c : text) {
        if (c == '\n') {
            crlf += '\r';
        }
        crlf += c;
    }
    return crlf;
}

// A name that isn't in the table throws std::out_of_range, so a new error needs its pair added
// first, with the Linux text before the Windows one.
std::string runtime_text(const std::string& errno_name) {
    // glibc's texts and msvcrt's, for the errors the tests expect.
    static const std::map<std::string, std::pair<std::string, std::string>> texts = {
        {"ENOENT", {"No such file or directory", "No such file or directory"}},
        {"ENOSPC", {"No space left on device", "No space left on device"}},
        {"EFBIG", {"File too large", "File too large"}},
        {"ENAMETOOLONG", {"File name too long", "Filename too long"}},
        // Opening a directory as a file: glibc opens it and fails to write or read it,
        // msvcrt refuses to open it.
        {"directory opened", {"Is a directory", "Permission denied"}},
    };
    const auto& pair = texts.at(errno_name);
    return windows_target() ? pair.second : pair.first;
}

const std::string BANNER = "\nAGI sound resource converter for the Coco\nVersion 1.1\n\n";
const std::string USAGE =
    "Usage   : voxpak input-file [output-file]\n"
    "          voxpak -b [source-path] output-path (batch mode)\n"
    "Options : -v3   Convert for v2.072 AGI interpreter (Default is v2.023)\n";

const bytes WORKED = {0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x00,
                      0x0F, 0x8E, 0x90, 0x1E, 0x00, 0x00, 0x80, 0x9F, 0xFF, 0xFF};
const bytes WORKED_V2 = {0x14, 0x3F, 0x00, 0x02, 0x00, 0x00, 0x00, 0x05, 0xFF, 0x00, 0x30};
// Differs from WORKED_V2 only in the fourth byte (0x0C for 0x02) and the eighth (0x1E for 0x05).
const bytes WORKED_V3 = {0x14, 0x3F, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x1E, 0xFF, 0x00, 0x30};

void E2E::SetUp() {
    std::string templ = (fs::temp_directory_path() / "voxpak-e2e-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs the string's own buffer, and templ
    // holds the real name afterwards.
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    root_ = templ;
    work_ = root_ / "work";
    fs::create_directory(work_);
}

void E2E::TearDown() {
    std::error_code ec;
    fs::remove_all(root_, ec);
}

run_result E2E::run_once(const std::vector<std::string>& args, const launch& how) const {
    std::vector<std::string> command;
    if (!runner().empty()) {
        command.push_back(runner());
    }
    command.push_back(binary());
    command.insert(command.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    for (std::string& a : command) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    const std::string program = command.front();

    const fs::path out_file =
        how.out == launch::out_stream::to_file ? work_ / how.out_path : root_ / "stdout";
    const fs::path err_file = root_ / "stderr";
    const fs::path dir = how.cwd.empty() ? work_ : work_ / how.cwd;
    std::array<int, 2> pipe_ends{-1, -1};
    if (how.out == launch::out_stream::broken_pipe) {
        if (pipe(pipe_ends.data()) != 0) {
            return {};
        }
        // The reading end is gone before the child starts: closed after the fork, a child
        // quick enough would write all its lines into the pipe while it was still open.
        close(pipe_ends[0]);
        pipe_ends[0] = -1;
    }
#ifdef __GLIBC__
    // The child's peak memory starts from the pages it shares with this process: the heap
    // that earlier tests freed goes back to the system first.
    malloc_trim(0);
#endif
    const pid_t pid = fork();
    if (pid == 0) {
        const int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = open("/dev/null", O_RDONLY);
        int out = -1;
        switch (how.out) {
        case launch::out_stream::captured:
        case launch::out_stream::to_file:
            out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            break;
        case launch::out_stream::broken_pipe:
            out = pipe_ends[1];
            break;
        case launch::out_stream::closed:
            out = open("/dev/null", O_WRONLY);
            break;
        }
        if (out < 0 || err < 0 || in < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
            dup2(in, 0) < 0 || chdir(dir.c_str()) != 0) {
            _exit(127);
        }
        if (how.out == launch::out_stream::closed) {
            close(1);
        }
        if (how.close_stdin) {
            close(0);
        }
        for (const int fd : {out, err, in}) {
            if (fd > 2) {
                close(fd);
            }
        }
        // The binary must set up its own signals: nothing is inherited from the test.
        signal(SIGPIPE, SIG_DFL);
        signal(SIGXFSZ, SIG_DFL);
        if (how.file_limit > 0) {
            const rlimit limit{static_cast<rlim_t>(how.file_limit),
                               static_cast<rlim_t>(how.file_limit)};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                _exit(127);
            }
        }
        for (const std::string& setting : how.env) {
            putenv(const_cast<char*>(setting.c_str()));
        }
        setenv("WINEDEBUG", "-all", 1);
        execvp(program.c_str(), argv.data());
        _exit(127);
    }
    if (how.out == launch::out_stream::broken_pipe) {
        close(pipe_ends[1]);
    }
    run_result r;
    int wstatus = 0;
    rusage usage{};
    if (pid > 0 && wait4(pid, &wstatus, 0, &usage) == pid) {
        r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
        r.peak_kib = usage.ru_maxrss;
    }
    std::error_code ec;
    if (fs::is_regular_file(out_file, ec)) {
        r.out = slurp(out_file);
    }
    r.err = slurp(err_file);
    return r;
}

run_result E2E::run(const std::vector<std::string>& args, const std::string& cwd) const {
    const launch how{.cwd = cwd};
    run_result r = run_once(args, how);
    // voxpak prints its banner before anything else, so a run with no output at all never
    // reached the program: Wine, on a loaded machine, now and then fails to start a process
    // without a word. Such a launch is tried again a few times; voxpak's own faults still show.
    for (int retry = 0; retry < LAUNCH_RETRIES && windows_target() && r.out.empty(); ++retry) {
        std::fprintf(stderr, "note: wine started nothing (status %d); trying again\n", r.status);
        r = run_once(args, how);
    }
    return r;
}

run_result E2E::run_with_file_limit(const std::vector<std::string>& args, long bytes) const {
    return run_once(args, launch{.file_limit = bytes});
}

run_result E2E::run_with(const std::vector<std::string>& args, const launch& how) const {
    return run_once(args, how);
}

void E2E::write(const std::string& name, const bytes& content) const {
    std::ofstream out(work_ / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(content.data()),
              static_cast<std::streamsize>(content.size()));
}

bytes E2E::read(const std::string& name) const {
    const std::string s = slurp(work_ / name);
    return {s.begin(), s.end()};
}

bool E2E::exists(const std::string& name) const {
    std::error_code ec;
    // symlink_status doesn't follow links, so a dangling symlink counts as existing; a path that
    // can't be examined counts as absent.
    return fs::exists(fs::symlink_status(work_ / name, ec));
}

// EXPECT rather than ASSERT lets one failing run report its output, error text and status
// together.
void expect_run(const run_result& r, const std::string& out, const std::string& err, int status) {
    EXPECT_EQ(r.out, console(out));
    EXPECT_EQ(r.err, console(err));
    EXPECT_EQ(r.status, status);
}

} // namespace voxpak::e2e
