// What the tests of whole outputs share: resources of long notes, the names in a directory,
// runs in the background and runs as another user (Linux only).
#pragma once

#include "../sound_fixture.hpp"
#include "process.hpp"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace voxpak::e2e {

// A resource whose first voice holds `count` notes of `ticks` ticks: a 65,534-tick note
// lasts 18 minutes, 96 MB of the original's preview.
inline bytes long_notes(unsigned count, std::uint16_t ticks) {
    bytes records(std::size_t{count} * 5);
    for (unsigned i = 0; i < count; ++i) {
        std::uint8_t* note = records.data() + std::size_t{i} * 5;
        note[0] = static_cast<std::uint8_t>(ticks);
        note[1] = static_cast<std::uint8_t>(ticks >> 8);
        note[2] = 0x0F;
        note[3] = static_cast<std::uint8_t>(0x80 + i % 16);
        note[4] = 0x90;
    }
    return fixture::one_voice(records);
}

// The warning for long_notes(100'000, 12) in the default conversion, which looks at its first
// 128 KiB: 26,212 notes, 87 minutes.
inline const std::string LONG_WARNING =
    "Warning: long lasts at least 1:27:22, probably not a sound\n";

// The names in `dir`, none of them left out: a temporary file that stayed behind shows.
inline std::set<std::string> names_in(const std::filesystem::path& dir) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        names.insert(e.path().filename().string());
    }
    return names;
}

// A run that goes on while the test looks at the files it writes (Linux only).
class background {
  public:
    // Starts the binary in `dir`, as the user `uid` when it is not 0, its standard error
    // stream into the file `err` when one is named.
    background(const std::filesystem::path& dir, const std::vector<std::string>& args,
               uid_t uid = 0, const std::filesystem::path& err = {}) {
        const char* bin = std::getenv("VOXPAK_BIN");
        std::string program = bin != nullptr && *bin != '\0' ? bin : VOXPAK_DEFAULT_BIN;
        std::vector<std::string> command = {program};
        command.insert(command.end(), args.begin(), args.end());
        pid_ = fork();
        if (pid_ == 0) {
            std::vector<char*> argv;
            argv.reserve(command.size() + 1);
            for (std::string& a : command) {
                argv.push_back(a.data());
            }
            argv.push_back(nullptr);
            const int null = open("/dev/null", O_RDWR);
            const int to_err =
                err.empty() ? null : open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (null < 0 || to_err < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 ||
                dup2(to_err, 2) < 0 || chdir(dir.c_str()) != 0 ||
                (uid != 0 && (setgid(uid) != 0 || setuid(uid) != 0))) {
                _exit(127);
            }
            for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) {
                signal(s, SIG_DFL);
            }
            execv(program.c_str(), argv.data());
            _exit(127);
        }
    }
    background(const background&) = delete;
    background& operator=(const background&) = delete;
    ~background() {
        if (pid_ > 0 && !waited_) {
            kill(pid_, SIGKILL);
            finish();
        }
    }
    void signal_it(int s) const { kill(pid_, s); }
    pid_t pid() const { return pid_; }
    // The status as a shell gives it: 128 and the signal's number for a run a signal ended.
    int finish() {
        int wstatus = 0;
        waited_ = true;
        if (waitpid(pid_, &wstatus, 0) != pid_) {
            return -1;
        }
        return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    }

  private:
    pid_t pid_ = -1;
    bool waited_ = false;
};

class Whole : public E2E {
  protected:
    // Runs that a file permission stops: as another user, since root passes every one.
    static uid_t unprivileged() { return geteuid() == 0 ? 65534 : 0; }

    // Lets that user reach the work directory.
    void open_to_everyone() const {
        for (std::filesystem::path p = path("."); p != std::filesystem::temp_directory_path();
             p = p.parent_path()) {
            if (p.filename() != ".") {
                std::filesystem::permissions(p, std::filesystem::perms::all);
            }
        }
    }

    // Runs the binary as unprivileged() and gives its status and standard error stream.
    std::pair<int, std::string> run_unprivileged(const std::vector<std::string>& args) const {
        const std::filesystem::path err = path("").parent_path().parent_path() / "unprivileged.err";
        background r(path(""), args, unprivileged(), err);
        const int status = r.finish();
        std::ifstream in(err);
        return {status, std::string(std::istreambuf_iterator<char>(in), {})};
    }
};

// The runs below start processes, send signals and change users the Linux way.
#define LINUX_ONLY()                                                                               \
    if (windows_target()) {                                                                        \
        GTEST_SKIP() << "a Linux case";                                                            \
    }

} // namespace voxpak::e2e
