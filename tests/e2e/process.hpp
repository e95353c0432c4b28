// Runs the voxpak binary as a process in a temporary directory, for the end-to-end tests.
// Everything that differs between the Linux and the Windows build is said here, once.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace voxpak::e2e {

using bytes = std::vector<std::uint8_t>;

struct run_result {
    std::string out;
    std::string err;
    int status = -1;
    long peak_kib = 0; // the process's peak resident memory, as the kernel counts it
};

// Whether the tests, and so the binary beside them, are built with AddressSanitizer, whose
// allocator and shadow memory change what a run allocates and holds.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool ADDRESS_SANITIZED = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool ADDRESS_SANITIZED = true;
#else
inline constexpr bool ADDRESS_SANITIZED = false;
#endif
#else
inline constexpr bool ADDRESS_SANITIZED = false;
#endif

// True when the binary under test is voxpak.exe (VOXPAK_RUNNER names wine).
bool windows_target();

// The directory separator of the binary under test.
std::string sep();

// A console text as the binary prints it: Windows' C runtime ends lines with CR LF.
std::string console(const std::string& text);

// The runtime's text for an error, by the name of its error number.
std::string runtime_text(const std::string& errno_name);

extern const std::string BANNER;
extern const std::string USAGE;

// The resource of the README's worked example and its two note streams.
extern const bytes WORKED;
extern const bytes WORKED_V2;
extern const bytes WORKED_V3;

// How the binary's process is set up, beyond its arguments.
struct launch {
    enum class out_stream {
        captured,    // into a file that run_result.out holds
        closed,      // the standard output is closed, as by >&-
        broken_pipe, // a pipe whose reading end is closed, as when `head` has ended
        to_file,     // into the file `out_path`, which run_result.out then holds
    };
    std::string cwd{};   // below the work directory
    long file_limit = 0; // bytes a file may grow to (Linux only), 0 for no limit
    out_stream out = out_stream::captured;
    std::string out_path{}; // for to_file
    bool close_stdin = false;
    std::vector<std::string> env{}; // NAME=value settings added to the environment
};

class E2E : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the binary with `args` in the work directory, or in `cwd` below it.
    run_result run(const std::vector<std::string>& args, const std::string& cwd = "") const;
    // Runs the binary as run() does, unable to write files past `bytes` (Linux only): a write
    // beyond fails with "File too large" instead of ending the process.
    run_result run_with_file_limit(const std::vector<std::string>& args, long bytes) const;
    // Runs the binary set up as `how` says (no retries: for the Linux-only cases).
    run_result run_with(const std::vector<std::string>& args, const launch& how) const;

    std::filesystem::path path(const std::string& name) const { return work_ / name; }
    void write(const std::string& name, const bytes& content) const;
    bytes read(const std::string& name) const;
    bool exists(const std::string& name) const;

  private:
    static constexpr int LAUNCH_RETRIES = 3;

    run_result run_once(const std::vector<std::string>& args, const launch& how) const;

    std::filesystem::path root_; // holds the captured streams
    std::filesystem::path work_; // where the binary runs
};

// Checks all three of a run's outcomes at once.
void expect_run(const run_result& r, const std::string& out, const std::string& err, int status);

} // namespace voxpak::e2e
