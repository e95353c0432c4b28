#include "staged_directory.hpp"

#include "file_guard.hpp"
#include "native.hpp"
#include "signal_cleanup.hpp"

#include <cerrno>
#include <filesystem>

namespace voxpak {

namespace {

namespace fs = std::filesystem;

// The output as a path whose last part names it: no trailing separator, and "." or ".." made
// absolute, since neither can be renamed.
std::string renamable(const std::string& output) {
    std::string path = output;
    while (path.size() > 1 && is_separator(path.back())) {
        path.pop_back();
    }
    const std::string leaf = leaf_of(path);
    if (leaf.empty() || leaf == "." || leaf == "..") {
        std::error_code ec;
        const fs::path absolute = fs::absolute(to_path(path), ec).lexically_normal();
        path = path_text(absolute.has_filename() ? absolute : absolute.parent_path());
    }
    return path;
}

// Whether the system swaps no names at once there, so that the rename aside must do.
bool no_exchange(int error) {
    return error == ENOSYS || error == EINVAL || error == EOPNOTSUPP || error == ENOTSUP;
}

} // namespace

staged_directory::~staged_directory() {
    if (!staging_.empty()) {
        remove_tree(staging_);
        release_tree();
    }
}

outcome staged_directory::open(const std::string& output) {
    shown_ = output;
    std::string target = renamable(output);
    const file_facts facts = facts_through_links(target, target);
    if (facts.error != 0) {
        return failure{OPEN_OUTPUT_FAILED, error_text(facts.error)};
    }
    if (facts.type == file_type::regular || facts.type == file_type::other) {
        return failure{OPEN_OUTPUT_FAILED, error_text(ENOTDIR)};
    }
    target_ = target;
    replaces_ = facts.type == file_type::directory;
    const std::string parent = directory_of(target_);
    if (replaces_ && is_mount_point(target_, parent)) {
        return failure{"Error opening output directory " + shown_,
                       "it is a mount point, and the new one takes its place by a rename, "
                       "which cannot cross file systems: give a directory inside it"};
    }
    const temporary_made made = make_temporary(parent, [](const std::string& staging) {
        // Made and held with signals held back, so that none comes between to leave it behind,
        // and only once it is ours: a name already taken is another's to keep.
        const deferred_signals held;
        const int error = make_directory(staging);
        if (error == 0) {
            hold_tree(staging);
        }
        return error;
    });
    staging_ = made.path;
    if (const int error = made.error) {
        if (!replaces_) {
            // As opening a file in the output would fail: no parent, no permission, ...
            return failure{OPEN_OUTPUT_FAILED, error_text(error)};
        }
        return failure{"Error opening output directory " + shown_,
                       "no directory can be made beside it: " + error_text(error)};
    }
    if (replaces_) {
        std::error_code ec;
        fs::permissions(to_path(staging_), fs::status(to_path(target_), ec).permissions(), ec);
    }
    return std::nullopt;
}

void staged_directory::carry_back() const {
    for (const std::string& name : carried_) {
        rename_entry(in_directory(staging_, name), in_directory(target_, name));
    }
}

outcome staged_directory::commit(const std::function<bool(std::string_view)>& is_own,
                                 swap_way way) {
    const auto failed = [this](const std::string& why) {
        carry_back();
        carried_.clear();
        return failure{"Error writing output directory " + shown_, why};
    };
    std::string earlier; // where the earlier directory is once the new one is in place
    {
        const deferred_signals deferred;
        if (!replaces_) {
            if (const int error = rename_entry(staging_, target_)) {
                return failed(error_text(error));
            }
        } else {
            std::vector<std::string> names;
            const listing_end listed = list_directory(
                target_, [&names](std::string_view name) { names.emplace_back(name); });
            if (!listed.opened || listed.error != 0) {
                return failed(error_text(listed.opened ? listed.error : errno));
            }
            for (const std::string& name : names) {
                const std::string into = in_directory(staging_, name);
                if (is_own(name) || facts_of(into).type != file_type::none) {
                    continue;
                }
                if (const int error = rename_entry(in_directory(target_, name), into)) {
                    return failed("its " + name + " cannot be carried over: " + error_text(error));
                }
                carried_.push_back(name);
            }
            int error =
                way == swap_way::exchange ? exchange_directories(staging_, target_) : ENOSYS;
            if (error == 0) {
                earlier = staging_;
            } else if (no_exchange(error)) {
                std::string aside = in_directory(directory_of(target_), temporary_name());
                error = rename_entry(target_, aside);
                if (error == 0) {
                    error = rename_entry(staging_, target_);
                    if (error != 0) {
                        rename_entry(aside, target_);
                    }
                }
                if (error == 0) {
                    earlier = std::move(aside);
                }
            }
            if (error != 0) {
                return failed(error_text(error));
            }
        }
        carried_.clear();
        staging_.clear();
        if (earlier.empty()) {
            release_tree();
        } else {
            hold_tree(earlier); // a signal from here on takes only the earlier directory
        }
    }
    if (!earlier.empty()) {
        remove_tree(earlier);
        release_tree();
    }
    return std::nullopt;
}

} // namespace voxpak
