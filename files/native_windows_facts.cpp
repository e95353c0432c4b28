// The Windows side of native.hpp's looks at files: std::filesystem's, by wide paths. A file's
// key is no identity there, and no open file is looked at.
#ifdef _WIN32

#include "native.hpp"

#include <bit>

namespace voxpak {

namespace fs = std::filesystem;

std::size_t file_key_hash::operator()(const file_key& key) const noexcept {
    constexpr std::uint64_t SPREAD = 0x9E3779B97F4A7C15ULL;
    constexpr int HALF = 32;
    return static_cast<std::size_t>(((key.write_time ^ std::rotl(key.size, HALF)) * SPREAD) >>
                                    HALF);
}

file_facts facts_of(const std::string& utf8) {
    std::error_code ec;
    const fs::file_status status = fs::status(to_path(utf8), ec);
    if (ec) {
        return {};
    }
    switch (status.type()) {
    case fs::file_type::regular: {
        const auto key = key_of(utf8);
        return {file_type::regular, key, key ? key->size : UNKNOWN_SIZE};
    }
    case fs::file_type::directory:
        return {file_type::directory, key_of(utf8)};
    default:
        return {file_type::other, key_of(utf8)};
    }
}

std::string special_kind(const std::string& /*utf8*/) {
    return "a special file";
}

std::optional<file_key> key_of(const std::string& utf8) {
    std::error_code ec;
    const fs::path p = to_path(utf8);
    const auto size = fs::file_size(p, ec);
    if (ec) {
        return std::nullopt;
    }
    const auto time = fs::last_write_time(p, ec);
    if (ec) {
        return std::nullopt;
    }
    return file_key{size, static_cast<std::uint64_t>(time.time_since_epoch().count())};
}

// Only the console's files are looked at this way, and the console cannot be named as a
// path on Windows.
std::optional<file_key> identity_of(int /*fd*/) {
    return std::nullopt;
}

std::optional<std::uint32_t> generation_of(int /*fd*/) {
    return std::nullopt;
}

std::optional<std::uint32_t> generation_at(const std::string& /*utf8*/) {
    return std::nullopt;
}

std::optional<file_facts> facts_of_descriptor(int /*fd*/) {
    return std::nullopt;
}

file_facts facts_through_links(const std::string& utf8, std::string& target) {
    std::error_code ec;
    target = fs::is_symlink(fs::symlink_status(to_path(utf8), ec)) ? final_target(utf8) : utf8;
    return facts_of(target);
}

std::optional<std::string> directory_identity(const std::string& /*dir*/) {
    return std::nullopt;
}

bool is_mount_point(const std::string& /*dir*/, const std::string& /*parent*/) {
    return false;
}

} // namespace voxpak

#endif
