// Debian's imgtool (package mame-tools) as the tests' independent reader of OS-9 disk images.
// Where it is missing, the tests that need it skip themselves, except under CI (CI=true),
// where they fail.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace voxpak::test {

inline bool imgtool_found() {
    return std::system("imgtool listformats >/dev/null 2>&1") == 0;
}

inline bool under_ci() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string(ci) == "true";
}

#define REQUIRE_IMGTOOL()                                                                          \
    do {                                                                                           \
        if (!::voxpak::test::imgtool_found()) {                                                    \
            if (::voxpak::test::under_ci()) {                                                      \
                FAIL() << "imgtool (mame-tools) is missing";                                       \
            }                                                                                      \
            GTEST_SKIP() << "imgtool (mame-tools) is missing";                                     \
        }                                                                                          \
    } while (false)

// What a command prints on its standard output, and whether it ended with status 0.
struct imgtool_result {
    std::string out;
    bool ok = false;
};

inline imgtool_result imgtool(const std::string& arguments) {
    imgtool_result r;
    const std::string command = "imgtool " + arguments + " 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return r;
    }
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        r.out.append(buffer, n);
    }
    r.ok = pclose(pipe) == 0;
    return r;
}

inline std::string quoted(const std::string& s) {
    return "'" + s + "'";
}

// The free bytes that `imgtool dir` gives on its last line, "... N bytes free".
inline std::optional<std::uint64_t> imgtool_free(const std::filesystem::path& image) {
    const imgtool_result r = imgtool("dir coco_jvc_os9 " + quoted(image.string()));
    const std::size_t end = r.out.rfind(" bytes free");
    if (!r.ok || end == std::string::npos) {
        return std::nullopt;
    }
    const std::size_t start = r.out.find_last_of(' ', end - 1);
    return std::stoull(r.out.substr(start + 1, end - start - 1));
}

// The names that `imgtool dir` lists, in its order: each file's line starts with its name.
inline std::vector<std::string> imgtool_names(const std::filesystem::path& image) {
    const imgtool_result r = imgtool("dir coco_jvc_os9 " + quoted(image.string()));
    std::vector<std::string> names;
    std::size_t rules = 0;
    std::size_t at = 0;
    while (at < r.out.size()) {
        const std::size_t eol = r.out.find('\n', at);
        const std::string line = r.out.substr(at, eol == std::string::npos ? eol : eol - at);
        at = eol == std::string::npos ? r.out.size() : eol + 1;
        if (line.rfind("---", 0) == 0) {
            ++rules;
        } else if (rules == 1 && !line.empty()) {
            names.push_back(line.substr(0, line.find(' ')));
        }
    }
    return names;
}

// A file of the image as `imgtool get` writes it out, or nothing when it fails.
inline std::optional<std::vector<std::uint8_t>> imgtool_get(const std::filesystem::path& image,
                                                            const std::string& name,
                                                            const std::filesystem::path& into) {
    std::filesystem::remove(into);
    if (!imgtool("get coco_jvc_os9 " + quoted(image.string()) + " " + quoted(name) + " " +
                 quoted(into.string()))
             .ok) {
        return std::nullopt;
    }
    std::ifstream in(into, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

} // namespace voxpak::test
