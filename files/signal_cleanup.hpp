// A run ended by SIGINT, SIGTERM or SIGHUP (Ctrl-C, Ctrl-Break or closing the console on
// Windows) removes the temporary file of the output being written, and the directory of a
// whole output being made, then ends as the signal would have ended it. The path it removes is
// process-wide state, since a signal handler can reach nothing else; the program's only other such
// state is the generator of temporary names and facts found once (the processor's vector
// instructions, how the system names an unnamed file).
#pragma once

#include "native.hpp"

#include <string>

namespace voxpak {

// Installs the handlers. A signal that the process was started with ignored stays ignored,
// as for a run started in the background.
void install_signal_cleanup();

// `path` (relative to the directory descriptor `at`, see native.hpp) is to be removed if a
// signal ends the run, from now until release_temporary(). One output is written at a time,
// so there is one such file at most.
void hold_temporary(const std::string& path, int at = HERE);
// The same for a file written in place, open as `fd`: removed only while `path` still names
// it.
void hold_in_place(const std::string& path, int fd);
void release_temporary();

// The directory `path` is to be removed with everything in it if a signal ends the run, from
// now until release_tree(): a whole output being made beside its place, or an earlier one
// on its way out. One such directory at most; the temporary file above goes first.
void hold_tree(const std::string& path);
void release_tree();

// Holds back SIGINT, SIGTERM and SIGHUP (on Windows, the console's events) while it lives:
// a few renames that must all happen, or be undone, are not cut in two. A signal that came
// meanwhile ends the run as the holder goes, with the cleanup held by then.
class deferred_signals {
  public:
    deferred_signals();
    deferred_signals(const deferred_signals&) = delete;
    deferred_signals& operator=(const deferred_signals&) = delete;
    ~deferred_signals();

  private:
    // Which of the held signals were not blocked already: only those are let through again,
    // so that a signal the caller of voxpak had blocked stays blocked.
    unsigned released_ = 0;
};

} // namespace voxpak
