#include "console.hpp"

#include "../files/signal_cleanup.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace voxpak {

void prepare_process() {
#ifndef _WIN32
    // A standard stream closed at start would be taken by the first file opened, and the
    // console's lines would end up in it. Each is held open on the null device instead;
    // read-only, so that writing to a closed standard output still fails and is reported.
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            open("/dev/null", O_RDONLY); // the lowest free descriptor, which is fd
        }
    }
    // A console that went away, or a file grown past its limit, fails the write, which is
    // reported and cleaned up, instead of ending the process midway through a file.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    install_signal_cleanup();
}

void print_banner() {
    std::fputs("\n", stdout);
    std::fputs("AGI sound resource converter for the Coco\n", stdout);
    std::fputs("Version 1.1\n\n", stdout);
}

run_end print_usage() {
    std::fputs("Usage   : voxpak input-file [output-file]\n", stdout);
    std::fputs("          voxpak -b [source-path] output-path (batch mode)\n", stdout);
    std::fputs("Options : -v3   Convert for v2.072 AGI interpreter (Default is v2.023)\n", stdout);
    return {STATUS_OK, std::nullopt};
}

run_end usage_error(const std::string& message) {
    std::printf("%s\n\n", message.c_str());
    return print_usage();
}

void print_done() {
    std::fputs("Done!\n\n", stdout);
}

void print_warning(const std::string& text) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", text.c_str());
}

int finish(const run_end& end) {
    errno = 0;
    // A failed write leaves its bytes in the buffer, so the flush fails again and tells why.
    const bool console_written = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
    const int console_error = errno != 0 ? errno : EIO;
    if (end.error) {
        std::fprintf(stderr, "%s: %s\n", end.error->message.c_str(), end.error->reason.c_str());
        return STATUS_FAILED;
    }
    if (!console_written && end.status == STATUS_OK) {
        std::fprintf(stderr, "Error writing standard output: %s\n",
                     error_text(console_error).c_str());
        return STATUS_FAILED;
    }
    return end.status;
}

} // namespace voxpak
