#include "console.hpp"

#include <cstdio>

namespace voxpak {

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
    std::fflush(stdout);
    if (end.error) {
        std::fprintf(stderr, "%s: %s\n", end.error->message.c_str(), end.error->reason.c_str());
        return STATUS_FAILED;
    }
    return end.status;
}

} // namespace voxpak
